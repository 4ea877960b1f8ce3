#!/usr/bin/env bash
# Installs a built tree three times, into a prefix, through DESTDIR and under a strict umask, and
# checks that every file lands where it belongs and nothing else is installed: the program (it
# runs and tells its version), the manual page, the score board's server and its manual page when
# the tree builds them, the desktop entry, the AppStream metainfo and the icon at every size, each
# a PNG of its size. The desktop entry, the metainfo and the icons must agree on one application
# id. Every folder the install made and every file can be read by everyone (the program run),
# whatever the umask.
#
#   scripts/check-install.sh BUILD_DIR
#
# Exit status: 0 all is well, 1 a check failed, 2 bad usage.
set -euo pipefail

if [[ $# -ne 1 || ! -f "$1/CMakeCache.txt" ]]; then
    echo "usage: $0 BUILD_DIR (a configured and built tree)" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
icon_sizes=(16 24 32 48 64 128 256)

work=$(mktemp -d "${TMPDIR:-/tmp}/glouto-install.XXXXXX")
# cmake --install rewrites the build's install_manifest.txt: the one of a real installation is
# put back afterwards, so that it still lists what to remove to uninstall.
manifest=$build/install_manifest.txt
if [[ -f "$manifest" ]]; then cp -p "$manifest" "$work/manifest.saved"; fi
restore() {
    if [[ -f "$work/manifest.saved" ]]; then
        cp -p "$work/manifest.saved" "$manifest"
    else
        rm -f "$manifest"
    fi
    rm -rf "$work"
}
trap restore EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The install folders the tree was configured with (relative to the prefix by default).
cache_value() {
    sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"
}
# As GNUInstallDirs derives them, an empty DATADIR or MANDIR follows DATAROOTDIR.
datarootdir=$(cache_value CMAKE_INSTALL_DATAROOTDIR)
bindir=$(cache_value CMAKE_INSTALL_BINDIR)
datadir=$(cache_value CMAKE_INSTALL_DATADIR)
mandir=$(cache_value CMAKE_INSTALL_MANDIR)
datadir=${datadir:-$datarootdir}
mandir=${mandir:-${datarootdir:+$datarootdir/man}}
for d in bindir mandir datadir; do
    if [[ -z "${!d}" ]]; then
        echo "$build was not configured with the install rules (no CMAKE_INSTALL_${d^^})" >&2
        exit 1
    elif [[ "${!d}" == /* ]]; then
        echo "CMAKE_INSTALL_${d^^} is absolute (${!d}): the checks install into a scratch prefix" >&2
        exit 2
    fi
done

# Width, height, bit depth and colour type from a PNG's header, or nothing if it is no PNG.
png_header() {
    local bytes
    read -r -a bytes < <(od -An -v -tu1 -N26 "$1" | tr -s ' \n' '  ')
    [[ ${#bytes[@]} -eq 26 ]] || return 1
    [[ "${bytes[*]:0:8}" == "137 80 78 71 13 10 26 10" ]] || return 1
    [[ "${bytes[*]:12:4}" == "73 72 68 82" ]] || return 1 # IHDR
    local w=$(((bytes[16] << 24) | (bytes[17] << 16) | (bytes[18] << 8) | bytes[19]))
    local h=$(((bytes[20] << 24) | (bytes[21] << 16) | (bytes[22] << 8) | bytes[23]))
    echo "$w $h ${bytes[24]} ${bytes[25]}"
}

desktop_key() { # FILE KEY
    sed -n "s/^$2=//p" "$1" | head -n 1
}

# Checks the tree installed under ROOT: the prefix itself, or DESTDIR followed by the prefix.
check_tree() { # WHAT ROOT PREFIX
    local what=$1 root=$2 prefix=$3
    local bin man apps metainfo icons
    bin=$root/$bindir
    man=$root/$mandir/man6
    apps=$root/$datadir/applications
    metainfo=$root/$datadir/metainfo
    icons=$root/$datadir/icons/hicolor
    local expected=()
    program_version=

    if [[ -f "$bin/glouto" && -x "$bin/glouto" ]]; then
        local version
        if version=$("$bin/glouto" --version 2>&1); then
            [[ "$version" =~ ^glouto\ [0-9]+\.[0-9]+\.[0-9]+$ ]] ||
                fail "$what: glouto --version printed '$version'"
        else
            fail "$what: the installed glouto does not run: $version"
        fi
        program_version=${version#glouto }
    else
        fail "$what: no executable $bin/glouto"
    fi
    expected+=("$bin/glouto")

    if [[ -f "$man/glouto.6" ]]; then
        cmp -s "$man/glouto.6" "$source_dir/data/glouto.6" ||
            fail "$what: $man/glouto.6 is not data/glouto.6"
        local th_version
        th_version=$(sed -n 's/^\.TH GLOUTO 6 [^ ]* "glouto \([^"]*\)".*/\1/p' "$man/glouto.6")
        [[ "$th_version" == "${program_version:-}" ]] ||
            fail "$what: the manual page is of version '$th_version', the program ${program_version:-?}"
    else
        fail "$what: no manual page $man/glouto.6"
    fi
    expected+=("$man/glouto.6")

    # The score board's server, when the tree builds it.
    if [[ $(cache_value GLOUTO_BOARD) == ON ]]; then
        local board_version
        if board_version=$("$bin/glouto-board" --version 2>&1); then
            [[ "$board_version" == "glouto-board ${program_version:-?}" ]] ||
                fail "$what: glouto-board --version printed '$board_version'"
        else
            fail "$what: no glouto-board that runs in $bin: $board_version"
        fi
        cmp -s "$man/glouto-board.6" "$source_dir/data/glouto-board.6" ||
            fail "$what: $man/glouto-board.6 is not data/glouto-board.6"
        expected+=("$bin/glouto-board" "$man/glouto-board.6")
    fi

    local entries=()
    if [[ -d "$apps" ]]; then
        mapfile -t entries < <(find "$apps" -name '*.desktop' | sort)
    fi
    if [[ ${#entries[@]} -ne 1 ]]; then
        fail "$what: ${#entries[@]} desktop entries in $apps, not one"
        return
    fi
    local entry=${entries[0]}
    local id
    id=$(basename "$entry" .desktop)
    expected+=("$entry")
    [[ "$id" =~ ^[a-z][a-z0-9_-]*(\.[A-Za-z][A-Za-z0-9_-]*){2,}$ ]] ||
        fail "$what: desktop id '$id' is not a reverse-DNS name"
    cmp -s "$entry" "$source_dir/data/$id.desktop" || fail "$what: $entry is not data/$id.desktop"
    local key value
    for key in TryExec Exec; do
        value=$(desktop_key "$entry" "$key")
        [[ "${value%% *}" == glouto && -x "$bin/${value%% *}" ]] ||
            fail "$what: $key=$value does not start the installed program"
    done
    [[ "$(desktop_key "$entry" Icon)" == "$id" ]] || fail "$what: Icon= is not $id"
    [[ "$(desktop_key "$entry" Terminal)" == false ]] || fail "$what: Terminal= is not false"
    # SDL names the window's class after the program: the desktop matches the window to the entry.
    [[ "$(desktop_key "$entry" StartupWMClass)" == glouto ]] ||
        fail "$what: StartupWMClass= is not glouto"
    [[ "$(desktop_key "$entry" Categories)" == "Game;ArcadeGame;" ]] ||
        fail "$what: Categories= is not Game;ArcadeGame;"

    local meta=$metainfo/$id.metainfo.xml
    if [[ -f "$meta" ]]; then
        cmp -s "$meta" "$source_dir/data/$id.metainfo.xml" ||
            fail "$what: $meta is not data/$id.metainfo.xml"
        grep -q "<id>$id</id>" "$meta" || fail "$what: the metainfo id is not $id"
        grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$meta" ||
            fail "$what: the metainfo does not launch $id.desktop"
        grep -q "<binary>glouto</binary>" "$meta" || fail "$what: the metainfo provides no glouto"
        grep -q "<release version=\"${program_version:-?}\"" "$meta" ||
            fail "$what: the metainfo has no release ${program_version:-?}"
    else
        fail "$what: no metainfo $meta"
    fi
    expected+=("$meta")

    local size icon header
    for size in "${icon_sizes[@]}"; do
        icon=$icons/${size}x${size}/apps/$id.png
        expected+=("$icon")
        if [[ ! -f "$icon" ]]; then
            fail "$what: no icon $icon"
        elif ! header=$(png_header "$icon"); then
            fail "$what: $icon is not a PNG"
        elif [[ "$header" != "$size $size 8 6" ]]; then
            fail "$what: $icon is $header (width height depth type), not $size $size 8 6"
        fi
    done

    # AppStream's own view of the installed tree: the metainfo finds its desktop entry.
    if command -v appstreamcli >/dev/null; then
        local report
        report=$(appstreamcli validate-tree --no-net --pedantic --no-color "$root" 2>&1) ||
            fail "$what: appstreamcli validate-tree: $report"
    fi

    # Nothing else: every file on disk is one of those, and the manifest names exactly those.
    local installed
    installed=$(cd "$root" && find . -type f -o -type l | sed 's|^\.||' | sort)
    local wanted
    wanted=$(printf '%s\n' "${expected[@]}" | sed "s|^$root||" | sort)
    [[ "$installed" == "$wanted" ]] ||
        fail "$what: installed files differ from the expected ones:
$(diff <(echo "$wanted") <(echo "$installed") || true)"
    # CMake lists each file under the prefix, without DESTDIR.
    [[ "$(sort "$manifest")" == "$(echo "$wanted" | sed "s|^|$prefix|")" ]] ||
        fail "$what: install_manifest.txt does not list exactly the installed files"
}

# Every folder below TOP (TOP too) is rwxr-xr-x, every file rw-r--r--, the programs (glouto, and
# glouto-board when it is built) rwxr-xr-x.
check_modes() { # WHAT TOP ROOT
    local what=$1 top=$2 root=$3 wrong
    wrong=$({
        find "$top" -type d ! -perm 755
        find "$top" -type f ! -path "$root/$bindir/glouto" ! -path "$root/$bindir/glouto-board" \
            ! -perm 644
        find "$root/$bindir" -type f \( -name glouto -o -name glouto-board \) ! -perm 755
    } 2>&1 | sed "s|^$top|.|")
    [[ -z "$wrong" ]] || fail "$what: not readable by everyone (folders 755, files 644, the programs 755):
$wrong"
}

# 1. Straight into a prefix.
prefix=$work/prefix
if cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    check_tree "prefix install" "$prefix" "$prefix"
    check_modes "prefix install" "$prefix" "$prefix"
else
    cat "$work/install.log" >&2
    fail "cmake --install --prefix failed"
fi

# 2. Staged through DESTDIR, as a package build does: nothing lands outside the stage.
stage=$work/stage
if DESTDIR=$stage cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1; then
    if [[ -d "$stage/usr" && -z "$(ls -A "$stage" | grep -vx usr)" ]]; then
        check_tree "DESTDIR install" "$stage/usr" /usr
        check_modes "DESTDIR install" "$stage" "$stage/usr"
    else
        fail "DESTDIR install: files outside $stage/usr: $(ls -A "$stage")"
    fi
else
    cat "$work/install.log" >&2
    fail "DESTDIR=... cmake --install --prefix /usr failed"
fi

# 3. Under umask 077, into a prefix whose folders do not exist yet: the install makes them all.
strict=$work/strict/prefix
if (umask 077 && cmake --install "$build" --prefix "$strict") >"$work/install.log" 2>&1; then
    check_tree "umask 077 install" "$strict" "$strict"
    check_modes "umask 077 install" "$work/strict" "$strict"
else
    cat "$work/install.log" >&2
    fail "cmake --install under umask 077 failed"
fi

if [[ $failures -ne 0 ]]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "install layout: all checks passed (prefix, DESTDIR and umask 077)"
