#!/usr/bin/env bash
# Installs what is missing, builds GLOUTO and starts it. Arguments go to the game (see --help).
# The game runs in the folder play.sh was called from, as an installed game would: file names in
# its arguments are read there, and it writes nothing into the clone. GLOUTO_JOBS sets the number
# of build jobs (every processor by default).
set -euo pipefail
repo=$(cd "$(dirname "$0")" && pwd)
jobs=${GLOUTO_JOBS:-$(nproc)}
if [[ ! $jobs =~ ^[1-9][0-9]*$ ]]; then
    echo "GLOUTO_JOBS=$jobs: not a number of build jobs from 1 up" >&2
    exit 2
fi
"$repo/scripts/setup.sh"
# A build folder of its own, so that it never changes the one the test command builds in; every
# option it relies on is stated, whatever an earlier configuration left in the cache.
cmake -S "$repo" -B "$repo/build-play" -DCMAKE_BUILD_TYPE=Release -DGLOUTO_TESTS=OFF \
    -DGLOUTO_SANITIZE=OFF -DGLOUTO_FUZZ=OFF -DGLOUTO_BENCHMARKS=OFF -DGLOUTO_AUTOPLAY=OFF \
    -DGLOUTO_WERROR=OFF >/dev/null
# The build's progress goes to stderr: the game's standard output may be a file it writes
# (--wav -, --record -).
cmake --build "$repo/build-play" -j"$jobs" --target glouto >&2
exec "$repo/build-play/glouto" "$@"
