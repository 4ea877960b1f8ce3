#!/usr/bin/env bash
# The cost of --video: the benchmark of a minute of play written as a video, on one core, against
# the same play without it; and the peak memory of videos of one, ten and sixty minutes of play,
# which must not grow with the length. Needs a build with -DGLOUTO_BENCHMARKS=ON in BUILD.
#     scripts/measure-video.sh [BUILD] [CORE]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
core=${2:-2}
taskset -c "$core" "$build/bench/glouto_bench" --benchmark_filter='headless_play|headless_video' \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>&1 |
    grep -E "Benchmark|_median"

# A long game: Space every 2000 retraces (a new game once one ends), and a new direction every 97.
script=$(mktemp /tmp/glouto-video-XXXXXX)
video=$(mktemp /tmp/glouto-video-XXXXXX.webm)
keys=(left up right down)
{
    for ((f = 15; f < 252000; f += 2000)); do echo "$f tap space"; done
    for ((i = 0, f = 600; f < 252000; i++, f += 97)); do echo "$f tap ${keys[i % 4]}"; done
} | sort -n -k1,1 > "$script"
for minutes in 1 10 60; do
    frames=$((minutes * 60 * 70))
    report=$( { /usr/bin/time -f "%e %M" taskset -c "$core" "$build/glouto" --headless \
        --frames "$frames" --script "$script" --video "$video" >/dev/null; } 2>&1 | tail -1)
    read -r seconds kilobytes <<< "$report"
    speed=$(awk -v m="$minutes" -v s="$seconds" 'BEGIN { printf "%.1f", m * 60 / s }')
    echo "$minutes min of play: peak RSS $kilobytes kB, $seconds s (${speed}x real time)," \
        "video $(($(stat -c %s "$video") / 1024)) KiB"
done
rm -f "$script" "$video"
