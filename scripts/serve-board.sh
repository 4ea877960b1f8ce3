#!/usr/bin/env bash
# Builds the browser site (build-web/site/) and the score board's server (build-board/), and
# serves both on http://127.0.0.1:8071/ (only to this machine), the games kept in
# $XDG_DATA_HOME/glouto/board.sqlite (else ~/.local/share/glouto/board.sqlite). Another port:
# GLOUTO_BOARD_PORT=8072. More arguments go to glouto-board (see glouto-board --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=${GLOUTO_JOBS:-$(nproc)}
GLOUTO_JOBS=$jobs scripts/build-web.sh
# A build folder of its own, every option it relies on stated.
cmake -S . -B build-board -DCMAKE_BUILD_TYPE=Release -DGLOUTO_TESTS=OFF -DGLOUTO_SANITIZE=OFF \
    -DGLOUTO_FUZZ=OFF -DGLOUTO_BENCHMARKS=OFF -DGLOUTO_AUTOPLAY=OFF -DGLOUTO_BOARD=ON >/dev/null
cmake --build build-board -j"$jobs" --target glouto glouto-board
port=${GLOUTO_BOARD_PORT:-8071}
exec build-board/glouto-board --listen "127.0.0.1:$port" --site build-web/site "$@"
