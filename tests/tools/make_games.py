#!/usr/bin/env python3
"""Generates random legal games for the make/undo tests, with stockfish as the
move oracle (`go perft 1` lists the legal moves). Moves that castle, capture en
passant, promote or capture on a corner are preferred, so that a handful of
games covers every special case. Prints one game per line (coordinate moves).

Usage: make_games.py SEED COUNT [queens] > games.txt
"""
import random
import subprocess
import shutil
import sys

STOCKFISH = shutil.which("stockfish") or "/usr/games/stockfish"


class Oracle:
    def __init__(self):
        self.p = subprocess.Popen([STOCKFISH], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  text=True, bufsize=1)
        self.send("uci")
        self.wait("uciok")

    def send(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()

    def wait(self, token):
        lines = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError("stockfish ended")
            lines.append(line.rstrip("\n"))
            if line.startswith(token):
                return lines

    def legal_moves(self, moves):
        self.send("position startpos moves " + " ".join(moves))
        self.send("go perft 1")
        out = self.wait("Nodes searched")
        return [l.split(":")[0] for l in out if ":" in l and not l.startswith("Nodes")]

    def board(self, moves):
        self.send("position startpos moves " + " ".join(moves))
        self.send("d")
        out = self.wait("Checkers")
        fen = [l for l in out if l.startswith("Fen:")][0][5:]
        return fen


def square_piece(fen, sq):
    rows = fen.split()[0].split("/")
    rank = int(sq[1])
    row = rows[8 - rank]
    f = ord(sq[0]) - ord("a")
    i = 0
    for c in row:
        if c.isdigit():
            i += int(c)
            if i > f:
                return None
        else:
            if i == f:
                return c
            i += 1
    return None


def weighted_choice(rng, weighted):
    """A move from (move, weight) pairs, drawn in proportion to the weights."""
    r = rng.uniform(0, sum(w for _, w in weighted))
    for m, w in weighted:
        r -= w
        if r <= 0:
            break
    return m


def main():
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    # "queens": push pawns and promote to queens, to reach a third queen.
    queens = len(sys.argv) > 3 and sys.argv[3] == "queens"
    rng = random.Random(seed)
    oracle = Oracle()
    for _ in range(count):
        moves = []
        while len(moves) < 400:
            legal = oracle.legal_moves(moves)
            if not legal:
                break
            fen = oracle.board(moves)
            weighted = []
            for m in legal:
                piece = square_piece(fen, m[:2])
                target = square_piece(fen, m[2:4])
                w = 1
                if piece in "Kk" and abs(ord(m[0]) - ord(m[2])) == 2:
                    w = 200
                elif piece in "Pp" and m[0] != m[2] and target is None:
                    w = 200  # en passant
                elif len(m) == 5:
                    w = 5000 if queens and m[4] == "q" else 50
                elif target is not None and m[2:4] in ("a1", "h1", "a8", "h8"):
                    w = 50
                elif target is not None:
                    w = 4
                elif piece in "Pp":
                    w = 30 if queens else 3
                weighted.append((m, w))
            m = weighted_choice(rng, weighted)
            moves.append(m)
            # Stop at bare kings or a long quiet end.
            if sum(1 for c in fen.split()[0] if c.isalpha()) <= 3:
                break
        print(" ".join(moves))
        print(" ".join(sorted(features(oracle, moves))), file=sys.stderr)


def features(oracle, moves):
    """What a game contains, for choosing a set that covers every case."""
    found = set()
    for i, m in enumerate(moves):
        fen = oracle.board(moves[:i])
        piece = square_piece(fen, m[:2])
        target = square_piece(fen, m[2:4])
        colour = "w" if piece.isupper() else "b"
        if piece in "Kk" and abs(ord(m[0]) - ord(m[2])) == 2:
            found.add(colour + ("O-O" if m[2] == "g" else "O-O-O"))
        if piece in "Pp" and m[0] != m[2] and target is None:
            found.add(colour + "ep")
        if len(m) == 5:
            found.add(colour + "=" + m[4] + ("x" if target else ""))
        if target is not None and m[2:4] in ("a1", "h1", "a8", "h8"):
            found.add("x" + m[2:4])
        after = oracle.board(moves[:i + 1]).split()[0]
        if after.count("Q") >= 3 or after.count("q") >= 3:
            found.add("3Q")
    return found


if __name__ == "__main__":
    main()
