#!/usr/bin/env bash
# Installs what is missing, builds GLOUTO and starts it. Arguments go to the game (see --help).
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
# A build folder of its own, so that it never changes the one the test command builds in; every
# option it relies on is stated, whatever an earlier configuration left in the cache.
cmake -S . -B build-play -DCMAKE_BUILD_TYPE=Release -DGLOUTO_TESTS=OFF -DGLOUTO_SANITIZE=OFF \
    -DGLOUTO_FUZZ=OFF -DGLOUTO_BENCHMARKS=OFF -DGLOUTO_AUTOPLAY=OFF >/dev/null
cmake --build build-play -j"$(nproc)" --target glouto
exec build-play/glouto "$@"
