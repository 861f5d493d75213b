#!/usr/bin/env python3
"""What a search answers, through the pipes: roots that repeat the game,
"go mate", the closing line before "bestmove", infinite and ponder searches with
nothing to search, "epd" after "go searchmoves", and the "CPUTime" clock.

    search_answer_tests.py ENGINE GROUP...   (GROUP "all" runs every group)

Every read has a deadline; stockfish decides what is legal and how far a mate
is. Every case runs for both colours: the black case is the white one with
the board mirrored. Exit code 0 when every group passes, 1 otherwise.
"""

import collections
import os
import re
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_engine import TIME_SCALE, info_fields  # noqa: E402
import protocol_tests  # noqa: E402
from protocol_tests import (BLACK_FEN, MATES, check, depth_lines, position_command, search,  # noqa: E402
                            step)
import game_referee  # noqa: E402

START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
MATED = "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1"
STALEMATED = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"

# 104 reversible plies, no position twice: kings and rooks wander while the
# pawns wait.
WANDER_FEN = "r3k3/pp6/8/8/8/8/PP6/R3K3 w - - 0 1"
WANDER = ("a1b1 e8d7 e1f1 d7c8 b1e1 a8b8 e1d1 c8c7 d1d7 c7b6 f1e2 b8f8 d7d2 f8h8 e2f1 b6c7 f1f2 h8h5 "
          "d2d4 c7c8 f2e3 h5h8 d4d1 h8f8 e3d3 c8b8 d3e3 f8f1 d1d3 b8c8 d3d5 f1f8 d5b5 f8f4 e3d3 f4f8 "
          "b5a5 f8f1 a5e5 f1f2 e5b5 f2f6 b5a5 c8d8 a5e5 f6h6 d3e3 h6c6 e5d5 d8c8 e3e4 c6c2 d5d8 c8c7 "
          "d8d6 c2h2 e4d3 h2d2 d3e3 c7c8 d6a6 d2d4 a6c6 c8b8 c6c4 d4d3 e3f2 d3d4 c4a4 d4h4 a4e4 h4h6 "
          "f2f3 h6h7 e4g4 b8a8 g4g7 h7h8 g7g3 h8h7 f3e2 h7h4 e2e3 h4h2 e3d3 h2h4 d3e2 h4f4 g3g8 f4f8 "
          "g8g6 f8f3 g6b6 f3f5 e2d3 a8b8 b6a6 b8c8 a6e6 f5f1 e6e3 f1f8 d3c2 f8f4").split()

GROUPS = {}


def group(fn):
    GROUPS[fn.__name__] = fn
    return fn


# -- colours ------------------------------------------------------------------

def mirror_fen(fen):
    """The position with the board turned and the colours exchanged."""
    fields = fen.split()
    board = "/".join(reversed(fields[0].split("/"))).swapcase()
    side = "b" if fields[1] == "w" else "w"
    castling = fields[2] if fields[2] == "-" else "".join(sorted(fields[2].swapcase(), key="KQkq".index))
    ep = fields[3] if fields[3] == "-" else fields[3][0] + str(9 - int(fields[3][1]))
    return " ".join([board, side, castling, ep] + fields[4:])


def mirror_move(move):
    return move[0] + str(9 - int(move[1])) + move[2] + str(9 - int(move[3])) + move[4:]


def mirror_words(words):
    """"go" words for the other colour: its clock, its moves."""
    swap = {"wtime": "btime", "btime": "wtime", "winc": "binc", "binc": "winc"}
    return " ".join(swap.get(w, mirror_move(w) if re.match(r"[a-h][1-8][a-h][1-8]", w) else w)
                    for w in words.split())


def both_colours(fen, moves=(), words=""):
    """(colour, fen, moves, words) for the case as given and mirrored: the
    colour is the one that moves first."""
    for colour, mirrored in (("white", fen.split()[1] == "b"), ("black", fen.split()[1] == "w")):
        if mirrored:
            yield colour, mirror_fen(fen), [mirror_move(m) for m in moves], mirror_words(words)
        else:
            yield colour, fen, list(moves), words


# -- what the engine wrote --------------------------------------------------

Closing = collections.namedtuple("Closing", "nodes score depth seldepth")


def closing(infos):
    """The closing "info depth ... seldepth ... nodes ... score ..." line of a
    search: the last info line with a score and no principal variation."""
    lines = [f for f in infos if "score" in f and "pv" not in f and "multipv" not in f]
    check(lines, "no closing info line")
    f = lines[-1]
    return Closing(f["nodes"], f["score"], f.get("depth"), f.get("seldepth"))


def searched(infos):
    """The search ran: its closing line counts nodes. (Principal variations
    come from depth 7 on, which a short search on a loaded machine may not
    reach.)"""
    return closing(infos)[0] > 0


def stockfish_mate(ctx, fen, move, n):
    """The mate in moves that stockfish proves for move, the first move of
    a mate in n or fewer from fen, or None (at most five seconds)."""
    engine = ctx.oracle.engine
    engine.send(position_command(fen))
    engine.send("go mate %d movetime 5000 searchmoves %s" % (n, move))
    _, before = engine.expect(r"bestmove", 30, "stockfish's bestmove")
    scores = [f["score"] for f in (info_fields(l) for l in before)
              if f and "score" in f and "pv" in f and "bound" not in f]
    if scores and scores[-1][0] == "mate" and scores[-1][1] > 0:
        return scores[-1][1]
    return None


def allows_mate_in_one(ctx, fen, moves):
    """Some reply of the opponent mates at once."""
    for reply in sorted(ctx.oracle.legal_moves(fen, moves)):
        after = list(moves) + [reply]
        if not ctx.oracle.legal_moves(fen, after) and ctx.oracle.board(fen, after)[1]:
            return True
    return False


def held_until(e, ender, quiet=0.5):
    """No "bestmove" for quiet seconds; then ender brings exactly one, which
    is returned with the lines before it."""
    early = e.drain(quiet)
    check(not any(l.startswith("bestmove") for l in early), "bestmove before %r" % ender)
    e.send(ender)
    best, ponder, before = e.best_move(5)
    return best, ponder, [f for f in (info_fields(l) for l in early + before) if f]


# ---------------------------------------------------------------------------
@group
def repeated_roots(ctx):
    """A root that repeats a position of the game, or that comes after 100 or
    more reversible plies, is searched like any other."""
    e = ctx.engine()
    # The knight went out and came back: taking on b5 lets Re1 mate. A
    # search sees it. Going back out with c3b1 brings a position seen once
    # before the root, which draws nothing, so also where white is worse (the
    # second case) c3b1 is no way out: it lets Re1 mate.
    knight_back = ["c3b1", "g8h8", "b1c3", "h8g8"]
    home = ["g1f3", "g8f6", "f3g1", "f6g8"]
    cases = [
        # (why, fen, moves, go, the answer must not allow a mate in one)
        ("the knight's return", "4r1k1/5ppp/8/1p6/8/2N5/PR3PPP/6K1 w - - 0 1", knight_back,
         "go wtime 6000 btime 6000", True),
        ("the knight's return, a rook down", "4r1k1/5ppp/8/1p6/8/2N5/P4PPP/6K1 w - - 0 1", knight_back,
         "go wtime 6000 btime 6000", True),
        ("both knights back home", START_FEN, home, "go depth 10", True),
        ("twice back home", START_FEN, home * 2, "go movetime 300", True),
    ]
    for why, fen, moves, go, safe in cases:
        for colour, f, ms, _ in both_colours(fen, moves):
            with step(why, colour, go):
                fen_now, _ = ctx.oracle.board(f, ms)
                fen_before, _ = ctx.oracle.board(f, ms[:-4])
                check(fen_now.split()[:4] == fen_before.split()[:4], "the case does not repeat its root")
                e.send("ucinewgame")
                e.send(position_command(f, ms))
                best, _, infos = search(ctx, e, f, ms, go)
                check(searched(infos), "the root was not searched: %s" % closing(infos)[0])
                if safe:
                    check(not allows_mate_in_one(ctx, f, ms + [best]), "bestmove %s allows a mate in one" % best)
                if go.startswith("go depth"):
                    check(max(i["depth"] for i in depth_lines(infos)) == 10, "go depth 10 did not reach depth 10")
    # From 100 reversible plies on: white to move after 100, black after 101.
    for plies in (100, 101):
        with step(plies, "reversible plies"):
            moves = WANDER[:plies]
            fen_now, _ = ctx.oracle.board(WANDER_FEN, moves)
            check(int(fen_now.split()[4]) == plies, "stockfish counts %s reversible plies" % fen_now.split()[4])
            e.send("ucinewgame")
            e.send(position_command(WANDER_FEN, moves))
            _, _, infos = search(ctx, e, WANDER_FEN, moves, "go depth 8")
            check(searched(infos), "the root was not searched")
    # An analysis of a repeated root deepens as usual and answers at "stop".
    for colour, f, ms, _ in both_colours(START_FEN, ["g1f3", "g8f6", "f3g1", "f6g8"]):
        with step("go infinite,", colour):
            e.send(position_command(f, ms))
            e.send("go infinite")
            best, _, infos = held_until(e, "stop")
            check(best in ctx.oracle.legal_moves(f, ms), "bestmove %s" % best)
            depths = [i["depth"] for i in infos if "depth" in i]
            check(depths and max(depths) < 60, "%s iterations in half a second" % max(depths or [0]))
            check(searched(infos), "the root was not searched")
            e.sync()


@group
def repeated_root_in_game(ctx):
    """Real games against stockfish, refereed, whose opening brings the
    engine's first root back to an earlier position: every root of the game
    that repeats is searched (or answered from the PV hash, with its line)."""
    for colour, opening in (("white", "g1f3 g8f6 f3g1 f6g8"), ("black", "g1f3 g8f6 f3g1 f6g8 g1f3")):
        with step("the engine plays", colour):
            answers = []
            clock, increment = int(4000 * TIME_SCALE), int(40 * TIME_SCALE)
            game_referee.play(ctx.argv[0], "stockfish:3", opening, colour, clock, increment, 24, False, 0, 1, answers)
            check(answers, "no answers recorded")
            seen = {}
            repeated = 0
            for moves, best, before in answers:
                for k in range(len(moves) + 1):
                    if k not in seen:
                        seen[k] = " ".join(ctx.oracle.board(None, moves[:k])[0].split()[:4])
                if seen[len(moves)] not in [seen[k] for k in range(len(moves))]:
                    continue
                repeated += 1
                infos = [f for f in (info_fields(l) for l in before) if f]
                # The first search of a new game has nothing stored to answer from.
                first = len(moves) == len(opening.split())
                check(closing(infos)[0] > 0 or (depth_lines(infos) and not first),
                      "the root after %s was not searched" % " ".join(moves))
            check(repeated, "no root of the game repeated")


@group
def go_mate(ctx):
    """"go mate N" answers once it has proven a mate in N moves or fewer, and
    only then (or at "stop", at the end of its clock or nodes)."""
    e = ctx.engine()
    positions = [(fen, n) for fen, n, _ in MATES] + [("8/8/8/7p/5kp1/3b4/6r1/4K3 b - - 0 1", 2)]
    for fen, n in positions:
        for colour, f, _, _ in both_colours(fen):
            # ("go" words, the mate asked for)
            gos = [("go mate %d" % n, n), ("go mate %d" % (n + 2), n + 2),
                   ("go mate %d wtime 60000 btime 60000" % n, n)]
            if n == 1:
                gos += [("go mate 0", 1), ("go mate -3", 1)]  # below 1 counts as 1
            for go, wanted in gos:
                with step(f, go):
                    e.send("ucinewgame")
                    e.send(position_command(f))
                    t = time.monotonic()
                    best, _, infos = search(ctx, e, f, [], go, timeout=20)
                    check(time.monotonic() - t < 10 * TIME_SCALE, "the mate took %.1f s" % (time.monotonic() - t))
                    proven = stockfish_mate(ctx, f, best, wanted)
                    check(proven is not None and proven <= wanted, "bestmove %s does not mate in %d (stockfish: "
                          "mate %s)" % (best, wanted, proven))
                    kind, k = closing(infos)[1]
                    check(kind == "mate" and 1 <= k <= wanted, "closing score %s %s for a mate in %d"
                          % (kind, k, wanted))
                    lines = depth_lines(infos)
                    if lines:
                        check(lines[-1]["score"] == (kind, k), "last line %s, closing score %s"
                              % (lines[-1]["score"], (kind, k)))
            if n == 1:
                continue
            # No mate that short: the search goes on until it is stopped or
            # its clock or node count runs out.
            for go, ender in [("go mate %d" % (n - 1), "stop"), ("go mate %d infinite" % (n - 1), "stop"),
                              ("go mate %d wtime 3000 btime 3000" % (n - 1), None),
                              ("go mate %d nodes 100000" % (n - 1), None)]:
                with step(f, go, ender):
                    e.send(position_command(f))
                    e.send(go)
                    if ender:
                        best, _, _ = held_until(e, ender)
                    else:
                        best, _, _ = e.best_move(3)
                    check(best in ctx.oracle.legal_moves(f), "bestmove %s" % best)
                    check(not any(l.startswith("bestmove") for l in e.sync()), "a second bestmove")
    # Without any mate it runs like "go infinite".
    for colour, f, _, _ in both_colours(BLACK_FEN):
        with step("no mate at all,", colour):
            e.send(position_command(f))
            e.send("go mate 1")
            best, _, _ = held_until(e, "stop")
            check(best in ctx.oracle.legal_moves(f), "bestmove %s" % best)


@group
def closing_line(ctx):
    """The closing line gives the score of the "info depth" lines with their
    depth and selective depth, the position's own result at depth 0 without
    moves, and never an earlier search's."""
    e = ctx.engine()
    # A search to its depth: the last line's score.
    for fen, go in [(BLACK_FEN, "go depth 9"), (MATES[1][0], "go depth 8"), (MATES[3][0], "go depth 9"),
                    ("8/8/8/7p/5kp1/3b4/6r1/4K3 b - - 0 1", "go depth 8")]:
        for colour, f, _, _ in both_colours(fen):
            with step(f, go):
                e.send("ucinewgame")
                e.send(position_command(f))
                _, _, infos = search(ctx, e, f, [], go)
                last = depth_lines(infos)[-1]
                if "bound" not in last:
                    got = closing(infos)
                    check((got.score, got.depth, got.seldepth) == (last["score"], last["depth"], last["seldepth"]),
                          "closing line %s, last line %s" % (got, last))
    # No legal move, after a search that scored something else.
    for fen, result in [(MATED, ("mate", 0)), (STALEMATED, ("cp", 0))]:
        for colour, f, _, _ in both_colours(fen):
            for before in ("go depth 8", "go mate 1"):
                with step(f, "after", before):
                    earlier = MATES[0][0] if before == "go mate 1" else BLACK_FEN
                    e.send(position_command(earlier))
                    _, _, infos = search(ctx, e, earlier, [], before)
                    e.send(position_command(f))
                    best, _, infos = search(ctx, e, f, [], "go depth 5")
                    check(closing(infos) == (0, result, 0, 0), "closing line %s, expected %s at depth 0"
                          % (closing(infos), result))
    # A search that ends before any result shows its own position's
    # evaluation: not the mate just found elsewhere.
    for colour, f, _, _ in both_colours(BLACK_FEN):
        with step("go depth 0 after a mate,", colour):
            e.send("ucinewgame")
            e.send(position_command(MATES[0][0]))
            search(ctx, e, MATES[0][0], [], "go mate 1")
            e.send(position_command(f))
            _, _, infos = search(ctx, e, f, [], "go depth 0")
            got = closing(infos)
            check(got.score[0] == "cp" and abs(got.score[1]) < 300 and (got.depth, got.seldepth) == (0, 0),
                  "closing line %s" % (got,))


@group
def held_answers(ctx):
    """"go infinite" and "go ponder" answer only at "stop" or "ponderhit",
    also with no legal move and with "searchmoves" that name none."""
    e = ctx.engine()
    cases = [
        # (position, "go" words after the mode, score of the closing line)
        (MATED, [], "", ("mate", 0)),
        (STALEMATED, [], "", ("cp", 0)),
        (START_FEN, ["e2e4"], "searchmoves e2e4 d2d4", None),
        (START_FEN, [], "searchmoves e7e5 e2e5", None),
    ]
    for fen, moves, searchmoves, result in cases:
        for colour, f, ms, words in both_colours(fen, moves, searchmoves):
            for go, ender in [("go infinite", "stop"), ("go ponder", "ponderhit"),
                              ("go ponder wtime 1000 btime 1000", "stop")]:
                with step(f, ms, go, words, ender):
                    e.send(position_command(f, ms))
                    e.send((go + " " + words).strip())
                    best, ponder, infos = held_until(e, ender)
                    check(best == "0000" and ponder is None, "bestmove %s ponder %s" % (best, ponder))
                    # With moves left out by "searchmoves", the evaluation of the root.
                    expected = result or ("cp", closing(infos)[1][1])
                    check(closing(infos) == (0, expected, 0, 0), "closing line %s, expected %s at depth 0"
                          % (closing(infos), expected))
                    # The answer is out: nothing more, whatever comes.
                    e.send("stop")
                    e.send("ponderhit")
                    check(not any(l.startswith("bestmove") for l in e.sync()), "a second bestmove")
            # A GUI that moves on without "stop" still gets the answer first.
            with step(f, ms, "go infinite", words, "then a new position"):
                e.send(position_command(f, ms))
                e.send(("go infinite " + words).strip())
                e.quiet(0.5)
                e.send("position startpos")
                e.send("go depth 3")
                first, _, _ = e.best_move(5)
                check(first == "0000", "first bestmove %s" % first)
                second, _, _ = e.best_move(5)
                check(second in ctx.oracle.legal_moves(), "second bestmove %s" % second)
                check(not any(l.startswith("bestmove") for l in e.sync()), "a third bestmove")


@group
def epd_after_searchmoves(ctx):
    """"epd" searches every move of its positions, whatever the last "go"
    restricted the root to."""
    work = tempfile.mkdtemp(dir=ctx.tmp)
    with open(os.path.join(work, "op.epd"), "w") as f:
        f.write(START_FEN + "\n" + BLACK_FEN + "\n")
    e = ctx.engine(cwd=work)
    for go in ("go depth 2 searchmoves g1f3", "go depth 2 searchmoves a7a5", "go infinite searchmoves h7h8"):
        with step(go):
            e.send("position startpos")
            e.send(go)
            if "infinite" in go:
                e.quiet(0.3)
                e.send("stop")
            e.best_move(5)
            e.sync()
            e.send("epd 100")
            for k in (1, 2):
                m, before = e.expect(r"Position (\d+): (\d+) \[", 10, "Position line %d" % k)
                check(int(m.group(1)) == k and int(m.group(2)) >= 2, "line %r" % m.group(0))
                check(not before, "lines among the Position lines: %s" % before)
            check(not e.sync(), "more lines after epd")
    # And the next "go" searches all moves again.
    e.send(position_command(BLACK_FEN))
    best, _, infos = search(ctx, e, BLACK_FEN, [], "go depth 7")
    check(searched(infos), "no search after epd")


@group
def cputime(ctx):
    """With "CPUTime" the engine's own clock starts at the first "go" that
    gives the side to move its time, not at a depth or analysis search."""
    e = ctx.engine()
    e.send("setoption name CPUTime value true")
    for first in ("go depth 3", "go movetime 50", "go infinite", "go btime 1 binc 0"):
        for colour, f, ms, words in both_colours(START_FEN, ["e2e4", "e7e5"], first):
            with step(words, colour):
                e.send("ucinewgame")
                e.send(position_command(f, ms))
                e.send(words)
                if words == "go infinite":
                    e.quiet(0.2)
                    e.send("stop")
                e.best_move(5)
                e.sync()
                # 600 s on the clock make an own clock of 60 s: a target of
                # two seconds, of which the search takes a fifth at the least.
                # A clock started at 0 would answer at once.
                t = time.monotonic()
                e.send("go wtime 600000 btime 600000")
                best, _, before = e.best_move(30)
                spent = time.monotonic() - t
                check(best in ctx.oracle.legal_moves(f, ms), "bestmove %s" % best)
                infos = [i for i in (info_fields(l) for l in before) if i]
                check(spent > 0.2, "the move took %.3f s" % spent)
                check(spent < 19 * TIME_SCALE, "the move took %.1f s" % spent)
                depth = max(i.get("depth", 0) for i in infos)
                check(depth >= 4, "depth %d" % depth)
    e.send("setoption name CPUTime value false")
    e.sync()


if __name__ == "__main__":
    sys.exit(protocol_tests.main(GROUPS, __doc__))
