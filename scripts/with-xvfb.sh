#!/usr/bin/env bash
# Runs a command on a private X server: starts Xvfb on a display number it finds free, runs the
# command with DISPLAY set to it, stops the server and exits with the command's status.
#   scripts/with-xvfb.sh COMMAND [ARGUMENTS...]
# Exit status 77 (and one line on stderr) when Xvfb is not installed or does not start.
set -uo pipefail

if [[ $# -eq 0 ]]; then
    echo "usage: $0 COMMAND [ARGUMENTS...]" >&2
    exit 2
fi
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "with-xvfb: Xvfb is not installed (Debian package xvfb)" >&2
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/with-xvfb.XXXXXX") || exit 1
xvfb_pid=""
cleanup() {
    if [[ -n "$xvfb_pid" ]]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# -displayfd: the server picks the first free display number itself and writes it once it
# accepts connections, so parallel runs never race for a number. Local socket only.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
if ! read -r -t 20 display <"$work/display" || [[ -z "$display" ]]; then
    echo "with-xvfb: Xvfb did not start:" >&2
    tail -n 5 "$work/xvfb.log" >&2
    exit 77
fi

DISPLAY=":$display" "$@"
status=$?
exit "$status"
