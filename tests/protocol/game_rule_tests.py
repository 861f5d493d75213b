#!/usr/bin/env python3
"""The rules that end a game, through the pipes: a position seen once before
the root is no draw, a threefold repetition that the side to move forces is
one, the fifty-move rule at its boundary (a mate by the hundredth reversible
ply counts, a later one does not), and principal variations that end where
the game does.

    game_rule_tests.py ENGINE GROUP...   (GROUP "all" runs every group)

The engine counts reversible plies from its set-up, not from the FEN's
half-move field: the cases reach their count with quiet moves after a FEN
whose field is 0, and stockfish, the judge, is given the same moves. Every
case runs for both colours: the black case is the white one with the board
mirrored. Exit code 0 when every group passes, 1 otherwise.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_engine import TIME_SCALE, info_fields  # noqa: E402
import protocol_tests  # noqa: E402
from protocol_tests import check, depth_lines, position_command, search, step  # noqa: E402
from search_answer_tests import WANDER, WANDER_FEN, both_colours, mirror_move  # noqa: E402

GROUPS = {}


def group(fn):
    GROUPS[fn.__name__] = fn
    return fn


# -- cases --------------------------------------------------------------------

# The side to move is worse, and the quiet move that goes back into a position
# seen once before the root loses: (what it allows, FEN, the game's moves, the
# losing move). Going back is no way out, since the opponent need not repeat.
SEEN_BEFORE = [
    ("Re1 mates", "4r1k1/5ppp/8/1p6/8/2N5/P4PPP/6K1 w - - 0 1", "c3b1 g8h8 b1c3 h8g8", "c3b1"),
    ("the rook leaves the back rank", "2r1r1k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "d1d3 g8h8 d3d1 h8g8", "d1d3"),
    ("the queen walks into Nf3+", "6k1/5ppp/1q1p4/4n3/8/6P1/4QP1P/2B3K1 w - - 0 1", "e2d2 g8h8 d2e2 h8g8", "e2d2"),
    ("the king walks into Nf3+", "6k1/5ppp/1q6/4n3/8/6P1/P2Q1P1P/7K w - - 0 1", "h1g1 g8h8 g1h1 h8g8", "h1g1"),
    ("the bishop leaves Qxg2 mate", "r5k1/1b3ppp/8/6q1/8/5B2/P1Q2PPP/6K1 w - - 0 1", "f3e2 g8h8 e2f3 h8g8",
     "f3e2"),
]

# A rook behind and facing mate, white checks for ever: Qe8+ Kh7 Qh5+ Kg8. Any
# other move loses.
PERPETUAL_FEN = "6k1/6p1/8/7Q/8/1q6/r5PP/7K w - - 0 1"
PERPETUAL = "h5e8 g8h7 e8h5 h7g8".split()
# The game's plies of the perpetual before the root: (plies, the printed
# line's length, what ends it). A repetition of the line's own path (root
# included) or a third occurrence counting the game ends it.
PERPETUAL_LINES = [(0, 4, "repetition"), (2, 4, "repetition"), (4, 4, "threefold"), (6, 2, "threefold"),
                   (8, 1, "threefold")]

# Positions reached by quiet moves that repeat no position, from a FEN whose
# half-move field is 0: (what, FEN, moves, the score of the position they
# reach). Made once by a seeded random walk backwards from the position
# reached, and checked with stockfish. A mate given by the hundredth ply
# counts; one after it does not, even when the mating move is a capture or a
# pawn move (the game was drawn before it).
FIFTY = [
    ("Ra8 mates on the 99th ply", "8/8/3K4/8/8/4k3/8/6R1 w - - 0 1",
     "d6d7 e3e4 d7d6 e4f4 d6d5 f4e3 d5c4 e3f3 g1b1 f3g2 c4b3 g2g3 b3b4 g3h2 "
     "b4a3 h2h3 b1b2 h3g3 b2b7 g3h3 a3b2 h3h4 b7b4 h4h5 b4d4 h5g5 d4d5 g5f6 "
     "d5d3 f6g5 d3g3 g5f5 b2b3 f5e5 g3f3 e5e6 f3f4 e6d7 b3c4 d7c7 f4f1 c7b7 "
     "f1f6 b7c8 c4c5 c8b7 c5d6 b7a7 d6e5 a7a8 f6h6 a8a7 h6h4 a7a8 h4a4 a8b8 "
     "a4f4 b8c8 f4f7 c8b8 f7f6 b8c7 f6f7 c7d8 f7d7 d8e8 d7d2 e8e7 d2b2 e7f8 "
     "b2b7 f8g8 b7c7 g8h8 c7c3 h8h7 c3c1 h7g7 c1h1 g7g8 h1h8 g8f7 e5d5 f7e7 "
     "h8a8 e7d7 a8a1 d7e7 d5c6 e7f7 c6d7 f7f8 d7e6 f8e8 e6f6 e8f8 f6g6 f8g8",
     ("mate", 1)),
    ("Ra8 mates on the 100th ply", "8/k1R4K/8/8/8/8/8/8 b - - 0 1",
     "a7a8 c7a7 a8b8 a7g7 b8c8 h7h8 c8b8 g7g8 b8a7 h8g7 a7a6 g7f8 a6a5 f8e8 "
     "a5b6 g8g7 b6b5 g7g4 b5a6 g4c4 a6b7 c4c3 b7a7 e8f7 a7b6 c3c8 b6b5 c8c5 "
     "b5b6 c5b5 b6a7 b5b7 a7a6 b7d7 a6b5 f7f6 b5c4 d7d5 c4c3 d5b5 c3d3 f6g6 "
     "d3d2 b5b1 d2e2 b1b8 e2d1 b8b1 d1c2 g6f7 c2c3 b1f1 c3b4 f7g7 b4c5 f1f4 "
     "c5c6 f4f3 c6d6 f3a3 d6d7 a3e3 d7c7 e3e7 c7b6 g7f7 b6a5 e7e1 a5b6 f7f8 "
     "b6a7 e1f1 a7a8 f8g7 a8b8 g7f6 b8c8 f6g5 c8d7 f1a1 d7e7 a1a4 e7f8 a4d4 "
     "f8g8 d4d5 g8f8 d5d1 f8g7 d1d2 g7g8 g5g6 g8h8 d2b2 h8g8 b2a2 g8f8 a2a1 "
     "f8g8",
     ("mate", 1)),
    ("a rook mate in 2 on the 99th ply", "8/6k1/4K3/7R/8/8/8/8 w - - 0 1",
     "h5d5 g7h8 e6e5 h8h7 e5e6 h7g7 d5e5 g7g6 e6d5 g6f7 e5e2 f7g8 d5d4 g8g7 "
     "e2g2 g7f7 d4e5 f7e7 g2g7 e7e8 g7g6 e8d8 g6g5 d8e8 e5f6 e8f8 g5f5 f8g8 "
     "f5g5 g8h8 g5e5 h8g8 e5a5 g8f8 a5a4 f8g8 f6g6 g8h8 g6g5 h8g7 a4g4 g7g8 "
     "g4g2 g8g7 g5f5 g7f8 g2a2 f8g8 a2a8 g8g7 a8a4 g7h6 f5e6 h6h7 e6f7 h7h8 "
     "f7g6 h8g8 a4c4 g8h8 c4c1 h8g8 c1a1 g8f8 g6f6 f8g8 a1a8 g8h7 a8e8 h7h6 "
     "e8e6 h6h7 e6c6 h7g8 c6c1 g8h7 c1b1 h7g8 f6e5 g8g7 b1e1 g7g8 e1e2 g8f8 "
     "e5e4 f8g7 e4f5 g7h7 e2f2 h7h8 f5f6 h8g8 f2f1 g8h7 f1a1 h7h8",
     ("mate", 2)),
    ("a rook mate in 2 on the 100th ply", "8/8/6K1/R7/8/8/8/6k1 b - - 0 1",
     "g1f1 g6g7 f1f2 g7f8 f2g2 a5h5 g2g1 h5f5 g1g2 f5d5 g2f2 d5d2 f2f1 d2d8 "
     "f1e2 f8g8 e2f1 g8h7 f1g2 d8c8 g2f3 c8c5 f3g2 c5c3 g2h2 h7h8 h2g2 h8g7 "
     "g2f2 g7h6 f2e1 c3c6 e1d1 c6b6 d1e2 h6g5 e2f1 g5f5 f1g2 b6d6 g2h2 f5e6 "
     "h2g2 d6d7 g2h3 e6e5 h3h4 d7d6 h4g5 e5d4 g5f5 d6d5 f5f4 d5d7 f4g4 d7d8 "
     "g4f4 d8d5 f4g4 d5d7 g4f4 d4d3 f4f3 d7a7 f3f2 d3c4 f2g1 c4d5 g1f1 a7f7 "
     "f1g1 f7g7 g1h2 g7a7 h2h3 a7b7 h3g2 d5e6 g2f3 b7b6 f3g4 e6e7 g4g5 e7e6 "
     "g5h5 e6d6 h5g6 b6b3 g6h6 d6e6 h6g7 b3a3 g7f8 e6f6 f8g8 a3a1 g8h8",
     ("mate", 2)),
    ("a rook mate in 2 on the 101st ply", "8/5K2/8/k7/8/8/8/1R6 w - - 0 1",
     "b1d1 a5b6 d1d6 b6a5 d6d7 a5a6 d7d5 a6b7 d5d3 b7a8 f7f8 a8a7 f8g8 a7b6 "
     "g8h7 b6c6 d3c3 c6d5 c3c2 d5e4 h7g8 e4d5 c2b2 d5c6 g8f8 c6d7 b2a2 d7c6 "
     "a2h2 c6b5 h2h5 b5a4 f8g8 a4b3 h5h4 b3a2 h4h7 a2b3 h7f7 b3c3 g8h8 c3b2 "
     "f7e7 b2b1 e7e8 b1b2 h8h7 b2a3 e8d8 a3a4 h7g6 a4b5 g6g5 b5a5 g5f6 a5b5 "
     "d8a8 b5b4 a8a4 b4b3 a4b4 b3c3 b4g4 c3c2 g4g7 c2d2 g7g5 d2d3 g5g6 d3d2 "
     "f6e6 d2d3 e6d7 d3e2 g6e6 e2f1 e6e5 f1g2 d7e7 g2f3 e5f5 f3g4 f5a5 g4h4 "
     "a5a4 h4h5 e7f7 h5h6 a4a3 h6g5 f7f8 g5g6 a3a1 g6h6 f8f7 h6h7 f7f6 h7h8",
     ("cp", 0)),
    ("g7 mates on the 99th ply", "5K2/8/6Pn/8/8/1k1B4/8/8 w - - 0 1",
     "d3c2 b3b4 c2b3 h6g4 f8f7 b4c3 b3c2 c3d4 f7e8 g4e5 c2b1 e5d3 e8d8 d3b4 "
     "b1a2 d4c5 d8e7 c5c6 e7e6 b4d3 a2c4 c6b6 e6d6 d3c5 c4e6 b6a7 e6g8 a7b8 "
     "g8d5 c5a6 d5f7 a6b4 f7g8 b8c8 g8h7 b4d5 d6e6 d5b4 h7g8 b4a2 e6e5 c8b7 "
     "g8d5 b7b6 e5f4 a2b4 d5a2 b6c7 f4f3 b4c2 a2b1 c7d7 f3g3 c2d4 g3h4 d4f5 "
     "h4g4 f5d6 b1f5 d7e8 f5e6 e8d8 g4g5 d8c7 g5f4 d6e4 e6b3 e4c5 b3f7 c7d7 "
     "f7b3 c5d3 f4f5 d3f2 b3a2 d7e8 a2f7 e8f8 f7d5 f2h3 f5e5 f8g7 e5e4 h3g5 "
     "e4f5 g5e6 d5c4 g7g8 c4e2 e6c5 f5g5 c5b3 g5f6 g8h8 f6f7 b3a1 e2d3",
     ("mate", -1)),
    ("g7 would mate on the 101st ply", "8/8/3nB1P1/7K/8/5k2/8/8 w - - 0 1",
     "e6h3 d6e4 h5h6 f3f4 h6g7 e4f6 g7h8 f6h7 h8g8 f4g3 h3f5 g3g2 f5b1 h7g5 "
     "b1a2 g5h3 g8h7 h3g1 a2e6 g2h1 e6f5 g1h3 f5c8 h3g5 h7g7 h1g1 g7h6 g5f7 "
     "h6h7 f7d8 c8e6 g1h1 e6d5 h1h2 d5f7 h2h1 f7g8 d8b7 h7h6 h1h2 g8b3 b7d6 "
     "b3f7 h2h1 f7b3 h1g2 h6g5 g2g3 b3d5 d6c4 g5f6 g3h4 f6g7 c4d2 g7g8 d2f1 "
     "d5c4 f1d2 c4a2 h4g4 a2b1 d2b3 b1a2 g4h4 g8g7 h4h5 g7f7 h5h4 f7e6 b3a5 "
     "e6e7 h4g5 e7e8 g5f6 a2e6 a5b3 e6h3 b3d4 h3f1 d4f5 f1g2 f5d4 g2h1 d4e2 "
     "h1b7 e2c1 b7c8 f6g7 c8h3 g7g8 h3e6 g8g7 e6d7 c1b3 d7f5 g7h8 e8f7 b3a1 "
     "f5d3",
     ("cp", 0)),
    ("Ra8+ and Rx mate on the 99th ply", "5k2/3R4/8/1n6/5K2/8/8/8 w - - 0 1",
     "d7d5 b5a3 f4g4 a3c4 d5g5 c4e5 g4h4 e5c6 g5b5 c6e7 b5a5 e7c6 h4g5 f8f7 "
     "a5a1 c6b4 a1f1 f7g8 g5h6 b4c6 f1e1 c6e5 e1g1 g8f8 g1b1 e5c4 b1b7 c4a5 "
     "b7b2 a5c4 b2b4 f8f7 b4b8 f7f6 b8e8 c4a3 e8e5 a3c4 e5e4 c4b6 e4b4 b6a4 "
     "b4c4 f6f7 c4b4 f7g8 b4b5 g8f8 b5a5 f8g8 a5a6 g8f8 a6e6 f8f7 e6e2 a4b2 "
     "h6h7 f7f6 e2d2 f6e5 d2g2 e5f5 g2h2 b2a4 h7h6 f5e6 h2h5 a4b6 h6g5 b6d7 "
     "g5h6 e6f7 h5h3 d7b8 h6g5 b8a6 g5h6 f7e6 h6h7 e6f6 h3h6 f6e7 h6c6 a6b8 "
     "c6c1 e7f8 h7h6 f8g8 h6g6 b8a6 c1g1 g8h8 g1f1 a6b8 f1a1 b8c6",
     ("mate", 2)),
    ("Ra8+ and Rx would mate on the 101st ply", "5k2/8/8/6R1/3K3n/8/8/8 w - - 0 1",
     "g5b5 f8e7 d4e3 e7f8 b5f5 f8g7 e3e4 h4g6 f5c5 g6f8 c5g5 g7h8 e4d4 f8d7 "
     "g5f5 d7f8 f5f2 h8g8 d4e4 g8h7 f2b2 h7g6 b2b6 g6g7 e4e3 g7h7 e3e4 f8d7 "
     "b6b3 h7h8 e4f3 h8g7 b3c3 d7f6 c3c8 g7f7 c8c4 f6e8 c4c1 f7f6 c1c6 f6e7 "
     "c6c4 e7f8 c4a4 f8f7 f3f2 e8d6 a4a1 d6b7 f2g1 f7g7 g1f2 g7g8 a1b1 g8f7 "
     "f2f3 f7e6 b1b6 e6f7 b6b5 f7e6 f3e4 e6d6 b5b4 d6e7 b4a4 e7f7 a4a5 f7e8 "
     "a5h5 e8f7 e4e5 b7d6 h5h4 d6e8 e5f5 e8c7 h4h1 c7a6 f5e5 a6b8 h1h3 f7g8 "
     "e5f5 g8f7 h3a3 f7g8 f5f6 g8h7 a3a7 h7h8 f6g6 h8g8 a7a8 g8h8 a8a1 b8c6",
     ("cp", 0)),
]
# Kings and locked pawns, far from each other: nothing but quiet moves up to
# the hundredth ply.
LOCKED = [
    ("locked pawns, 96 plies", "5k2/8/8/p7/P7/8/6K1/8 w - - 0 1",
     "g2f2 f8e8 f2f1 e8f7 f1g1 f7f8 g1h1 f8g8 h1g2 g8h8 g2h1 h8h7 h1g2 h7g6 "
     "g2g1 g6h6 g1h1 h6g7 h1h2 g7h8 h2g1 h8h7 g1h1 h7g6 h1g2 g6h5 g2h2 h5h4 "
     "h2h1 h4g5 h1g2 g5h4 g2g1 h4g3 g1f1 g3h3 f1g1 h3h4 g1f1 h4g3 f1g1 g3g4 "
     "g1h2 g4f5 h2g3 f5f6 g3h4 f6f5 h4h3 f5e6 h3g3 e6f5 g3f2 f5g5 f2g3 g5h6 "
     "g3h2 h6h7 h2g1 h7g8 g1h2 g8f8 h2g3 f8e8 g3h4 e8f7 h4h3 f7g8 h3g3 g8f8 "
     "g3h2 f8e7 h2g2 e7d8 g2f1 d8e7 f1e1 e7f7 e1f2 f7g6 f2f1 g6g7 f1f2 g7h7 "
     "f2f1 h7h6 f1g2 h6g7 g2h3 g7h7 h3h2 h7h6 h2g1 h6g7 g1h1 g7h8",
     ("cp", 0)),
    ("locked pawns, 97 plies", "8/8/8/pk6/P7/8/6K1/8 b - - 0 1",
     "b5c6 g2g1 c6d6 g1h2 d6c7 h2g2 c7c8 g2f3 c8d8 f3f4 d8e8 f4e4 e8e7 e4d3 "
     "e7e8 d3c4 e8d8 c4d5 d8e8 d5d6 e8f8 d6e5 f8g8 e5f6 g8h7 f6e7 h7g8 e7d7 "
     "g8f8 d7e6 f8g7 e6d6 g7h7 d6e5 h7g6 e5f4 g6f6 f4e4 f6g7 e4f3 g7h8 f3e2 "
     "h8g8 e2d1 g8h8 d1c1 h8h7 c1b1 h7h6 b1a1 h6g7 a1b1 g7f6 b1c1 f6e7 c1b1 "
     "e7e6 b1c1 e6f6 c1d2 f6e6 d2e2 e6d5 e2f1 d5c6 f1e1 c6b6 e1f1 b6c7 f1e1 "
     "c7c6 e1f1 c6d6 f1g1 d6d7 g1h2 d7e6 h2h3 e6e5 h3g2 e5e6 g2f3 e6f6 f3g4 "
     "f6g7 g4h3 g7h7 h3g3 h7h8 g3h2 h8h7 h2g2 h7g7 g2h2 g7g8 h2h1 g8h8",
     ("cp", 0)),
]


# -- what the engine and stockfish say -----------------------------------------

def final_score(infos):
    """The score of the closing line before "bestmove", as (kind, value)."""
    scores = [f["score"] for f in infos if "score" in f and "pv" not in f]
    check(scores, "no closing line with a score")
    return scores[-1]


def value(score):
    """A score as one number that orders mates with centipawns: a mate in n is
    100000 - n, being mated in n is n - 100000."""
    kind, v = score
    if kind == "cp":
        return v
    return 100000 - v if v > 0 else -100000 - v


def is_draw_score(score):
    return score[0] == "cp" and abs(score[1]) <= 5


def stockfish_score(ctx, fen, moves, depth, searchmoves=()):
    """Stockfish's score for the side to move to depth, with the game's moves
    (so that it counts repetitions and reversible plies as the engine does),
    over searchmoves when given."""
    sf = ctx.oracle.engine
    sf.send("ucinewgame")
    sf.send(position_command(fen, moves))
    sf.send("go depth %d%s" % (depth, " searchmoves " + " ".join(searchmoves) if searchmoves else ""))
    _, before = sf.expect(r"bestmove", 60, "stockfish's bestmove")
    lines = [f for f in (info_fields(l) for l in before) if f and "pv" in f and "bound" not in f]
    check(lines, "stockfish gave no score for %s" % position_command(fen, moves))
    return lines[-1]["score"]


def engine_search(ctx, e, fen, moves, go):
    """A search from a new game: (best, info field dicts)."""
    e.send("ucinewgame")
    e.send(position_command(fen, moves))
    best, _, infos = search(ctx, e, fen, moves, go)
    return best, infos


# -- lines against the rules -----------------------------------------------------

_RECORDS = {}


def record(ctx, fen, moves):
    """(the position without its move counters, its reversible plies) after
    moves from fen, as stockfish counts them."""
    key = (fen, tuple(moves))
    if key not in _RECORDS:
        fields = ctx.oracle.board(fen, moves)[0].split()
        _RECORDS[key] = (" ".join(fields[:4]), int(fields[4]))
    return _RECORDS[key]


def rule_end(records, j, root):
    """What ends the game at position j of records (the game's positions from
    the FEN, the root at index root, then a line's): "fifty" from the
    hundredth reversible ply on, "threefold" at a third occurrence,
    "repetition" when it repeats the line's own path (root included), else
    None."""
    key, reversible = records[j]
    if reversible >= 100:
        return "fifty"
    earlier = [i for i in range(j - 2, max(j - reversible, 0) - 1, -2) if records[i][0] == key]
    if len(earlier) >= 2:
        return "threefold"
    if earlier and earlier[0] >= root:
        return "repetition"
    return None


def check_lines(ctx, fen, moves, infos):
    """No printed line runs on past a position where the game or the search
    ends by rule. Returns the last exact line's moves and what ends it: a
    rule, "mate", "stalemate" or None (the line just stops)."""
    game = [record(ctx, fen, moves[:k]) for k in range(len(moves) + 1)]
    root = len(moves)
    for f in infos:
        line = f.get("pv", [])
        records = game + [record(ctx, fen, moves + line[:k]) for k in range(1, len(line) + 1)]
        for k in range(1, len(line)):
            why = rule_end(records, root + k, root)
            check(why is None, "the line %s goes on after %s (%s)" % (" ".join(line), " ".join(line[:k]), why))
    lines = [f for f in depth_lines(infos) if "bound" not in f]
    check(lines, "no exact line")
    line = lines[-1]["pv"]
    records = game + [record(ctx, fen, moves + line[:k]) for k in range(1, len(line) + 1)]
    end = rule_end(records, len(records) - 1, root)
    if not ctx.oracle.legal_moves(fen, moves + line):
        end = "mate" if ctx.oracle.board(fen, moves + line)[1] else "stalemate"
    return line, end


def colours(cases):
    """Every case of a table of (what, FEN, moves as text, ...) for both
    colours: (what, colour, FEN, moves, the rest)."""
    for case in cases:
        what, fen, moves, rest = case[0], case[1], case[2].split(), case[3:]
        for colour, f, ms, _ in both_colours(fen, moves):
            yield what, colour, f, ms, rest


# ---------------------------------------------------------------------------
@group
def seen_before_root(ctx):
    """A move back into a position seen once before the root is searched like
    any other: where it loses, the side that is worse does not take it for a
    draw. With the game's moves and without them."""
    e = ctx.engine()
    for what, colour, fen, moves, (losing,) in colours(SEEN_BEFORE):
        losing = losing if colour == "white" else mirror_move(losing)
        with step(what, colour, "(the case)"):
            fen_now, fen_then = ctx.oracle.board(fen, moves)[0], ctx.oracle.board(fen, moves[:1])[0]
            check(fen_now.split()[:4] == ctx.oracle.board(fen)[0].split()[:4], "the game does not repeat its root")
            check(fen_then.split()[:4] == ctx.oracle.board(fen, moves + [losing])[0].split()[:4],
                  "%s does not go back to the position after the game's first move" % losing)
            best_score = value(stockfish_score(ctx, fen, moves, 12))
            lost = value(stockfish_score(ctx, fen, moves, 12, [losing]))
            check(lost < best_score - 200, "stockfish: %s scores %d, the best %d" % (losing, lost, best_score))
        # The first case also on the clock, as a game would ask.
        gos = ["go depth 10"] + (["go movetime %d" % (1000 * TIME_SCALE)] if what == SEEN_BEFORE[0][0] else [])
        for game in (moves, []):
            for go in gos:
                with step(what, colour, "with the game's moves" if game else "without them", go):
                    best, infos = engine_search(ctx, e, fen, game, go)
                    check(best != losing, "bestmove %s" % best)
                    check(final_score(infos) != ("cp", 0), "final score cp 0")
                    got = value(stockfish_score(ctx, fen, game, 12, [best]))
                    check(got > -90000 and got >= lost + 100, "stockfish: bestmove %s scores %d, %s %d"
                          % (best, got, losing, lost))


@group
def forced_threefold(ctx):
    """A threefold repetition that the side far behind forces by perpetual
    check scores 0, with and without earlier occurrences in the game, and its
    move is the check that keeps it."""
    e = ctx.engine()
    cases = [("%d plies of it before the root" % plies, PERPETUAL_FEN, " ".join((PERPETUAL * 2)[:plies]),
              (PERPETUAL * 3)[plies]) for plies, _, _ in PERPETUAL_LINES]
    for what, colour, fen, moves, (keeping,) in colours(cases):
        keeping = keeping if colour == "white" else mirror_move(keeping)
        with step(what, colour, "(the case)"):
            others = sorted(ctx.oracle.legal_moves(fen, moves) - {keeping})
            check(stockfish_score(ctx, fen, moves, 14, [keeping]) == ("cp", 0), "stockfish: %s is no draw" % keeping)
            got = stockfish_score(ctx, fen, moves, 14, others)
            check(value(got) < -300, "stockfish: another move than %s scores %s" % (keeping, got))
        with step(what, colour):
            best, infos = engine_search(ctx, e, fen, moves, "go depth 12")
            check(best == keeping, "bestmove %s, not %s" % (best, keeping))
            check(is_draw_score(final_score(infos)), "final score %s %s" % final_score(infos))


@group
def fifty_move_boundary(ctx):
    """After 96 to 99 reversible plies counted from the set-up: a mate given
    by the hundredth ply is reported at its distance and played; a mate that
    would come after it is not, also when its last move would be a capture or
    a pawn move."""
    e = ctx.engine()
    for what, colour, fen, moves, (expected,) in colours(FIFTY):
        with step(what, colour, "(the case)"):
            game = [record(ctx, fen, moves[:k]) for k in range(len(moves) + 1)]
            check([plies for _, plies in game] == list(range(len(moves) + 1)), "a move that is not quiet")
            check(len(set(key for key, _ in game)) == len(game), "a position comes twice")
            check(stockfish_score(ctx, fen, moves, 14) == expected, "stockfish does not score %s %s" % expected)
        with step(what, colour):
            best, infos = engine_search(ctx, e, fen, moves, "go depth 12")
            got = final_score(infos)
            if expected[0] == "mate":
                check(got == expected, "final score %s %s, expected %s %s" % (got + expected))
                check(stockfish_score(ctx, fen, moves, 14, [best]) == expected,
                      "stockfish: bestmove %s does not score %s %s" % ((best,) + expected))
            else:
                check(is_draw_score(got), "final score %s %s for a draw" % got)


@group
def pv_ends_at_draw(ctx):
    """No printed line runs on past a position where the game ends by rule (a
    third occurrence counting the game, the hundredth reversible ply) or the
    search does (a repetition of the line's own path); a perpetual check's line
    ends at the repetition, a line from 96 to 99 plies at the hundredth ply or
    at its mate."""
    e = ctx.engine()
    perpetual = [("perpetual check, %d plies of it before the root" % plies, PERPETUAL_FEN,
                  " ".join((PERPETUAL * 2)[:plies]), length, end) for plies, length, end in PERPETUAL_LINES]
    for what, colour, fen, moves, (length, end) in colours(perpetual):
        with step(what, colour):
            _, infos = engine_search(ctx, e, fen, moves, "go depth 12")
            line, got = check_lines(ctx, fen, moves, infos)
            mirrored = [m if colour == "white" else mirror_move(m)
                        for m in (PERPETUAL * 3)[len(moves):len(moves) + length]]
            check(line == mirrored and got == end, "line %s ending at %s, expected %s ending at %s"
                  % (" ".join(line), got, " ".join(mirrored), end))
    for what, colour, fen, moves, (expected,) in colours(FIFTY + LOCKED):
        with step(what, colour):
            _, infos = engine_search(ctx, e, fen, moves, "go depth 12")
            line, got = check_lines(ctx, fen, moves, infos)
            kind, n = expected
            if kind == "mate":
                want = (2 * n - 1 if n > 0 else -2 * n, "mate")
            else:
                want = (100 - len(moves), "fifty")
            check((len(line), got) == want, "line %s ending at %s, expected %d moves ending at %s"
                  % ((" ".join(line), got) + want))
    # Games where the line may end anywhere, but not past the end of the game.
    anywhere = [("wandering rooks, %d plies" % n, WANDER_FEN, " ".join(WANDER[:n])) for n in (97, 99)]
    anywhere.append(SEEN_BEFORE[0][:3])
    for what, colour, fen, moves, _ in colours(anywhere):
        with step(what, colour):
            _, infos = engine_search(ctx, e, fen, moves, "go depth 10")
            check_lines(ctx, fen, moves, infos)


if __name__ == "__main__":
    sys.exit(protocol_tests.main(GROUPS, __doc__))
