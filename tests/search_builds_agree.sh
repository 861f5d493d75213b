#!/bin/sh
# Every build of vesk-search prints the same scores and node counts on the
# same positions. Usage: search_builds_agree.sh FENS DEPTH TOOL...
set -eu
fens=$1
depth=$2
shift 2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
first=""
for tool in "$@"; do
    name="$out/$(basename "$tool")"
    "$tool" "$depth" < "$fens" > "$name"
    if grep -q invalid "$name"; then
        echo "$tool: a position was not accepted"
        exit 1
    fi
    if [ "$(wc -l < "$name")" -ne "$(grep -c '^[^#]' "$fens")" ]; then
        echo "$tool: not one line per position"
        exit 1
    fi
    if [ -z "$first" ]; then
        first=$name
    elif ! cmp -s "$first" "$name"; then
        echo "$(basename "$tool") differs from $(basename "$first") (line: fen, first, this):"
        grep '^[^#]' "$fens" | paste -d '|' - "$first" "$name" | awk -F'|' '$2 != $3' | head
        exit 1
    fi
done
echo "$# builds agree on $(wc -l < "$first") positions"
