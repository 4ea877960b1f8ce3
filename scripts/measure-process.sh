#!/usr/bin/env bash
# What a whole headless process of glouto costs over the fourteen levels of
# tests/data/clear_fourteen_levels.txt (50,073 retraces), against a process that only copies as
# many frames: a C++ program, built as glouto is, that copies a 64,000-byte frame buffer 50,073
# times. Every program runs RUNS times, interleaved round by round so that a change in the
# machine's load falls on all of them alike; each figure is the median wall time of one run, as
# bash starts it, and its ratio to the copying process's.
#     scripts/measure-process.sh [RUNS] GLOUTO [GLOUTO...]     (RUNS defaults to 30)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=30
if [[ ${1:-} =~ ^[0-9]+$ ]]; then
    runs=$1
    shift
fi
if [[ $# -eq 0 ]]; then
    echo "usage: $0 [RUNS] GLOUTO [GLOUTO...]" >&2
    exit 2
fi
game=tests/data/clear_fourteen_levels.txt
frames=50073

work=$(mktemp -d /tmp/glouto-process-XXXXXX)
trap 'rm -rf "$work"' EXIT
# The reference: each frame one byte of the buffer changes and the whole is copied, the copy kept
# from being optimised away.
cat >"$work/copies.cpp" <<'CPP'
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>
int main(int argc, char** argv) {
    const long frames = argc > 1 ? std::atol(argv[1]) : 0;
    std::vector<uint8_t> back(64000), video(64000);
    for (long f = 0; f < frames; ++f) {
        back[f % back.size()] = static_cast<uint8_t>(f);
        std::memcpy(video.data(), back.data(), back.size());
        asm volatile("" : : "r"(video.data()) : "memory");
    }
    std::cout << int(video[7]) << "\n";
}
CPP
c++ -O2 -o "$work/copies" "$work/copies.cpp"

commands=("$work/copies $frames")
for glouto in "$@"; do
    commands+=("$glouto --headless --no-config --frames $frames --play $game")
done

# One run's wall time in microseconds.
elapsed() { # COMMAND...
    local start=$EPOCHREALTIME
    "$@" >/dev/null
    local end=$EPOCHREALTIME
    echo $((${end/./} - ${start/./}))
}

for ((round = 0; round < runs; ++round)); do
    for i in "${!commands[@]}"; do
        # shellcheck disable=SC2086 # each command is a program and its words
        elapsed ${commands[$i]} >>"$work/times.$i"
    done
done

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
reference=$(median "$work/times.0")
for i in "${!commands[@]}"; do
    us=$(median "$work/times.$i")
    awk -v us="$us" -v ref="$reference" -v what="${commands[$i]/#$work\//}" \
        'BEGIN { printf "%-70s %8.2f ms  %5.2f x the copies\n", what, us / 1000, us / ref }'
done
