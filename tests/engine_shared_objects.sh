#!/bin/sh
# The engine keeps its shared objects as memory files at fixed descriptors:
# nothing appears under /dev/shm, and nothing outlives the engine, whether it
# ends at the end of its input or by a signal.
engine="$1"
fail() { echo "FAIL: $*"; exit 1; }

[ "$(printf 'isready\n' | "$engine" >/dev/null; echo $?)" = 0 ] || fail "end of input does not exit with 0"

for signal in INT TERM HUP KILL; do
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    # Background jobs of a script start with SIGINT ignored; undo that.
    env --default-signal "$engine" < "$fifo" > /dev/null &
    pid=$!
    exec 9> "$fifo"  # hold the input open
    tries=0
    while [ ! -e "/proc/$pid/fd/103" ] && [ $tries -lt 100 ]; do sleep 0.05; tries=$((tries + 1)); done
    link=$(readlink "/proc/$pid/fd/102")
    case "$link" in
        "/memfd:VESK_MATERIAL_$pid"*) ;;
        *) kill -KILL $pid; fail "descriptor 102 is '$link', not the material table of $pid" ;;
    esac
    link=$(readlink "/proc/$pid/fd/103")
    case "$link" in
        "/memfd:VESK_MAGIC_$pid"*) ;;
        *) kill -KILL $pid; fail "descriptor 103 is '$link', not the magic table of $pid" ;;
    esac
    ls /dev/shm 2>/dev/null | grep -q "VESK_.*_$pid" && fail "an object of $pid is under /dev/shm"
    kill -$signal $pid
    wait $pid 2>/dev/null
    exec 9>&-
    rm -f "$fifo"
    [ -e "/proc/$pid" ] && fail "engine $pid still runs after SIG$signal"
    ls /dev/shm 2>/dev/null | grep -q "VESK_.*_$pid" && fail "an object of $pid outlived it"
done
echo "shared objects: ok"
