#!/usr/bin/env bash
# The headless frame against a memcpy of the 64,000-byte frame buffer, in one benchmark run, and
# the peak memory of both back ends. Needs a build with -DGLOUTO_BENCHMARKS=ON in BUILD.
#     scripts/measure-headless.sh [BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
"$build/bench/glouto_bench" --benchmark_filter='memcpy|headless' --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true 2>&1 | grep -E "Benchmark|_median"

peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'; }
script=$(mktemp /tmp/glouto-play-XXXXXX)
echo "15 tap space" > "$script"
echo "peak RSS, headless, 10000 frames of play: $(peak "$build/glouto" --headless --frames 10000 --script "$script") kB"
if command -v Xvfb >/dev/null; then
    Xvfb -displayfd 1 -screen 0 1600x1200x24 -nolisten tcp 2>/dev/null > /tmp/glouto-xvfb-$$ &
    xvfb=$!
    while [[ ! -s /tmp/glouto-xvfb-$$ ]]; do sleep 0.05; done
    display=":$(cat /tmp/glouto-xvfb-$$)"
    echo "peak RSS, window 1280 x 960 with sound, 700 frames of play: $(DISPLAY=$display \
        SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
        peak "$build/glouto" --scale 4 --frames 700 --script "$script") kB"
    kill "$xvfb"
    rm -f /tmp/glouto-xvfb-$$
fi
rm -f "$script"
