#!/usr/bin/env bash
# Installs what is missing, builds GLOUTO and runs every test: the test suite, the browser build
# in a headless browser, the Windows build under wine, the same suite under AddressSanitizer and UndefinedBehaviorSanitizer, a
# short run of every fuzzer, and the Debian package's build and checks.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh --test
jobs=$(nproc)
# The tests never see the user's own settings file or kept games, nor write them.
XDG_CONFIG_HOME=$(mktemp -d "${TMPDIR:-/tmp}/glouto-test-config.XXXXXX")
XDG_DATA_HOME=$(mktemp -d "${TMPDIR:-/tmp}/glouto-test-data.XXXXXX")
export XDG_CONFIG_HOME XDG_DATA_HOME
trap 'rm -rf "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"' EXIT

# Each build folder states every option it relies on (the cache keeps what an earlier
# configuration set), and a suite that ran no test is a failure.
# A compiler warning stops these builds: a first build shows none.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLOUTO_TESTS=ON -DGLOUTO_SANITIZE=OFF \
    -DGLOUTO_FUZZ=OFF -DGLOUTO_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
# The game as ./play.sh builds it, and the board, optimised further (where GCC warns of other
# things).
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DGLOUTO_TESTS=OFF -DGLOUTO_SANITIZE=OFF \
    -DGLOUTO_FUZZ=OFF -DGLOUTO_BENCHMARKS=OFF -DGLOUTO_AUTOPLAY=OFF -DGLOUTO_WERROR=ON >/dev/null
cmake --build build-release -j"$jobs"
# The unit tests first, seconds in all, so that a plain fault stops the run before the child
# processes of the e2e and stress tests start (see HACKING.md for the labels).
(cd build && ctest --output-on-failure --no-tests=error -j"$jobs" -L unit)
(cd build && ctest --output-on-failure --no-tests=error -j"$jobs" -LE unit)

# The browser build, run in Debian's chromium and compared with the desktop program's runs.
GLOUTO_JOBS=$jobs scripts/build-web.sh >/dev/null
python3 tests/web/browser_test.py --glouto build/glouto --site build-web/site
python3 tests/web/board_test.py --glouto build/glouto --board build/glouto-board \
    --site build-web/site
# The same panel through nginx, in front of a PostgreSQL board (scripts/board-cluster.sh).
python3 tests/web/board_test.py --glouto build/glouto --board build/glouto-board \
    --site build-web/site --cluster

# The Windows build (its libraries cross-built once into build-windows/deps/), its zip unpacked
# and run under wine beside the desktop program.
windows_zip=$(GLOUTO_JOBS=$jobs scripts/build-windows.sh)
python3 tests/windows/wine_test.py --glouto build/glouto --zip "$windows_zip"

export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DGLOUTO_TESTS=ON -DGLOUTO_SANITIZE=ON \
    -DGLOUTO_FUZZ=OFF >/dev/null
cmake --build build-sanitize -j"$jobs"
(cd build-sanitize && ctest --output-on-failure --no-tests=error -j"$jobs" -L unit)
(cd build-sanitize && ctest --output-on-failure --no-tests=error -j"$jobs" -LE unit)

# The fuzzers need clang's libFuzzer; each runs briefly here (see docs/fuzzing.md for long runs).
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DGLOUTO_FUZZ=ON -DGLOUTO_TESTS=OFF -DGLOUTO_SANITIZE=OFF >/dev/null
cmake --build build-fuzz -j"$jobs"
(cd build-fuzz && ctest --output-on-failure --no-tests=error -L fuzz)

# The Debian package: built from a clean copy without the test suite (it has just run), lintian
# clean, holding exactly the installed files, its smoke test passing on its unpacked files.
DEB_BUILD_OPTIONS="nocheck parallel=$jobs" scripts/build-deb.sh --for-tests
