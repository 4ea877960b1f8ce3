#!/usr/bin/env bash
# Rejects an include that runs up the table of ranks, or SDL named outside src/host.
# Each folder of src/ may include its own headers and those of the folders it stands on:
#   base                                       the base, lowest: on nothing
#   base < pc                                  the PC, on the base only
#   pc < sound < gfx < input < game < ghosts < screens < flow    the game, on the PC and the base
#   pc < host                                  the host, on the PC and the base (not the game)
#   session                                    on top: it may include every folder
# The session's files stand in rooms, subfolders of src/session/ ranked as the folders are:
#   outputs < options < recordings < travel < run
# each room on every folder and on the rooms below it (see HACKING.md for why). Inside a folder
# (a room) the files stand in an order too: no two units (a header and the source of the same
# name) include each other, directly or round a loop of them.
# The PC does no file or stream I/O: src/pc/ includes no header of it.
# Prints each offending line and exits 1; prints a summary and exits 0 when every include runs
# down.
#   tools/layers/check-layers.sh [SOURCE-DIR]
set -euo pipefail
src=${1:-$(dirname "$0")/../../src}
src=${src%/}
game=(sound gfx input game ghosts screens flow)
# below[folder]: the folders it may include besides its own.
declare -A below
below[base]=""
below[pc]="base"
for i in "${!game[@]}"; do below[${game[$i]}]="base pc ${game[*]:0:$i}"; done
below[host]="base pc"
rooms=(outputs options recordings travel run)
for i in "${!rooms[@]}"; do
    lower=""
    for room in "${rooms[@]:0:$i}"; do lower+=" session/$room"; done
    below[session/${rooms[$i]}]="base pc ${game[*]} host$lower"
done
# rank_of PATH: sets `rank` to the rank of a path under src/ (a file or an include's target): its
# first folder, or session/ROOM inside the session. A back end's own subfolder of host/ is host.
rank_of() {
    local rest=${1#*/}
    rank=${1%%/*}
    if [[ $rank == session && $rest == */* ]]; then rank=session/${rest%%/*}; fi
}
may_include() { # from, to
    [[ $1 == "$2" || " ${below[$1]} " == *" $2 "* ]]
}
# Headers of file and stream I/O, which the PC does without.
io_headers='^(cstdio|stdio\.h|fstream|iostream|ostream|istream|filesystem|fcntl\.h|unistd\.h|sys/stat\.h)$'

# The includes between the units of one folder: "folder/unit" -> the units it includes, and
# where each include stands.
declare -A includes where
unit_of() { # a path under src/ -> its unit: the path without the extension
    echo "${1%.*}"
}

note_include() { # from-unit, to-unit, where
    local from=$1 to=$2 folder=${1%%/*}
    [[ $from == "$to" ]] && return
    if [[ -z ${where[$from $to]+set} ]]; then
        includes[$from]+="$to "
        where[$from $to]=$3
    fi
}

bad=0
checked=0
while IFS= read -r -d '' file; do
    relative=${file#"$src"/}
    rank_of "$relative"
    folder=$rank
    if [[ $folder == session ]]; then
        echo "$file: stands in no room of the session (src/session/ROOM/)"
        bad=1
        continue
    elif [[ -z ${below[$folder]+set} ]]; then
        echo "$file: the folder '$folder' is not in the table of ranks"
        bad=1
        continue
    fi
    line_number=0
    while IFS= read -r line; do
        line_number=$((line_number + 1))
        if [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"\.\. ]]; then
            echo "$file:$line_number: includes by a relative path; name the folder under src/"
            bad=1
        elif [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([a-z_]+/[^\"]*)\" ]]; then
            header=${BASH_REMATCH[1]}
            rank_of "$header"
            target=$rank
            checked=$((checked + 1))
            if [[ -z ${below[$target]+set} ]]; then
                echo "$file:$line_number: includes from '$target', which is not in the table of ranks"
                bad=1
            elif ! may_include "$folder" "$target"; then
                echo "$file:$line_number: $folder/ may not include from $target/ (not below it)"
                bad=1
            elif [[ $target == "$folder" ]]; then
                note_include "$(unit_of "$relative")" "$(unit_of "$header")" "$file:$line_number"
            fi
        elif [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<SDL && $folder != host ]]; then
            echo "$file:$line_number: only src/host/ may include SDL"
            bad=1
        elif [[ $folder == pc && $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^>]+)\> ]] &&
            [[ ${BASH_REMATCH[1]} =~ $io_headers ]]; then
            echo "$file:$line_number: src/pc/ does no file or stream I/O"
            bad=1
        fi
    done < "$file"
done < <(find "$src" -mindepth 2 -name '*.h' -print0 -o -mindepth 2 -name '*.cpp' -print0 | sort -z)

# Inside each folder: a depth-first walk over the units; an include that reaches a unit still on
# the walk's path closes a loop.
declare -A state # unset: not seen; 1: on the path; 2: done
walk() { # unit, the units on the way to it (" a b ")
    local unit=$1 way="$2$1 " next rest
    state[$unit]=1
    for next in ${includes[$unit]:-}; do
        if [[ ${state[$next]:-} == 1 ]]; then
            rest=${way#*" $next "}
            rest=${rest% }
            echo "${where[$unit $next]}: $unit includes $next, which leads back to it" \
                "($next -> ${rest:+${rest// / -> } -> }$next);" \
                "one of them must stand below the others"
            bad=1
        elif [[ -z ${state[$next]:-} ]]; then
            walk "$next" "$way"
        fi
    done
    state[$unit]=2
}
for unit in $(printf '%s\n' "${!includes[@]}" | sort); do
    [[ -z ${state[$unit]:-} ]] && walk "$unit" " "
done

if ((bad)); then
    echo "the table of ranks is broken (see HACKING.md)"
    exit 1
fi
echo "ranks: $checked includes, each one down the table"
