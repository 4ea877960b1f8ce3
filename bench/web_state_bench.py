#!/usr/bin/env python3
"""Whole states in the page: builds nothing, runs build-web/state-bench (cmake --build build-web
--target glouto_state_bench) in Debian's chromium, headless, and prints the state's size and the
time a save and a restore take there, timed in batches on performance.now.

    bench/web_state_bench.py [--bench build-web/state-bench]
"""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import chromium  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bench", default="build-web/state-bench")
    args = parser.parse_args()
    server = chromium.Server(os.path.abspath(args.bench))
    browser = chromium.Browser()
    try:
        browser.open(server.url + "index.html")
        browser.wait_for_title(("done",), timeout=120)
        figures = json.loads(browser.evaluate("window.benchLine"))
    finally:
        browser.close()
        server.close()
    if figures["refused"]:
        print("a restore was refused")
        return 1
    print("state: %d bytes (the parked game %d)" % (figures["state_bytes"], figures["game_bytes"]))
    for what in ("save", "restore"):
        best, median = figures[what + "_us"]
        print("%s: %.1f us best batch, %.1f us median batch (%d times)" %
              (what, best, median, figures["times"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
