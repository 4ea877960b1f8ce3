#!/usr/bin/env bash
# Measures how soon a key shows in the window, under Xvfb: a second X client presses keys through
# the XTEST extension, timing each press, and watches the window's pixels until the picture
# changes; the program's timing log (GLOUTO_TIMING_LOG) gives the retraces. Two screens:
#   still: the configuration screen, S toggles the sound setting (the game presents one retrace
#          after the poll);
#   play:  a game in progress, P shows PAUSE (presented in the retrace of the poll) and the next
#          key takes it away (one retrace after the poll).
# For every press it prints, in milliseconds: the latency from the key to the changed picture,
# the wait for the poll (the key to the retrace whose poll saw it), and the excess: the latency
# less that wait and the game's own retraces (1/70 s each) between that poll and the picture.
#
#   scripts/measure-latency.sh [PRESSES] [GLOUTO]     (default 300 presses per screen, build/glouto)
set -euo pipefail
cd "$(dirname "$0")/.."
presses=${1:-300}
glouto=${2:-build/glouto}
exec python3 - "$presses" "$glouto" <<'PY'
import ctypes, os, random, statistics, subprocess, sys, tempfile, time

presses, glouto = int(sys.argv[1]), sys.argv[2]
out = tempfile.mkdtemp(prefix="glouto-latency-")
x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
Display = ctypes.c_void_p
x11.XOpenDisplay.restype = Display
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [Display]
x11.XFetchName.argtypes = [Display, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
x11.XQueryTree.argtypes = [Display, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                           ctypes.POINTER(ctypes.c_uint)]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [Display, ctypes.c_ulong]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XSetInputFocus.argtypes = [Display, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
x11.XSync.argtypes = [Display, ctypes.c_int]
x11.XFlush.argtypes = [Display]

class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]

x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [Display, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XGetSubImage.restype = ctypes.POINTER(XImage)
x11.XGetSubImage.argtypes = [Display, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                             ctypes.c_uint, ctypes.c_ulong, ctypes.c_int,
                             ctypes.POINTER(XImage), ctypes.c_int, ctypes.c_int]
xtst.XTestFakeKeyEvent.argtypes = [Display, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
ZPixmap, AllPlanes = 2, 0xFFFFFFFF

def xvfb():
    r, w = os.pipe()
    p = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24",
                          "-nolisten", "tcp"], pass_fds=(w,), stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        number += os.read(r, 16)
    os.close(r)
    return p, ":" + number.decode().strip()

def find(d, w):
    name = ctypes.c_char_p()
    if x11.XFetchName(d, w, ctypes.byref(name)) and name.value == b"GLOUTO":
        return w
    root, parent = ctypes.c_ulong(), ctypes.c_ulong()
    children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    if not x11.XQueryTree(d, w, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                          ctypes.byref(count)):
        return 0
    found = 0
    for i in range(count.value):
        found = found or find(d, children[i])
    if count.value:
        x11.XFree(children)
    return found

def read_log(path):
    retraces, shown = [], []
    for line in open(path):
        f = line.split()
        if f[0] == "r":
            retraces.append((int(f[1]), int(f[2])))
        elif f[0] == "p":
            # When presenting began; a build that logs only its end may show the picture a
            # little before that.
            shown.append((int(f[1]), int(f[4]) if len(f) > 4 else int(f[2]) - 3_000_000))
    return retraces, shown

supports_no_config = b"--no-config" in subprocess.run([glouto, "--help"],
                                                      capture_output=True).stdout

def measure(name, script, region, keys):
    server, display = xvfb()
    log = os.path.join(out, name + ".log")
    with open(os.path.join(out, name + ".txt"), "w") as f:
        f.write(script)
    env = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="disk",
               SDL_DISKAUDIOFILE="/dev/null", GLOUTO_TIMING_LOG=log)
    env.pop("WAYLAND_DISPLAY", None)
    args = [glouto, "--scale", "1", "--script", os.path.join(out, name + ".txt")]
    if supports_no_config:
        args.append("--no-config")
    game = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    d = x11.XOpenDisplay(display.encode())
    window = 0
    while not window:
        time.sleep(0.05)
        window = find(d, x11.XDefaultRootWindow(d))
    time.sleep(9)  # the screen of the script is reached
    x11.XSetInputFocus(d, window, 1, 0)
    x, y, w, h = region
    image = x11.XGetImage(d, window, x, y, w, h, AllPlanes, ZPixmap)
    size = image.contents.bytes_per_line * h

    def grab():
        x11.XGetSubImage(d, window, x, y, w, h, AllPlanes, ZPixmap, image, 0, 0)
        return ctypes.string_at(image.contents.data, size)

    rng = random.Random(1)
    times = []
    for i in range(presses):
        key = keys[i % len(keys)]
        code = x11.XKeysymToKeycode(d, x11.XStringToKeysym(key.encode()))
        before = grab()
        time.sleep(rng.uniform(0.0, 1 / 70))  # any moment of the retrace
        t_key = time.monotonic_ns()
        xtst.XTestFakeKeyEvent(d, code, 1, 0)
        x11.XFlush(d)
        t_seen = None
        deadline = t_key + 500_000_000
        while time.monotonic_ns() < deadline:
            if grab() != before:
                t_seen = time.monotonic_ns()
                break
        xtst.XTestFakeKeyEvent(d, code, 0, 0)
        x11.XFlush(d)
        times.append((t_key, t_seen))
        # A game in play is left paused most of the time, so that it lasts.
        time.sleep(0.0 if key == "x" else 0.12 + rng.uniform(0, 0.05))
    game.terminate()
    game.wait()
    server.terminate()
    server.wait()
    retraces, shown = read_log(log)
    rows = []
    for t_key, t_seen in times:
        if t_seen is None:
            continue
        poll = next(((n, t) for n, t in retraces if t > t_key), None)
        if poll is None:
            continue
        # The picture that showed it: the last one whose presenting began before the change
        # was seen.
        m = max(n for n, t in shown if t <= t_seen)
        own = m - 1 - poll[0]
        if own < 0:  # the picture changed before the poll could see the key: not its doing
            continue
        wait = (poll[1] - t_key) / 1e6
        latency = (t_seen - t_key) / 1e6
        rows.append((latency, wait, own, latency - wait - own * 1000 / 70))
    return rows, len(times) - len(rows)

def report(name, rows, missed):
    lat = [r[0] for r in rows]
    exc = sorted(r[3] for r in rows)
    within = sum(e <= 3.0 for e in exc)
    with open(os.path.join(out, name.split()[0] + ".rows"), "w") as f:
        for r in rows:
            f.write("%.3f %.3f %d %.3f\n" % r)
    owns = sorted(set(r[2] for r in rows))
    print(f"{name}: {len(rows)} presses ({missed} not seen, or not their doing); own retraces {owns}; "
          f"latency median {statistics.median(lat):.1f} ms, worst {max(lat):.1f} ms; "
          f"wait for the poll median {statistics.median(r[1] for r in rows):.1f} ms; "
          f"excess median {statistics.median(exc):.1f} ms, 95th {exc[int(len(exc) * 0.95)]:.1f} ms, "
          f"worst {max(exc):.1f} ms, within 3 ms {within} of {len(exc)}")

print(f"{glouto}, {presses} presses per screen, Xvfb, window 320 x 240; results in {out}")
rows, missed = measure("still", "20 tap c\n", (0, 0, 320, 240), ["s"])
report("still (configuration, S)", rows, missed)
# The pause text's place, at the window's scale of 1.2 rows per picture row.
rows, missed = measure("play", "20 tap space\n", (188, 112, 112, 14), ["p", "x"])
report("play (P and the key after)", rows, missed)
PY
