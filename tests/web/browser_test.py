#!/usr/bin/env python3
"""The browser build in a real browser: Debian's chromium, headless, runs the page from a server
on 127.0.0.1 and each run is compared with the desktop program's headless run of the same input,
trace line for line, picture pixel for pixel; on a phone's screen with touch, offline, and
installed.

    tests/web/browser_test.py --glouto build/glouto --site build-web/site [unittest options]
"""

import argparse
import base64
import gzip
import itertools
import json
import os
import re
import shutil
import struct
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chromium  # noqa: E402
import png  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data")
WEB = os.path.join(HERE, "..", "..", "web")  # the page's sources, and the worker's generator
WORKER = "service-worker.js"
SITE_BUDGET = 300 * 1000  # bytes, every file of the site compressed as gzip -9 does
DONE, ERROR = "GLOUTO: done", "GLOUTO: error"
PAGE_FILE_MIB = 64  # the largest script or recording the page takes
KEY_CODES = {"Backspace": 8, "F5": 116, "F9": 120}  # what a browser's keydown says as keyCode
DAC_TRACED = ("dac1", "dac3", "dac9")  # the DAC's entries in each trace line
config = argparse.Namespace()


def site_files(folder=None):
    folder = folder or config.site
    return sorted(n for n in os.listdir(folder) if os.path.isfile(os.path.join(folder, n)))


# Files the test server answers badly on purpose.
def length_too_big(handler):
    handler.send_response(200)
    handler.send_header("Content-Length", str(PAGE_FILE_MIB * 1024 * 1024 + 1))
    handler.end_headers()


def no_length_and_too_long(handler):
    handler.send_response(200)
    handler.end_headers()
    mib = b"1 tap space\n" * (1024 * 1024 // 12)
    try:
        for _ in range(PAGE_FILE_MIB + 2):
            handler.wfile.write(mib)
    except OSError:
        pass  # the page stopped reading


def broken_off(handler):
    handler.send_response(200)
    handler.send_header("Content-Length", "100000")
    handler.end_headers()
    handler.wfile.write(b"10 tap space\n")


ODD_FILES = {"/length-too-big.txt": length_too_big, "/too-long.txt": no_length_and_too_long,
             "/broken-off.txt": broken_off}


def closed_port():
    """A port of 127.0.0.1 that nothing listens on."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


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


def snapshot(frame, *inputs):
    """The desktop program's --snap of retrace `frame` of a run of `inputs` (--script FILE or
    --play FILE), as rows of RGB."""
    with tempfile.TemporaryDirectory() as work:
        snap = os.path.join(work, "snap.png")
        headless("--frames", str(frame), "--snap", "%d:%s" % (frame, snap), *inputs)
        with open(snap, "rb") as f:
            return png.read_rgb(f.read())[2]


def differing(picture, width, height, expected):
    """The pixels of a 320 x 200 picture that a picture of width x height, scaled, shows
    otherwise: the colour at the middle of each pixel."""
    return [(x, y) for y in range(200) for x in range(320)
            if picture[int((y + 0.5) * height / 200)][int((x + 0.5) * width / 320)]
            != expected[y][x]]


def canvas_differs(browser, expected):
    """The pixels of the page's canvas that differ from the 320 x 200 picture `expected`."""
    drawn = browser.evaluate("document.getElementById('canvas').toDataURL('image/png')")
    width, height, canvas = png.read_rgb(base64.b64decode(drawn.split(",", 1)[1]))
    return differing(canvas, width, height, expected)


class Page(unittest.TestCase):
    """One server and one browser for all the runs."""

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="glouto-site-")
        for name in site_files():
            shutil.copy(os.path.join(config.site, name), cls.root)
        shutil.copytree(DATA, os.path.join(cls.root, "data"))
        cls.server = chromium.Server(cls.root, answers=ODD_FILES)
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

    def run_page(self, expect=DONE, query=None, **params):
        query = urllib.parse.urlencode(params) if query is None else query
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

    def recorded_events(self):
        """The recording's events without their frames."""
        return [line.split(" ", 1)[1] for line in self.page_recording().splitlines()
                if line and line[0].isdigit()]

    def run_page_live(self, **params):
        """The page paced as for a player, with no end of its own."""
        self.browser.open(self.server.url + "index.html?" + urllib.parse.urlencode(params))
        self.browser.evaluate(
            "new Promise(r => { const wait = () => window.Module && Module.calledRun ? r(0) : "
            "setTimeout(wait, 20); wait(); })")

    def live_trace(self):
        """The trace of a running page so far, as objects."""
        text = self.browser.evaluate("Module.FS.readFile('/trace.jsonl', {encoding: 'utf8'})")
        return [json.loads(line) for line in text.splitlines() if line]

    def wait_for_trace(self, what, predicate, timeout=30):
        """Waits until the last line of the running page's trace satisfies predicate."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            trace = self.live_trace()
            if trace and predicate(trace[-1]):
                return trace[-1]
            time.sleep(0.03)
        self.fail("the trace never showed " + what)

    def assertStartedNothing(self, start, reason, browser=None):
        """The page shows one line naming the fault and nothing started."""
        browser = browser or self.browser
        line = browser.evaluate("document.getElementById('status').textContent")
        self.assertTrue(line.startswith(start), line)
        self.assertIn(reason, line)
        self.assertNotIn("\n", line)
        self.assertEqual(browser.evaluate("document.title"), ERROR)
        self.assertEqual(browser.evaluate(
            "document.getElementById('farewell').textContent + "
            "performance.getEntriesByName('glouto-first-picture').length"), "0")

    def download(self, work, suffix, act, timeout=20):
        """Runs act(), which makes the page save one file ending in suffix; returns its path."""
        self.browser.call("Browser.setDownloadBehavior", behavior="allow", downloadPath=work)
        act()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and not any(
                n.endswith(suffix) for n in os.listdir(work)):
            time.sleep(0.05)
        saved = [n for n in os.listdir(work) if n.endswith(suffix)]
        self.assertEqual(len(saved), 1, "saved: %s" % os.listdir(work))
        self.assertRegex(saved[0], r"^glouto-\d{8}-\d{6}" + suffix.replace(".", r"\.") + "$")
        return os.path.join(work, saved[0])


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

    def assertCanvasShowsSnapshot(self, browser, frame, script, on_screen=True):
        """The canvas holds the desktop's --snap of retrace `frame` of the script's run, and, if
        on_screen, the screen shows it at 4:3."""
        expected = snapshot(frame, "--script", os.path.join(DATA, script))
        wrong = canvas_differs(browser, expected)
        self.assertEqual(wrong[:10], [], "%d pixels differ on the canvas at retrace %d"
                         % (len(wrong), frame))
        if not on_screen:
            return
        box = browser.evaluate(
            "(r => [r.x, r.y, r.width, r.height])(document.getElementById('canvas')"
            ".getBoundingClientRect())")
        self.assertAlmostEqual(box[2] / box[3], 4 / 3, places=2)  # the 4:3 picture
        width, height, shot = png.read_rgb(browser.screenshot(box))
        wrong = differing(shot, width, height, expected)
        self.assertEqual(wrong[:10], [], "%d pixels differ on the screen at retrace %d"
                         % (len(wrong), frame))

    def test_canvas_shows_the_snapshot_of_its_last_retrace(self):
        frames = 700  # the round, with ghosts and the player moving
        self.run_page(fast=1, frames=frames, script="data/round_energizer_and_ghost.txt")
        self.assertCanvasShowsSnapshot(self.browser, frames, "round_energizer_and_ghost.txt")

    def test_a_paced_page_on_virtual_time_runs_and_shows_each_retrace(self):
        # Headless screenshots run the page on virtual time, which gives no animation frames
        # while it runs: the retraces still come at 70 a second of it, each picture shown.
        script = "round_energizer_and_ghost.txt"
        cases = [  # what, page parameters, virtual milliseconds
            ("a run that leaves", {"frames": 700}, 12000),
            ("a run the time stops in", {}, 6000),
        ]
        browser = chromium.Browser()
        try:
            for what, params, budget in cases:
                with self.subTest(what):
                    query = urllib.parse.urlencode(dict(trace=1, script="data/" + script, **params))
                    browser.open_on_virtual_time(self.server.url + "index.html?" + query, budget)
                    title = browser.evaluate("document.title")
                    if "frames" in params:
                        self.assertEqual(title, DONE)
                        frame = params["frames"]
                    else:
                        self.assertEqual(title, "GLOUTO")
                        # The program waits for the time of the retrace after its last trace line.
                        frame = browser.evaluate(
                            "Module.FS.readFile('/trace.jsonl', {encoding: 'utf8'})"
                            ".split('\\n').length")
                        ran = browser.evaluate(
                            "performance.now() - "
                            "performance.getEntriesByName('glouto-start')[0].startTime")
                        self.assertAlmostEqual(frame, ran * 70 / 1000, delta=2)
                    # What the compositor shows of a page whose time has stopped is chromium's
                    # affair (on a busy machine its last frame may come late, or never): the
                    # canvas itself is read.
                    self.assertCanvasShowsSnapshot(browser, frame, script, on_screen=False)
        finally:
            browser.close()


    def test_the_canvas_gets_the_rows_that_changed_and_holds_the_whole_picture(self):
        # Paced, the page converts and shows the picture at every retrace, each time only the
        # rows written since the last; a screen's clear converts them all, and so does a change
        # of the DAC. Whatever came before, the canvas holds the desktop's whole picture.
        menus = os.path.join(DATA, "screens_menus.txt")
        screens = [json.loads(line) for line in headless("--frames", "1200", "--script", menus)]
        shown = [t["f"] + 1 for before, t in zip(screens, screens[1:])
                 if t["screen"] != before["screen"]]
        level = os.path.join(DATA, "clear_one_level.txt")
        round_ = [json.loads(line) for line in headless("--frames", "900", "--script", level)]
        blinks = [t["f"] for before, t in zip(round_, round_[1:]) if t["screen"] == "round"
                  and [t[k] for k in DAC_TRACED] != [before[k] for k in DAC_TRACED]]
        self.assertGreaterEqual(len(shown), 4)
        self.assertGreaterEqual(len(blinks), 2)
        cases = ([("a new screen", "screens_menus.txt", f) for f in shown[:4]] +
                 [("the DAC changed", "clear_one_level.txt", f) for f in blinks[:2]] +
                 [("the retrace after the DAC changed", "clear_one_level.txt", f + 1)
                  for f in blinks[:2]])
        browser = chromium.Browser()
        try:
            for what, script, frame in cases:
                with self.subTest(what, frame=frame):
                    query = urllib.parse.urlencode({"script": "data/" + script, "frames": frame})
                    browser.open_on_virtual_time(self.server.url + "index.html?" + query,
                                                 frame * 1000 // 70 + 4000)
                    self.assertEqual(browser.evaluate("document.title"), DONE)
                    self.assertCanvasShowsSnapshot(browser, frame, script, on_screen=False)
        finally:
            browser.close()


def script_events(path):
    """The events of a script file: (frame, the rest of the line)."""
    events = []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line and line[0].isdigit():
                frame, rest = line.split(" ", 1)
                events.append((int(frame), rest))
    return events


def travelling(events, trips):
    """The script's events with trips back in them: at `to` a save (for a load) or nothing (for
    a rewind), at `since` the load or the rewind to `to`, and the events of (to, since] again."""
    lines, done = [], 0

    def between(after, upto):
        return ["%d %s" % (f, rest) for f, rest in events if after < f <= upto]
    for to, since, load in trips:
        lines += between(done, to)
        if load:
            lines.append("%d save" % to)
        again = between(to, since)
        lines += again + ["%d %s" % (since, "load" if load else "rewind %d" % to)] + again
        done = since
    return "\n".join(lines + between(done, 1 << 32)) + "\n"


class TimeTravel(Page):
    """Rewinds, saves and loads in the page, scripted and from its keys."""

    def test_a_travelling_script_gives_the_desktops_trace_and_a_straight_recording(self):
        frames = 2100
        events = script_events(os.path.join(DATA, "round_caught_at_the_house.txt"))
        # Across the READY! wait and deaths, and after the GAME OVER of retrace 1824 (not across
        # it: the game would be kept again); a load just after its save, long rewinds.
        trips = [(150, 151, True), (340, 673, False), (700, 1311, True), (1400, 1470, False),
                 (1500, 1640, True), (1650, 1800, False), (1850, 2000, True)]
        script = self.put("travelling.txt", travelling(events, trips))
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "travelling.txt")
            shutil.copy(os.path.join(self.root, script), path)
            desktop = headless("--frames", str(frames), "--script", path)
        self.run_page(fast=1, trace=1, frames=frames, script=script)
        page = self.page_trace()
        self.assertSameTrace(page, desktop)
        # Each trip went back and came again the same way: the straight game.
        self.assertSameTrace(page, headless("--frames", str(frames), "--script",
                                            os.path.join(DATA, "round_caught_at_the_house.txt")))
        # The run's recording, and the game it kept (assisted), are the straight line.
        kept = [g for g in self.browser.evaluate("JSON.parse(localStorage.getItem('glouto.kept'))")
                if g["assisted"]]
        self.assertEqual([(g["start"], g["end"]) for g in kept], [(21, 1824)])
        with tempfile.TemporaryDirectory() as work:
            recording, game = os.path.join(work, "page.txt"), os.path.join(work, "kept.txt")
            with open(recording, "w") as f:
                f.write(self.page_recording())
            with open(game, "w") as f:
                f.write(kept[0]["recording"])
            self.assertSameTrace(page, headless("--play", recording))
            self.assertSameTrace(page[:kept[0]["end"]], headless("--play", game))

    def key(self, code, kind):
        self.browser.page("Input.dispatchKeyEvent", type=kind, code=code, key=code,
                          windowsVirtualKeyCode=KEY_CODES[code])

    def keep_titles(self):
        """From now on the page keeps each title it is given, with the last retrace of the trace
        then. The program sets the title as it travels and the page sees it at its next turn,
        which comes at the program's next wait: a message shown for a moment is not missed
        however late the test looks, and its retrace is where the run stood when it was said."""
        self.browser.evaluate(
            "window.titles = []; new MutationObserver(() => { const lines = Module.FS.readFile("
            "'/trace.jsonl', {encoding: 'utf8'}).split('\\n').filter(l => l); "
            "titles.push([document.title, lines.length && JSON.parse(lines.pop()).f]); })"
            ".observe(document.querySelector('title'), {childList: true, subtree: true, "
            "characterData: true}); 0")

    def wait_for_message(self, pattern, timeout=30):
        """Waits until the page's title has shown a message matching pattern (keep_titles);
        returns the match and the trace's last retrace when it was shown."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for title, retrace in self.browser.evaluate("titles"):
                found = re.fullmatch("GLOUTO - " + pattern, title)
                if found:
                    return found, retrace
            time.sleep(0.02)
        self.fail("the title never said %s (it said %s)" % (pattern,
                                                            self.browser.evaluate("titles")))

    def test_backspace_f5_and_f9_go_back_and_the_outputs_stay_a_straight_line(self):
        frames = 900
        self.run_page_live(trace=1, frames=frames, script="data/round_caught_at_the_house.txt")
        self.browser.evaluate("window.seen = []; window.addEventListener('keydown', e => "
                              "seen.push([e.code, e.defaultPrevented])); 0")
        self.keep_titles()
        self.wait_for_trace("the game", lambda t: t["f"] >= 350)
        for kind in ("keyDown", "keyUp"):
            self.key("F5", kind)
        found, _ = self.wait_for_message(r"state of retrace (\d+) saved \(F9 goes back to it\)")
        saved = int(found.group(1))
        ahead = 100
        self.wait_for_trace("the game going on", lambda t: t["f"] >= saved + ahead)
        for kind in ("keyDown", "keyUp"):
            self.key("F9", kind)
        found, loaded_at = self.wait_for_message(r"back to the state of retrace (\d+)")
        self.assertEqual(int(found.group(1)), saved)
        # The trace went back with the run: where it stood when the load was said, a wait of the
        # program after it, it was not as far as when F9 was pressed.
        self.assertGreaterEqual(loaded_at, saved)
        self.assertLess(loaded_at, saved + ahead)
        self.wait_for_trace("the game going on", lambda t: t["f"] >= saved + 60)
        self.key("Backspace", "keyDown")
        held_from = self.live_trace()[-1]["f"]
        seen = self.wait_for_trace("the rewind", lambda t: t["f"] <= held_from - 40)["f"]
        self.key("Backspace", "keyUp")
        found, _ = self.wait_for_message(r"rewound to retrace (\d+)")
        # The page has its turn, and is told the key is let go, as the run starts the retrace
        # after the trace's last line: the rewind stops there at the latest.
        self.assertLessEqual(int(found.group(1)), seen + 1)
        self.assertEqual(self.browser.wait_for_title((DONE, ERROR)), DONE)
        self.assertEqual(self.browser.evaluate("seen"),
                         [["F5", True], ["F9", True], ["Backspace", True]])
        page = self.page_trace()
        self.assertEqual([json.loads(line)["f"] for line in page], list(range(1, frames + 1)))
        recording = self.page_recording()
        self.assertNotRegex(recording, "backspace|f5|f9")
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "page.txt")
            with open(path, "w") as f:
                f.write(recording)
            self.assertSameTrace(page, headless("--play", path))


REPLAY_SCRIPT, REPLAY_END = "round_caught_at_the_house.txt", 2100  # a game 30 s long
_replay = {}


def replay_recording():
    """A recording made by the desktop program (--record, so it ends with its end line) and the
    trace of its replay (--play), made once."""
    if not _replay:
        with tempfile.TemporaryDirectory() as work:
            recording = os.path.join(work, "replay.txt")
            headless("--frames", str(REPLAY_END), "--script", os.path.join(DATA, REPLAY_SCRIPT),
                     "--record", recording)
            _replay["trace"] = headless("--play", recording)
            with open(recording) as f:
                _replay["text"] = f.read()
    return _replay["text"], _replay["trace"]


def events_after(recording, after, upto=1 << 32):
    """The recording's events of retraces (after, upto], each "frame event"."""
    return [line for line in recording.splitlines()
            if line and line[0].isdigit() and after < int(line.split(" ")[0]) <= upto]


# What the viewer says in the title: time, length, retrace, speed, and paused or the end.
VIEWER_TITLE = re.compile(r"GLOUTO - (\d\d:\d\d\.\d) / (\d\d:\d\d\.\d) - retrace (\d+) - "
                          r"(1/\d+x|\d+x)(?: - (paused|end \(Space plays again\)))?")


class Viewer(Page):
    """Watching a play= replay in the page: the viewer's keys, its bar, and t=."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.replay, cls.straight = replay_recording()
        with open(os.path.join(cls.root, "replay.txt"), "w") as f:
            f.write(cls.replay)

    def key(self, code, key=None, repeats=0):
        """A key pressed, held through `repeats` of the keyboard's repeats, and let go."""
        key = key or code
        self.browser.page("Input.dispatchKeyEvent", type="keyDown", code=code, key=key)
        for _ in range(repeats):
            self.browser.page("Input.dispatchKeyEvent", type="keyDown", code=code, key=key,
                              autoRepeat=True)
        self.browser.page("Input.dispatchKeyEvent", type="keyUp", code=code, key=key)

    def click(self, selector):
        x, y = self.browser.centre(selector)
        for kind in ("mousePressed", "mouseReleased"):
            self.browser.page("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left",
                              clickCount=1)

    def scrub_to(self, retrace):
        """The scrub bar dragged to the retrace."""
        self.browser.evaluate(
            "(s => { s.value = %d; s.dispatchEvent(new Event('input')); "
            "s.dispatchEvent(new Event('change')); })(document.getElementById('scrub')), 0"
            % retrace)

    def viewer(self):
        """What the title, the readout and the scrub bar say: (retrace, speed, state), where the
        state is "playing", "paused" or "end"; None while the title says something else."""
        title, readout, scrub = self.browser.evaluate(
            "[document.title, document.getElementById('readout').textContent, "
            "+document.getElementById('scrub').value]")
        found = VIEWER_TITLE.fullmatch(title)
        if not found:
            return None
        retrace, speed = int(found.group(3)), found.group(4)
        state = {None: "playing", "paused": "paused"}.get(found.group(5), "end")
        self.assertEqual(found.group(1, 2), (time_text(retrace), time_text(REPLAY_END)))
        said = "%s / %s retrace %d %s · %s" % (time_text(retrace), time_text(REPLAY_END),
                                               retrace, speed, state)
        if " ".join(readout.split()) != said or (state != "playing" and scrub != retrace):
            return None  # the bar follows the title within a frame
        return retrace, speed, state

    def wait_for_viewer(self, what, predicate, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            shown = self.viewer()
            if shown and predicate(*shown):
                return shown
            time.sleep(0.02)
        self.fail("the viewer never showed %s (title %r, readout %r)" % (
            what, self.browser.evaluate("document.title"), self.text("readout")))

    def trace_now(self):
        return self.browser.evaluate(
            "Module.FS.readFile('/trace.jsonl', {encoding: 'utf8'})").splitlines()

    def test_keys_buttons_and_scrub_bar_drive_the_replay_and_the_outputs_stay_straight(self):
        self.run_page_live(play="replay.txt", trace=1)
        self.browser.evaluate("window.seen = []; window.addEventListener('keydown', e => "
                              "seen.push([e.code, e.defaultPrevented])); 0")
        self.wait_for_viewer("the replay playing", lambda r, speed, state:
                             r > 100 and (speed, state) == ("1x", "playing"))
        self.key("Space", " ")
        paused, _, _ = self.wait_for_viewer("the pause", lambda r, speed, state: state == "paused")
        time.sleep(0.3)  # it stays
        self.assertEqual(self.viewer(), (paused, "1x", "paused"))
        self.assertEqual(self.browser.evaluate(
            "document.querySelector('[data-watch=space]').getAttribute('aria-label')"), "Play")
        steps = [  # what, the act, then retrace, speed and state
            ("Right held, repeating", lambda: self.key("ArrowRight", repeats=2),
             paused + 3, "1x", "paused"),
            ("Left", lambda: self.key("ArrowLeft"), paused + 2, "1x", "paused"),
            ("+ held, which does not repeat", lambda: self.key("Equal", "+", repeats=2),
             paused + 2, "2x", "paused"),
            ("-", lambda: self.key("Minus", "-"), paused + 2, "1x", "paused"),
            ("the keypad's -", lambda: self.key("NumpadSubtract", "-"), paused + 2, "1/2x",
             "paused"),
            ("=", lambda: self.key("Equal", "="), paused + 2, "1x", "paused"),
            ("the keypad's +", lambda: self.key("NumpadAdd", "+"), paused + 2, "2x", "paused"),
            ("the slower button", lambda: self.click("[data-watch=minus]"), paused + 2, "1x",
             "paused"),
            ("Home", lambda: self.key("Home"), 1, "1x", "paused"),
            ("the forward button", lambda: self.click("[data-watch=right]"), 2, "1x", "paused"),
            ("the scrub bar ahead", lambda: self.scrub_to(1200), 1200, "1x", "paused"),
            ("the scrub bar back", lambda: self.scrub_to(700), 700, "1x", "paused"),
            ("the back button", lambda: self.click("[data-watch=left]"), 699, "1x", "paused"),
            ("PageDown, to the end", lambda: self.key("PageDown"), REPLAY_END, "1x", "end"),
            ("the 60 s back button", lambda: self.click("[data-watch=pageup]"), 1, "1x",
             "paused"),
            ("PageDown", lambda: self.key("PageDown"), REPLAY_END, "1x", "end"),
            ("PageUp", lambda: self.key("PageUp"), 1, "1x", "paused"),
            ("the start button", lambda: self.click("[data-watch=home]"), 1, "1x", "paused"),
        ]
        for what, act, retrace, speed, state in steps:
            with self.subTest(what):
                act()
                self.wait_for_viewer("%d %s %s" % (retrace, speed, state),
                                     lambda *shown: shown == (retrace, speed, state))
                # Every seek cuts the trace back or runs the replay on: it is the straight one.
                self.assertSameTrace(self.trace_now(), self.straight[:retrace])
        with self.subTest("a click on the scrub bar"):
            box = self.browser.evaluate("(r => [r.x, r.y, r.width, r.height])"
                                        "(document.getElementById('scrub').getBoundingClientRect())")
            for kind in ("mousePressed", "mouseReleased"):
                self.browser.page("Input.dispatchMouseEvent", type=kind, x=box[0] + box[2] / 4,
                                  y=box[1] + box[3] / 2, button="left", clickCount=1)
            clicked, _, _ = self.wait_for_viewer("the click's retrace", lambda r, speed, state:
                                                 300 < r < 800 and state == "paused")
            self.assertSameTrace(self.trace_now(), self.straight[:clicked])
        with self.subTest("the pause button"):
            self.click("[data-watch=space]")
            self.wait_for_viewer("the replay playing", lambda r, speed, state:
                                 r > clicked + 20 and state == "playing")
            self.click("[data-watch=space]")
            self.wait_for_viewer("the pause", lambda r, speed, state: state == "paused")
        self.scrub_to(650)
        self.wait_for_viewer("retrace 650", lambda *shown: shown == (650, "1x", "paused"))
        self.key("Enter")
        self.assertEqual(self.browser.wait_for_title(("GLOUTO - you play on from retrace 650",)),
                         "GLOUTO - you play on from retrace 650")
        self.assertTrue(self.browser.evaluate(
            "document.getElementById('viewer').hidden && "
            "!document.documentElement.classList.contains('watching')"))
        # The viewer's keys are the game's again.
        self.key("ArrowUp")
        self.key("ArrowLeft")
        deadline = time.monotonic() + 10
        while "press left" not in " ".join(events_after(self.page_recording(), 650)):
            self.assertLess(time.monotonic(), deadline, "the game never got Left")
            time.sleep(0.05)
        self.assertEqual({code for code, prevented in self.browser.evaluate("seen")
                          if not prevented}, set(), "the browser saw a viewer's key")
        self.assertEqual(self.browser.evaluate("window.scrollY"), 0)
        page = self.trace_now()
        recording = self.page_recording()
        # The replay's events up to where the player took over, then the player's.
        self.assertEqual(events_after(recording, 0, 650), events_after(self.replay, 0, 650))
        self.assertEqual([line.split(" ", 1)[1] for line in events_after(recording, 650)],
                         ["press up", "release up", "press left", "release left"])
        self.assertSameTrace(page[:650], self.straight[:650])
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "page.txt")
            with open(path, "w") as f:
                f.write(recording)
            self.assertSameTrace(page, headless("--play", path, "--frames", str(len(page))))

    def test_each_seek_shows_the_whole_picture_of_its_retrace(self):
        # A seek restores a state: the page converts the whole picture, not only the rows the
        # retraces since wrote, so what the game restored (the eaten pellets back) shows too.
        with tempfile.TemporaryDirectory() as work:
            recording = os.path.join(work, "replay.txt")
            with open(recording, "w") as f:
                f.write(self.replay)
            self.run_page_live(play="replay.txt")
            self.wait_for_viewer("the replay playing", lambda r, speed, state: r > 10)
            self.key("Space", " ")
            self.wait_for_viewer("the pause", lambda r, speed, state: state == "paused")
            steps = [  # what, the act, the retrace it stands at
                ("PageDown, to the end", lambda: self.key("PageDown"), REPLAY_END),
                ("the scrub bar far back", lambda: self.scrub_to(700), 700),
                ("Home", lambda: self.key("Home"), 1),
                ("the scrub bar ahead", lambda: self.scrub_to(1200), 1200),
                ("the scrub bar back", lambda: self.scrub_to(700), 700),
                ("Left", lambda: self.key("ArrowLeft"), 699),
            ]
            for what, act, retrace in steps:
                with self.subTest(what):
                    act()
                    self.wait_for_viewer("retrace %d" % retrace,
                                         lambda r, speed, state: r == retrace)
                    expected = snapshot(retrace, "--play", recording)
                    deadline = time.monotonic() + 15
                    while canvas_differs(self.browser, expected) and time.monotonic() < deadline:
                        time.sleep(0.05)  # the page shows it at its next turn
                    wrong = canvas_differs(self.browser, expected)
                    self.assertEqual(wrong[:10], [], "%d pixels differ on the canvas at retrace "
                                     "%d" % (len(wrong), retrace))

    def test_the_scrub_bar_stays_under_the_pointer_while_it_is_dragged(self):
        self.run_page_live(play="replay.txt")
        self.wait_for_viewer("the replay playing", lambda r, speed, state:
                             r > 100 and state == "playing")
        self.browser.evaluate("window.dragged = []; document.getElementById('scrub')"
                              ".addEventListener('input', e => dragged.push(+e.target.value)); 0")
        box = self.browser.evaluate("(r => [r.x, r.y, r.width, r.height])"
                                    "(document.getElementById('scrub').getBoundingClientRect())")
        y = box[1] + box[3] / 2

        def mouse(kind, fraction, **details):
            self.browser.page("Input.dispatchMouseEvent", type=kind, x=box[0] + box[2] * fraction,
                              y=y, button="left", **details)
        mouse("mousePressed", 0.25, clickCount=1)
        mouse("mouseMoved", 0.5, buttons=1)
        dragged = self.browser.evaluate("dragged")
        self.assertTrue(dragged, "the drag moved nothing")
        held = dragged[-1]
        # The replay plays on from the place dragged to, and the program says where it stands at
        # each of the page's turns; the thumb stays where the pointer holds it.
        self.wait_for_viewer("the replay playing on from the bar", lambda r, speed, state:
                             r >= held + 35 and state == "playing")
        self.assertEqual(self.browser.evaluate("+document.getElementById('scrub').value"), held)
        mouse("mouseReleased", 0.5, clickCount=1)
        # Let go, the bar follows the replay again.
        deadline = time.monotonic() + 15
        while self.browser.evaluate("+document.getElementById('scrub').value") <= held:
            self.assertLess(time.monotonic(), deadline, "the bar stayed where it was let go")
            time.sleep(0.02)

    def test_enter_at_the_end_of_a_run_that_left_plays_on_from_before_its_key(self):
        # Recorded by the desktop program: Escape at the title, which left at retrace 101.
        with tempfile.TemporaryDirectory() as work:
            script, left = os.path.join(work, "escape.txt"), os.path.join(work, "left.txt")
            with open(script, "w") as f:
                f.write("100 tap escape\n")
            headless("--script", script, "--record", left)
            with open(left) as f:
                self.put("left.txt", f.read())
        self.run_page_live(play="left.txt", trace=1)
        deadline = time.monotonic() + 15
        while not self.browser.evaluate("document.title").endswith("end (Space plays again)"):
            self.assertLess(time.monotonic(), deadline, "the replay never reached its end")
            time.sleep(0.02)
        self.key("Enter")
        self.assertEqual(self.browser.wait_for_title(("GLOUTO - you play on from retrace 99",)),
                         "GLOUTO - you play on from retrace 99")
        deadline = time.monotonic() + 15
        while len(self.trace_now()) < 170:  # the game goes on, its picture the title's
            self.assertLess(time.monotonic(), deadline, "the game did not play on")
            time.sleep(0.05)
        self.assertNotIn(self.browser.evaluate("document.title"), (DONE, ERROR))
        recording = self.page_recording()
        self.assertIn("\n# assisted\n", recording)
        self.assertEqual(events_after(recording, 0), [])

    def test_t_starts_showing_at_its_retrace_a_link_keeps_the_moment_the_keypads_enter_takes_over(
            self):
        start = 1500
        self.run_page_live(play="replay.txt", trace=1, t=start)
        first = None
        deadline = time.monotonic() + 15
        while first is None:  # the first place the readout shows
            self.assertLess(time.monotonic(), deadline, "the readout stayed empty")
            found = re.search(r"retrace (\d+)", self.text("readout"))
            first = int(found.group(1)) if found else None
        self.assertGreaterEqual(first, start)
        self.assertLess(first, start + 140)
        self.key("Space", " ")
        paused, _, _ = self.wait_for_viewer("the pause", lambda r, speed, state: state == "paused")
        # The outputs hold the whole replay, from retrace 1.
        self.assertSameTrace(self.trace_now(), self.straight[:paused])
        self.click("#share")
        query = urllib.parse.parse_qs(self.browser.evaluate("location.search")[1:])
        self.assertEqual(query, {"play": ["replay.txt"], "trace": ["1"], "t": [str(paused)]})
        self.browser.open(self.browser.evaluate("location.href"))
        self.wait_for_viewer("the replay from the link's moment",
                             lambda r, speed, state: paused <= r < paused + 140)
        self.key("NumpadEnter", "Enter")  # takes over as Enter does: the viewer goes
        deadline = time.monotonic() + 15
        while not self.browser.evaluate("document.getElementById('viewer').hidden"):
            self.assertLess(time.monotonic(), deadline, "the keypad's Enter did not take over")
            time.sleep(0.02)

    def test_escape_leaves_the_replay_and_the_game_never_sees_it(self):
        self.run_page_live(play="replay.txt", trace=1)
        self.wait_for_viewer("the replay playing", lambda r, speed, state: r > 100)
        self.key("Escape")
        self.assertEqual(self.browser.wait_for_title((DONE, ERROR), timeout=30), DONE)
        self.assertEqual(self.text("farewell").strip(), "A plus tard, merci.")
        watched = self.trace_now()
        self.assertLess(len(watched), REPLAY_END)
        self.assertSameTrace(watched, self.straight[:len(watched)])
        self.assertNotIn("escape", " ".join(self.recorded_events()))

    def test_frames_up_to_the_replays_end_end_the_run_there(self):
        self.run_page(play="replay.txt", trace=1, fast=1, frames=REPLAY_END)
        self.assertSameTrace(self.page_trace(), self.straight)

    def test_bad_start_retraces_show_one_line_and_start_nothing(self):
        cases = [  # the query, the line's start, the reason it gives
            ("t=5", "t=5:", "needs play="),
            ("play=replay.txt&t=abc", "t=abc:", "not a retrace from 1 up"),
            ("play=replay.txt&t=0", "t=0:", "not a retrace from 1 up"),
            ("play=replay.txt&t=4294967296", "t=4294967296:", "not a retrace from 1 up"),
            ("play=replay.txt&t=5&t=6", "t=5&t=6:", "given more than once"),
            ("play=replay.txt&t=%d" % (REPLAY_END + 1),
             "t: retrace %d is past the end of play=replay.txt (retrace %d)" % (REPLAY_END + 1,
                                                                              REPLAY_END), ""),
            ("play=replay.txt&frames=%d" % (REPLAY_END + 1),
             "frames: retrace %d is past the end of play=replay.txt (retrace %d)" % (
                 REPLAY_END + 1, REPLAY_END), "where a watched replay pauses"),
        ]
        for query, start, reason in cases:
            with self.subTest(query):
                self.run_page(expect=ERROR, query=query)
                self.assertStartedNothing(start, reason)
                self.assertTrue(self.browser.evaluate("document.getElementById('viewer').hidden"))


def time_text(retrace):
    """A retrace's time as the viewer says it: "01:02.3"."""
    tenths = retrace * 10 // 70
    return "%02d:%02d.%d" % (tenths // 600, tenths // 10 % 60, tenths % 10)


class PageItself(Page):
    def test_bad_parameters_and_scripts_show_one_line_and_start_nothing(self):
        self.put("bad-script.txt", "10 tap space\n20 wobble left\n")
        away = "http://127.0.0.1:%d/game.txt" % closed_port()
        cases = [  # the query, the line's start, the reason it gives
            ("frames=ten", "frames=ten:", "not a number"),
            ("frames=0", "frames=0:", "not a number"),
            ("fast=2", "fast=2:", "must be 0 or 1"),
            ("card=A220", "card", ""),
            ("frams=10", "frams=10:", "not a parameter of the page"),
            ("fast=1&frames=2&frames=3", "frames=2&frames=3:", "given more than once"),
            ("trace=1&trace=1", "trace=1&trace=1:", "given more than once"),
            ("script=", "script=:", "names no file"),
            ("play=", "play=:", "names no file"),
            ("script=no-such-script.txt", "script=no-such-script.txt:", "(404"),
            ("script=bad-script.txt", "script=bad-script.txt:2:", ""),
            ("play=bad-script.txt", "play=bad-script.txt:2:", ""),
            ("play=length-too-big.txt", "play=length-too-big.txt:", "too big"),
            ("play=too-long.txt", "play=too-long.txt:", "too big"),
            ("play=broken-off.txt", "play=broken-off.txt:", "cannot be read"),
            ("play=" + away, "play=%s:" % away, "cannot be fetched (no answer"),
        ]
        for query, start, reason in cases:
            with self.subTest(query):
                self.run_page(expect=ERROR, query=query)
                self.assertStartedNothing(start, reason)

    def test_a_site_missing_a_file_names_it_and_starts_nothing(self):
        cases = [  # the files the site has, the line
            (("index.html", "glouto.js"), "glouto.wasm: cannot be fetched (404"),
            (("index.html",), "glouto.js: cannot be fetched"),
        ]
        for files, line in cases:
            with self.subTest(files=files), tempfile.TemporaryDirectory() as site:
                for name in files:
                    shutil.copy(os.path.join(config.site, name), site)
                server = chromium.Server(site)
                try:
                    self.browser.open(server.url + "index.html?fast=1")
                    self.assertEqual(self.browser.wait_for_title((DONE, ERROR)), ERROR)
                    self.assertStartedNothing(line, "")
                finally:
                    server.close()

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
        recorded = self.recorded_events()
        self.assertEqual(recorded[:6], ["press down", "release down", "press space",
                                        "release space", "press q", "release q"])

    def test_sound_starts_with_the_first_key_or_click_at_the_cards_rate(self):
        def key():
            for kind in ("keyDown", "keyUp"):
                self.browser.page("Input.dispatchKeyEvent", type=kind, code="KeyS", key="s")

        def click_beside_the_picture():
            x, y = self.browser.centre("h1")
            for kind in ("mousePressed", "mouseReleased"):
                self.browser.page("Input.dispatchMouseEvent", type=kind, x=x, y=y,
                                  button="left", clickCount=1)
        cases = [  # what starts it, page parameters, whether Web Audio starts
            ("a key", key, {}, True),
            ("a click beside the picture", click_beside_the_picture, {}, True),
            ("a key", key, {"nosound": 1}, False),
        ]
        for what, act, params, sound in cases:
            with self.subTest(what, params=params):
                self.run_page_live(**params)
                self.assertIsNone(self.browser.evaluate("GloutoHost.audio"))
                act()
                started = self.browser.evaluate(
                    "new Promise(r => setTimeout(() => r(GloutoHost.audio && "
                    "[GloutoHost.audio.context.sampleRate, typeof GloutoHost.audio.send]), 500))")
                self.assertEqual(started, [8000, "function"] if sound else None)

    def test_a_hidden_page_stands_still_and_goes_on_without_catching_up(self):
        self.run_page_live(trace=1)
        retraces = ("new Promise(r => setTimeout(() => r(Module.FS.readFile('/trace.jsonl', "
                    "{encoding: 'utf8'}).split('\\n').length), %d))")
        self.browser.evaluate(retraces % 300)
        # A hidden page says so and gets no animation frames.
        self.browser.evaluate("window.held = []; window.shownRAF = requestAnimationFrame; "
                              "window.requestAnimationFrame = f => held.push(f); "
                              "Object.defineProperty(document, 'hidden', {value: true, "
                              "configurable: true}); 0")
        hidden = self.browser.evaluate(retraces % 100)
        time.sleep(1.5)  # 105 retraces of wall-clock time
        self.assertLessEqual(self.browser.evaluate(retraces % 0) - hidden, 1)  # it stands still
        self.browser.evaluate("delete document.hidden; window.requestAnimationFrame = shownRAF; "
                              "held.forEach(f => shownRAF(f)); 0")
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
        recorded = self.recorded_events()
        # -0.9 is 29490 counts left of the centre; 0.1 is inside the dead zone.
        self.assertEqual(recorded, ["stick 3278 32768", "press space", "release space",
                                    "stick off"])

    def test_the_save_button_saves_the_recording_that_replays_the_run(self):
        self.run_page(fast=1, trace=1, frames=600, script="data/round_start_game.txt")
        page = self.page_trace()
        with tempfile.TemporaryDirectory() as work:
            saved = self.download(work, ".txt", lambda: self.browser.evaluate(
                "document.getElementById('save').click(), 0"))
            self.assertSameTrace(page, headless("--frames", "600", "--play", saved))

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

    def test_each_key_is_recorded_as_the_pc_key_at_its_place(self):
        # KeyboardEvent.code names a place on the keyboard; the recording names the PC key there
        # (a key that gives the game the byte of another, as the keypad's do, under that key's
        # name). Escape is left out of the presses: at the title it leaves the program; and so are
        # Backspace, F5 and F9, which the page keeps for time travel (TimeTravel's tests), and F1,
        # which opens its settings panel (SettingsPanel's tests).
        places = {
            "Escape": "escape", "Space": "space", "Enter": "enter", "Tab": "tab",
            "Backspace": "backspace", "ArrowLeft": "left", "ArrowRight": "right",
            "ArrowUp": "up", "ArrowDown": "down", "Comma": "comma", "Period": "period",
            "Slash": "slash", "Semicolon": "semicolon", "Minus": "minus", "Equal": "equals",
            "Quote": "apostrophe", "Backquote": "backquote", "BracketLeft": "leftbracket",
            "BracketRight": "rightbracket", "Backslash": "backslash", "ShiftLeft": "lshift",
            "ShiftRight": "rshift", "ControlLeft": "lctrl", "ControlRight": "lctrl",
            "AltLeft": "lalt", "AltRight": "lalt", "MetaLeft": "lgui", "MetaRight": "rgui",
            "ContextMenu": "menu", "CapsLock": "capslock", "NumLock": "numlock",
            "ScrollLock": "scrolllock", "Home": "home", "End": "end", "PageUp": "pageup",
            "PageDown": "pagedown", "Insert": "insert", "Delete": "delete",
            "Numpad7": "home", "Numpad8": "up", "Numpad9": "pageup", "NumpadSubtract": "kpminus",
            "Numpad4": "left", "Numpad5": "kp5", "Numpad6": "right", "NumpadAdd": "kpplus",
            "Numpad1": "end", "Numpad2": "down", "Numpad3": "pagedown", "Numpad0": "insert",
            "NumpadDecimal": "delete", "NumpadMultiply": "kpmultiply", "NumpadDivide": "slash",
            "NumpadEnter": "enter",
        }
        places.update({"Key" + c.upper(): c for c in "abcdefghijklmnopqrstuvwxyz"})
        places.update({"Digit%d" % d: "%d" % d for d in range(10)})
        places.update({"F%d" % n: "f%d" % n for n in range(1, 11)})
        self.run_page_live()
        self.assertEqual(sorted(self.browser.evaluate("Object.keys(GloutoHost.keyNames)")),
                         sorted(places))
        pressed = [code for code in sorted(places)
                   if code not in ("Escape", "Backspace", "F5", "F9", "F1")]
        for code in pressed:
            for kind in ("keyDown", "keyUp"):
                self.browser.page("Input.dispatchKeyEvent", type=kind, code=code)
        deadline = time.monotonic() + 20
        while True:  # the paced program takes the keys a retrace at a time
            recorded = [line.split(" ", 2)[2] for line in self.page_recording().splitlines()
                        if line and line[0].isdigit() and line.split(" ")[1] == "press"]
            if len(recorded) >= len(pressed) or time.monotonic() > deadline:
                break
            self.browser.evaluate("new Promise(r => setTimeout(r, 100))")
        self.assertEqual(list(zip(pressed, recorded)), [(c, places[c]) for c in pressed])
        self.assertEqual(len(recorded), len(pressed))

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

    def test_a_game_over_kept_in_the_browser_says_so_in_the_title(self):
        self.run_page(frames=1)
        self.browser.evaluate("localStorage.clear(), 0")
        # Three lives lost above the ghost house: GAME OVER at retrace 1824, 50 points.
        self.run_page_live(fast=1, script="data/round_caught_at_the_house.txt")
        said = "GLOUTO - GAME OVER: 50 points, kept among your best games (Scores shows them)"
        deadline = time.monotonic() + 30
        while self.browser.evaluate("document.title") != said:
            self.assertLess(time.monotonic(), deadline, self.browser.evaluate("document.title"))
            time.sleep(0.02)
        self.browser.evaluate("localStorage.clear(), 0")

    def test_the_page_asks_for_its_own_files_only(self):
        self.browser.page("Network.clearBrowserCache")  # every file is asked for, not kept
        before = len(chromium.requested_paths())
        self.run_page(fast=1, frames=300)
        asked = {urllib.parse.urlparse(p).path for p in chromium.requested_paths()[before:]}
        self.assertLessEqual({"/index.html", "/glouto.js", "/glouto.wasm"}, asked)
        # Its files, and the score board's list, which a static host does not have.
        self.assertLessEqual(asked, {"/" + name for name in site_files()} | {"/api/top"})
        self.assertTrue(self.browser.evaluate("document.getElementById('board').hidden"))

    def test_a_keyboard_user_sees_no_touch_controls(self):
        self.run_page_live()
        shown = self.browser.evaluate(
            "[document.documentElement.classList.contains('touch'), "
            "getComputedStyle(document.getElementById('touch')).display]")
        self.assertEqual(shown, [False, "none"])


PHONES = [  # what, width, height in CSS pixels, which side of the screen the picture fills
    ("portrait", 390, 844, "width"),
    ("landscape", 844, 390, "height"),
    ("small portrait", 360, 640, "width"),
    ("small landscape", 640, 360, None),
]
MIN_TARGET = 44  # CSS pixels: the least a button for a thumb may measure each way
GEOMETRY = """(() => {
  const box = e => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
  const root = document.documentElement, canvas = document.getElementById('canvas');
  return {view: [innerWidth, innerHeight], scroll: [root.scrollWidth, root.scrollHeight],
          canvas: box(canvas), pixels: getComputedStyle(canvas).imageRendering,
          keys: [...document.querySelectorAll('#touch [data-key]')].filter(b => b.offsetParent)
                .map(b => [b.dataset.key, box(b)]),
          help: getComputedStyle(document.querySelector('#bar small')).display,
          buttons: [...document.querySelectorAll('#bar button')].filter(b => !b.hidden).map(b => [b.id, box(b)]),
          viewer: [...document.querySelectorAll('#viewer button, #scrub')].filter(b => b.offsetParent)
                  .map(b => [b.getAttribute('aria-label'), box(b)]),
          touchShown: getComputedStyle(document.getElementById('touch')).display !== 'none',
          touchAction: getComputedStyle(canvas).touchAction,
          selection: getComputedStyle(document.body).userSelect};
})()"""


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


class TouchScreen(Page):
    """A phone's screen with touch, as Chromium's device emulation gives it."""

    def swipe(self, dx, dy, steps=5):
        x, y = self.browser.centre("#canvas")
        self.browser.touch("touchStart", (x, y))
        for step in range(1, steps + 1):
            self.browser.touch("touchMove", (x + dx * step / steps, y + dy * step / steps))
        self.browser.touch("touchEnd")

    def test_touch_controls_play_a_game_that_replays_on_the_desktop(self):
        frames = 600
        self.browser.phone(390, 844)
        self.run_page_live(trace=1, frames=frames)
        self.wait_for_trace("the cast", lambda t: t["screen"] == "cast" and t["f"] >= 20)
        self.browser.tap("[data-key=space]")
        self.wait_for_trace("a game", lambda t: t["screen"] == "round")
        self.wait_for_trace("the player setting off", lambda t: t["player"][0] != 77)
        self.swipe(40, 0)
        self.wait_for_trace("the player turned right", lambda t: t["player"][2] == "R")
        self.swipe(0, -40)  # taken at the next junction
        self.wait_for_trace("the player turned up", lambda t: t["player"][2] == "U")
        # A keyboard goes on working beside the touch controls.
        for kind in ("keyDown", "keyUp"):
            self.browser.page("Input.dispatchKeyEvent", type=kind, code="ArrowDown",
                              key="ArrowDown")
        self.assertEqual(self.browser.wait_for_title((DONE, ERROR)), DONE)
        # The recording ends, as --record's does, with the retrace at which the run left.
        self.assertEqual(self.recorded_events(), [
            "press space", "release space", "press right", "release right", "press up",
            "release up", "press down", "release down", "end"])
        page = self.page_trace()
        with tempfile.TemporaryDirectory() as work:
            saved = self.download(work, ".txt", lambda: self.browser.tap("#save"))
            self.assertSameTrace(page, headless("--frames", str(frames), "--play", saved))

    def assertFitsTheScreen(self, g, width, height, fills, controls):
        """Nothing to scroll, the 4:3 picture sharp and filling its side of the screen, and each
        of the controls (name, box) for a thumb, on the screen, apart from the picture and the
        others."""
        self.assertEqual(g["view"], [width, height])
        self.assertEqual(g["scroll"], g["view"])  # nothing to scroll to
        self.assertEqual([g["touchAction"], g["selection"]], ["none", "none"])
        self.assertIn(g["pixels"], ("pixelated", "crisp-edges"))  # sharp
        canvas = g["canvas"]
        self.assertAlmostEqual((canvas[2] - canvas[0]) / (canvas[3] - canvas[1]), 4 / 3,
                               places=2)
        if fills == "width":
            self.assertAlmostEqual(canvas[2] - canvas[0], width, delta=1)
        elif fills == "height":
            self.assertAlmostEqual(canvas[3] - canvas[1], height, delta=1)
        for name, box in controls:
            self.assertGreaterEqual(box[2] - box[0], MIN_TARGET, name)
            self.assertGreaterEqual(box[3] - box[1], MIN_TARGET, name)
            self.assertTrue(box[0] >= 0 and box[1] >= 0 and box[2] <= width
                            and box[3] <= height, "%s is off the screen" % name)
            self.assertFalse(overlap(box, canvas), "%s covers the picture" % name)
        for i, (a, box_a) in enumerate(controls):
            for b, box_b in controls[i + 1:]:
                self.assertFalse(overlap(box_a, box_b), "%s covers %s" % (a, b))

    def assertBesideThePicture(self, g, controls):
        """Below the picture in portrait, beside it in landscape."""
        canvas = g["canvas"]
        for name, box in controls:
            if g["view"][0] < g["view"][1]:
                self.assertGreaterEqual(box[1], canvas[3], "%s is not below" % name)
            else:
                self.assertGreaterEqual(box[0], canvas[2], "%s is not beside" % name)

    def screenshot(self, name):
        shots = os.environ.get("GLOUTO_WEB_SCREENSHOTS")  # a folder to look at them in
        if shots:
            with open(os.path.join(shots, name.replace(" ", "-") + ".png"), "wb") as f:
                f.write(self.browser.screenshot())

    def test_the_layout_fits_the_screen_in_portrait_and_landscape(self):
        for what, width, height, fills in PHONES:
            with self.subTest(what):
                self.browser.phone(width, height)
                self.run_page_live(trace=1)
                self.wait_for_trace("the title", lambda t: t["f"] >= 60)
                g = self.browser.evaluate(GEOMETRY)
                self.screenshot(what)
                self.assertFitsTheScreen(g, width, height, fills, g["keys"] + g["buttons"])
                # At the title, its choices too.
                self.assertEqual(sorted(k for k, _ in g["keys"]),
                                 ["c", "escape", "i", "j", "p", "s", "space"])
                self.assertBesideThePicture(g, g["keys"])
                self.assertEqual(g["help"], "none")  # the keyboard's help, on a touch screen

    def test_the_titles_choices_are_buttons_between_games(self):
        self.browser.phone(390, 844)
        menu = "[...document.querySelectorAll('#touch .menu [data-key]')].filter(b => b.offsetParent).length"
        for key, screen in (("c", "config"), ("j", "joystick"), ("i", "info")):
            with self.subTest(key):
                self.run_page_live(trace=1)
                self.wait_for_trace("the title", lambda t: t["f"] >= 60)
                self.browser.tap("[data-key=%s]" % key)
                self.wait_for_trace(screen, lambda t: t["screen"] == screen)
        # Gone while a game is on, back once it is given up.
        self.run_page_live(trace=1)
        self.wait_for_trace("the title", lambda t: t["f"] >= 60)
        self.assertEqual(self.browser.evaluate(menu), 3)
        self.browser.tap("[data-key=space]")
        self.wait_for_trace("a game", lambda t: t["screen"] == "round")
        self.assertEqual(self.browser.evaluate(menu), 0)
        self.browser.tap("[data-key=escape]")
        self.wait_for_trace("the title again", lambda t: t["screen"] != "round")
        deadline = time.monotonic() + 10
        while self.browser.evaluate(menu) != 3:
            self.assertLess(time.monotonic(), deadline, "the title's choices did not come back")
            time.sleep(0.02)

    def test_a_replay_shows_the_viewer_in_the_game_buttons_place_and_taps_drive_it(self):
        replay, _ = replay_recording()
        played = self.put("touch-replay.txt", replay)
        for what, width, height, fills in PHONES:
            with self.subTest(what):
                self.browser.phone(width, height)
                self.run_page_live(play=played)
                self.browser.evaluate(
                    "new Promise(r => { const wait = () => /retrace/.test(document.getElementById"
                    "('readout').textContent) ? r(0) : setTimeout(wait, 20); wait(); })")
                self.browser.tap("[data-watch=space]")
                deadline = time.monotonic() + 10
                while not self.browser.evaluate("document.title").endswith(" - paused"):
                    self.assertLess(time.monotonic(), deadline, "the tap did not pause")
                    time.sleep(0.02)
                g = self.browser.evaluate(GEOMETRY)
                self.screenshot("watching " + what)
                self.assertFalse(g["touchShown"])  # the game's buttons drive nothing now
                self.assertEqual(len(g["viewer"]), 11)  # the scrub bar and ten buttons
                self.assertFitsTheScreen(g, width, height, fills, g["viewer"] + g["buttons"])
                self.assertBesideThePicture(g, g["viewer"])


COMPUTERS = [(1000, 900), (800, 600), (1600, 900), (700, 800)]  # CSS pixels
ROOM = """(() => {
  const box = e => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
  const one = s => box(document.querySelector(s)), root = document.documentElement;
  const viewer = document.getElementById('viewer');
  return {view: [innerWidth, innerHeight], scroll: [root.scrollWidth, root.scrollHeight],
          touch: root.classList.contains('touch'), title: one('h1'), canvas: one('#canvas'),
          bar: one('#bar'), viewer: viewer.hidden ? null : box(viewer),
          controls: [...viewer.querySelectorAll('button, #scrub')].filter(b => b.offsetParent)
                    .map(b => [b.getAttribute('aria-label'), box(b)])};
})()"""


class ComputerScreen(Page):
    """A computer's screen, of several sizes, without touch."""

    def test_the_picture_takes_the_room_left_and_nothing_covers_it(self):
        replay, _ = replay_recording()
        played = self.put("computer-replay.txt", replay)
        for (width, height), watching in itertools.product(COMPUTERS, (False, True)):
            with self.subTest(size="%dx%d" % (width, height), watching=watching):
                self.browser.screen(width, height)
                self.run_page_live(**({"play": played} if watching else {"trace": 1}))
                if watching:
                    self.browser.evaluate(
                        "new Promise(r => { const wait = () => /retrace/.test(document."
                        "getElementById('readout').textContent) ? r(0) : setTimeout(wait, 20); "
                        "wait(); })")
                g = self.browser.evaluate(ROOM)
                self.assertFalse(g["touch"])
                self.assertEqual(g["scroll"], g["view"])  # nothing to scroll to
                title, canvas, bar, viewer = g["title"], g["canvas"], g["bar"], g["viewer"]
                self.assertAlmostEqual((canvas[2] - canvas[0]) / (canvas[3] - canvas[1]), 4 / 3,
                                       places=2)
                # Title, picture, the viewer's bar when watching, the page's bar: one under the
                # other, each clear of the next.
                below = viewer if watching else bar
                self.assertIsNotNone(below, "no viewer")
                self.assertGreaterEqual(canvas[1], title[3], "the picture covers the title")
                self.assertLessEqual(canvas[3], below[1], "the picture runs under the bar")
                self.assertLessEqual(bar[3], height)
                if watching:
                    self.assertLessEqual(viewer[3], bar[1], "the viewer runs under the bar")
                    self.assertAlmostEqual(viewer[0], canvas[0], delta=1)  # as wide as the
                    self.assertAlmostEqual(viewer[2], canvas[2], delta=1)  # picture
                    self.assertEqual(len(g["controls"]), 11)  # the scrub bar and ten buttons
                    for i, (name, box) in enumerate(g["controls"]):
                        self.assertTrue(box[0] >= viewer[0] and box[1] >= viewer[1]
                                        and box[2] <= viewer[2] and box[3] <= viewer[3],
                                        "%s is outside the viewer" % name)
                        for other, box_b in g["controls"][i + 1:]:
                            self.assertFalse(overlap(box, box_b), "%s covers %s" % (name, other))
                # As large as the room lets it be: the page's width, or the height between the
                # title and the bar but for their margins.
                wasted = (canvas[1] - title[3]) + (below[1] - canvas[3])
                self.assertTrue(canvas[2] - canvas[0] >= width - 1 or wasted <= 12,
                                "the picture leaves %d pixels of the room's height" % wasted)


class Video(Page):
    def test_save_video_gives_a_webm_of_the_picture_and_the_sound(self):
        with tempfile.TemporaryDirectory() as work:
            recording = os.path.join(work, "replay.txt")
            headless("--nosound", "--frames", "140", "--record", recording,
                     "--script", os.path.join(DATA, "round_start_game.txt"))
            with open(recording) as f:
                played = self.put("video-replay.txt", f.read())
        cases = [  # what, page parameters, what ends the video, whether it has sound
            ("the game on screen", {}, "the button", True),
            ("a play= replay of a run with no card", {"play": played, "frames": 140},
             "the end of the run", False),
        ]
        button = "document.getElementById('video').click(), 0"
        for what, params, end, sound in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as work:
                self.run_page_live(**params)

                def record():
                    self.browser.evaluate(button)
                    if end == "the button":
                        self.browser.evaluate("new Promise(r => setTimeout(r, 1500))")
                        self.browser.evaluate(button)
                saved = self.download(work, ".webm", record)
                with open(saved, "rb") as f:
                    data = f.read()
                self.assertEqual(data[:4], b"\x1a\x45\xdf\xa3")  # EBML, of DocType webm
                self.assertIn(b"webm", data[:64])
                self.assertTrue(b"V_VP9" in data or b"V_VP8" in data)
                self.assertEqual(b"A_OPUS" in data, sound)
                shutil.copy(saved, os.path.join(self.root, "video.webm"))
                size = self.browser.evaluate(
                    "new Promise((r, e) => { const v = document.createElement('video'); "
                    "v.muted = true; v.onloadedmetadata = () => r([v.videoWidth, v.videoHeight]);"
                    " v.onerror = () => e('not a video'); v.src = 'video.webm?' + Date.now(); })")
                self.assertEqual(size, [960, 720])


class PlayerSettings(Page):
    """The player's settings kept in the browser's storage, in the lines of a settings file."""

    def store(self, browser, lines):
        """Keeps lines as the page's settings: set on the site's origin before the page runs."""
        browser.open(self.server.url + "index.html?fast=1&frames=1")
        browser.wait_for_title((DONE, ERROR))
        browser.evaluate("localStorage.setItem('glouto.settings', %s), 0" % json.dumps(lines))

    def tearDown(self):
        self.browser.evaluate("localStorage.removeItem('glouto.settings'), 0")

    def test_keys_and_buttons_given_to_pc_keys_are_recorded_as_those_keys(self):
        self.store(self.browser, "key.up = w\nkey.space = enter\npad.start = x\n")
        self.run_page_live()
        # W and Enter stand for up and Space; the up arrow and Space stood for them and give
        # nothing now.
        for code in ("KeyW", "ArrowUp", "Enter", "Space"):
            for kind in ("keyDown", "keyUp"):
                self.browser.page("Input.dispatchKeyEvent", type=kind, code=code)
        self.browser.evaluate(
            "window.pad = {connected: true, mapping: 'standard', axes: [0, 0], "
            "buttons: Array.from({length: 17}, () => ({pressed: false}))}; "
            "navigator.getGamepads = () => window.pad ? [pad] : []; "
            "window.dispatchEvent(new Event('gamepadconnected')); 0")
        for held in ("9", "2"):  # Start gives nothing now; X is Start
            self.browser.evaluate("pad.buttons[%s].pressed = true; "
                                  "new Promise(r => setTimeout(r, 100))" % held)
            self.browser.evaluate("pad.buttons[%s].pressed = false; "
                                  "new Promise(r => setTimeout(r, 100))" % held)
        self.browser.evaluate("window.pad = null; new Promise(r => setTimeout(r, 200))")
        self.assertEqual(self.recorded_events(),
                         ["press up", "release up", "press space", "release space",
                          "stick 32768 32768", "press space", "release space", "stick off"])

    def test_a_palette_recolours_the_canvas_and_not_the_trace(self):
        frames, script = 700, "round_energizer_and_ghost.txt"
        self.store(self.browser, "palette = contrast\n")
        self.run_page(fast=1, trace=1, frames=frames, script="data/" + script)
        self.assertSameTrace(self.page_trace(), headless("--frames", str(frames), "--script",
                                                         os.path.join(DATA, script)))
        with self.assertRaisesRegex(AssertionError, "pixels differ on the canvas"):
            SameGame.assertCanvasShowsSnapshot(self, self.browser, frames, script, on_screen=False)
        self.browser.evaluate("localStorage.removeItem('glouto.settings'), 0")
        self.run_page(fast=1, frames=frames, script="data/" + script)
        SameGame.assertCanvasShowsSnapshot(self, self.browser, frames, script, on_screen=False)

    def test_a_game_kept_at_half_speed_is_assisted_with_its_speed(self):
        # Without pacing (fast=1) the speed paces nothing, but the game kept is marked all the
        # same, as a player's at that speed would be.
        self.store(self.browser, "speed = 50\n")
        self.browser.evaluate("localStorage.removeItem('glouto.kept'), 0")
        self.run_page(fast=1, frames=1900, script="data/round_caught_at_the_house.txt")
        kept = self.browser.evaluate("JSON.parse(localStorage.getItem('glouto.kept'))")
        self.browser.evaluate("localStorage.removeItem('glouto.kept'), 0")
        self.assertEqual([(g["score"], g["assisted"]) for g in kept], [(50, True)])
        self.assertEqual(kept[0]["recording"].splitlines()[1], "# assisted speed 50")
        with tempfile.TemporaryDirectory() as work:
            game = os.path.join(work, "kept.txt")
            with open(game, "w") as f:
                f.write(kept[0]["recording"])
            verdict = subprocess.run([config.glouto, "--verify", game], capture_output=True,
                                     text=True, check=True).stdout.splitlines()
        self.assertIn('"assisted":true', verdict[0])
        self.assertTrue(verdict[-1].endswith(',"assist":"speed 50"}'), verdict[-1])

    def test_half_speed_paces_half_the_retraces_of_the_same_game(self):
        # On virtual time the page's clock is the browser's, not the machine's: at speed 50 the
        # page paces 35 retraces a second of it, and plays the same game.
        script = "round_energizer_and_ghost.txt"
        browser = chromium.Browser()
        try:
            self.store(browser, "speed = 50\n")
            query = urllib.parse.urlencode(dict(trace=1, script="data/" + script))
            browser.open_on_virtual_time(self.server.url + "index.html?" + query, 6000)
            trace = browser.evaluate("Module.FS.readFile('/trace.jsonl', {encoding: 'utf8'})")
            frame = len(trace.splitlines())
            ran = browser.evaluate(
                "performance.now() - performance.getEntriesByName('glouto-start')[0].startTime")
            self.assertAlmostEqual(frame, ran * 35 / 1000, delta=2)
            desktop = headless("--frames", str(frame), "--script", os.path.join(DATA, script))
            self.assertSameTrace(trace.splitlines(), desktop)
        finally:
            browser.close()



class SettingsPanel(Page):
    """The page's settings panel over the paused game: the Settings button or F1."""

    def tearDown(self):
        self.browser.evaluate("localStorage.removeItem('glouto.settings'), 0")

    def key(self, code):
        for kind in ("keyDown", "keyUp"):
            self.browser.page("Input.dispatchKeyEvent", type=kind, code=code)

    def click(self, selector):
        Viewer.click(self, selector)

    def is_open(self):
        return self.browser.evaluate(
            "!document.getElementById('settings-panel').hidden && GloutoHost.panelOpen")

    def panel_says(self):
        """The chosen line's label and value, and the panel's message."""
        return self.browser.evaluate(
            "(p => [p.querySelector('li.chosen .label').textContent, "
            "p.querySelector('li.chosen .value').textContent, "
            "p.querySelector('.message').textContent])(document.getElementById('settings-panel'))")

    def stored(self):
        return self.browser.evaluate("localStorage.getItem('glouto.settings')")

    def retraces(self):
        return len(self.live_trace())

    def wait_for_recorded(self, count, timeout=30):
        """The recording's events without their frames, once there are `count` of them."""
        deadline = time.monotonic() + timeout
        while len(self.recorded_events()) < count:
            self.assertLess(time.monotonic(), deadline, self.recorded_events())
            time.sleep(0.03)
        return self.recorded_events()

    def assertStandsStill(self):
        """The trace gains no line in a stretch of wall-clock time of some 20 retraces."""
        before = self.retraces()
        self.browser.evaluate("new Promise(r => setTimeout(r, 300))")
        self.assertEqual(self.retraces(), before)

    def test_the_button_and_f1_open_it_over_the_standing_game_escape_f1_and_the_button_close_it(
            self):
        self.run_page_live(trace=1)
        self.wait_for_trace("the title running", lambda t: t["f"] >= 10)
        openers = {"the button": lambda: self.click("#settings"), "F1": lambda: self.key("F1")}
        closers = {"Escape": lambda: self.key("Escape"), "F1": lambda: self.key("F1"),
                   "the button": lambda: self.click("#settings"),
                   "SORTIR": lambda: self.click("#settings-panel .close")}
        for (opened, open_), (closed, close) in itertools.product(openers.items(),
                                                                   closers.items()):
            with self.subTest(opened=opened, closed=closed):
                open_()
                self.assertTrue(self.is_open())
                self.assertEqual(self.panel_says()[2], "ECHAP OU F1 POUR SORTIR")
                self.assertStandsStill()
                close()
                self.assertFalse(self.is_open())
                at = self.retraces()
                self.wait_for_trace("the game going on", lambda t: t["f"] > at + 5)
        self.assertEqual(self.recorded_events(), [])  # none of its keys reached the game

    def test_changes_by_keys_clicks_and_pad_take_effect_at_once_and_are_kept(self):
        Page.run_page(self, frames=1, fast=1)
        self.browser.evaluate(
            "localStorage.setItem('glouto.settings', 'volume = 40\\n# mine\\n'), 0")
        self.run_page_live(trace=1)
        self.wait_for_trace("the cast in colour", lambda t: t["screen"] == "cast" and t["f"] >= 20)
        self.key("F1")
        self.assertEqual(self.panel_says(), ["HAUT", "UP", "ECHAP OU F1 POUR SORTIR"])
        cases = [  # the keys pressed in the panel, what the chosen line then says
            (["Enter"], ["HAUT", "UP", "APPUYEZ SUR UNE TOUCHE"]),
            (["KeyW"], ["HAUT", "W", ""]),
            (["ArrowDown", "Enter", "KeyW"], ["BAS", "DOWN", "DEJA PRISE PAR HAUT"]),
            (["Enter", "F5"], ["BAS", "DOWN", "TOUCHE GARDEE PAR LA FENETRE"]),
            (["Enter", "Escape"], ["BAS", "DOWN", ""]),  # Escape leaves the waiting line alone
            (["ArrowUp", "ArrowUp"], ["VITESSE", "100", ""]),  # round the list
            (["ArrowRight"], ["VITESSE", "75", ""]),
            (["ArrowLeft"], ["VITESSE", "100", ""]),
        ]
        for keys, says in cases:
            with self.subTest(keys=keys):
                for code in keys:
                    self.key(code)
                self.assertEqual(self.panel_says(), says)
                self.assertTrue(self.is_open())
        picture = "document.getElementById('canvas').toDataURL()"
        before = self.browser.evaluate(picture)
        self.click("#settings-panel li[data-setting=palette] button")  # <: round to the last
        self.assertEqual(self.panel_says()[:2], ["COULEURS", "CONTRASTE"])
        self.assertTrue(self.browser.evaluate(picture) != before, "the canvas kept its colours")
        # A pad: the D-pad up from COULEURS to MANETTE J, A to choose it, X its new button; up
        # to MANETTE TIR, which B gets; then B closes the panel, and is held on.
        self.browser.evaluate(
            "window.pad = {connected: true, mapping: 'standard', axes: [0, 0], "
            "buttons: Array.from({length: 17}, () => ({pressed: false}))}; "
            "navigator.getGamepads = () => window.pad ? [pad] : []; "
            "window.dispatchEvent(new Event('gamepadconnected')); 0")

        def pad(place, pressed):  # until the panel has read it, at its next animation frame
            self.browser.evaluate(
                "pad.buttons[%d].pressed = %s; new Promise(r => requestAnimationFrame("
                "() => requestAnimationFrame(r)))" % (place, "true" if pressed else "false"))
        for presses, says in (((12, 12, 0, 2), ["MANETTE J", "X", ""]),
                              ((12, 12, 12, 0, 1), ["MANETTE TIR", "B", ""])):
            for place in presses:
                pad(place, True)
                pad(place, False)
            self.assertEqual(self.panel_says(), says)
        pad(1, True)
        self.assertFalse(self.is_open())
        at = self.live_trace()[-1]["f"]
        self.wait_for_trace("the game going on", lambda t: t["f"] > at + 5)
        pad(1, False)  # the panel's B never reaches the game as the fire button
        self.browser.evaluate("window.pad = null; 0")
        self.assertEqual(self.wait_for_recorded(2), ["stick 32768 32768", "stick off"])
        self.assertEqual(self.stored(), "volume = 40\n# mine\nkey.up = w\nspeed = 100\n"
                                        "palette = contrast\npad.joystick = x\npad.fire = b\n")
        # W is up now; the up arrow stood for it and gives nothing. Nothing of the panel's keys
        # reached the recording.
        self.key("KeyW")
        self.key("ArrowUp")
        self.key("KeyS")
        self.assertEqual(self.wait_for_recorded(6)[2:],
                         ["press up", "release up", "press s", "release s"])

    def test_a_run_with_the_panel_opened_and_closed_has_the_trace_of_one_without(self):
        frames, script = 420, "round_energizer_and_ghost.txt"
        self.run_page_live(trace=1, frames=frames, script="data/" + script)
        self.wait_for_trace("the round on", lambda t: t["f"] >= 200)
        self.key("F1")
        self.assertTrue(self.is_open())
        self.key("ArrowDown")
        self.key("Space")
        self.assertStandsStill()
        self.key("F1")
        self.assertEqual(self.browser.wait_for_title((DONE, ERROR)), DONE)
        self.assertSameTrace(self.page_trace(), headless("--frames", str(frames), "--script",
                                                         os.path.join(DATA, script)))
        self.assertEqual(self.stored(), None)  # it changed nothing, so it wrote nothing


class Offline(unittest.TestCase):
    """The site from a server of its own that the tests stop and start again: one origin, whose
    service worker and cache outlive the server."""

    frames = 300

    @classmethod
    def setUpClass(cls):
        cls.desktop = headless("--frames", str(cls.frames))

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="glouto-offline-")
        for name in site_files():
            shutil.copy(os.path.join(config.site, name), self.root)
        self.server = chromium.Server(self.root)
        self.url = self.server.url
        self.browser = chromium.Browser()

    def tearDown(self):
        self.browser.close()
        if self.server:
            self.server.close()
        shutil.rmtree(self.root, ignore_errors=True)

    def stop_server(self):
        self.server.close()
        self.server = None

    def plays(self):
        """The page plays its game, a short one as fast as it can."""
        self.browser.open(self.url + "index.html?fast=1&trace=1&frames=%d" % self.frames)
        self.assertEqual(self.browser.wait_for_title((DONE, ERROR)), DONE)
        trace = self.browser.evaluate("document.getElementById('trace').textContent")
        self.assertEqual(trace.splitlines(), self.desktop)

    def version(self):
        with open(os.path.join(self.root, WORKER)) as f:
            return re.search(r"var VERSION = '([^']+)'", f.read()).group(1)

    def wait_for_cache(self, timeout=30):
        """Waits until the worker of the site's present build runs and its cache, the only one,
        holds every file of the site."""
        version = self.version()
        expected = {version: [n for n in site_files(self.root) if n != WORKER]}
        # Only the present build's cache is opened: opening another, which the new worker may be
        # deleting meanwhile, would make it again, empty, and it would stay.
        state = """(async () => {
          const r = await navigator.serviceWorker.getRegistration();
          const worker = r && r.active && !r.installing && !r.waiting && r.active.state;
          const caches_ = {};
          for (const name of await caches.keys()) {
            caches_[name] = name !== %s ? null : (await (await caches.open(name)).keys())
                .map(q => q.url.split('/').pop()).sort();
          }
          return [worker, caches_];
        })()""" % json.dumps(version)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            seen = self.browser.evaluate(state)
            if seen == ["activated", expected]:
                return
            time.sleep(0.1)
        self.assertEqual(seen, ["activated", expected])

    def rebuild(self):
        """A new build of the site: another page and another program, so another worker."""
        marker = "<meta name=\"glouto-build\" content=\"second\">"
        with open(os.path.join(self.root, "index.html")) as f:
            page = f.read()
        with open(os.path.join(self.root, "index.html"), "w") as f:
            f.write(page.replace("<title>GLOUTO</title>", "<title>GLOUTO</title>\n" + marker))
        with open(os.path.join(self.root, "glouto.js"), "a") as f:
            f.write("\n// the second build\n")
        subprocess.run(["cmake", "-DSITE=" + self.root,
                        "-DTEMPLATE=" + os.path.join(WEB, "service-worker.js.in"),
                        "-P", os.path.join(WEB, "service_worker.cmake")], check=True)
        # The test's server dates its files to the second and answers a revalidation with 304
        # when a file is no newer than the browser's copy: a build written within the second of
        # the first would be taken for it. A real deployment comes later; so does this one.
        later = time.time() + 2
        for name in ("index.html", "glouto.js", WORKER):
            os.utime(os.path.join(self.root, name), (later, later))

    def second_build_shown(self):
        return self.browser.evaluate(
            "Promise.all([document.querySelector('meta[name=glouto-build]') !== null, "
            "fetch('glouto.js').then(r => r.text()).then(t => t.endsWith('// the second build\\n'))])")

    def test_after_one_visit_it_plays_offline_and_a_new_build_replaces_it(self):
        self.plays()
        self.wait_for_cache()
        first = self.version()
        self.stop_server()
        with self.subTest("offline"):
            self.plays()
            self.assertEqual(self.second_build_shown(), [False, False])
        self.rebuild()
        self.assertNotEqual(self.version(), first)
        self.server = chromium.Server(self.root, port=urllib.parse.urlparse(self.url).port)
        with self.subTest("the new build, at once"):
            self.plays()
            self.assertEqual(self.second_build_shown(), [True, True])
        self.wait_for_cache()  # the old cache is gone
        self.stop_server()
        with self.subTest("the new build, offline"):
            self.plays()
            self.assertEqual(self.second_build_shown(), [True, True])

    def test_the_page_installs_with_its_icons(self):
        self.plays()
        self.wait_for_cache()
        self.assertEqual(self.browser.page("Page.getInstallabilityErrors")["installabilityErrors"],
                         [])
        app = self.browser.page("Page.getAppManifest")
        self.assertEqual(app["errors"], [])
        manifest = json.loads(app["data"])
        self.assertEqual([manifest["name"], manifest["short_name"], manifest["start_url"]],
                         ["GLOUTO", "GLOUTO", "./index.html"])
        self.assertIn(manifest["display"], ("standalone", "fullscreen"))
        self.assertIn("theme_color", manifest)
        sizes = []
        for icon in manifest["icons"]:
            with open(os.path.join(self.root, icon["src"]), "rb") as f:
                head = f.read(24)
            self.assertEqual(head[:8] + head[12:16], b"\x89PNG\r\n\x1a\nIHDR")
            width, height = struct.unpack(">II", head[16:24])
            self.assertEqual(icon["sizes"], "%dx%d" % (width, height))
            sizes.append(width)
        self.assertEqual(sorted(sizes), [192, 512])


class Site(unittest.TestCase):
    def test_the_whole_site_fits_in_its_budget(self):
        sizes = {}
        for name in site_files():
            with open(os.path.join(config.site, name), "rb") as f:
                sizes[name] = len(gzip.compress(f.read(), 9))
        self.assertLessEqual(sum(sizes.values()), SITE_BUDGET, sizes)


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
