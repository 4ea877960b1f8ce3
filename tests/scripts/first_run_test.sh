#!/usr/bin/env bash
# play.sh and scripts/setup.sh on a first run: the packages installed, the game built, then the
# game started. What they say goes to stderr, so that the game's standard output is its own
# (`./play.sh --headless --wav - > a.wav`). The package manager, the build and the game are
# stand-ins that talk on stdout as the real ones do; the scripts are the clone's own.
set -euo pipefail
source_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/glouto-first-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
repo=$work/repo
stubs=$work/bin
mkdir -p "$repo/scripts" "$stubs"
cp "$source_dir/play.sh" "$repo/"
cp "$source_dir/scripts/setup.sh" "$repo/scripts/"

stub() {
    printf '#!/bin/sh\n%s\n' "$2" > "$stubs/$1"
    chmod +x "$stubs/$1"
}
stub dpkg-query 'exit 1'                                   # every package is missing
stub id 'echo 1000'                                        # not root: through sudo
stub sudo 'exec "$@"'
stub apt-get 'echo "Reading package lists..."; echo "Setting up $*"'
# The build: configuring, then building a game that says what it was started with.
stub cmake 'echo "-- Configuring done"
if [ "$1" = --build ]; then
    mkdir -p "$2"
    printf "#!/bin/sh\nprintf \"game: %%s\\\\n\" \"\$*\"\n" > "$2/glouto"
    chmod +x "$2/glouto"
    echo "[100%] Built target glouto"
fi'

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

out=$(PATH="$stubs:$PATH" "$repo/scripts/setup.sh" 2> "$work/setup.err")
[[ -z $out ]] || fail "scripts/setup.sh wrote on stdout: $out"
grep -q '^Installing: ' "$work/setup.err" || fail "scripts/setup.sh did not say what it installs"

out=$(cd "$work" && PATH="$stubs:$PATH" "$repo/play.sh" --headless --frames 100 --wav - \
    2> "$work/play.err")
[[ $out == "game: --headless --frames 100 --wav -" ]] ||
    fail "play.sh's stdout is not the game's alone: $out"
grep -q 'Built target glouto' "$work/play.err" || fail "the build's progress is not on stderr"
echo "play.sh and scripts/setup.sh keep stdout for the game"
