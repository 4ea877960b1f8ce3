#!/usr/bin/env python3
"""The page's speed at steady state beside the desktop program's, in one run: retraces per second
from retrace FIRST to retrace LAST of the same script, start-up excluded, for the page in
headless chromium (fast=1) and the desktop program headless, and their ratio.

Each side runs the script to FIRST and to LAST, interleaved, several times; the steady rate is
(LAST - FIRST) over the difference of the quickest run of each length, so that what both lengths
share (starting the process or the page, loading the module, the first retraces) drops out.
With --compare SITE (given again for more) other builds of the site (the ones before a change)
are measured in the same run, interleaved with the first.

    bench/web_steady_bench.py --glouto build/glouto --site build-web/site [--compare SITE]...
                              [--script FILE] [--first N] [--last N] [--runs N]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import chromium  # noqa: E402

FIRST, LAST = 9000, 99000  # the steady state: after the start-up and the first screens
RUNS = 7
GOAL = 0.7  # of the desktop's rate


def desktop_seconds(glouto, script, frames):
    """The whole headless process's time for the script's first `frames` retraces."""
    start = time.perf_counter()
    subprocess.run([glouto, "--headless", "--frames", str(frames), "--script", script],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def page_seconds(browser, url, frames):
    """The page's time from the program's start to its end, for the first `frames` retraces."""
    browser.open(url + "index.html?fast=1&frames=%d&script=script.txt" % frames)
    if browser.wait_for_title(("GLOUTO: done", "GLOUTO: error"), timeout=300) != "GLOUTO: done":
        raise RuntimeError("the page failed: " + browser.evaluate(
            "document.getElementById('status').textContent"))
    start, done = browser.evaluate(
        "['glouto-start', 'glouto-done'].map(n => performance.getEntriesByName(n)[0].startTime)")
    return (done - start) / 1000


def serve(site, script):
    """A copy of the site with the script beside it, on a local server."""
    root = tempfile.mkdtemp(prefix="glouto-steady-")
    for name in os.listdir(site):
        if os.path.isfile(os.path.join(site, name)):
            shutil.copy(os.path.join(site, name), root)
    shutil.copy(script, os.path.join(root, "script.txt"))
    return root, chromium.Server(root)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--glouto", required=True)
    parser.add_argument("--site", required=True)
    parser.add_argument("--compare", action="append", default=[],
                        help="another build of the site, measured beside it")
    parser.add_argument("--script", default=os.path.join(here, "..", "tests", "data",
                                                         "clear_fourteen_levels.txt"))
    parser.add_argument("--first", type=int, default=FIRST)
    parser.add_argument("--last", type=int, default=LAST)
    parser.add_argument("--runs", type=int, default=RUNS)
    a = parser.parse_args()
    if not 0 < a.first < a.last:
        parser.error("--first must be above 0 and below --last")

    sites = [("page", a.site)] + [("page " + site, site) for site in a.compare]
    served = [(name,) + serve(site, a.script) for name, site in sites]
    glouto = os.path.abspath(a.glouto)
    best = {name: {a.first: float("inf"), a.last: float("inf")}
            for name in ["desktop"] + [s[0] for s in sites]}
    browser = chromium.Browser()
    try:
        for _ in range(a.runs):
            for frames in (a.first, a.last):
                seconds = desktop_seconds(glouto, a.script, frames)
                best["desktop"][frames] = min(best["desktop"][frames], seconds)
                for name, _, server in served:
                    seconds = page_seconds(browser, server.url, frames)
                    best[name][frames] = min(best[name][frames], seconds)
    finally:
        browser.close()
        for _, root, server in served:
            server.close()
            shutil.rmtree(root, ignore_errors=True)

    steady = {name: (a.last - a.first) / (t[a.last] - t[a.first]) for name, t in best.items()}
    print("script: %s, retraces %d to %d; the quickest of %d runs of each length"
          % (os.path.basename(a.script), a.first, a.last, a.runs))
    for name, rate in steady.items():
        line = "%-16s %9.0f retraces/s  (%d: %.3f s, %d: %.3f s)" % (
            name + ":", rate, a.first, best[name][a.first], a.last, best[name][a.last])
        if name != "desktop":
            line += "  %.2f of the desktop's (goal at least %.1f)" % (
                rate / steady["desktop"], GOAL)
        print(line)


if __name__ == "__main__":
    main()
