#!/usr/bin/env python3
"""Mutation runs over the test suite: each mutation of a list (a file, an exact text in it, what
replaces that text) is applied alone; the build is made and the tests are run; the file is put
back. A mutation that no test notices has survived, and says where the suite is blind.

    tools/mutate/mutate.py [--build DIR] [--jobs N] [--only TEXT] [LIST...]

LIST defaults to tools/mutate/mutations.txt. A mutation of the desktop program runs `ctest -L
unit`, then `ctest -L e2e` when the unit tests all pass, in DIR (default build-mutate, configured
as test.sh configures build/ when it does not exist). A mutation of the page (src/host/web/,
web/) builds the site with scripts/build-web.sh and runs tests/web/browser_test.py. --only keeps
the mutations whose name holds TEXT. The report gives, for each mutation, the first test that
failed, or SURVIVED; the exit status is 1 when one survived. This is a tool for finding gaps; the
test command does not run it.

The list: a line "@ NAME" starts a mutation; the next line is the file (relative to the source
tree), then "- TEXT" the exact text, which must occur once in the file, and "+ TEXT" its
replacement ("\\n" in either stands for a line end). Lines starting with "#" and blank lines are
comments.
"""

import argparse
import os
import re
import signal
import subprocess
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DEFAULT_LIST = os.path.join(ROOT, "tools", "mutate", "mutations.txt")
WEB_PARTS = ("src/host/web/", "web/")
CONFIGURE = ["-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DGLOUTO_TESTS=ON", "-DGLOUTO_SANITIZE=OFF",
             "-DGLOUTO_FUZZ=OFF"]
DESKTOP_TARGETS = ["glouto", "glouto_unit_tests", "glouto_e2e_tests"]
# As test.sh runs the suite: a sanitizer build stops at its first report.
TEST_ENV = {"ASAN_OPTIONS": "halt_on_error=1:abort_on_error=1:detect_leaks=1",
            "UBSAN_OPTIONS": "halt_on_error=1:print_stacktrace=1"}


class Mutation:
    def __init__(self, name, path, old, new, where):
        self.name, self.path, self.old, self.new, self.where = name, path, old, new, where

    def is_web(self):
        return self.path.startswith(WEB_PARTS)


def unescape(text):
    return text.replace("\\n", "\n")


def read_list(path):
    mutations, current = [], None
    with open(path) as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            where = "%s:%d" % (path, number)
            if not line.strip() or line.startswith("#"):
                continue
            if line.startswith("@ "):
                current = {"name": line[2:].strip(), "where": where}
                mutations.append(current)
            elif current is None:
                sys.exit("%s: a mutation starts with '@ NAME'" % where)
            elif line.startswith("- ") and "path" in current and "old" not in current:
                current["old"] = unescape(line[2:])
            elif line.startswith("+ ") and "old" in current and "new" not in current:
                current["new"] = unescape(line[2:])
            elif "path" not in current:
                current["path"] = line.strip()
            else:
                sys.exit("%s: expected '- TEXT' then '+ TEXT'" % where)
    for m in mutations:
        if "new" not in m:
            sys.exit("%s: the mutation has no '- TEXT' and '+ TEXT'" % m["where"])
    return [Mutation(m["name"], m["path"], m["old"], m["new"], m["where"]) for m in mutations]


def fresh(log):
    open(log, "w").close()
    return log


def run(command, log, cwd=ROOT, env=None):
    """Runs a command with its output added to the log; True when it succeeded."""
    with open(log, "a") as out:
        out.write("$ %s\n" % " ".join(command))
        out.flush()
        return subprocess.run(command, cwd=cwd, stdout=out, stderr=subprocess.STDOUT,
                              env=env).returncode == 0


def first_failure(log):
    """The first failed test named in the log of a test run."""
    with open(log) as f:
        text = f.read()
    found = re.search(r"^\s*\d+/\d+ Test\s+#\d+: (\S+) .*?\*\*\*(Failed|Exception|Timeout)",
                      text, re.M)
    if found:
        return found.group(1)
    # unittest: "FAIL: test_name (module.Class.test_name)", or "(module.Class)" before 3.11.
    found = re.search(r"^(?:FAIL|ERROR): (\S+) \(([^)]*)\)", text, re.M)
    if found:
        where = found.group(2).split(".")
        if where[-1] == found.group(1):
            where.pop()
        return "%s.%s" % (where[-1], found.group(1))
    return "a test (see the log)"


def desktop_check(build, jobs, log, targets=DESKTOP_TARGETS):
    """The label and first test that failed, or None when every test passed. Only the targets
    a mutation of the program can change are built again (all of them when `targets` is None)."""
    chosen = ["--target"] + targets if targets else []
    if not run(["cmake", "--build", build, "-j%d" % jobs] + chosen, log):
        return ("build", "the mutation does not build")
    for label in ("unit", "e2e"):
        label_log = fresh(log + "." + label)
        if not run(["ctest", "--test-dir", build, "-L", label, "-j%d" % jobs,
                    "--stop-on-failure", "--no-tests=error", "--output-on-failure"], label_log,
                   env=dict(TEST_ENV, **os.environ)):
            return (label, first_failure(label_log))
    return None


def web_check(build, jobs, log):
    env = dict(os.environ, GLOUTO_JOBS=str(jobs))
    if not run(["cmake", "--build", build, "-j%d" % jobs, "--target", "glouto"], log):
        return ("build", "the desktop program does not build")
    if not run(["scripts/build-web.sh"], log, env=env):
        return ("build", "the site does not build")
    page_log = fresh(log + ".web")
    if not run([sys.executable, "tests/web/browser_test.py", "--glouto",
                os.path.join(build, "glouto"), "--site", "build-web/site"], page_log):
        return ("web", first_failure(page_log))
    return None


def apply(m):
    """Applies the mutation; returns the file's text to put back, or a reason it cannot be."""
    path = os.path.join(ROOT, m.path)
    if not os.path.isfile(path):
        return None, "no file %s" % m.path
    with open(path) as f:
        text = f.read()
    count = text.count(m.old)
    if count != 1:
        return None, "the text occurs %d times in %s" % (count, m.path)
    with open(path, "w") as f:
        f.write(text.replace(m.old, m.new))
    return text, None


def put_back(m, text):
    # Written anew (a fresh modification time), so that the next build compiles it again.
    with open(os.path.join(ROOT, m.path), "w") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("lists", nargs="*", default=[DEFAULT_LIST], metavar="LIST")
    parser.add_argument("--build", default=os.path.join(ROOT, "build-mutate"))
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--only", default="")
    args = parser.parse_args()
    # Stopped, the run still puts back the file it mutated.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped"))
    signal.signal(signal.SIGHUP, lambda *_: sys.exit("stopped"))
    build = os.path.abspath(args.build)
    mutations = [m for path in args.lists for m in read_list(path) if args.only in m.name]
    if not mutations:
        sys.exit("no mutation to run")
    logs = os.path.join(build, "mutate-logs")
    os.makedirs(logs, exist_ok=True)
    if not os.path.isfile(os.path.join(build, "CMakeCache.txt")):
        print("configuring %s" % build, flush=True)
        if not run(["cmake", "-S", ROOT, "-B", build] + CONFIGURE,
                   os.path.join(logs, "configure.log")):
            sys.exit("%s cannot be configured" % build)
    # The unmutated tree first: a test that fails already would make every mutation look caught.
    baseline = fresh(os.path.join(logs, "baseline.log"))
    failed = desktop_check(build, args.jobs, baseline, targets=None)
    if not failed and any(m.is_web() for m in mutations):
        failed = web_check(build, args.jobs, baseline)
    if failed:
        sys.exit("the unmutated tree fails already (%s: %s); see %s" % (failed + (baseline,)))
    survived = []
    for number, m in enumerate(mutations, 1):
        log = fresh(os.path.join(logs, "%02d.log" % number))
        started = time.monotonic()
        original, reason = apply(m)
        if original is None:
            print("%2d  CANNOT APPLY  %s: %s" % (number, m.name, reason), flush=True)
            survived.append(m)
            continue
        try:
            failed = (web_check if m.is_web() else desktop_check)(build, args.jobs, log)
        finally:
            put_back(m, original)
        seconds = time.monotonic() - started
        if failed:
            print("%2d  caught (%s: %s)  %s  [%.0f s]" % (number, failed[0], failed[1], m.name,
                                                          seconds), flush=True)
        else:
            print("%2d  SURVIVED  %s  [%.0f s]" % (number, m.name, seconds), flush=True)
            survived.append(m)
    # The builds left as the tree is.
    after = fresh(os.path.join(logs, "after.log"))
    run(["cmake", "--build", build, "-j%d" % args.jobs, "--target"] + DESKTOP_TARGETS, after)
    if any(m.is_web() for m in mutations):
        run(["scripts/build-web.sh"], after, env=dict(os.environ, GLOUTO_JOBS=str(args.jobs)))
    print("%d of %d mutations caught" % (len(mutations) - len(survived), len(mutations)))
    for m in survived:
        print("  not caught: %s (%s)" % (m.name, m.where))
    return 1 if survived else 0


if __name__ == "__main__":
    sys.exit(main())
