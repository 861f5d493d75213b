#!/bin/sh
# Every build of vesk-eval, with each evaluation variant, gives the same
# scores on the same positions. Usage: eval_builds_agree.sh FENS TOOL...
set -eu
fens=$1
shift
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
first=""
for tool in "$@"; do
    for mode in "" --software-count; do
        name="$out/$(basename "$tool")$mode"
        "$tool" $mode < "$fens" > "$name"
        if grep -q invalid "$name"; then
            echo "$tool $mode: a position was not accepted"
            exit 1
        fi
        if [ "$(wc -l < "$name")" -ne "$(grep -c '^[^#]' "$fens")" ]; then
            echo "$tool $mode: not one score per position"
            exit 1
        fi
        if [ -z "$first" ]; then
            first=$name
        elif ! cmp -s "$first" "$name"; then
            echo "$tool $mode differs from $(basename "$first"):"
            paste "$first" "$name" | awk '$1 != $2' | head
            exit 1
        fi
    done
done
echo "$# builds agree on $(wc -l < "$first") positions"
