#!/usr/bin/env python3
"""Generates varied positions for the evaluation tests, one FEN per line.

- Played positions: games in which stockfish (a few hundred nodes a move)
  plays most moves and a random legal move is mixed in now and then, sampled
  every few plies: openings, middlegames with castled and uncastled kings,
  and the endgames they reach.
- Promotion games: random games that prefer pawn pushes and promotions, which
  reach material that the material table does not hold (third queens, two
  bishops on one square colour, three knights).
- Placed endgames: random placements of a list of material kinds, from bare
  kings to rook endings with pawns, each kept only when stockfish calls it
  legal in the sense that the side not to move is not in check.

Usage: make_eval_positions.py SEED > eval_positions.txt
"""
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_games  # noqa: E402

piece_at = make_games.square_piece


class Oracle(make_games.Oracle):
    """The move oracle, from any position, with its board and best moves."""

    def position(self, base, moves):
        self.send(base + (" moves " + " ".join(moves) if moves else ""))

    def legal_moves(self, base, moves):
        self.position(base, moves)
        self.send("go perft 1")
        out = self.wait("Nodes searched")
        return [l.split(":")[0] for l in out if ":" in l and not l.startswith("Nodes")]

    def fen(self, base, moves):
        self.position(base, moves)
        self.send("d")
        out = self.wait("Checkers")
        fen = [l for l in out if l.startswith("Fen:")][0][5:]
        return fen, [l for l in out if l.startswith("Checkers")][0]

    def best(self, base, moves, nodes):
        self.position(base, moves)
        self.send("go nodes %d" % nodes)
        out = self.wait("bestmove")
        return out[-1].split()[1]


def played_positions(oracle, rng, games, out):
    for _ in range(games):
        moves = []
        every = rng.randint(5, 9)
        while len(moves) < 160:
            legal = oracle.legal_moves("position startpos", moves)
            if not legal:
                break
            if rng.random() < 0.15:
                m = rng.choice(legal)
            else:
                m = oracle.best("position startpos", moves, rng.choice([100, 300, 1000]))
                if m not in legal:
                    break
            moves.append(m)
            if len(moves) % every == 0:
                out.append(oracle.fen("position startpos", moves)[0])


def promotion_positions(oracle, rng, games, out):
    for _ in range(games):
        moves = []
        while len(moves) < 300:
            legal = oracle.legal_moves("position startpos", moves)
            if not legal:
                break
            fen = oracle.fen("position startpos", moves)[0]
            weighted = []
            for m in legal:
                p = piece_at(fen, m[:2])
                target = piece_at(fen, m[2:4])
                w = 1
                if len(m) == 5:
                    w = {"q": 400, "b": 300, "n": 300, "r": 100}[m[4]]
                elif p in "Pp":
                    w = 25
                elif target is not None and target not in "QqRrBbNn":
                    w = 3
                weighted.append((m, w))
            m = make_games.weighted_choice(rng, weighted)
            moves.append(m)
            if len(m) == 5:
                for _ in range(2):
                    legal = oracle.legal_moves("position startpos", moves)
                    if not legal:
                        break
                    moves.append(rng.choice(legal))
                out.append(oracle.fen("position startpos", moves)[0])


# Material kinds: white's men, black's men (kings implied).
KINDS = [
    ("", ""), ("P", ""), ("N", ""), ("B", ""), ("R", ""), ("Q", ""), ("BN", ""), ("NN", ""),
    ("Bb", ""), ("NN", "P"), ("R", "R"), ("RP", "R"), ("RPP", "RP"), ("R", "B"), ("R", "N"),
    ("Q", "R"), ("Q", "Q"), ("QP", "Q"), ("Q", "P"), ("R", "P"), ("B", "P"), ("N", "P"),
    ("BP", "B"), ("BP", "b"), ("NP", "N"), ("PP", "P"), ("PPP", "PP"), ("PPPPP", "PPPP"),
    ("RR", "R"), ("RB", "R"), ("RN", "R"), ("Q", "Bb"), ("Q", "RB"), ("BPP", "N"),
    ("RB", "Rb"), ("RBPP", "RbPP"), ("QR", "QR"), ("QRR", "QRB"), ("BbNNRRQ", "BbNNRRQ"),
    ("P", "P"), ("BB", ""), ("NNN", ""), ("QQQ", "Q"), ("RRR", "R"), ("bb", "N"),
]


def placed_positions(oracle, rng, per_kind, out):
    for white, black in KINDS:
        made = 0
        tries = 0
        while made < per_kind and tries < 200:
            tries += 1
            board = {}
            free = list(range(64))
            rng.shuffle(free)

            def take(pred):
                for i, s in enumerate(free):
                    if pred(s):
                        return free.pop(i)
                return None

            wk = take(lambda s: True)
            bk = take(lambda s: max(abs(s % 8 - wk % 8), abs(s // 8 - wk // 8)) > 1)
            board[wk], board[bk] = "K", "k"
            ok = True
            for colour, men in ((0, white), (1, black)):
                for c in men:
                    # Upper case: any square; 'b' is a bishop on the other
                    # square colour from the side's first bishop.
                    if c == "P":
                        s = take(lambda s: 8 <= s < 56)
                        letter = "P"
                    elif c == "b":
                        s = take(lambda s: (s % 8 + s // 8) % 2 == 0)
                        letter = "B"
                    elif c == "B":
                        s = take(lambda s: (s % 8 + s // 8) % 2 == 1)
                        letter = "B"
                    else:
                        s = take(lambda s: True)
                        letter = c
                    if s is None:
                        ok = False
                        break
                    board[s] = letter if colour == 0 else letter.lower()
            if not ok:
                continue
            rows = []
            for rank in range(7, -1, -1):
                row, empty = "", 0
                for f in range(8):
                    c = board.get(rank * 8 + f)
                    if c is None:
                        empty += 1
                    else:
                        if empty:
                            row += str(empty)
                        empty = 0
                        row += c
                if empty:
                    row += str(empty)
                rows.append(row)
            side = rng.choice("wb")
            fen = "/".join(rows) + " " + side + " - - 0 1"
            # The side not to move must not be in check: ask with the other
            # side to move whether it gives check.
            other = fen.replace(" " + side + " ", " " + ("b" if side == "w" else "w") + " ")
            _, checkers = oracle.fen("position fen " + other, [])
            if checkers.strip() != "Checkers:":
                continue
            out.append(fen)
            made += 1


def main():
    seed = int(sys.argv[1])
    rng = random.Random(seed)
    oracle = Oracle()
    out = []
    played_positions(oracle, rng, 20, out)
    promotion_positions(oracle, rng, 12, out)
    placed_positions(oracle, rng, 5, out)
    seen = set()
    for fen in out:
        key = " ".join(fen.split()[:4])
        if key in seen:
            continue
        seen.add(key)
        print(fen)


if __name__ == "__main__":
    main()
