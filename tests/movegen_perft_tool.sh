#!/bin/sh
# vesk-perft against stockfish's "go perft", line by line, in positions where
# no promotion can occur within the depth; and the builds' outputs against
# each other, promotions included.
# Usage: movegen_perft_tool.sh VESK_PERFT [VESK_PERFT_OF_ANOTHER_BUILD ...]
set -eu
first=$1
stockfish=/usr/games/stockfish
[ -x "$stockfish" ] || stockfish=$(command -v stockfish)
status=0

while read -r depth fen; do
    ours=$("$first" "$depth" "$fen" | grep ': ' | sort)
    theirs=$(printf 'position fen %s\ngo perft %s\nquit\n' "$fen" "$depth" | "$stockfish" |
        grep -E '^[a-h][1-8][a-h][1-8][qrbn]?: |^Nodes searched: ' | sort)
    if [ "$ours" != "$theirs" ]; then
        echo "differs from stockfish: $fen depth $depth"
        printf '%s\n' "$ours" > /tmp/vesk_perft_ours.$$
        printf '%s\n' "$theirs" | diff /tmp/vesk_perft_ours.$$ - || true
        rm -f /tmp/vesk_perft_ours.$$
        status=1
    fi
done <<'POSITIONS'
4 rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1
3 r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1
4 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1
4 8/8/8/KPp4r/8/8/8/7k w - c6 0 1
3 r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10
POSITIONS

shift
for other in "$@"; do
    for args in "3 r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1" \
                "3 rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8" \
                "4 r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"; do
        # Word splitting of $args is wanted: depth, then the FEN's fields.
        # shellcheck disable=SC2086
        if [ "$("$first" $args)" != "$("$other" $args)" ]; then
            echo "builds differ: $other $args"
            status=1
        fi
    done
done
exit $status
