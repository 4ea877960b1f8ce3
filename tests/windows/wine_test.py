#!/usr/bin/env python3
"""The Windows build under wine: the zip that scripts/build-windows.sh writes is unpacked in a
fresh folder and its glouto.exe run with wine64 (its prefix in a temporary folder), beside the
desktop program. Headless runs give the same traces, WAVs and pictures byte for byte; recordings
made on either side replay on the other and --verify agrees; the player's files go to
%APPDATA%\\glouto\\ or, with portable.txt, beside glouto.exe; bad paths, a full disk and a size
limit get their one line; the window opens on Xvfb, shows the picture of the Linux program's
--snap (saved with F12 in the Pictures folder), takes keys and leaves with Escape through the
normal exit, and Ctrl+C does too.

    tests/windows/wine_test.py --glouto build/glouto --zip build-windows/glouto-V-windows-x86_64.zip

A machine that cannot run wine skips the stage with one line, except in CI (CI set), where that
is a failure.
"""

import argparse
import ctypes
import glob
import json
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data")
sys.path.insert(0, os.path.join(HERE, "..", "web"))
import png  # noqa: E402

ZIP_FILES = ["LICENSE.txt", "README.txt", "SDL2.dll", "glouto.exe"]
TEXT_FILES = ["LICENSE.txt", "README.txt"]
RUN_LIMIT = 600  # seconds: a guard against a run that hangs, never a measure
WAIT_LIMIT = 120  # seconds for the window to show what is waited for
FAREWELL = "A plus tard, merci."
# A script with time travel: the game's stack saved, rewound and loaded on Windows' fibers.
TRAVEL_SCRIPT = "100 tap space\n900 save\n1500 rewind 400\n1600 load\n2500 rewind 2000\n"
# The headless runs compared byte for byte: name, frames, the snapshot's retrace, the script of
# tests/data (or its text). The menus' scripts leave with Escape before their last frame.
SAME_GAME = [
    ("attract", 12000, 6000, None),
    ("two_levels", 9000, 4500, "clear_two_levels.txt"),
    ("fourteen_levels", 50000, 25000, "clear_fourteen_levels.txt"),
    ("menus", 4000, 400, "screens_menus.txt"),
    ("missing_card", 3000, 200, "screens_missing_card.txt"),
    ("pause", 3000, 450, "round_pause.txt"),
    ("joystick", 6000, 3000, "joystick_steering.txt"),
    ("time_travel", 4000, 2000, TRAVEL_SCRIPT),
]
TRAVELLED = "clear_two_levels.txt"
TRAVELLED_FRAMES = 9000
REWINDS = [(3000, 1500), (6500, 4200), (8000, 10)]  # at retrace, back to (10: the title)
RECORDED = "verify_two_games.txt"  # two games, GAME OVER at 1824 and 8804
RECORDED_FRAMES = 9000
STILL_SCRIPT = "20 tap c\n"
KEPT_SCRIPT = "round_caught_at_the_house.txt"  # GAME OVER at retrace 1824 with 50 points
KEPT_SCORE = 50  # the configuration screen: a still picture
SNAP_FRAME = 60
ZOOM = 2  # host/window.cpp's screenshot zoom: F12 saves 320 x 200 pictures this many times over
SIZE_LIMIT_BYTES = 200 * 1024
config = argparse.Namespace()


def wine_missing():
    """Why this machine cannot run wine, or None."""
    if shutil.which("wine") is None:
        return "wine is not installed"
    if not os.path.exists("/usr/lib/wine/wine64"):
        return "wine64 is not installed"
    return None


def linux_env(home):
    env = {k: v for k, v in os.environ.items() if k != "BLASTER"}
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"))
    return env


class Wine:
    """A wine prefix of its own, and the zip unpacked beside it."""

    def __init__(self, root):
        self.root = root
        self.home = os.path.join(root, "home")
        os.makedirs(self.home)
        self.env = {k: v for k, v in os.environ.items() if k not in ("BLASTER", "DISPLAY")}
        if stage.display:
            self.env["DISPLAY"] = stage.display
        self.env.update(WINEPREFIX=os.path.join(root, "prefix"), WINEDEBUG="-all",
                        HOME=self.home, WINEDLLOVERRIDES="mscoree,mshtml=")
        with zipfile.ZipFile(config.zip) as z:
            self.names = sorted(z.namelist())
            z.extractall(os.path.join(root, "unpacked"))
        self.folder = glob.glob(os.path.join(root, "unpacked", "*"))[0]
        self.exe = os.path.join(self.folder, "glouto.exe")

    def start_server(self):
        # Kept running, so that no run under a size limit has to start it.
        os.makedirs(self.env["WINEPREFIX"])
        subprocess.run(["wineserver", "-p"], env=self.env, check=True, timeout=RUN_LIMIT)
        subprocess.run(["wineboot", "-i"], env=self.env, check=True, timeout=RUN_LIMIT,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop_server(self):
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=RUN_LIMIT)

    def user_folder(self, name):
        users = [u for u in glob.glob(os.path.join(self.root, "prefix", "drive_c", "users", "*"))
                 if os.path.basename(u) != "Public"]
        return os.path.join(users[0], name)

    def command(self, args):
        return ["wine", self.exe] + args


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def run(command, cwd, env, stdin=None, preexec=None):
    return subprocess.run(command, cwd=cwd, env=env, input=stdin, capture_output=True,
                          timeout=RUN_LIMIT, preexec_fn=preexec)


# One prefix and one unpacked zip for the whole stage: wine's first start costs seconds.
stage = argparse.Namespace()


# Wine's desktop takes the display of the first program of the prefix: the X server is there
# from the start.
def setUpModule():
    stage.display, stage.xvfb = None, None
    if shutil.which("Xvfb") is not None:
        read, write = os.pipe()
        stage.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0",
                                       "1280x1024x24", "-nolisten", "tcp"], pass_fds=[write],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            stage.display = ":" + f.readline().strip()
    stage.root = tempfile.mkdtemp(prefix="glouto-wine-")
    stage.wine = Wine(stage.root)
    stage.wine.start_server()


def tearDownModule():
    stage.wine.stop_server()
    shutil.rmtree(stage.root, ignore_errors=True)
    if stage.xvfb is not None:
        stage.xvfb.terminate()
        stage.xvfb.wait(RUN_LIMIT)


class Stage(unittest.TestCase):
    def setUp(self):
        self.root, self.wine = stage.root, stage.wine

    def folder(self, name):
        path = tempfile.mkdtemp(prefix=name + "-", dir=self.root)
        return path

    def on_windows(self, args, cwd, stdin=None, preexec=None):
        return run(self.wine.command(args), cwd, self.wine.env, stdin, preexec)

    def on_linux(self, args, cwd, stdin=None):
        return run([config.glouto] + args, cwd, linux_env(self.folder("linux-home")), stdin)

    def both(self, args, files, stdin=None):
        """Runs both programs on the same arguments, each in a folder of its own: the results
        and the bytes of each named file they wrote."""
        out = []
        for side in (self.on_linux, self.on_windows):
            cwd = self.folder("run")
            done = side(args, cwd, stdin)
            written = {}
            for name in files:
                with open(os.path.join(cwd, name), "rb") as f:
                    written[name] = f.read()
            out.append((done, written))
        return out


class Zip(Stage):
    def test_the_zip_holds_the_program_its_library_and_texts_with_windows_line_ends(self):
        top = os.path.basename(self.wine.folder)
        self.assertEqual(self.wine.names, sorted([top + "/"] + [top + "/" + n for n in ZIP_FILES]))
        version = run([config.glouto, "--version"], HERE, os.environ).stdout.decode().split()[-1]
        self.assertEqual(top, "glouto-%s-windows-x86_64" % version)
        for name in TEXT_FILES:
            with open(os.path.join(self.wine.folder, name), "rb") as f:
                text = f.read()
            self.assertGreater(text.count(b"\r\n"), 0, name)
            self.assertEqual(text.count(b"\n"), text.count(b"\r\n"), name)

    def test_the_version_is_the_linux_programs(self):
        windows = self.on_windows(["--version"], self.root)
        self.assertEqual(windows.returncode, 0, windows.stderr)
        self.assertEqual(windows.stdout, run([config.glouto, "--version"], HERE, os.environ).stdout)


class SameGame(Stage):
    def test_headless_runs_give_the_same_traces_sounds_and_pictures(self):
        for name, frames, snap, script in SAME_GAME:
            with self.subTest(name):
                args = ["--headless", "--frames", str(frames), "--trace", "t.jsonl", "--wav",
                        "s.wav", "--snap", "%d:p.png" % snap]
                stdin = None
                if script is not None and script.endswith(".txt"):
                    args += ["--script", os.path.abspath(os.path.join(DATA, script))]
                elif script is not None:
                    args += ["--script", "-"]
                    stdin = script.encode()
                (linux, lw), (windows, ww) = self.both(args, ["t.jsonl", "s.wav", "p.png"], stdin)
                self.assertEqual(windows.returncode, linux.returncode, windows.stderr)
                self.assertEqual(windows.stdout, linux.stdout)
                for f in lw:
                    self.assertTrue(lw[f] == ww[f], "%s differs (%d and %d bytes)" %
                                    (f, len(lw[f]), len(ww[f])))

    def test_rewinds_go_on_as_the_straight_run_went(self):
        # A level played with its input, gone back in time twice (each time replayed from the
        # retrace it went back to), gives the straight run's trace and sound: the game's stack was
        # put back whole on Windows' fiber, from whatever depth the game stood at.
        with open(os.path.join(DATA, TRAVELLED)) as f:
            events = [line for line in f if line.strip() and not line.startswith("#")]
        script = []
        start = 0
        for at, back in REWINDS:
            script += [e for e in events if start < int(e.split()[0]) <= at]
            script.append("%d rewind %d\n" % (at, back))
            start = back
        script += [e for e in events if int(e.split()[0]) > start]
        args = ["--headless", "--frames", str(TRAVELLED_FRAMES), "--trace", "t.jsonl", "--wav",
                "s.wav", "--script", "-"]
        cwd = self.folder("travelled")
        done = self.on_windows(args, cwd, "".join(script).encode())
        self.assertEqual(done.returncode, 0, done.stderr)
        straight = self.folder("straight")
        done = self.on_windows(args, straight, "".join(events).encode())
        self.assertEqual(done.returncode, 0, done.stderr)
        for name in ("t.jsonl", "s.wav"):
            self.assertTrue(read_bytes(os.path.join(cwd, name)) ==
                            read_bytes(os.path.join(straight, name)), name)

    def test_standard_output_carries_the_bytes_as_they_are(self):
        for what in (["--wav", "-"], ["--trace", "-"], ["--record", "-"]):
            with self.subTest(what[0]):
                args = ["--headless", "--frames", "2000", "--script",
                        os.path.abspath(os.path.join(DATA, RECORDED))] + what
                (linux, _), (windows, _) = self.both(args, [])
                self.assertEqual(windows.returncode, 0, windows.stderr)
                self.assertTrue(windows.stdout == linux.stdout, what[0])

    def test_outputs_there_already_are_replaced_whole_beside_an_input(self):
        script = os.path.abspath(os.path.join(DATA, RECORDED))
        args = ["--headless", "--frames", "1000", "--script", script, "--trace", "t.jsonl",
                "--record", "r.txt"]
        written = []
        for side in (self.on_linux, self.on_windows):
            cwd = self.folder("again")
            for name in ("t.jsonl", "r.txt"):
                with open(os.path.join(cwd, name), "w") as f:
                    f.write("an older run's\n" * 10000)
            done = side(args, cwd)
            self.assertEqual(done.returncode, 0, done.stderr)
            written.append([read_bytes(os.path.join(cwd, n)) for n in ("t.jsonl", "r.txt")])
            self.assertEqual(sorted(os.listdir(cwd)), ["r.txt", "t.jsonl"])  # no temporary left
        self.assertTrue(written[0] == written[1])

    def test_the_null_device_takes_any_number_of_outputs(self):
        done = self.on_windows(["--headless", "--frames", "300", "--wav", "NUL", "--trace", "NUL",
                                "--record", "NUL"], self.root)
        self.assertEqual((done.returncode, done.stderr), (0, b""))

    def test_names_in_utf8_are_the_files_written(self):
        args = ["--headless", "--frames", "300", "--trace", "trace é ü.jsonl"]
        (linux, lw), (windows, ww) = self.both(args, ["trace é ü.jsonl"])
        self.assertEqual(windows.returncode, 0, windows.stderr)
        self.assertEqual(lw, ww)


class Recordings(Stage):
    def record(self, side):
        cwd = self.folder("record")
        done = side(["--headless", "--frames", str(RECORDED_FRAMES), "--script",
                     os.path.abspath(os.path.join(DATA, RECORDED)), "--record", "r.txt",
                     "--trace", "t.jsonl"], cwd)
        self.assertEqual(done.returncode, 0, done.stderr)
        return os.path.join(cwd, "r.txt"), os.path.join(cwd, "t.jsonl")

    def play(self, side, recording):
        cwd = self.folder("play")
        done = side(["--headless", "--play", recording, "--trace", "p.jsonl"], cwd)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(cwd, "p.jsonl"), "rb") as f:
            return f.read()

    def test_a_recording_replays_on_the_other_side_to_the_same_trace(self):
        made = {"linux": self.record(self.on_linux), "windows": self.record(self.on_windows)}
        with open(made["linux"][0], "rb") as a, open(made["windows"][0], "rb") as b:
            self.assertTrue(a.read() == b.read(), "the recordings differ")
        for maker, player in (("windows", self.on_linux), ("linux", self.on_windows)):
            with self.subTest(made_on=maker):
                recording, trace = made[maker]
                with open(trace, "rb") as f:
                    self.assertTrue(self.play(player, recording) == f.read())

    def test_verify_says_the_same_of_either_sides_recording(self):
        for side in (self.on_linux, self.on_windows):
            recording, _ = self.record(side)
            linux = self.on_linux(["--verify", recording], self.root)
            windows = self.on_windows(["--verify", recording], self.root)
            self.assertEqual(linux.returncode, 0, linux.stderr)
            self.assertEqual((windows.returncode, windows.stdout), (0, linux.stdout))
            self.assertEqual([json.loads(line)["score"] for line in windows.stdout.splitlines()
                              if b'"game"' in line], [50, 2460])


class Failures(Stage):
    # What is asked, the exit status and the end of the one line on stderr.
    CASES = [
        ("a folder that is not there", ["--trace", "no-such-folder/t.jsonl"], 2,
         "no-such-folder/t.jsonl: cannot be written (No such file or directory)"),
        ("a script that is not there", ["--script", "no-such-script.txt"], 2,
         "no-such-script.txt: cannot be read (No such file or directory)"),
        ("a folder as an output", ["--trace", "."], 2, ".: is a folder"),
        ("a full disk", ["--frames", "3000", "--wav", "/dev/full"], 1,
         "/dev/full: No space left on device"),
        ("two outputs on one file", ["--wav", "a.out", "--trace", "a.out"], 2,
         "--wav a.out: the same file as --trace a.out"),
        ("a video", ["--video", "v.webm"], 2, "not available in this build"),
    ]

    def test_each_gets_one_line_and_its_status(self):
        for what, args, status, line in self.CASES:
            with self.subTest(what):
                done = self.on_windows(["--headless", "--frames", "100"] + args,
                                       self.folder("failure"))
                lines = done.stderr.decode().splitlines()
                self.assertEqual(done.returncode, status, lines)
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith("glouto: ") and lines[0].endswith(line),
                                lines[0])

    def test_a_size_limit_ends_the_run_with_its_line_and_whole_lines_kept(self):
        def limited():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (SIZE_LIMIT_BYTES, SIZE_LIMIT_BYTES))

        cwd = self.folder("limit")
        args = ["--headless", "--frames", "30000", "--trace", "t.jsonl"]
        done = self.on_windows(args, cwd, preexec=limited)
        lines = done.stderr.decode().splitlines()
        self.assertEqual(done.returncode, 1, lines)
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("glouto: t.jsonl: "), lines[0])
        with open(os.path.join(cwd, "t.jsonl"), "rb") as f:
            kept = f.read()
        self.assertTrue(kept.endswith(b"\n") and 0 < len(kept) <= SIZE_LIMIT_BYTES)
        linux_cwd = self.folder("linux")
        self.assertEqual(self.on_linux(args, linux_cwd).returncode, 0)
        with open(os.path.join(linux_cwd, "t.jsonl"), "rb") as f:
            self.assertTrue(f.read().startswith(kept), "the kept lines are not the run's")


class Console(Stage):
    """Ctrl+C (wine turns a terminal's SIGINT into the console's Ctrl+C event) leaves through the
    normal exit path: the farewell, and every output whole."""

    # The window paces the run, so that it is still there when Ctrl+C comes.
    PACED_RUN = ["--nosound", "--trace", "t.jsonl"]

    def test_ctrl_c_leaves_through_the_normal_exit(self):
        if stage.display is None:
            self.fail("Xvfb is not installed: the paced run cannot be tried")
        cwd = self.folder("ctrl-c")
        master, slave = os.openpty()
        child = subprocess.Popen(self.wine.command(self.PACED_RUN), cwd=cwd, env=self.wine.env,
                                 stdin=slave, stdout=slave, stderr=slave, start_new_session=True)
        os.close(slave)
        trace = os.path.join(cwd, "t.jsonl")
        try:
            self.assertTrue(eventually(lambda: len(complete_lines(trace)) > SNAP_FRAME))
            child.send_signal(signal.SIGINT)
            child.wait(WAIT_LIMIT)
        finally:
            if child.poll() is None:
                child.kill()
                child.wait()
        shown = read_terminal(master)
        os.close(master)
        self.assertEqual(child.returncode, 0, shown)
        self.assertIn(FAREWELL.replace(" ", "").encode(), shown.replace(b" ", b""))
        with open(trace, "rb") as f:
            self.assertTrue(f.read().endswith(b"\n"), "the trace ends mid-line")


def read_terminal(master):
    """What the program showed on the terminal, without wine's console's escape sequences."""
    out = b""
    try:
        while True:
            chunk = os.read(master, 4096)
            if not chunk:
                break
            out += chunk
    except OSError:  # the terminal's other side is gone
        pass
    return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", out)


class PlayerFiles(Stage):
    def warning_of_settings(self, cwd):
        done = self.on_windows(["--headless", "--frames", "5"], cwd)
        return done.stderr.decode().strip()

    def test_settings_and_kept_games_are_in_appdata_or_beside_the_program(self):
        appdata = self.wine.user_folder(os.path.join("AppData", "Roaming"))
        os.makedirs(os.path.join(appdata, "glouto"), exist_ok=True)
        with open(os.path.join(appdata, "glouto", "glouto.conf"), "w") as f:
            f.write("roaming = 1\n")
        with open(os.path.join(self.wine.folder, "glouto.conf"), "w") as f:
            f.write("portable = 1\n")
        user = os.path.basename(os.path.dirname(os.path.dirname(appdata)))
        roaming = "C:/users/%s/AppData/Roaming/glouto" % user
        portable = "Z:" + self.wine.folder
        mark = os.path.join(self.wine.folder, "portable.txt")
        try:
            for where, folder in (("roaming", roaming), ("portable", portable)):
                with self.subTest(where):
                    if where == "portable":
                        open(mark, "w").close()
                    cwd = self.folder(where)
                    self.assertEqual(self.warning_of_settings(cwd),
                                     "glouto: %s/glouto.conf:1: '%s' is not a setting; ignored" %
                                     (folder, where))
                    scores = self.on_windows(["--scores"], cwd)
                    self.assertEqual(scores.stdout.decode().strip(),
                                     "no game kept yet in %s/scores" % folder)
        finally:
            for f in (mark, os.path.join(self.wine.folder, "glouto.conf"),
                      os.path.join(appdata, "glouto", "glouto.conf")):
                if os.path.exists(f):
                    os.remove(f)


class Keys:
    """Keys typed on an X display through XTEST, as a keyboard would: they reach the window that
    has the focus."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(display.encode())

    def close(self):
        if self.display:
            self.x11.XCloseDisplay(self.display)

    def press(self, name, down):
        code = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode()))
        self.xtst.XTestFakeKeyEvent(self.display, code, 1 if down else 0, 0)
        self.x11.XSync(self.display, 0)


def complete_lines(path):
    try:
        with open(path, "rb") as f:
            text = f.read()
    except FileNotFoundError:
        return []
    return text[:text.rfind(b"\n") + 1].splitlines()


def eventually(what, limit=WAIT_LIMIT):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        found = what()
        if found:
            return found
        time.sleep(0.1)
    return what()


class Window(Stage):
    def setUp(self):
        super().setUp()
        if stage.display is None:
            self.fail("Xvfb is not installed: the window cannot be tried")
        self.display = stage.display

    def test_the_window_shows_its_picture_saves_it_takes_keys_and_leaves_with_escape(self):
        cwd = self.folder("window")
        with open(os.path.join(cwd, "still.txt"), "w") as f:
            f.write(STILL_SCRIPT)
        pictures = self.wine.user_folder("Pictures")
        for old in glob.glob(os.path.join(pictures, "glouto-*.png")):
            os.remove(old)
        env = self.wine.env
        child = subprocess.Popen(
            self.wine.command(["--nosound", "--no-aspect", "--script", "still.txt", "--snap",
                               "%d:snap.png" % SNAP_FRAME, "--trace", "t.jsonl", "--record",
                               "r.txt"]),
            cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        keys = Keys(self.display)
        try:
            trace = os.path.join(cwd, "t.jsonl")
            self.assertTrue(eventually(lambda: len(complete_lines(trace)) > SNAP_FRAME + 10))
            self.tap(keys, "F12")
            shot = eventually(lambda: [p for p in glob.glob(os.path.join(pictures, "glouto-*.png"))
                                       if os.path.getsize(p) > 0])
            self.assertEqual(len(shot), 1, "F12 saved no picture in %s" % pictures)
            self.assertShowsSnapshot(shot[0], self.linux_snap())
            self.tap(keys, "F11")  # fullscreen: the player's change, written back on leaving
            self.tap(keys, "Escape")  # the configuration screen goes back to the title
            self.assertTrue(eventually(lambda: b'"screen":"config"' not in
                                       (complete_lines(trace) or [b'"screen":"config"'])[-1]))
            self.tap(keys, "Escape")  # the title leaves the program
            out, err = child.communicate(timeout=WAIT_LIMIT)
        finally:
            keys.close()
            if child.poll() is None:
                child.kill()
                child.wait()
        self.assertEqual(child.returncode, 0, err)
        self.assertIn(FAREWELL, out.decode())
        self.assertTrue(complete_lines(trace) and os.path.getsize(trace) ==
                        sum(len(line) + 1 for line in complete_lines(trace)))
        self.assertReplaysOnLinux(os.path.join(cwd, "r.txt"), trace)
        with open(os.path.join(cwd, "snap.png"), "rb") as a, open(self.linux_snap(), "rb") as b:
            self.assertTrue(a.read() == b.read(), "the window's --snap is not the Linux one")
        settings = os.path.join(self.appdata(), "glouto.conf")
        with open(settings) as f:
            self.assertIn("fullscreen = yes", f.read().splitlines())
        os.remove(settings)

    def test_a_game_over_in_the_window_is_kept_in_appdata_and_proves_its_score(self):
        scores = os.path.join(self.appdata(), "scores")
        shutil.rmtree(scores, ignore_errors=True)
        child = subprocess.Popen(
            self.wine.command(["--nosound", "--script",
                               os.path.abspath(os.path.join(DATA, KEPT_SCRIPT))]),
            cwd=self.folder("kept"), env=self.wine.env, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE)
        keys = Keys(self.display)
        try:
            kept = eventually(lambda: glob.glob(os.path.join(scores, "*-%d.txt" % KEPT_SCORE)))
            self.assertEqual(len(kept), 1, "no game kept in %s" % scores)
            # GAME OVER takes no key: Escape once the title is back.
            eventually(lambda: self.tap(keys, "Escape") or child.poll() is not None)
            _, err = child.communicate(timeout=WAIT_LIMIT)
        finally:
            keys.close()
            if child.poll() is None:
                child.kill()
                child.wait()
        self.assertEqual(child.returncode, 0, err)
        listed = self.on_windows(["--scores"], self.root).stdout.decode()
        self.assertIn(str(KEPT_SCORE), listed)
        proof = self.on_linux(["--verify", kept[0]], self.root)
        self.assertEqual(json.loads(proof.stdout.splitlines()[0])["score"], KEPT_SCORE)

    def appdata(self):
        return os.path.join(self.wine.user_folder(os.path.join("AppData", "Roaming")), "glouto")

    def linux_snap(self):
        """The Linux program's --snap of the still screen, headless."""
        cwd = self.folder("linux-snap")
        with open(os.path.join(cwd, "still.txt"), "w") as f:
            f.write(STILL_SCRIPT)
        done = self.on_linux(["--headless", "--nosound", "--no-aspect", "--script", "still.txt",
                              "--frames", str(SNAP_FRAME), "--snap",
                              "%d:snap.png" % SNAP_FRAME], cwd)
        self.assertEqual(done.returncode, 0, done.stderr)
        return os.path.join(cwd, "snap.png")

    def tap(self, keys, name):
        keys.press(name, True)
        time.sleep(0.2)  # held for several retraces, as a finger does
        keys.press(name, False)
        time.sleep(0.2)

    def assertShowsSnapshot(self, screenshot, snap):
        with open(snap, "rb") as f:
            sw, sh, wanted = png.read_rgb(f.read())
        with open(screenshot, "rb") as f:
            width, height, rows = png.read_rgb(f.read())
        self.assertEqual((width, height), (sw * ZOOM, sh * ZOOM))
        for y in range(sh):
            for x in range(sw):
                if rows[y * ZOOM][x * ZOOM] != wanted[y][x]:
                    self.fail("the screenshot differs from the snapshot at %d,%d" % (x, y))

    def assertReplaysOnLinux(self, recording, trace):
        with open(recording) as f:
            text = f.read()
        self.assertIn(" escape", text)  # the keys the window took, recorded
        cwd = self.folder("replay")
        done = self.on_linux(["--headless", "--play", recording, "--trace", "p.jsonl"], cwd)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(cwd, "p.jsonl"), "rb") as a, open(trace, "rb") as b:
            self.assertTrue(a.read() == b.read(), "the window's run replays otherwise on Linux")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--glouto", required=True, help="the desktop program")
    parser.add_argument("--zip", required=True, help="the zip of the Windows build")
    known, rest = parser.parse_known_args()
    config.glouto = os.path.abspath(known.glouto)
    config.zip = os.path.abspath(known.zip)
    missing = wine_missing()
    if missing:
        if os.environ.get("CI"):
            print("wine_test: the Windows stage cannot run in CI: %s" % missing, file=sys.stderr)
            sys.exit(1)
        print("wine_test: the Windows stage is skipped: %s" % missing, file=sys.stderr)
        sys.exit(0)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
