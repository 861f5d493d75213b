#!/bin/sh
# A build without the population-count instruction uses it only inside the
# evaluation variant chosen at run time for processors that have it.
# Usage: popcnt_confined.sh PROGRAM...
set -eu
for program in "$@"; do
    found=$(objdump -d --no-show-raw-insn -C "$program" | awk '
        /^[0-9a-f]+ <.*>:$/ { name = $0; next }
        /\tpopcnt/ { print name }' | sort -u)
    if [ -z "$found" ]; then
        echo "$program: no population-count instruction at all"
        exit 1
    fi
    stray=$(printf '%s\n' "$found" | grep -v -e 'InstructionCount' -e 'evaluate_position_popcnt' || true)
    if [ -n "$stray" ]; then
        echo "$program: population-count instruction outside its variant:"
        printf '%s\n' "$stray"
        exit 1
    fi
    echo "$program: confined to $(printf '%s\n' "$found" | wc -l) function(s)"
done
