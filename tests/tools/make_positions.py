#!/usr/bin/env python3
"""Positions from games of stockfish against itself at a low depth, for the
move-generation comparisons. Each move is drawn from stockfish's best few
(MultiPV), so the games differ; every STEP-th position of each game is
printed as FEN, one per line.

Usage: make_positions.py SEED GAMES STEP > positions.txt
"""
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_games import Oracle  # noqa: E402


class Engine(Oracle):
    def __init__(self):
        super().__init__()
        self.send("setoption name MultiPV value 4")

    def candidates(self, moves):
        self.send("position startpos moves " + " ".join(moves))
        self.send("go depth 5")
        out = self.wait("bestmove")
        best = {}
        for l in out:
            w = l.split()
            if "multipv" in w and " pv " in l:
                best[int(w[w.index("multipv") + 1])] = w[w.index("pv") + 1]
        if out[-1].split()[1] == "(none)":
            return []
        return [best[k] for k in sorted(best)]


def main():
    seed, games, step = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    rng = random.Random(seed)
    engine = Engine()
    for _ in range(games):
        moves = []
        offset = rng.randrange(step)
        while len(moves) < 300:
            choice = engine.candidates(moves)
            if not choice:
                break
            if len(moves) % step == offset:
                print(engine.board(moves), flush=True)
            moves.append(rng.choice(choice[:3]) if rng.random() < 0.6 else choice[0])
            fen = engine.board(moves)
            if int(fen.split()[4]) >= 60 or sum(1 for c in fen.split()[0] if c.isalpha()) <= 3:
                break


if __name__ == "__main__":
    main()
