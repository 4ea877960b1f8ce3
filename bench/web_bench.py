#!/usr/bin/env python3
"""The browser build beside the desktop program, in one run: retraces per second of the same
script (the page with fast=1, the desktop program headless), the site's size compressed, and the
time from the page's load to its first picture, on a local server.

    bench/web_bench.py --glouto build/glouto --site build-web/site [--script FILE] [--frames N]
"""

import argparse
import gzip
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import chromium  # noqa: E402

RUNS = 5


def native_rate(glouto, script, frames):
    """Retraces per second of the whole headless process, best of the runs."""
    best = 0.0
    for _ in range(RUNS):
        start = time.perf_counter()
        subprocess.run([glouto, "--headless", "--frames", str(frames), "--script", script],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        best = max(best, frames / (time.perf_counter() - start))
    return best


def marks(browser):
    return browser.evaluate(
        "Object.fromEntries(['glouto-start', 'glouto-first-picture', 'glouto-done']"
        ".map(n => [n, (performance.getEntriesByName(n)[0] || {}).startTime]))")


def page_rate(browser, url, frames):
    """Retraces per second from the program's start to its end on the page, best of the runs."""
    best = 0.0
    for _ in range(RUNS):
        browser.open(url + "index.html?fast=1&frames=%d&script=script.txt" % frames)
        if browser.wait_for_title(("GLOUTO: done", "GLOUTO: error")) != "GLOUTO: done":
            raise RuntimeError("the page failed: " + browser.evaluate(
                "document.getElementById('status').textContent"))
        m = marks(browser)
        best = max(best, frames / ((m["glouto-done"] - m["glouto-start"]) / 1000))
    return best


def paced_rate(browser, url, frames):
    """Retraces per second of the page as a player has it, on the page's clock."""
    browser.open(url + "index.html?frames=%d" % frames)
    browser.wait_for_title(("GLOUTO: done",), timeout=60)
    m = marks(browser)
    return frames / ((m["glouto-done"] - m["glouto-start"]) / 1000)


def first_picture(browser, url):
    """Milliseconds from the page's navigation to its first picture, as a player opens it: the
    first load (nothing cached) and the median of all."""
    times = []
    for _ in range(RUNS):
        browser.open(url + "index.html")
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            m = marks(browser) if browser.evaluate("document.readyState") != "loading" else {}
            if m.get("glouto-first-picture") is not None:
                times.append(m["glouto-first-picture"])
                break
            time.sleep(0.02)
    return times[0], statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--glouto", required=True)
    parser.add_argument("--site", required=True)
    parser.add_argument("--script", default=os.path.join(here, "..", "tests", "data",
                                                         "clear_two_levels.txt"))
    parser.add_argument("--frames", type=int, default=9000)
    a = parser.parse_args()

    site_files = sorted(n for n in os.listdir(a.site) if os.path.isfile(os.path.join(a.site, n)))
    sizes = {}
    for name in site_files:
        with open(os.path.join(a.site, name), "rb") as f:
            data = f.read()
        sizes[name] = (len(data), len(gzip.compress(data, 9)))

    root = tempfile.mkdtemp(prefix="glouto-bench-")
    for name in site_files:
        shutil.copy(os.path.join(a.site, name), root)
    shutil.copy(a.script, os.path.join(root, "script.txt"))
    server = chromium.Server(root)
    browser = chromium.Browser()
    try:
        native = native_rate(os.path.abspath(a.glouto), a.script, a.frames)
        page = page_rate(browser, server.url, a.frames)
        cold_ms, median_ms = first_picture(browser, server.url)
        paced = paced_rate(browser, server.url, 3 * 70)
    finally:
        browser.close()
        server.close()
        shutil.rmtree(root, ignore_errors=True)

    print("script: %s, %d retraces; best of %d runs" % (os.path.basename(a.script), a.frames, RUNS))
    print("desktop headless:  %8.0f retraces/s" % native)
    print("browser fast=1:    %8.0f retraces/s  (%.2f of the desktop's; goal at least 0.5)"
          % (page, page / native))
    print("browser paced:     %8.1f retraces/s over 3 s (goal 70)" % paced)
    total = sum(gz for _, gz in sizes.values())
    for name in site_files:
        print("%-20s %8d bytes, %7d gzip" % (name, sizes[name][0], sizes[name][1]))
    print("site, %2d files:      %8d bytes gzip in all (goal at most 300 KB)"
          % (len(site_files), total))
    print("load to first picture: %.0f ms the first time, median %.0f ms of %d (goal under 500)"
          % (cold_ms, median_ms, RUNS))


if __name__ == "__main__":
    main()
