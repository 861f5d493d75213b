#!/usr/bin/env python3
"""Openings for engine matches (tests/bench/match.py): random legal moves from
the start position, kept when stockfish at a modest depth finds the position
balanced and it is not one kept already. Prints one opening a line
(coordinate moves), after a comment that tells how to rebuild the file.

    make_openings.py [SEED [COUNT [PLIES [DEPTH [MAX_CP]]]]] > tests/data/match_openings.txt

Defaults: seed 1, 400 openings of 8 plies, depth 10, within +-60 centipawns.
The same arguments give the same file: the moves come from a seeded
generator and every score from a search to a fixed depth with one thread and
a cleared hash table.
"""

import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "protocol"))
from uci_engine import STOCKFISH, Engine, Oracle, info_fields  # noqa: E402


def score(judge, moves, depth):
    """Stockfish's score in centipawns for the side to move, None for a mate."""
    judge.send("ucinewgame")
    judge.send("position startpos moves " + " ".join(moves))
    judge.send("go depth %d" % depth)
    _, _, before = judge.best_move(120)
    scores = [f["score"] for f in (info_fields(l) for l in before) if f and "score" in f and "bound" not in f]
    kind, value = scores[-1]
    return value if kind == "cp" else None


def main():
    args = [int(a) for a in sys.argv[1:]]
    seed, count, plies, depth, max_cp = args + [1, 400, 8, 10, 60][len(args):]
    rng = random.Random(seed)
    oracle = Oracle()
    judge = Engine([STOCKFISH], name="stockfish-judge")
    judge.uci()
    judge.send("setoption name Threads value 1")
    judge.send("setoption name Hash value 16")
    judge.sync()
    kept, positions, tried = [], set(), 0
    while len(kept) < count:
        tried += 1
        moves = []
        while len(moves) < plies:
            legal = sorted(oracle.legal_moves(None, moves))
            if not legal:
                break
            moves.append(rng.choice(legal))
        if len(moves) < plies or not oracle.legal_moves(None, moves):
            continue
        position = " ".join(oracle.board(None, moves)[0].split()[:4])
        if position in positions:
            continue
        cp = score(judge, moves, depth)
        if cp is None or abs(cp) > max_cp:
            continue
        positions.add(position)
        kept.append(" ".join(moves))
    judge.close()
    oracle.close()
    print("# %d openings of %d random plies, stockfish depth %d within +-%d cp (%d tried):"
          % (count, plies, depth, max_cp, tried))
    print("# tests/bench/make_openings.py %d %d %d %d %d" % (seed, count, plies, depth, max_cp))
    for line in kept:
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
