#!/usr/bin/env python3
"""The browser build in a real browser: Debian's chromium, headless, runs the page from a server
on 127.0.0.1 and each run is compared with the desktop program's headless run of the same input,
trace line for line, picture pixel for pixel.

    tests/web/browser_test.py --glouto build/glouto --site build-web/site [unittest options]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chromium  # noqa: E402
import png  # noqa: E402

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
SITE_FILES = ("index.html", "glouto.js", "glouto.wasm", "board.js", "board.css")
DONE, ERROR = "GLOUTO: done", "GLOUTO: error"
config = argparse.Namespace()


def headless(*args, env_blaster=None):
    """The desktop program's headless run; returns its trace's lines."""
    with tempfile.TemporaryDirectory() as work:
        trace = os.path.join(work, "trace.jsonl")
        env = dict(os.environ)
        env.pop("BLASTER", None)
        if env_blaster is not None:
            env["BLASTER"] = env_blaster
        run = subprocess.run([config.glouto, "--headless", "--trace", trace] + list(args),
                             env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             text=True, cwd=work, timeout=120)
        if run.returncode != 0:
            raise AssertionError("the desktop program failed (%d): %s" % (run.returncode,
                                                                          run.stderr.strip()))
        with open(trace) as f:
            return f.read().splitlines()


class Page(unittest.TestCase):
    """One server and one browser for all the runs."""

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="glouto-site-")
        for name in SITE_FILES:
            shutil.copy(os.path.join(config.site, name), cls.root)
        shutil.copytree(DATA, os.path.join(cls.root, "data"))
        cls.server = chromium.Server(cls.root)
        cls.browser = chromium.Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.server.close()
        shutil.rmtree(cls.root, ignore_errors=True)

    def put(self, name, text):
        """A file the page can fetch, beside the site."""
        with open(os.path.join(self.root, name), "w") as f:
            f.write(text)
        return name

    def run_page(self, expect=DONE, **params):
        query = urllib.parse.urlencode(params)
        self.browser.open(self.server.url + "index.html?" + query)
        title = self.browser.wait_for_title((DONE, ERROR))
        self.assertEqual(title, expect, self.text("status"))
        return title

    def text(self, element):
        return self.browser.evaluate("document.getElementById('%s').textContent" % element)

    def page_trace(self):
        return self.text("trace").splitlines()

    def assertSameTrace(self, page, desktop):
        self.assertEqual(len(page), len(desktop), "the traces have different lengths")
        for number, (a, b) in enumerate(zip(page, desktop), 1):
            if a != b:
                self.fail("line %d differs:\n page:    %s\n desktop: %s" % (number, a, b))

    def page_recording(self):
        return self.browser.evaluate(
            "Module._glouto_web_flush(), Module.FS.readFile('/recording.txt', {encoding: 'utf8'})")


class SameGame(Page):
    def test_traces_match_the_desktop_line_for_line(self):
        cases = [  # what the run shows, its script, frames
            ("attract loop", None, 12000),
            ("a game with deaths and GAME OVER", "round_caught_at_the_house.txt", 2100),
            ("a cleared level and the intermission", "clear_two_levels.txt", 8400),
            ("configuration, information and joystick screens", "screens_menus.txt", 1200),
        ]
        for what, script, frames in cases:
            with self.subTest(what):
                params = {"fast": 1, "trace": 1, "frames": frames}
                desktop_args = ["--frames", str(frames)]
                if script:
                    params["script"] = "data/" + script
                    desktop_args += ["--script", os.path.join(DATA, script)]
                self.run_page(**params)
                self.assertEqual(self.text("farewell").strip(), "A plus tard, merci.")
                self.assertSameTrace(self.page_trace(), headless(*desktop_args))

    def test_settings_parameters_match_the_command_line(self):
        script = "round_start_game.txt"
        cases = [  # page parameters, the desktop's arguments, its BLASTER
            ({"nosound": 1}, ["--nosound"], None),
            ({"card": "A240 I7 D3"}, ["--card", "A240 I7 D3"], None),
            ({"card": "A240 I7 D3", "blaster": "A220 I5 D1"}, ["--card", "A240 I7 D3"],
             "A220 I5 D1"),
        ]
        for params, args, blaster in cases:
            with self.subTest(params=params):
                self.run_page(fast=1, trace=1, frames=400, script="data/" + script, **params)
                desktop = headless("--frames", "400", "--script", os.path.join(DATA, script),
                                   *args, env_blaster=blaster)
                self.assertSameTrace(self.page_trace(), desktop)
        # The mismatched card is the one where the game finds no sound card.
        self.assertIn('"absent":1', self.page_trace()[-1])

    def test_recordings_play_on_the_other_side(self):
        script = os.path.join(DATA, "round_energizer_and_ghost.txt")
        with tempfile.TemporaryDirectory() as work:
            recording = os.path.join(work, "desktop.txt")
            desktop = headless("--frames", "1100", "--script", script, "--record", recording)
            with open(recording) as f:
                played = self.put("desktop-recording.txt", f.read())
        with self.subTest("a desktop recording in the browser"):
            self.run_page(fast=1, trace=1, frames=1100, play=played)
            self.assertSameTrace(self.page_trace(), desktop)
        with self.subTest("a browser recording on the desktop"):
            self.run_page(fast=1, trace=1, frames=1100, script="data/round_energizer_and_ghost.txt")
            page = self.page_trace()
            with tempfile.TemporaryDirectory() as work:
                recording = os.path.join(work, "page.txt")
                with open(recording, "w") as f:
                    f.write(self.page_recording())
                self.assertSameTrace(page, headless("--frames", "1100", "--play", recording))

    def test_canvas_shows_the_snapshot_of_its_last_retrace(self):
        frames = 700  # the round, with ghosts and the player moving
        script = os.path.join(DATA, "round_energizer_and_ghost.txt")
        self.run_page(fast=1, frames=frames, script="data/round_energizer_and_ghost.txt")
        box = self.browser.evaluate(
            "(r => [r.x, r.y, r.width, r.height])(document.getElementById('canvas')"
            ".getBoundingClientRect())")
        self.assertAlmostEqual(box[2] / box[3], 4 / 3, places=2)  # the 4:3 picture
        width, height, shot = png.read_rgb(self.browser.screenshot(box))
        with tempfile.TemporaryDirectory() as work:
            snap = os.path.join(work, "snap.png")
            headless("--frames", str(frames), "--script", script, "--snap", "%d:%s" % (frames, snap))
            with open(snap, "rb") as f:
                _, _, expected = png.read_rgb(f.read())
        # The canvas scaled back to 320 x 200: the colour at the middle of each pixel.
        wrong = [(x, y) for y in range(200) for x in range(320)
                 if shot[int((y + 0.5) * height / 200)][int((x + 0.5) * width / 320)]
                 != expected[y][x]]
        self.assertEqual(wrong[:10], [], "%d pixels differ" % len(wrong))


class PageItself(Page):
    def test_bad_parameters_and_scripts_show_one_line_and_start_nothing(self):
        bad = self.put("bad-script.txt", "10 tap space\n20 wobble left\n")
        cases = [  # parameters, what the line must name
            ({"frames": "ten"}, "frames=ten"),
            ({"frames": "0"}, "frames=0"),
            ({"fast": "2"}, "fast=2"),
            ({"card": "A220"}, "card"),
            ({"script": "no-such-script.txt"}, "script=no-such-script.txt"),
            ({"script": bad}, "script=bad-script.txt:2:"),
            ({"play": bad}, "play=bad-script.txt:2:"),
        ]
        for params, named in cases:
            with self.subTest(params=params):
                self.run_page(expect=ERROR, **params)
                line = self.text("status")
                self.assertIn(named, line)
                self.assertNotIn("\n", line.strip())
                self.assertEqual(self.text("farewell"), "")  # the game never started

    def test_keys_reach_the_game_by_position_and_stay_off_the_browser(self):
        self.run_page_live()
        prevented = self.browser.evaluate(
            "window.seen = []; window.addEventListener('keydown', e => "
            "seen.push([e.code, e.defaultPrevented])); 0")
        self.assertEqual(prevented, 0)
        for code, key in (("ArrowDown", "ArrowDown"), ("Space", " "), ("KeyQ", "a")):
            # KeyQ with the character of an AZERTY keyboard: the position counts.
            for kind in ("keyDown", "keyUp"):
                self.browser.page("Input.dispatchKeyEvent", type=kind, code=code, key=key)
        seen = self.browser.evaluate("seen")
        self.assertEqual(seen, [["ArrowDown", True], ["Space", True], ["KeyQ", True]])
        self.assertEqual(self.browser.evaluate("window.scrollY"), 0)
        self.browser.evaluate("new Promise(r => setTimeout(r, 200))")  # a few retraces
        recorded = [line.split(" ", 1)[1] for line in self.page_recording().splitlines()
                    if line and line[0].isdigit()]
        self.assertEqual(recorded[:6], ["press down", "release down", "press space",
                                        "release space", "press q", "release q"])

    def test_sound_starts_with_the_first_key_at_the_cards_rate(self):
        cases = [  # page parameters, whether a key starts Web Audio
            ({}, True),
            ({"nosound": 1}, False),
        ]
        for params, sound in cases:
            with self.subTest(params=params):
                self.run_page_live(**params)
                self.assertIsNone(self.browser.evaluate("GloutoHost.audio"))
                for kind in ("keyDown", "keyUp"):
                    self.browser.page("Input.dispatchKeyEvent", type=kind, code="KeyS", key="s")
                started = self.browser.evaluate(
                    "new Promise(r => setTimeout(() => r(GloutoHost.audio && "
                    "[GloutoHost.audio.context.sampleRate, typeof GloutoHost.audio.send]), 500))")
                self.assertEqual(started, [8000, "function"] if sound else None)

    def test_a_hidden_page_stands_still_and_goes_on_without_catching_up(self):
        self.run_page_live(trace=1)
        retraces = ("new Promise(r => setTimeout(() => r(Module.FS.readFile('/trace.jsonl', "
                    "{encoding: 'utf8'}).split('\\n').length), %d))")
        self.browser.evaluate(retraces % 300)
        # A hidden page gets no animation frames.
        self.browser.evaluate("window.held = []; window.shownRAF = requestAnimationFrame; "
                              "window.requestAnimationFrame = f => held.push(f); 0")
        hidden = self.browser.evaluate(retraces % 100)
        time.sleep(1.5)  # 105 retraces of wall-clock time
        self.assertLessEqual(self.browser.evaluate(retraces % 0) - hidden, 1)  # it stands still
        self.browser.evaluate(
            "window.requestAnimationFrame = shownRAF; held.forEach(f => shownRAF(f)); 0")
        before = self.browser.evaluate(retraces % 0)
        after = self.browser.evaluate(retraces % 300)  # 21 retraces of time
        self.assertGreater(after - before, 5)  # it goes on
        self.assertLess(after - before, 60)  # from where it was, not 105 retraces later

    def test_a_gamepad_is_the_stick_and_its_start_button_is_space(self):
        self.run_page_live()
        # A standard-mapping pad pushed left past the dead zone, Start held, then unplugged.
        self.browser.evaluate(
            "window.pad = {connected: true, mapping: 'standard', axes: [-0.9, 0.1], "
            "buttons: Array.from({length: 16}, () => ({pressed: false}))}; "
            "pad.buttons[9].pressed = true; "
            "navigator.getGamepads = () => window.pad ? [null, pad] : [null]; "
            "window.dispatchEvent(new Event('gamepadconnected')); 0")
        self.browser.evaluate("new Promise(r => setTimeout(r, 200))")
        self.browser.evaluate("window.pad = null; new Promise(r => setTimeout(r, 200))")
        recorded = [line.split(" ", 1)[1] for line in self.page_recording().splitlines()
                    if line and line[0].isdigit()]
        # -0.9 is 29490 counts left of the centre; 0.1 is inside the dead zone.
        self.assertEqual(recorded, ["stick 3278 32768", "press space", "release space",
                                    "stick off"])

    def run_page_live(self, **params):
        """The page paced as for a player, with no end of its own."""
        self.browser.open(self.server.url + "index.html?" + urllib.parse.urlencode(params))
        self.browser.evaluate(
            "new Promise(r => { const wait = () => window.Module && Module.calledRun ? r(0) :"
            " setTimeout(wait, 20); wait(); })")  # the new page's script may not have run yet

    def test_the_save_button_saves_the_recording_that_replays_the_run(self):
        self.run_page(fast=1, trace=1, frames=600, script="data/round_start_game.txt")
        page = self.page_trace()
        with tempfile.TemporaryDirectory() as work:
            self.browser.call("Browser.setDownloadBehavior", behavior="allow", downloadPath=work)
            self.browser.evaluate("document.getElementById('save').click(), 0")
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and not any(
                    n.endswith(".txt") for n in os.listdir(work)):
                time.sleep(0.05)
            saved = [n for n in os.listdir(work) if n.endswith(".txt")]
            self.assertEqual(len(saved), 1)
            self.assertRegex(saved[0], r"^glouto-\d{8}-\d{6}\.txt$")
            self.assertSameTrace(page, headless("--frames", "600", "--play",
                                                os.path.join(work, saved[0])))

    def test_every_key_the_page_takes_has_a_script_name(self):
        self.run_page_live()
        names = self.browser.evaluate("Object.values(GloutoHost.keyNames)")
        self.assertGreaterEqual(len(names), 100)  # letters, digits, keypad, F1..F10 and the rest
        script = "".join("%d tap %s\n" % (2 * i + 1, n) for i, n in enumerate(names))
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "keys.txt")
            with open(path, "w") as f:
                f.write(script)
            headless("--frames", "1", "--script", path)  # a name it does not know fails here

    def test_escape_at_the_title_leaves_through_the_normal_exit(self):
        self.run_page_live()
        seen = len(self.browser.events)
        self.browser.evaluate("new Promise(r => setTimeout(r, 300))")  # the title is up
        for kind in ("keyDown", "keyUp"):
            self.browser.page("Input.dispatchKeyEvent", type=kind, code="Escape", key="Escape")
        self.assertEqual(self.browser.wait_for_title((DONE, ERROR), timeout=30), DONE)
        self.assertEqual(self.text("farewell").strip(), "A plus tard, merci.")
        # The card was shut down: nothing said it was left playing.
        said = [arg.get("value") for e in self.browser.events[seen:]
                if e.get("method") == "Runtime.consoleAPICalled" for arg in e["params"]["args"]]
        self.assertEqual([line for line in said if "glouto:" in str(line)], [])

    def test_the_page_asks_for_its_own_files_only(self):
        before = len(chromium.requested_paths())
        self.run_page(fast=1, frames=300)
        asked = {urllib.parse.urlparse(p).path for p in chromium.requested_paths()[before:]}
        # Its files, and the score board's list, which a static host does not have.
        self.assertEqual(asked, {"/index.html", "/glouto.js", "/glouto.wasm", "/board.js",
                                 "/board.css", "/api/top"})
        self.assertTrue(self.browser.evaluate("document.getElementById('board').hidden"))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--glouto", required=True, help="the desktop program")
    parser.add_argument("--site", required=True, help="the folder of the browser build")
    known, rest = parser.parse_known_args()
    config.glouto = os.path.abspath(known.glouto)
    config.site = os.path.abspath(known.site)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
