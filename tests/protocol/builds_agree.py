#!/usr/bin/env python3
"""The builds play alike: for "go depth N" over fixed positions (some of them
with a game before the root that the draw rules count), every build prints
the same "info" lines (time and speed aside) and the same best move.

    builds_agree.py DEPTH ENGINE ENGINE...

One process each, and a new game before every position, so that nothing but
the build can make a difference.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_engine import Engine, Failure, require_uci  # noqa: E402

POSITIONS = [
    "startpos",
    "startpos moves e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6",
    "fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 4 4",
    "fen r3k2r/pppq1ppp/2npbn2/2b1p3/2B1P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq - 6 8",
    "fen 8/8/4k3/8/2p5/8/B1P5/3K4 w - - 0 1",
    "fen 8/5pk1/6p1/8/3R4/6P1/5PKP/2r5 b - - 0 40",
    "fen 2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1",
    "fen 8/4P1k1/8/8/8/8/1p4K1/8 w - - 0 1",
    "fen 4k3/8/8/8/8/8/4P3/4K3 b - - 0 1",
]

# Time and speed differ from build to build; nothing else may.
VARYING = re.compile(r" (?:nps|time) -?\d+")


# Then a few with several lines, which the driver ranks in a loop of its own.
MULTIPV_POSITIONS = POSITIONS[:4]


def rule_positions():
    """Positions whose game the draw rules count: a quiet move back into a
    position seen once before the root, a perpetual check already under way,
    and the fifty-move boundary with its mates."""
    from game_rule_tests import FIFTY, PERPETUAL, PERPETUAL_FEN, SEEN_BEFORE
    cases = ["fen %s moves %s" % (fen, moves) for _, fen, moves, _ in SEEN_BEFORE]
    cases.append("fen %s moves %s" % (PERPETUAL_FEN, " ".join(PERPETUAL)))
    cases += ["fen %s moves %s" % (fen, moves) for _, fen, moves, _ in FIFTY]
    return cases


def run(path, depth):
    out = []
    with Engine([path]) as e:
        e.uci()
        e.send("setoption name Threads value 1")
        e.sync()
        for position in POSITIONS + rule_positions() + ["multipv"] + MULTIPV_POSITIONS:
            if position == "multipv":
                e.send("setoption name MultiPV value 3")
                continue
            e.send("ucinewgame")
            e.send("position " + position)
            e.send("go depth %d" % depth)
            best, ponder, before = e.best_move(120)
            lines = [VARYING.sub("", l) for l in before if l.startswith("info") and "currmove" not in l]
            out.append((position, lines, "bestmove %s ponder %s" % (best, ponder)))
            e.sync()
    return out


def main():
    depth = int(sys.argv[1])
    engines = [os.path.abspath(p) for p in sys.argv[2:]]
    for path in engines:
        require_uci([path])
    try:
        results = [run(path, depth) for path in engines]
    except Failure as error:
        print("FAIL", error)
        return 1
    failed = 0
    for i, (position, lines, best) in enumerate(results[0]):
        for path, other in zip(engines[1:], results[1:]):
            _, other_lines, other_best = other[i]
            if (lines, best) != (other_lines, other_best):
                failed += 1
                print("FAIL %s differs from %s at %s" % (os.path.basename(path), os.path.basename(engines[0]), position))
                for a, b in zip(lines + [best], other_lines + [other_best]):
                    if a != b:
                        print("  %s\n  %s" % (a, b))
                        break
        nodes = [l for l in lines if " nodes " in l]
        print("%-70s %s, %s" % (position[:70], nodes[-1].split(" nodes ")[1].split()[0] if nodes else "?", best))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
