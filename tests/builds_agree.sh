#!/bin/sh
# Every build of a test tool, run with each of the given arguments, prints the
# same lines for the same positions.
# Usage: builds_agree.sh FENS MODES TOOL...
# MODES: the tools' arguments, one run per comma-separated item; an empty item
# runs a tool without arguments (",--software-count": without and with).
set -eu
fens=$1
modes=$2
shift 2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
positions=$(grep -c '^[^#]' "$fens")
first=""
runs=0
saved_ifs=$IFS
for tool in "$@"; do
    IFS=,
    for mode in $modes; do
        IFS=$saved_ifs
        name="$out/$(basename "$tool")$mode"
        "$tool" $mode < "$fens" > "$name"
        runs=$((runs + 1))
        if grep -q invalid "$name"; then
            echo "$tool $mode: a position was not accepted"
            exit 1
        fi
        if [ "$(wc -l < "$name")" -ne "$positions" ]; then
            echo "$tool $mode: not one line per position"
            exit 1
        fi
        if [ -z "$first" ]; then
            first=$name
        elif ! cmp -s "$first" "$name"; then
            echo "$(basename "$name") differs from $(basename "$first") (position|first|this):"
            grep '^[^#]' "$fens" | paste -d '|' - "$first" "$name" | awk -F'|' '$2 != $3' | head
            exit 1
        fi
    done
    IFS=$saved_ifs
done
echo "$runs runs of $# builds agree on $positions positions"
