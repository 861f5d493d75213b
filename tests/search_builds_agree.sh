#!/bin/sh
# Every build runs the same searches: the same lines, scores, moves and node
# counts (speeds and times aside). Usage: search_builds_agree.sh FENS ARGS TOOL...
set -eu
fens=$1
args=$2
shift 2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
first=""
for tool in "$@"; do
    name="$out/$(basename "$tool")"
    # shellcheck disable=SC2086
    "$tool" $args < "$fens" | sed -e 's/ nps [0-9-]*//' -e 's/ time [0-9-]*//' > "$name"
    if grep -q invalid "$name"; then
        echo "$tool: a position was not accepted"
        exit 1
    fi
    if [ "$(grep -c '^result ' "$name")" -ne "$(grep -c '^[^#]' "$fens")" ]; then
        echo "$tool: not one result per position"
        exit 1
    fi
    if [ -z "$first" ]; then
        first=$name
    elif ! cmp -s "$first" "$name"; then
        echo "$tool differs from $(basename "$first"):"
        diff "$first" "$name" | head
        exit 1
    fi
done
echo "$# builds agree on $(grep -c '^result ' "$first") searches"
