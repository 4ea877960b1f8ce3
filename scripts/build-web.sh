#!/usr/bin/env bash
# Builds GLOUTO for the browser into build-web/site/ (index.html and its scripts, glouto.js,
# glouto.wasm, the manifest, icons and service worker of the installable page), installing what
# is missing first (Debian's emscripten among it). Serve it with scripts/serve-web.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --web
jobs=${GLOUTO_JOBS:-$(nproc)}
# The generators that turn assets/ into tables, and the icons' renderer, run on this machine, as
# in the desktop build.
cmake -S . -B build-web/host -DCMAKE_BUILD_TYPE=Release -DGLOUTO_TESTS=OFF >/dev/null
cmake --build build-web/host -j"$jobs" --target gen_assets glouto_soundgen render_icon
# Debian's emscripten finds Debian's JavaScript modules (acorn, for its optimiser) here.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release \
    -DGLOUTO_HOST_TOOLS="$PWD/build-web/host" >/dev/null
cmake --build build-web -j"$jobs" --target glouto_site
echo "site: build-web/site/"
