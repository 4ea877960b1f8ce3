#!/usr/bin/env bash
# Builds GLOUTO's Debian package from a clean copy of the tree and checks it: the source package
# must hold exactly the files git tracks, lintian (pedantic, with explanations) must report no
# error and no warning, the package must hold exactly the files the install rules install (with
# the documentation Debian requires), apt must be able to install it (simulated) and removing it
# must leave nothing behind, and the smoke test of debian/tests must pass against the package's
# files unpacked in a scratch folder. The
# package and its companions (.changes, .buildinfo, debug symbols, the source package) are left
# in build-deb/.
#
#   scripts/build-deb.sh                  install what is missing, build with the test suite, check
#   scripts/build-deb.sh --autopkgtest    the same, then install the package and run its installed
#                                         tests with autopkgtest (as root or through sudo); the
#                                         package is removed again if it was not installed before
#   scripts/build-deb.sh --for-tests      the test command's run: no test suite in the build (it
#                                         has just run) and no packaging tool installed beyond
#                                         what the build and lintian need
#
# DEB_BUILD_OPTIONS is honoured (nocheck, parallel=N; parallel defaults to every processor).
# Exit status: 0 all is well, 1 a step or check failed, 2 bad usage.
set -euo pipefail

usage() {
    echo "usage: $0 [--autopkgtest | --for-tests]" >&2
    exit 2
}
mode=package
case $# in
0) ;;
1) case $1 in
   --autopkgtest) mode=autopkgtest ;;
   --for-tests) mode=for-tests ;;
   -h | --help) sed -n '2,/^set /{/^set /d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
   *) usage ;;
   esac ;;
*) usage ;;
esac

source_dir=$(cd "$(dirname "$0")/.." && pwd)
out=$source_dir/build-deb
cd "$source_dir"

if [[ $mode == for-tests ]]; then
    scripts/setup.sh --test
else
    scripts/setup.sh --package
fi

# The package's version is the program's: debian/changelog follows CMakeLists.txt.
cmake_version=$(sed -n 's/^project(glouto VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
deb_version=$(dpkg-parsechangelog -l debian/changelog -SVersion)
upstream_version=${deb_version#*:}
upstream_version=${upstream_version%-*}
if [[ -z $cmake_version || $upstream_version != "$cmake_version" ]]; then
    echo "debian/changelog is at version $deb_version, CMakeLists.txt at ${cmake_version:-?}:" \
        "add a changelog entry for the program's version" >&2
    exit 1
fi

# The package's home page and repository are the home page the metainfo names.
metainfo_home=$(sed -n 's|.*<url type="homepage">\([^<]*\)</url>.*|\1|p' data/*.metainfo.xml)
for field in control:Homepage copyright:Source upstream/metadata:Repository \
    upstream/metadata:Repository-Browse; do
    value=$(sed -n "s/^${field#*:}: *//p" "debian/${field%%:*}")
    if [[ -n $value && $value != "$metainfo_home" ]]; then
        echo "debian/${field%%:*}'s ${field#*:} is $value, the metainfo's home page" \
            "${metainfo_home:-none}" >&2
        exit 1
    fi
done

options=${DEB_BUILD_OPTIONS:-}
profiles=${DEB_BUILD_PROFILES:-}
if [[ $mode == for-tests && " $options " != *" nocheck "* ]]; then options+=" nocheck"; fi
if [[ " $options " != *" parallel="* ]]; then options+=" parallel=$(nproc)"; fi
# The nocheck option and the nocheck profile go together: the tests' build dependencies are
# needed only when the tests run.
if [[ " $options " == *" nocheck "* && " $profiles " != *" nocheck "* ]]; then profiles+=" nocheck"; fi
export DEB_BUILD_OPTIONS=${options# } DEB_BUILD_PROFILES=${profiles# }

# A clean copy of the tree: the files git tracks, as they are in the working tree, so that no
# build folder, editor file, screenshot or earlier package leaks in; without git, all but the
# build folders.
tracked_files() { # SOURCE: the tracked files there, one a line, sorted
    git -C "$1" ls-files -z --cached | tr '\0' '\n' | while IFS= read -r f; do
        if [[ -f $1/$f || -L $1/$f ]]; then printf '%s\n' "$f"; fi
    done | LC_ALL=C sort
}
copy_tracked() { # SOURCE DESTINATION
    git -C "$1" ls-files -z --cached | tar -C "$1" --null --ignore-failed-read -T - -cf - 2>/dev/null |
        tar -C "$2" -xf -
}
with_git=no
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then with_git=yes; fi
rm -rf "$out"
tree=$out/src/glouto-$upstream_version
mkdir -p "$tree"
if [[ $with_git == yes ]]; then
    copy_tracked "$source_dir" "$tree"
else
    tar -C "$source_dir" --exclude='./build*' --exclude='./out' -cf - . | tar -C "$tree" -xf -
fi

# The build dependencies of debian/control (for the profiles in use) that are missing.
if ! (cd "$tree" && dpkg-checkbuilddeps ${DEB_BUILD_PROFILES:+-P"${DEB_BUILD_PROFILES// /,}"}) \
    2>/dev/null; then
    if [[ $mode == for-tests ]]; then
        echo "the package's build dependencies are not all installed:" >&2
        (cd "$tree" && dpkg-checkbuilddeps ${DEB_BUILD_PROFILES:+-P"${DEB_BUILD_PROFILES// /,}"}) || true
        echo "(scripts/setup.sh --test should install them: its lists and debian/control disagree)" >&2
        exit 1
    fi
    sudo_cmd=()
    if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get build-dep -y -qq \
        ${DEB_BUILD_PROFILES:+-P "${DEB_BUILD_PROFILES// /,}"} "$tree"
fi

# The source package too, from the same copy (the upstream tarball is the tree without debian/),
# so that lintian sees the packaging itself; then the binary package.
echo "Building the package (DEB_BUILD_OPTIONS=\"$DEB_BUILD_OPTIONS\")"
orig=glouto_$upstream_version.orig.tar.xz
if ! { tar -C "$out/src" --exclude="glouto-$upstream_version/debian" -cf - "glouto-$upstream_version" |
    xz -T0 -3 >"$out/src/$orig" &&
    (cd "$tree" && dpkg-source -b . && dpkg-buildpackage -us -uc -b); } >"$out/build.log" 2>&1; then
    tail -n 60 "$out/build.log" >&2
    echo "the package build failed: the whole log is $out/build.log" >&2
    exit 1
fi
mv "$out"/src/*.{deb,buildinfo,changes,dsc,tar.xz} "$out"/
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
deb=$out/glouto_${deb_version#*:}_$arch.deb
changes=$out/glouto_${deb_version#*:}_$arch.changes
dsc=$out/glouto_${deb_version#*:}.dsc
[[ -f $deb ]] || { echo "no $deb after the build" >&2; exit 1; }

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The source package holds the tracked files and nothing else: the upstream tarball the tree
# without debian/, the packaging's tarball debian/. The copy itself is tried on a scratch
# repository too, whose untracked and ignored files must stay out.
if [[ $with_git == yes ]]; then
    held=$({
        tar -tJf "$out/$orig" | sed -n "s|^glouto-$upstream_version/||p"
        tar -tJf "$out"/glouto_"${deb_version#*:}".debian.tar.xz
    } | grep -v -e '/$' -e '^$' | LC_ALL=C sort)
    [[ $held == "$(tracked_files "$source_dir")" ]] || fail "the source package is not the tracked files:
$(diff <(tracked_files "$source_dir") <(echo "$held") || true)"
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/glouto-tracked.XXXXXX")
(
    cd "$scratch" && mkdir repo copy repo/build && git init -q repo &&
        printf 'build/\n' >repo/.gitignore && printf 'tracked\n' >repo/tracked.txt &&
        git -C repo add .gitignore tracked.txt &&
        printf 'untracked\n' >repo/glouto-screenshot.png && printf 'ignored\n' >repo/build/log &&
        copy_tracked repo copy &&
        [[ "$(cd copy && find . -type f | LC_ALL=C sort)" == $'./.gitignore\n./tracked.txt' ]]
) || fail "the copy of the tree takes other files than the tracked ones"
rm -rf "$scratch"

# Lintian, over everything the build made: no error and no warning (overrides carry a reason).
echo "lintian --info --display-info --pedantic $(basename "$dsc") $(basename "$changes")"
lintian --info --display-info --pedantic --fail-on error,warning "$dsc" "$changes" ||
    fail "lintian reports errors or warnings"

# The package holds what the install rules installed (manual pages compressed, as Debian
# wants), Debian's copyright and changelog and lintian's overrides, nothing more and nothing less.
manifest=$(echo "$tree"/obj-*/install_manifest.txt)
if [[ -f $manifest ]]; then
    changelog=changelog.Debian.gz
    [[ $(cat "$tree/debian/source/format" 2>/dev/null) == "3.0 (native)" ]] && changelog=changelog.gz
    wanted=$({
        sed 's|^\(/usr/share/man/.*\)$|\1.gz|' "$manifest"
        echo # CMake ends the manifest's last line without a line end
        printf '%s\n' /usr/share/doc/glouto/copyright "/usr/share/doc/glouto/$changelog"
        if [[ -f $tree/debian/glouto.lintian-overrides ]]; then
            echo /usr/share/lintian/overrides/glouto
        fi
    } | grep -v '^$' | sort)
    held=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./|/|' | sort)
    [[ $held == "$wanted" ]] || fail "the package's files are not the installed ones:
$(diff <(echo "$wanted") <(echo "$held") || true)"
    grep -qvx '/usr/.*' "$manifest" && fail "the install rules install outside /usr: $manifest"
else
    fail "the package build left no install manifest"
fi

unpacked=$(mktemp -d "${TMPDIR:-/tmp}/glouto-deb.XXXXXX")
trap 'rm -rf "$unpacked"' EXIT

# apt would install it: its dependencies resolve (a simulation, nothing is installed).
if ! apt-get -s install --reinstall "$deb" >"$unpacked/apt.log" 2>&1 ||
    ! grep -q '^Inst glouto ' "$unpacked/apt.log"; then
    fail "apt would not install the package: $(cat "$unpacked/apt.log")"
fi
# apt remove would leave nothing behind: no configuration file (remove keeps those) and no
# maintainer script that could make files of its own.
extra=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -vx -e '' -e control -e md5sums ||
    true)
[[ -z $extra ]] || fail "the package has configuration files or maintainer scripts: ${extra//$'\n'/ }"

dpkg-deb -x "$deb" "$unpacked"
# FFmpeg's libraries are loaded for --video, not linked, so dpkg-shlibdeps does not see them:
# the package recommends the package of each soname the program loads (libavcodec.so.59:
# libavcodec59).
recommends=$(dpkg-deb -f "$deb" Recommends)
while read -r soname; do
    package=${soname%%.so.*}${soname##*.so.}
    grep -Eq "(^|, )$package( |,|$)" <<<"$recommends" ||
        fail "the program loads $soname but the package does not recommend $package"
done < <(grep -ao 'libav[a-z]*\.so\.[0-9]*' "$unpacked/usr/games/glouto" | sort -u)

# The smoke test, against the package's own files.
GLOUTO=$unpacked/usr/games/glouto "$tree/debian/tests/smoke" || fail "the smoke test failed"

if [[ $failures -ne 0 ]]; then
    echo "$failures check(s) of the package failed" >&2
    exit 1
fi
echo "package: $deb is lintian-clean, holds the installed files, would install and remove" \
    "cleanly and passes its smoke test"

if [[ $mode == autopkgtest ]]; then
    installed_before=no
    if dpkg-query -W -f='${Status}' glouto 2>/dev/null | grep -q "install ok installed"; then
        installed_before=yes
    fi
    sudo_cmd=()
    if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
    status=0
    "${sudo_cmd[@]}" autopkgtest "$deb" "$tree" -- null || status=$?
    if [[ $installed_before == no ]]; then
        "${sudo_cmd[@]}" apt-get remove -y -qq glouto
    fi
    # autopkgtest: 0 all passed, 2 some were skipped, 8 no test ran.
    if [[ $status -ne 0 && $status -ne 2 ]]; then
        echo "autopkgtest failed (exit status $status)" >&2
        exit 1
    fi
    echo "autopkgtest: the installed package passes its tests"
fi
