#!/bin/sh
# With the descriptor limit below the slots of the shared objects, the parent
# cannot make them: it says so on stderr, keeps private tables and works on.
# Usage: private_tables.sh ENGINE [UNIT_TEST_BINARY]
engine="$1"
unit_tests="${2:-}"
fail() { echo "FAIL: $*"; exit 1; }
err=$(mktemp)
trap 'rm -f "$err"' EXIT

(ulimit -n 64; printf 'isready\n' | "$engine" >/dev/null 2>"$err") || fail "the engine does not exit with 0"
grep -q "cannot create shared memory VESK_MATERIAL_[0-9]*:" "$err" || fail "no message on the material table: $(cat "$err")"

if [ -n "$unit_tests" ]; then
    # The table tests against the private table.
    (ulimit -n 64; "$unit_tests" --gtest_filter='MaterialTable.*:KpkBitbase.*' >"$err" 2>&1) ||
        { cat "$err"; fail "the private material table differs"; }
    grep -q "cannot create shared memory VESK_MATERIAL_" "$err" || fail "the unit tests used the shared table"
fi
echo "private tables: ok"
