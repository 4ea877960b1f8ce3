#!/usr/bin/env bash
# Rejects an include that runs up the layer table, or a host library named outside src/machine.
# Each folder of src/ may include its own headers and those of the folders below it:
#   machine < sound < gfx < input < game < ghosts < screens < flow
# (see HACKING.md for why). Prints each offending line and exits 1; prints a summary and exits 0
# when every include runs down.
#   tools/layers/check-layers.sh [SOURCE-DIR]
set -euo pipefail
src=${1:-$(dirname "$0")/../../src}
src=${src%/}
layers=(machine sound gfx input game ghosts screens flow)
declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

bad=0
checked=0
while IFS= read -r -d '' file; do
    # The layer is the first folder under src/: a back end's own subfolder of machine/ is machine.
    relative=${file#"$src"/}
    folder=${relative%%/*}
    if [[ -z ${rank[$folder]+set} ]]; then
        echo "$file: the folder '$folder' is not in the layer table"
        bad=1
        continue
    fi
    line_number=0
    while IFS= read -r line; do
        line_number=$((line_number + 1))
        if [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"\.\. ]]; then
            echo "$file:$line_number: includes by a relative path; name the folder under src/"
            bad=1
        elif [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([a-z_]+)/ ]]; then
            target=${BASH_REMATCH[1]}
            checked=$((checked + 1))
            if [[ -z ${rank[$target]+set} ]]; then
                echo "$file:$line_number: includes from '$target', which is not in the layer table"
                bad=1
            elif ((rank[$target] > rank[$folder])); then
                echo "$file:$line_number: $folder/ may not include from $target/ (a higher layer)"
                bad=1
            fi
        elif [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<SDL && $folder != machine ]]; then
            echo "$file:$line_number: only src/machine/ may include SDL"
            bad=1
        fi
    done < "$file"
done < <(find "$src" -mindepth 2 -name '*.h' -print0 -o -mindepth 2 -name '*.cpp' -print0)

if ((bad)); then
    echo "the layer table is broken (see HACKING.md)"
    exit 1
fi
echo "layers: $checked includes, each one down the table"
