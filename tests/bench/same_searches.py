#!/usr/bin/env python3
"""Two engines search alike: "go depth N" with one process over fixed
positions, compared line by line through UCI.

    same_searches.py DEPTH ENGINE_BEFORE ENGINE_AFTER [POSITIONS...]

POSITIONS are files of FEN lines (# starts a comment); without any, the
positions of the build comparisons: those of tests/protocol/builds_agree.py
(with MultiPV 1 and 3), tests/data/driver_positions.txt and
tests/data/game_positions.txt. A new game comes before every position.

Per position the "info" lines (time and speed aside), the closing node count
and "bestmove ... ponder ..." must be the same. The closing score is compared
(its depth and selective depth aside) in the words of the "info depth" lines, so an engine that writes a mate as
"cp 32755" and one that writes "mate 3" agree; a position without a legal move
may show its own result ("mate 0", "cp 0") where the other repeats an older
score. Such differences are counted apart. Exit code 1 on any other
difference. A comparison tool, not a test: nothing runs it in CI.
"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "protocol"))
from uci_engine import Engine, require_uci  # noqa: E402
from builds_agree import POSITIONS  # noqa: E402

DATA = os.path.join(HERE, "..", "data")
VARYING = re.compile(r" (?:nps|time) -?\d+")
# The closing line, with or without the depth and selective depth its score
# rests on (an engine that has them and one that has not still compare).
CLOSING = re.compile(r"info (?:depth \d+ seldepth \d+ )?nodes (\d+) score (cp|mate) (-?\d+)$")


def shown_score(kind, value):
    """A closing score in the words of the "info depth" lines."""
    if kind == "cp" and value > 30000:
        return ("mate", int((32761 - value) / 2))
    if kind == "cp" and value < -30000:
        return ("mate", int((-32761 - value) / 2))
    return (kind, value)


def positions(files):
    cases = [("position " + p, 1) for p in POSITIONS] + [("position " + p, 3) for p in POSITIONS[:4]]
    for path in files or [os.path.join(DATA, "driver_positions.txt"), os.path.join(DATA, "game_positions.txt")]:
        with open(path) as f:
            for line in f:
                line = line.strip()
                if line and not line.startswith("#"):
                    cases.append(("position fen " + line, 1))
    return cases


def run(path, depth, cases):
    results = []
    with Engine([path]) as e:
        e.uci()
        e.send("setoption name Threads value 1")
        e.sync()
        lines_now = 1
        for position, lines in cases:
            if lines != lines_now:
                e.send("setoption name MultiPV value %d" % lines)
                lines_now = lines
            e.send("ucinewgame")
            e.send(position)
            e.send("go depth %d" % depth)
            best, ponder, before = e.best_move(600)
            info = [VARYING.sub("", l) for l in before if l.startswith("info") and "currmove" not in l]
            closing = None
            if info and CLOSING.match(info[-1]):
                m = CLOSING.match(info.pop())
                closing = (int(m.group(1)), shown_score(m.group(2), int(m.group(3))),
                           "nodes %s score %s %s" % m.groups())
            results.append((info, closing, "bestmove %s ponder %s" % (best, ponder)))
            e.sync()
    return results


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    depth = int(sys.argv[1])
    before, after = os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    cases = positions(sys.argv[4:])
    for path in (before, after):
        require_uci([path])
    old, new = run(before, depth, cases), run(after, depth, cases)
    same = score_words = 0
    differ = []
    for (position, lines), a, b in zip(cases, old, new):
        (info_a, close_a, best_a), (info_b, close_b, best_b) = a, b
        nodes_a = close_a and close_a[0]
        nodes_b = close_b and close_b[0]
        if info_a != info_b or best_a != best_b or nodes_a != nodes_b:
            differ.append((position, lines, a, b))
        elif close_a == close_b or close_a[2] == close_b[2]:
            same += 1
        elif close_a[1] == close_b[1] or best_a == "bestmove 0000 ponder None":
            # The same score in other words, or a position without moves
            # that shows its own result.
            score_words += 1
        else:
            differ.append((position, lines, a, b))
    for position, lines, a, b in differ:
        print("DIFFERS (MultiPV %d) %s" % (lines, position))
        for x, y in zip(a[0] + [str(a[1]), a[2]], b[0] + [str(b[1]), b[2]]):
            if x != y:
                print("  before: %s\n  after:  %s" % (x, y))
                break
    print("%d positions at depth %d: %d identical, %d identical but for the closing score's words, %d differ"
          % (len(cases), depth, same, score_words, len(differ)))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
