#!/usr/bin/env bash
# Measures the window back end under Xvfb, side by side with the plain SDL2 loop
# (bench/sdl_reference.cpp), all three runs at once on X servers of their own:
#   - CPU per frame of GLOUTO in play and of the reference, at 1280 x 960, over SECONDS;
#   - CPU of GLOUTO on a still screen (the configuration screen waiting for a key);
#   - retraces per second and the longest retrace period in play (from GLOUTO_TIMING_LOG);
#   - the delay from a sound's start to its first sample reaching the audio device;
#   - the time from exec to the first picture shown.
# Needs a build with -DGLOUTO_BENCHMARKS=ON in BUILD (default build). Usage:
#     scripts/measure-window.sh [SECONDS] [BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${2:-build}
out=$(mktemp -d /tmp/glouto-measure-XXXXXX)
echo "results in $out"
exec python3 - "$seconds" "$build" "$out" <<'PY'
import json, os, signal, subprocess, sys, time

seconds, build, out = int(sys.argv[1]), sys.argv[2], sys.argv[3]
glouto = os.path.join(build, "glouto")
reference = os.path.join(build, "bench", "sdl_reference")
tick = os.sysconf("SC_CLK_TCK")
warmup = 5.0

def xvfb():
    r, w = os.pipe()
    p = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1600x1200x24",
                          "-nolisten", "tcp"], pass_fds=(w,), stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        number += os.read(r, 16)
    os.close(r)
    return p, ":" + number.decode().strip()

def cpu(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / tick

def peak_kb(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    return 0

# A long game: Space at the title, then a turn every 97 frames.
play = os.path.join(out, "play.txt")
with open(play, "w") as f:
    f.write("15 tap space\n")
    keys = ["left", "up", "right", "down"]
    for i in range(int((seconds + 20) * 70 / 97)):
        frame = 600 + 97 * i
        f.write(f"{frame} press {keys[i % 4]}\n{frame + 60} release {keys[i % 4]}\n")
still = os.path.join(out, "still.txt")
with open(still, "w") as f:
    f.write("20 tap c\n")

frames = int((seconds + warmup + 5) * 70)
runs = {}
for name in ("play", "still", "reference"):
    server, display = xvfb()
    env = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="disk",
               SDL_DISKAUDIOFILE="/dev/null", GLOUTO_TIMING_LOG=os.path.join(out, name + ".log"))
    env.pop("WAYLAND_DISPLAY", None)
    if name == "reference":
        cmd = [reference, str(seconds + int(warmup) + 5), "1280", "960"]
    else:
        cmd = [glouto, "--scale", "4", "--frames", str(frames), "--script",
               play if name == "play" else still, "--trace", os.path.join(out, name + ".jsonl")]
    start = time.time_ns()
    p = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    runs[name] = dict(server=server, process=p, start=start)

time.sleep(warmup)
for r in runs.values():
    r["cpu0"], r["x0"], r["t0"] = cpu(r["process"].pid), cpu(r["server"].pid), time.monotonic()
time.sleep(seconds)
for r in runs.values():
    r["cpu1"], r["x1"], r["t1"] = cpu(r["process"].pid), cpu(r["server"].pid), time.monotonic()
    r["peak_kb"] = peak_kb(r["process"].pid)
for r in runs.values():
    r["process"].send_signal(signal.SIGTERM)
    r["process"].wait()
    r["server"].terminate()
    r["server"].wait()

print(f"over {seconds} s, after {warmup:.0f} s of warm-up; 1280 x 960 window; Xvfb")
for name, r in runs.items():
    span = r["t1"] - r["t0"]
    frames_in = span * 70
    own = (r["cpu1"] - r["cpu0"])
    server = (r["x1"] - r["x0"])
    print(f"{name:9s}: process {own / span * 100:6.2f} % of a core, "
          f"{own / frames_in * 1e6:7.1f} us/frame; X server {server / span * 100:6.2f} %, "
          f"{server / frames_in * 1e6:7.1f} us/frame; peak RSS {r['peak_kb'] / 1024:.1f} MiB")

def read_log(name):
    retraces, queued, shown = [], [], []
    for line in open(os.path.join(out, name + ".log")):
        f = line.split()
        if f[0] == "r":
            retraces.append((int(f[1]), int(f[2])))
        elif f[0] == "q":
            queued.append((int(f[1]), int(f[2]), int(f[3]), int(f[4]), int(f[5])))
        elif f[0] == "p":
            shown.append((int(f[1]), int(f[2]), int(f[3])))
    return retraces, queued, shown

retraces, queued, shown = read_log("play")
t_first = retraces[0][1]
steady = [t for n, t in retraces if t - t_first >= warmup * 1e9]
steady = [t for t in steady if t - steady[0] <= seconds * 1e9]
periods = [(b - a) / 1e6 for a, b in zip(steady, steady[1:])]
rate = (len(steady) - 1) / ((steady[-1] - steady[0]) / 1e9)
print(f"retraces : {rate:.3f} per second over {len(steady)} retraces "
      f"({(rate / 70 - 1) * 100:+.3f} %); period longest {max(periods):.2f} ms, "
      f"mean {sum(periods) / len(periods):.3f} ms; over 20 ms: {sum(p > 20 for p in periods)}")

# Sounds started: a new sample on a channel or its count jumping up, seen at retrace N; the start
# came after retrace N-1. Its first sample is in the first block queued at retrace N or later.
time_of = dict(retraces)
trace = [json.loads(l) for l in open(os.path.join(out, "play.jsonl"))]
starts = []
for a, b in zip(trace, trace[1:]):
    for ch in ("bg", "fx"):
        if b[ch][0] is not None and (b[ch][0] != a[ch][0] or b[ch][1] > a[ch][1]):
            starts.append((b["f"], ch, b[ch][0]))
delays, lost = [], 0
for f, ch, name in starts:
    if f - 1 not in time_of:
        continue
    after = [q for q in queued if q[0] >= f]
    if not after:
        continue
    q = after[0]
    lost += q[4]
    delays.append(((q[1] - time_of[f - 1]) / 1e6 + q[2] / 8000 * 1000, ch, name))
if delays:
    d = sorted(x[0] for x in delays)
    print(f"sound    : {len(delays)} starts; start to first sample at the device: "
          f"median {d[len(d) // 2]:.1f} ms, 95th {d[int(len(d) * 0.95)]:.1f} ms, "
          f"longest {d[-1]:.1f} ms; starts that cleared stale sound: {lost}")
qs = [q[2] for q in queued]
print(f"audio    : {len(queued)} blocks, {sum(q[4] for q in queued)} cleared stale sound; "
      f"queued ahead: mean {sum(qs) / len(qs):.0f} bytes, most {max(qs)}")
first = shown[0]
print(f"start-up : exec to the first picture {(first[2] - runs['play']['start']) / 1e6:.1f} ms "
      f"(retrace {first[0]}); first picture after the probe "
      f"{next(s for s in shown if s[0] > 10)[0]}: "
      f"{(next(s for s in shown if s[0] > 10)[2] - runs['play']['start']) / 1e6 - 10 / 70 * 1000:.1f}"
      f" ms beyond the probe's ten retraces")
PY
