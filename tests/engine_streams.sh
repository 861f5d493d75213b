#!/bin/sh
# The engine's streams: it ends with exit code 0 when its reader goes away in
# the middle of its output, at the end of its input and on "quit", and a line
# far longer than the line buffer is dropped without running any piece of it.
engine="$1"
fail() { echo "FAIL: $*"; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

i=0
while [ $i -lt 20000 ]; do echo isready; i=$((i + 1)); done > "$dir/many"
# head takes the banner and leaves: the rest of the replies go to a closed pipe.
{ timeout 30 "$engine" < "$dir/many"; echo $? > "$dir/rc"; } | head -n 1 > /dev/null
[ "$(cat "$dir/rc")" = 0 ] || fail "a closed output pipe ends the engine with $(cat "$dir/rc"), not 0"

printf 'isready\n' | timeout 30 "$engine" > /dev/null
rc=$?
[ $rc = 0 ] || fail "end of input exits with $rc"
printf 'quit\nisready\n' | timeout 30 "$engine" > "$dir/out"
rc=$?
[ $rc = 0 ] || fail "quit exits with $rc"
grep -q readyok "$dir/out" && fail "a command after quit was carried out"

# 200000 characters, then isready: only the one readyok of the last line.
{ printf 'isready'; head -c 200000 /dev/zero | tr '\0' ' '; printf 'isready\nisready\n'; } > "$dir/long"
timeout 30 "$engine" < "$dir/long" > "$dir/out" || fail "the long line makes the engine fail"
[ "$(grep -c readyok "$dir/out")" = 1 ] || fail "a piece of an overlong line was run: $(grep -c readyok "$dir/out") replies"
exit 0
