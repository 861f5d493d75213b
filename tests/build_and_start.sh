#!/bin/sh
# The README's first command: with everything installed it installs nothing,
# rebuilds nothing that is up to date and hands the terminal to the engine
# (UCI on its standard output alone, exit code 0 after "quit"); on a machine
# that lacks the build packages it installs those and nothing for the tests.
src="$1"
fail() { echo "FAIL: $*"; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/bin"
fake() { printf '#!/bin/sh\n%s\n' "$2" > "$dir/bin/$1"; chmod +x "$dir/bin/$1"; }

# Everything present: apt-get must not be called.
fake apt-get 'echo "apt-get $*" >> '"$dir/calls"'; exit 1'
fake sudo 'echo "sudo $*" >> '"$dir/calls"'; exit 1'
engine="$src/build/release/vesk-x64-popcnt"
before=$(stat -c %Y "$engine" 2>/dev/null)
printf 'uci\nquit\n' | PATH="$dir/bin:$PATH" timeout 600 "$src/build-and-start" > "$dir/out" 2> "$dir/err"
rc=$?
[ $rc = 0 ] || { cat "$dir/err"; fail "exit code $rc"; }
[ ! -e "$dir/calls" ] || fail "installed with everything present: $(cat "$dir/calls")"
[ "$(head -n 1 "$dir/out")" = "Vesk Qe x64 ZV" ] || fail "first line $(head -n 1 "$dir/out")"
[ "$(tail -n 1 "$dir/out")" = "uciok" ] || fail "last line $(tail -n 1 "$dir/out")"
[ "$(grep -c -v -E '^(Vesk Qe|id |option name |uciok$)' "$dir/out")" = 0 ] ||
    fail "more than the engine on standard output: $(grep -v -E '^(Vesk Qe|id |option name |uciok$)' "$dir/out" | head -n 3)"
[ -z "$before" ] || [ "$(stat -c %Y "$engine")" = "$before" ] || fail "an up-to-date engine was built again"

# A machine without the packages, as a user that is not root: the install
# goes through sudo with the non-interactive setting, reads no input and
# asks only for what the engine's build needs (or, for the tests, more).
rm -f "$dir/calls"
fake dpkg-query 'echo "unknown ok not-installed"'
fake id 'echo 1000'
fake sudo 'echo "sudo $*" >> '"$dir/calls"'; exec "$@"'
fake apt-get 'read -r line && echo "apt-get read $line" >> '"$dir/calls"'
echo "apt-get $* [$DEBIAN_FRONTEND]" >> '"$dir/calls"
echo uci | env -u DEBIAN_FRONTEND PATH="$dir/bin:$PATH" "$src/install-missing" engine 2> /dev/null || fail "install-missing engine failed"
expected="sudo apt-get update -qq
apt-get update -qq []
sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq cmake make g++
apt-get install -y -qq cmake make g++ [noninteractive]"
[ "$(cat "$dir/calls")" = "$expected" ] || fail "engine install: $(cat "$dir/calls")"
rm -f "$dir/calls"
PATH="$dir/bin:$PATH" "$src/install-missing" tests < /dev/null 2> /dev/null || fail "install-missing tests failed"
grep -q "^apt-get install -y -qq cmake make g++ .*libgtest-dev.*stockfish" "$dir/calls" || fail "test install: $(cat "$dir/calls")"
exit 0
