#!/usr/bin/env bash
# Installs what is missing, builds GLOUTO and starts it. Arguments go to the game (see --help).
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DGLOUTO_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target glouto
exec build/glouto "$@"
