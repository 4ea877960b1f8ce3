#!/usr/bin/env bash
# Serves the browser build (build-web/site/, made by scripts/build-web.sh) on
# http://127.0.0.1:8070/ (only to this machine). Another port: GLOUTO_WEB_PORT=8071.
set -euo pipefail
cd "$(dirname "$0")/.."
site=build-web/site
[[ -f $site/glouto.wasm ]] || { echo "no site yet: run scripts/build-web.sh first" >&2; exit 1; }
port=${GLOUTO_WEB_PORT:-8070}
echo "GLOUTO on http://127.0.0.1:$port/"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site"
