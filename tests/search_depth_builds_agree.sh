#!/bin/sh
# Every build of vesk-search prints the same score, node count and move for
# every sampled position. Usage: search_depth_builds_agree.sh DEPTH FENS STEP TOOL...
# (every STEP-th position of FENS is searched).
set -eu
depth=$1
fens=$2
step=$3
shift 3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
grep -v '^#' "$fens" | grep . | awk -v step="$step" 'NR % step == 1 || step == 1' > "$out/positions"
count=$(wc -l < "$out/positions")
first=""
for tool in "$@"; do
    name="$out/$(basename "$tool")"
    "$tool" "$depth" < "$out/positions" > "$name"
    if grep -q invalid "$name"; then
        echo "$tool: a position was not accepted"
        exit 1
    fi
    if [ "$(wc -l < "$name")" -ne "$count" ]; then
        echo "$tool: not one line per position"
        exit 1
    fi
    if [ -z "$first" ]; then
        first=$name
    elif ! cmp -s "$first" "$name"; then
        echo "$tool differs from $(basename "$first") (position, first, second):"
        paste -d '|' "$out/positions" "$first" "$name" | awk -F'|' '$2 != $3' | head
        exit 1
    fi
done
echo "$# builds agree at depth $depth on $count positions"
