#!/usr/bin/env python3
"""The page's scores in a real browser: Debian's chromium, headless, against a real glouto-board
on 127.0.0.1 that serves the page and verifies with the desktop program. A game played in the
page is kept in the browser and submitted, shows on the board, and its link replays it; a name
shows as text; the best kept game starts MEILLEUR; a static host shows no board.

    tests/web/board_test.py --glouto build/glouto --board build/glouto-board \\
        --site build-web/site [--cluster] [unittest options]

With --cluster, the board is scripts/board-cluster.sh's, through nginx, its fronts answering 202
at once, so that the page follows each submission to its verdict.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chromium  # noqa: E402

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
SITE_FILES = ("index.html", "glouto.js", "glouto.wasm", "board.js", "board.css")
DONE, ERROR = "GLOUTO: done", "GLOUTO: error"
config = argparse.Namespace()


def headless(*args):
    """The desktop program's headless run; returns its trace's lines."""
    with tempfile.TemporaryDirectory() as work:
        trace = os.path.join(work, "trace.jsonl")
        env = dict(os.environ)
        env.pop("BLASTER", None)
        subprocess.run([config.glouto, "--headless", "--trace", trace] + list(args), env=env,
                       stdout=subprocess.DEVNULL, check=True, cwd=work, timeout=120)
        with open(trace) as f:
            return f.read().splitlines()


def site_copy():
    """The site with the test scripts beside it, in a folder of its own."""
    root = tempfile.mkdtemp(prefix="glouto-board-site-")
    for name in SITE_FILES:
        shutil.copy(os.path.join(config.site, name), root)
    shutil.copytree(DATA, os.path.join(root, "data"))
    return root


CLUSTER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                       "board-cluster.sh")


class Board:
    """glouto-board on a free port of 127.0.0.1, with a database of its own; or, with --cluster,
    a cluster of PostgreSQL, two fronts, two verifiers and nginx in front."""

    def __init__(self, site):
        self.work = tempfile.mkdtemp(prefix="glouto-board-")
        self.process = None
        if config.cluster:
            env = dict(os.environ, GLOUTO_BUILD=os.path.dirname(config.board), GLOUTO_SITE=site,
                       GLOUTO_FRONT_ARGS="--rate 0 --wait 0")
            done = subprocess.run([CLUSTER, self.work], env=env, capture_output=True, text=True,
                                  timeout=120)
            if done.returncode != 0:
                raise RuntimeError("board-cluster.sh failed: " + done.stderr)
            self.url = json.loads(done.stdout)["url"] + "/"
            return
        args = [config.board, "--listen", "127.0.0.1:0", "--db",
                os.path.join(self.work, "board.sqlite"), "--site", site, "--rate", "0",
                "--glouto", config.glouto]
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True)
        line = self.process.stdout.readline()
        match = re.match(r"glouto-board: (http://127\.0\.0\.1:\d+/)", line)
        if not match:
            raise RuntimeError("glouto-board did not start: %r %s" % (line,
                                                                      self.process.stderr.read()))
        self.url = match.group(1)

    def get(self, path):
        with urllib.request.urlopen(self.url + path.lstrip("/"), timeout=60) as response:
            return response.read().decode()

    def post(self, path, body):
        request = urllib.request.Request(self.url + path.lstrip("/"), data=body.encode(),
                                         method="POST", headers={"Content-Type": "text/plain"})
        with urllib.request.urlopen(request, timeout=60) as response:
            return response.status, json.loads(response.read())

    def close(self):
        if self.process is None:
            subprocess.run([CLUSTER, self.work, "--stop"], check=True, timeout=120)
        else:
            self.process.terminate()
            self.process.wait(timeout=30)
        shutil.rmtree(self.work, ignore_errors=True)


class BoardPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = site_copy()
        cls.board = Board(cls.root)
        cls.browser = chromium.Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.board.close()
        shutil.rmtree(cls.root, ignore_errors=True)

    def setUp(self):
        # Each test starts with nothing kept in this browser.
        self.browser.open(self.board.url + "index.html?frames=1")
        self.browser.wait_for_title((DONE, ERROR))
        self.browser.evaluate("localStorage.clear(), 0")

    def wait_for(self, expression, timeout=60):
        """The expression's value once it holds; the page may still be loading meanwhile."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                value = self.browser.evaluate(expression)
            except RuntimeError:
                value = None
            if value:
                return value
            time.sleep(0.05)
        raise TimeoutError("%s stayed false" % expression)

    def text(self, selector):
        return self.browser.evaluate("document.querySelector(%s).textContent" % json.dumps(selector))

    def open(self, **params):
        self.browser.open(self.board.url + "index.html?" + urllib.parse.urlencode(params))

    def test_a_game_played_in_the_page_is_submitted_seen_and_watched(self):
        # Three lives lost above the ghost house: GAME OVER at retrace 1824, 50 points.
        self.open(fast=1, script="data/round_caught_at_the_house.txt")
        self.wait_for("!document.getElementById('submit').hidden")
        self.assertEqual(self.text("#submit b"), "50")
        # The panel stays closed, off the picture, until the player opens it: the button says
        # that a game waits.
        opened = "document.getElementById('scores').classList.contains('open')"
        self.assertFalse(self.browser.evaluate(opened))
        self.assertTrue(self.browser.evaluate(
            "document.getElementById('scores-button').classList.contains('news')"))
        self.browser.evaluate("document.getElementById('scores-button').click(), 0")
        self.assertTrue(self.browser.evaluate(opened))
        kept = self.browser.evaluate("JSON.parse(localStorage.getItem('glouto.kept'))")
        self.assertEqual([(g["score"], g["level"], g["start"], g["end"]) for g in kept],
                         [(50, 1, 21, 1824)])
        self.assertIn("50", self.text("#kept table"))
        self.browser.evaluate("document.getElementById('name').value = 'Zoé <b>', "
                              "document.getElementById('submit').requestSubmit(), 0")
        said = self.wait_for("(t => t.startsWith('Verified') || t.startsWith('Not') ? t : '')"
                             "(document.getElementById('said').textContent)")
        self.assertEqual(said, "Verified and kept: 50 points, level 1, rank 1.")
        # On the board, the name as typed, shown as text.
        self.wait_for("document.querySelector('#board-top tr:nth-child(2) td:nth-child(2)')"
                      ".textContent !== 'no game yet'")
        cells = self.browser.evaluate(
            "Array.from(document.querySelectorAll('#board-top tr:nth-child(2) td'))"
            ".map(td => td.textContent)")
        self.assertEqual(cells[:4], ["1", "Zoé <b>", "50", "1"])
        self.assertEqual(cells[5], "0:25")
        self.assertEqual(self.browser.evaluate("document.querySelectorAll('#board-top b').length"),
                         0)
        # The board keeps the page's recording of the run up to its GAME OVER.
        recording = self.board.get("/api/games/1")
        self.assertTrue(recording.startswith("# GLOUTO kept game: score 50, level 1, "
                                             "retraces 21 to 1824\n"), recording[:80])
        self.assertTrue(recording.endswith("\n1824 end\n"))
        # Its link watches it: the same game as the desktop replays from that recording.
        link = self.browser.evaluate("document.querySelector('#board-top a.watch').href")
        self.assertEqual(urllib.parse.urlparse(link).query,
                         "play=" + urllib.parse.quote("/api/games/1", safe=""))
        # Watched, a replay pauses at its end: the page leaves there, the last retrace asked for.
        self.browser.open(link + "&fast=1&trace=1&frames=1824")
        self.assertEqual(self.browser.wait_for_title((DONE, ERROR)), DONE)
        page = self.text("#trace").splitlines()
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "game.txt")
            with open(path, "w") as f:
                f.write(recording)
            desktop = headless("--play", path, "--frames", "1824")
        self.assertEqual(page, desktop)
        self.assertEqual(json.loads(page[1823])["screen"], "game_over")
        self.assertEqual(json.loads(page[1823])["score"], 50)
        # A watched game is not a game played: nothing more is offered or kept.
        self.assertTrue(self.browser.evaluate("document.getElementById('submit').hidden"))
        self.assertEqual(len(self.browser.evaluate(
            "JSON.parse(localStorage.getItem('glouto.kept'))")), 1)

    def test_the_best_kept_game_starts_meilleur_and_the_recording_says_so(self):
        self.browser.evaluate(
            "localStorage.setItem('glouto.kept', JSON.stringify([{score: 23456, level: 4, "
            "start: 21, end: 30000, assisted: true, date: '2024-05-01T12:00:00Z', "
            "recording: '20 tap space\\n'}])), 0")
        self.open(fast=1, trace=1, frames=40)
        self.assertEqual(self.browser.wait_for_title((DONE, ERROR)), DONE)
        page = self.text("#trace").splitlines()
        self.assertEqual({json.loads(line)["high"] for line in page}, {23456})
        settings = self.browser.evaluate(
            "Module.FS.readFile('/recording.txt', {encoding: 'utf8'}).split('\\n')[0]")
        self.assertTrue(settings.endswith(" best 23456"), settings)
        self.assertIn("assisted", self.text("#kept table"))

    def test_a_bad_name_is_refused_with_the_boards_reason(self):
        self.open(fast=1, script="data/round_caught_at_the_house.txt")
        self.wait_for("!document.getElementById('submit').hidden")
        self.browser.evaluate("document.getElementById('name').value = '   ', "
                              "document.getElementById('submit').requestSubmit(), 0")
        said = self.wait_for("(t => t.startsWith('Not') ? t : '')"
                             "(document.getElementById('said').textContent)")
        self.assertEqual(said, "Not kept: a name is 1 to 16 printable characters")
        self.assertFalse(self.browser.evaluate("document.getElementById('submit').hidden"))


class StaticHost(unittest.TestCase):
    """The same site from a plain static server: no board, its panel hidden."""

    def test_without_the_board_its_panel_stays_hidden(self):
        root = site_copy()
        server = chromium.Server(root)
        browser = chromium.Browser()
        try:
            browser.open(server.url + "index.html?fast=1&script=data/round_caught_at_the_house.txt")
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline and not browser.evaluate(
                    "!!localStorage.getItem('glouto.kept')"):
                time.sleep(0.05)
            self.assertFalse(browser.evaluate("document.getElementById('kept').hidden"))
            self.assertTrue(browser.evaluate("document.getElementById('board').hidden"))
            self.assertEqual(browser.evaluate("document.getElementById('status').textContent"), "")
        finally:
            browser.close()
            server.close()
            shutil.rmtree(root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--glouto", required=True, help="the desktop program")
    parser.add_argument("--board", required=True, help="glouto-board")
    parser.add_argument("--site", required=True, help="the folder of the browser build")
    parser.add_argument("--cluster", action="store_true",
                        help="the board through nginx, with PostgreSQL (scripts/board-cluster.sh)")
    known, rest = parser.parse_known_args()
    config.cluster = known.cluster
    if config.cluster and not (os.access("/usr/lib/postgresql/15/bin/initdb", os.X_OK)
                               and (shutil.which("nginx") or os.access("/usr/sbin/nginx",
                                                                        os.X_OK))):
        print("board page tests through nginx skipped: postgresql or nginx missing "
              "(scripts/setup.sh --test installs them)")
        return
    config.glouto = os.path.abspath(known.glouto)
    config.board = os.path.abspath(known.board)
    config.site = os.path.abspath(known.site)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
