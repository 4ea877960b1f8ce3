#!/usr/bin/env bash
# What a process of glouto costs to start, against a program linked only to the C and C++
# libraries: `glouto --version`, and `glouto --verify` of a short game (1,824 retraces), as the
# board's verifiers run it. Every program runs RUNS times, interleaved round by round so that a
# change in the machine's load falls on all of them alike; each figure is the median wall time of
# one run, as bash starts it, and its ratio to the reference program's.
#     scripts/measure-startup.sh [RUNS] GLOUTO [GLOUTO...]     (RUNS defaults to 50)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=50
if [[ ${1:-} =~ ^[0-9]+$ ]]; then
    runs=$1
    shift
fi
if [[ $# -eq 0 ]]; then
    echo "usage: $0 [RUNS] GLOUTO [GLOUTO...]" >&2
    exit 2
fi
game=tests/data/round_caught_at_the_house.txt

work=$(mktemp -d /tmp/glouto-startup-XXXXXX)
trap 'rm -rf "$work"' EXIT
# The reference: a C++ program that prints a line through iostream, linked as glouto is built.
printf '#include <iostream>\nint main() { std::cout << "glouto 0\\n"; }\n' >"$work/reference.cpp"
c++ -O2 -o "$work/reference" "$work/reference.cpp"

commands=("$work/reference")
for glouto in "$@"; do
    commands+=("$glouto --version" "$glouto --verify $game")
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
        'BEGIN { printf "%-70s %8.2f ms  %5.2f x the reference\n", what, us / 1000, us / ref }'
done
