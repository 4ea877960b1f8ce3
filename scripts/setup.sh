#!/usr/bin/env bash
# Installs the Debian packages the build needs (and, with --test, those the tests need; with
# --package, the Debian packaging tools of scripts/build-deb.sh; with --web, those of the browser
# build; with --windows, those of the Windows build) when they are missing. apt-get needs root: run as root, or with sudo available.
set -euo pipefail
# Everything it says goes to stderr, apt-get's progress too: the standard output of play.sh is
# the game's (--wav -, --record -).
exec >&2

build_packages=(build-essential cmake pkg-config libsdl2-dev libpng-dev libx11-dev libgtest-dev
                libavformat-dev libavcodec-dev libavutil-dev # for --video
                libboost-dev libsqlite3-dev libssl-dev) # the last three: the score board
build_packages+=(libicu-dev) # the score board's names: what each character is
build_packages+=(libpq-dev)  # the score board's store shared by several machines (PostgreSQL)
test_packages=(libgmock-dev libbenchmark-dev clang libclang-rt-14-dev xvfb xauth
               desktop-file-utils appstream openbox python3
               ffmpeg                     # ffprobe and ffmpeg read the videos back
               dpkg-dev debhelper lintian # the package's build and checks in the test command
               chromium                   # the browser tests
               postgresql nginx)          # the score board's cluster tests
package_packages=(build-essential dpkg-dev debhelper devscripts lintian autopkgtest)
# The browser build (scripts/build-web.sh), on top of the build packages (its generators run here).
web_packages=(emscripten nodejs python3)
# The Windows build (scripts/build-windows.sh): the cross compiler, mingw's zlib, the tools that
# unpack Debian's source packages of SDL2 and libpng, and zip; wine runs its test stage.
windows_packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
                  libz-mingw-w64-dev dpkg-dev zip)
windows_test_packages=(wine64 wine unzip xvfb xauth)

wanted=("${build_packages[@]}")
case "${1:-}" in
--test) wanted+=("${test_packages[@]}" "${web_packages[@]}" "${windows_packages[@]}"
                "${windows_test_packages[@]}") ;;
--package) wanted+=("${package_packages[@]}") ;;
--web) wanted+=("${web_packages[@]}") ;;
--windows) wanted+=("${windows_packages[@]}") ;;
esac

missing=()
for p in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
    sudo_cmd=()
elif command -v sudo >/dev/null; then
    sudo_cmd=(sudo)
else
    echo "These packages are missing and installing them needs root (or sudo): ${missing[*]}" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
