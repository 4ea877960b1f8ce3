#!/usr/bin/env bash
# Builds GLOUTO for 64-bit Windows and writes build-windows/glouto-VERSION-windows-x86_64.zip:
# glouto.exe, SDL2.dll, README.txt and LICENSE.txt (with Windows line ends). It cross-builds
# with Debian's mingw-w64, installing what is missing first. SDL2 and libpng, which Debian does
# not ship for mingw, are built once into build-windows/deps/ from Debian's own source packages,
# fetched with apt-get source through a source list of this script's own (in build-windows/apt/,
# made from the machine's apt sources): the system's lists stay as they are. What it does goes
# to stderr; the zip's path is its standard output.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --windows
jobs=${GLOUTO_JOBS:-$(nproc)}
out=build-windows
deps=$PWD/$out/deps
toolchain=$PWD/cmake/mingw-w64-x86_64.cmake
# The libraries' versions the deps folder holds; another version of a source package rebuilds it.
sdl_package=libsdl2
png_package=libpng1.6
say() { echo "build-windows: $*" >&2; }

# deb-src lines for the machine's Debian sources (one-line and deb822 files alike).
write_source_list() {
    local apt=$1
    mkdir -p "$apt/parts" "$apt/lists/partial"
    : >"$apt/sources.list"
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f $f ]] || continue
        sed -n 's/^[[:space:]]*deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\(.*debian.*\)$/deb-src \1\2/p' \
            "$f" >>"$apt/sources.list"
    done
    rm -f "$apt/parts/"*.sources
    for f in /etc/apt/sources.list.d/*.sources; do
        [[ -f $f ]] || continue
        grep -q '^URIs:.*debian' "$f" || continue
        sed 's/^Types:.*$/Types: deb-src/' "$f" >"$apt/parts/$(basename "$f")"
    done
}

apt_private() {
    local apt=$1
    shift
    mkdir -p "$apt/cache/archives/partial"
    # Lists and caches of its own, so that no root is needed and the system's stay untouched; the
    # download needs no user of apt's own either.
    apt-get -o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts="$apt/parts" \
        -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" \
        -o APT::Sandbox::User="$(id -un)" "$@"
}

# Fetches and unpacks the source package into $out/sources, echoing its folder.
fetch_source() {
    local package=$1 apt=$PWD/$out/apt src=$PWD/$out/sources
    mkdir -p "$src"
    local folder
    folder=$(find "$src" -maxdepth 1 -type d -name "$package-*" | head -n 1)
    if [[ -z $folder ]]; then
        if [[ ! -f $apt/updated ]]; then
            write_source_list "$apt"
            apt_private "$apt" update -qq >&2
            touch "$apt/updated"
        fi
        (cd "$src" && apt_private "$apt" source -qq "$package" >&2)
        folder=$(find "$src" -maxdepth 1 -type d -name "$package-*" | head -n 1)
    fi
    [[ -n $folder ]] || { say "no source package $package"; exit 1; }
    echo "$folder"
}

build_deps() {
    local sdl png stamp
    sdl=$(fetch_source "$sdl_package")
    png=$(fetch_source "$png_package")
    stamp="$(basename "$sdl") $(basename "$png")"
    if [[ -f $deps/built && $(cat "$deps/built") == "$stamp" ]]; then
        say "deps: $stamp (built already)"
        return
    fi
    say "deps: cross-building $stamp"
    rm -rf "$deps" "$out/deps-build"
    export GLOUTO_WINDOWS_DEPS=$deps
    cmake -S "$sdl" -B "$out/deps-build/sdl" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" -DSDL_SHARED=ON \
        -DSDL_STATIC=OFF -DSDL_TEST=OFF >/dev/null
    cmake --build "$out/deps-build/sdl" -j"$jobs" >/dev/null
    cmake --install "$out/deps-build/sdl" >/dev/null
    # libpng and zlib (Debian's for mingw) linked into glouto.exe.
    cmake -S "$png" -B "$out/deps-build/png" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" -DPNG_SHARED=OFF \
        -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DZLIB_USE_STATIC_LIBS=ON >/dev/null
    cmake --build "$out/deps-build/png" -j"$jobs" >/dev/null
    cmake --install "$out/deps-build/png" >/dev/null
    echo "$stamp" >"$deps/built"
}

build_program() {
    # The generators that turn assets/ into tables run on this machine, as in the browser build.
    cmake -S . -B "$out/host" -DCMAKE_BUILD_TYPE=Release -DGLOUTO_TESTS=OFF -DGLOUTO_BOARD=OFF \
        >/dev/null
    cmake --build "$out/host" -j"$jobs" --target gen_assets glouto_soundgen >&2
    export GLOUTO_WINDOWS_DEPS=$deps PKG_CONFIG_LIBDIR=$deps/lib/pkgconfig PKG_CONFIG_PATH=
    cmake -S . -B "$out/program" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DGLOUTO_HOST_TOOLS="$PWD/$out/host" \
        -DZLIB_USE_STATIC_LIBS=ON -DGLOUTO_WERROR=ON >/dev/null
    cmake --build "$out/program" -j"$jobs" --target glouto >&2
}

# Text a Windows user opens with a double click: CRLF line ends.
crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }

write_zip() {
    local version zip stage
    version=$(sed -n 's/^project(glouto VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
    zip=$out/glouto-$version-windows-x86_64.zip
    stage=$out/zip/glouto-$version-windows-x86_64
    rm -rf "$out/zip" "$zip"
    mkdir -p "$stage"
    cp "$out/program/glouto.exe" "$deps/bin/SDL2.dll" "$stage/"
    x86_64-w64-mingw32-strip "$stage/glouto.exe"
    crlf README.md "$stage/README.txt"
    crlf LICENSE "$stage/LICENSE.txt"
    (cd "$out/zip" && zip -q -X -r "../$(basename "$zip")" "$(basename "$stage")")
    echo "$zip"
}

build_deps
build_program
zip=$(write_zip)
say "$zip ($(stat -c %s "$zip") bytes)"
echo "$zip"
