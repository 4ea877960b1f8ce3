#!/usr/bin/env bash
# Rewrites the two pictures the README and the metainfo show, taken from the game itself by
# headless runs, and enlarged to 960 x 720 with the 4:3 look the window gives them (each of the
# 320 x 200 pixels 3 wide and 3.6 high, sharp, as the window scales them):
#   docs/screenshot-title.png  the title with the logo and the whole cast
#   docs/screenshot-play.png   the maze in play, after a game steered by the input script below
# Each run also writes a trace, and the picture is kept only if the game was where it should be
# at that frame (so a change of the game's timing is caught here, not in the README).
#
#   scripts/make-screenshots.sh [--no-build] [--build DIR] [--out DIR]
#
# --build DIR  the build folder (default: build); it is configured and built first if needed
# --no-build   use the program in the build folder as it is
# --out DIR    where the pictures go (default: docs)
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
out=docs
do_build=1
while [[ $# -gt 0 ]]; do
    case "$1" in
    --build) build=${2:?--build needs a folder}; shift 2 ;;
    --out) out=${2:?--out needs a folder}; shift 2 ;;
    --no-build) do_build=0; shift ;;
    *) echo "usage: $0 [--no-build] [--build DIR] [--out DIR]" >&2; exit 2 ;;
    esac
done

if [[ $do_build -eq 1 ]]; then
    [[ -f "$build/CMakeCache.txt" ]] || cmake -S . -B "$build" >/dev/null
    cmake --build "$build" -j"$(nproc)" --target glouto >/dev/null
fi
glouto=$build/glouto
if [[ ! -x "$glouto" ]]; then
    echo "no program at $glouto" >&2
    exit 1
fi
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/glouto-screenshots.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The title: by retrace 700 the logo is up and the cast has been presented, all four ghosts.
title_frame=700

# The maze in play. Cells are 8 pixels: the disc is centred on column c of row r at
# x = 8c - 3, y = 8r - 3. It starts at (77,133), column 10 of row 17, moving left. A turn asked
# for early is taken at the next junction where that way is open (asking for the opposite way
# turns at once), and only the last one asked counts. The route runs round the bottom of the
# maze, far from the ghosts, and the picture is taken as the disc reaches for the energizer of
# row 17 on the right, the four ghosts out of their house.
play_frame=878
cat >"$work/route.txt" <<'EOF'
100 tap space   # play
440 tap down    # moving left past column 7: down at column 5
465 tap left    # at row 19: left to column 1
500 tap down    # down column 1 to the bottom row, 22
540 tap right   # the whole bottom row, to column 19
785 tap up      # up column 19 to row 19
795 tap left    # left along row 19
825 tap up      # up column 17 to row 17
850 tap right   # right, to the energizer
EOF

# The snapshot PICTURE (320 x 200, a palette) as an RGB PNG of 960 x 720 in OUT, each pixel of
# the window's picture taken from the snapshot's pixel under it.
enlarge() { # PICTURE OUT
    python3 - "$1" "$2" <<'PY'
import struct, sys, zlib

width, height = 960, 720

def chunks(data):
    at = 8
    while at < len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        yield kind, data[at + 8:at + 8 + size]
        at += 12 + size

def unfilter(raw, w, h):
    rows, prev, at = [], bytearray(w), 0
    for _ in range(h):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + w])
        at += 1 + w
        for i in range(w):
            a = line[i - 1] if i else 0
            b, c = prev[i], prev[i - 1] if i else 0
            if kind == 1: line[i] = (line[i] + a) & 255
            elif kind == 2: line[i] = (line[i] + b) & 255
            elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return rows

data = open(sys.argv[1], "rb").read()
ihdr, palette, idat = None, None, b""
for kind, body in chunks(data):
    if kind == b"IHDR": ihdr = struct.unpack(">IIBBBBB", body)
    elif kind == b"PLTE": palette = body
    elif kind == b"IDAT": idat += body
w, h, depth, colour = ihdr[:4]
assert (depth, colour) == (8, 3), "a snapshot is an 8-bit palette PNG"
rows = unfilter(zlib.decompress(idat), w, h)
columns = [x * w // width for x in range(width)]
out = bytearray()
for y in range(height):
    src = rows[y * h // height]
    out.append(0)
    for x in columns:
        out += palette[3 * src[x]:3 * src[x] + 3]

def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(bytes(out), 9)) + chunk(b"IEND", b"")
open(sys.argv[2], "wb").write(png)
PY
}

# The trace line of a frame.
trace_line() { # TRACE FRAME
    grep -m1 "^{\"f\":$2," "$1" || true
}

# Runs the game headless to FRAME, snapping that frame into PICTURE; extra arguments go to the
# game. Prints the trace line of the frame.
snap() { # FRAME PICTURE [ARGUMENT...]
    local frame=$1 picture=$2
    shift 2
    "$glouto" --headless --frames "$frame" --snap "$frame:$work/picture.png" \
        --trace "$work/trace.jsonl" "$@" >/dev/null
    trace_line "$work/trace.jsonl" "$frame"
}

field() { # LINE KEY: a plain number or string value
    sed -n "s/.*\"$2\":\"\{0,1\}\([^\",]*\)\"\{0,1\}[,}].*/\1/p" <<<"$1"
}

line=$(snap "$title_frame" title)
screen=$(field "$line" screen)
if [[ "$screen" != title && "$screen" != cast ]]; then
    echo "retrace $title_frame is not the title (screen '$screen'): see title_frame in $0" >&2
    exit 1
fi
enlarge "$work/picture.png" "$out/screenshot-title.png"

line=$(snap "$play_frame" play --script "$work/route.txt")
screen=$(field "$line" screen)
lives=$(field "$line" lives)
pellets=$(field "$line" pellets)
demo=$(field "$line" demo)
if [[ "$screen" != round || "$demo" != 0 || "$lives" != 3 || "${pellets:-0}" -lt 30 ]]; then
    echo "at retrace $play_frame the steered game is not in play with all its lives and 30" \
        "pellets eaten (screen '$screen', demo $demo, lives $lives, pellets $pellets):" \
        "see the route in $0" >&2
    exit 1
fi
enlarge "$work/picture.png" "$out/screenshot-play.png"
echo "wrote $out/screenshot-title.png and $out/screenshot-play.png"
