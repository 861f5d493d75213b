#!/usr/bin/env python3
"""Mate distances through the pipes: a reported mate is never nearer than the
true one, with one process and with four; "go mate N" with four processes;
the depth and selective depth of the closing line.

    mate_distance_tests.py ENGINE GROUP...   (GROUP "all" runs every group)

The truth for three men comes from the Gaviota tablebase through
tests/tools/gaviota_dtm (VESK_GAVIOTA_DTM names the tool, VESK_GAVIOTA_TABLES
its tables); for more men from stockfish's mate search, checked when it is
used. Every read has a deadline, and every case runs for both colours: the
black case is the white one mirrored. Exit code 0 when every group passes,
1 otherwise.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_engine import Failure, TIME_SCALE, info_fields  # noqa: E402
import protocol_tests  # noqa: E402
from protocol_tests import (BLACK_FEN, MATED, MATES, ONE_MOVE, STALEMATED, check, depth_lines,  # noqa: E402
                            position_command, step)
from search_answer_tests import both_colours, stockfish_mate  # noqa: E402

START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
MIDDLE_GAME = "2r2rk1/1bqnbppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 13"

# Positions with a known shortest mate: (FEN, the side to move mates in T
# moves (T > 0) or is mated in -T, the depth of the "go depth" searches,
# whether the closing line of those must show exactly T: else one process
# must show a mate of the right side). Three men: the tablebase checks T;
# more: stockfish. All are mates whose distance shrank when mate scores in
# the hash tables counted from the wrong ply.
DISTANCES = [
    ("8/7k/5K2/8/6p1/8/8/5R2 w - - 0 73", 5, 30, True),
    ("8/8/8/8/5rk1/8/p7/3K4 b - - 0 1", 3, 18, True),
    ("8/8/1k2q3/8/8/8/6K1/8 b - - 0 69", 7, 16, False),
    ("8/4p3/6b1/8/1N3Q2/K7/8/k7 w - - 0 1", 2, 20, True),
    ("8/8/8/5R2/4K3/8/2k5/8 b - - 0 1", -10, 24, False),
    ("8/5R2/8/8/6k1/8/3K4/8 w - - 0 1", 10, 24, False),
    ("8/6R1/8/8/8/2k5/6K1/8 w - - 0 1", 11, 24, False),
    ("8/8/8/8/8/5k2/7Q/K7 b - - 0 1", -9, 16, False),
]

GROUPS = {}


def group(fn):
    GROUPS[fn.__name__] = fn
    return fn


# -- the truth ----------------------------------------------------------------

def men(fen):
    return sum(c.isalpha() for c in fen.split()[0])


def tablebase(fens):
    """{FEN: distance} from the tablebase: T > 0 when the side to move mates
    in T moves, -T when it is mated in T, None for a draw."""
    tool = os.environ.get("VESK_GAVIOTA_DTM")
    tables = os.environ.get("VESK_GAVIOTA_TABLES", "/usr/share/gaviotatb/gtb4")
    check(tool, "VESK_GAVIOTA_DTM does not name the tablebase tool (tests/tools/gaviota_dtm)")
    fens = sorted(set(fens))
    try:
        result = subprocess.run([tool, tables], input="".join(f + "\n" for f in fens), capture_output=True,
                                text=True, timeout=30 * TIME_SCALE)
    except (OSError, subprocess.TimeoutExpired) as error:
        raise Failure("the tablebase tool %s: %s" % (tool, error))
    answers = result.stdout.split("\n")[:len(fens)]
    check(result.returncode == 0 and len(answers) == len(fens), "%s %s: exit code %s, %s"
          % (tool, tables, result.returncode, result.stderr.strip() or result.stdout[-300:]))
    distances = {}
    for fen, answer in zip(fens, answers):
        words = answer.split()
        check(words and words[0] in ("mates", "mated", "draw"), "the tablebase on %s: %r" % (fen, answer))
        distances[fen] = None if words[0] == "draw" else int(words[1]) * (1 if words[0] == "mates" else -1)
    return distances


def stockfish_search(ctx, fen, go):
    """The score of stockfish's last principal variation after go."""
    engine = ctx.oracle.engine
    engine.send("ucinewgame")
    engine.send(position_command(fen))
    engine.send(go)
    _, before = engine.expect(r"bestmove", 60, "stockfish's bestmove after %s" % go)
    scores = [f["score"] for f in (info_fields(l) for l in before)
              if f and "score" in f and "pv" in f and "bound" not in f]
    return scores[-1] if scores else None


def proven_distance(ctx, fen, distance):
    """distance, once the oracle agrees: the tablebase for three men; else
    stockfish finds a mate in exactly that many moves, and none shorter in
    two million nodes of a search for one."""
    if men(fen) == 3:
        found = tablebase([fen])[fen]
        check(found == distance, "the tablebase: %s, the case says %s" % (found, distance))
        return distance
    check(distance > 0, "stockfish proves only mates the side to move gives")
    found = stockfish_search(ctx, fen, "go mate %d" % distance)
    check(found == ("mate", distance), "stockfish's go mate %d: %s" % (distance, found))
    if distance > 1:
        found = stockfish_search(ctx, fen, "go mate %d nodes 2000000" % (distance - 1))
        check(found == ("mate", distance), "stockfish's go mate %d: %s" % (distance - 1, found))
    return distance


def after_moves(ctx, fen, moves):
    """{move: FEN after it} for the legal ones among moves."""
    legal = ctx.oracle.legal_moves(fen)
    return {m: ctx.oracle.board(fen, [m])[0] for m in set(moves) if m in legal}


def describe(distance):
    if distance is None:
        return "a draw"
    return "mate in %d" % distance if distance > 0 else "mated in %d" % -distance


# -- what the engine wrote -----------------------------------------------------

def run_go(ctx, e, fen, go, timeout=60, ender=None, answer=None):
    """Sends the position and go (and ender half a second later); returns
    (bestmove, info field dicts) once the one "bestmove" is there and is a
    legal move (or answer, when given)."""
    e.send(position_command(fen))
    e.send(go)
    early = e.drain(0.5) if ender else []
    check(not any(l.startswith("bestmove") for l in early), "%s: bestmove before %s" % (go, ender))
    if ender:
        e.send(ender)
    best, _, before = e.best_move(timeout)
    before = early + before
    legal = ctx.oracle.legal_moves(fen)
    if answer is None:
        check(best in legal or (not legal and best == "0000"), "%s: bestmove %s" % (go, best))
    else:
        check(best == answer, "%s: bestmove %s, expected %s" % (go, best, answer))
    after = e.sync()
    check(not any(l.startswith("bestmove") for l in after), "%s: a second bestmove" % go)
    return best, [f for f in (info_fields(l) for l in before) if f]


def closing(infos):
    """The closing line: the last scored info line without a principal
    variation."""
    lines = [f for f in infos if "score" in f and "pv" not in f and "multipv" not in f]
    check(lines, "no closing info line")
    return lines[-1]


def claims(infos, best, searched_to):
    """The mates that the lines prove, as (line, K, move, for the root): K > 0
    proves that the side to move mates in K moves or fewer, K <= 0 that it is
    mated in -K or fewer; after the move, the opponent is mated in K - 1 or
    mates in -K. A lower bound proves no mate against the side to move, an
    upper bound none for it. The line of a new best move proves its mate for
    the root only when it gives one; a mate against the root is proven by the
    last line of a finished iteration (searched_to: the depth a "go depth"
    finished) and by the closing line after "go depth"."""
    scored = [f for f in infos if "score" in f and "multipv" not in f]
    finished = max([f["depth"] for f in infos if "depth" in f and "score" not in f] + [0]) - 1
    if searched_to is not None:
        finished = max(finished, searched_to)
    last_of_depth = {}
    for i, f in enumerate(scored):
        if "pv" in f and "bound" not in f:
            last_of_depth[f["depth"]] = i
    found = []
    for i, f in enumerate(scored):
        kind, k = f["score"]
        if kind != "mate" or f.get("bound") == ("upperbound" if k > 0 else "lowerbound"):
            continue
        move = f["pv"][0] if "pv" in f else best
        if k > 0:
            root = True
        elif "pv" in f:
            root = "bound" not in f and f["depth"] <= finished and last_of_depth.get(f["depth"]) == i
        else:
            root = searched_to is not None
        found.append((f, k, move, root))
    return found


def check_claims(ctx, fen, truth, infos, best, searched_to=None):
    """Every mate the lines prove is there: for the root against truth, for
    a move against the tablebase where the position has three men."""
    found = claims(infos, best, searched_to)
    moves = {}
    if men(fen) == 3:
        after = after_moves(ctx, fen, [move for _, _, move, _ in found])
        distances = tablebase(after.values())
        moves = {m: distances[after[m]] for m in after}
    for f, k, move, root in found:
        what = "score mate %d%s (depth %s, pv %s)" % (k, " " + f["bound"] if "bound" in f else "", f.get("depth"),
                                                     " ".join(f.get("pv", [])[:6]) or "none")
        if root:
            ok = truth is not None and (0 < truth <= k if k > 0 else -k >= -truth >= 0)
            check(ok, "%s, but the position is %s" % (what, describe(truth)))
        if move in moves:
            reply = moves[move]
            ok = reply is not None and (0 <= -reply <= k - 1 if k > 0 else 0 < reply <= -k)
            check(ok, "%s, but after %s the opponent is %s" % (what, move, describe(reply)))
    return found


# ---------------------------------------------------------------------------
@group
def mate_distances(ctx):
    """With one process and with four, to a depth and for a short time:
    every mate the engine reports is at least as far as the true one; a
    search deep enough shows the mate, a short one exactly."""
    cases = [(colour, f, proven_distance(ctx, f, t), depth, exact)
             for fen, t, depth, exact in DISTANCES for colour, f, _, _ in both_colours(fen)]
    for threads in (1, 4):
        e = ctx.engine(threads=threads)
        for colour, fen, truth, depth, exact in cases:
            for go in ("go depth %d" % depth, "go movetime 200"):
                with step("Threads", threads, colour, fen, go, "(%s)" % describe(truth)):
                    e.send("ucinewgame")
                    best, infos = run_go(ctx, e, fen, go)
                    searched_to = depth if go.startswith("go depth") else None
                    check_claims(ctx, fen, truth, infos, best, searched_to)
                    if searched_to is None:
                        continue
                    kind, k = closing(infos)["score"]
                    if exact:
                        check((kind, k) == ("mate", truth), "go depth %d: closing score %s %s" % (depth, kind, k))
                    elif threads == 1:
                        check(kind == "mate" and (k > 0) == (truth > 0), "go depth %d: closing score %s %s"
                              % (depth, kind, k))
        e.close()


@group
def go_mate_threads(ctx):
    """"go mate N" with four processes: the answer mates in N moves or fewer
    and the closing line shows a mate no nearer than the true one."""
    positions = [(fen, t) for fen, t, _, _ in DISTANCES if 2 <= t <= 5]
    positions += [(fen, n) for fen, n, _ in MATES if n >= 2]
    positions += [("8/8/3Q4/8/8/2k5/K7/8 w - - 0 1", 4), ("1k6/8/4K3/8/7R/8/8/8 w - - 0 1", 5)]
    e = ctx.engine(threads=4)
    for fen, t in positions:
        for colour, f, _, _ in both_colours(fen):
            truth = proven_distance(ctx, f, t)
            for n in (t, t + 1):
                go = "go mate %d" % n
                with step(colour, f, go, "(mate in %d)" % truth):
                    e.send("ucinewgame")
                    best, infos = run_go(ctx, e, f, go, timeout=30)
                    if men(f) == 3:
                        after = ctx.oracle.board(f, [best])[0]
                        reply = tablebase([after])[after]
                        check(reply is not None and 0 <= -reply <= n - 1, "bestmove %s: then the opponent is %s"
                              % (best, describe(reply)))
                    else:
                        proven = stockfish_mate(ctx, f, best, n)
                        check(proven is not None and proven <= n, "bestmove %s does not mate in %d (stockfish: "
                              "mate %s)" % (best, n, proven))
                    kind, k = closing(infos)["score"]
                    check(kind == "mate" and truth <= k <= n, "closing score %s %s" % (kind, k))
                    check_claims(ctx, f, truth, infos, best)


def check_closing_depth(infos, depth=None, line_depth=True):
    """The closing line has the selective depth and score of the last line
    that carried its score (a scored line with a principal variation, not an
    upper bound), and its depth unless line_depth is false; and depth when
    given."""
    last = closing(infos)
    check("depth" in last and "seldepth" in last, "closing line without depth and seldepth: %s" % last)
    carried = [f for f in depth_lines(infos) if "score" in f and f.get("bound") != "upperbound"]
    if depth is not None:
        check(last["depth"] == depth, "closing depth %d, expected %d" % (last["depth"], depth))
    if carried:
        f = carried[-1]
        fields = ("depth", "seldepth", "score") if line_depth else ("seldepth", "score")
        check(all(last[k] == f[k] for k in fields), "closing depth %d seldepth %d score %s, the last line "
              "depth %d seldepth %d score %s" % (last["depth"], last["seldepth"], last["score"], f["depth"],
                                                 f["seldepth"], f["score"]))
    else:
        # Lines start at depth 7.
        check(last["depth"] < 7, "closing depth %d without a line" % last["depth"])
    return last


@group
def closing_depth(ctx):
    """The closing line's depth and selective depth are those of the result
    its score comes from: the last iteration of "go depth", the PV hash's
    entry when it answers at once, 0 when no iteration finished."""
    # "go depth N": depth N and the selective depth of its last line.
    for threads in (1, 4):
        e = ctx.engine(threads=threads)
        for fen, depth in [(BLACK_FEN, 10), (MIDDLE_GAME, 9), (MATES[3][0], 8), (DISTANCES[4][0], 16)]:
            for colour, f, _, _ in both_colours(fen):
                with step("Threads", threads, colour, f, "go depth", depth):
                    e.send("ucinewgame")
                    _, infos = run_go(ctx, e, f, "go depth %d" % depth)
                    check_closing_depth(infos, depth)
        e.close()
    e = ctx.engine()
    # The same position again with a clock after a search that took far
    # longer than the clock's target: the PV hash answers with its entry.
    for fen, depth in [(BLACK_FEN, 11), (MIDDLE_GAME, 10)]:
        for colour, f, _, _ in both_colours(fen):
            with step(colour, f, "go depth", depth, "then a clock"):
                e.send("ucinewgame")
                run_go(ctx, e, f, "go depth %d" % depth)
                best, infos = run_go(ctx, e, f, "go wtime 1000 btime 1000")
                lines = depth_lines(infos)
                check(len(lines) == 1 and lines[0]["depth"] == depth and lines[0]["pv"][0] == best,
                      "not answered from the PV hash at depth %d: %s" % (depth, lines))
                check_closing_depth(infos, depth)
    # No iteration finished: depth 0, selective depth 0.
    cases = [
        # (position, "go" words, ender or None, the answer or None for a legal move)
        (BLACK_FEN, "go depth 0", None, None),
        (MATED, "go depth 5", None, "0000"),
        (STALEMATED, "go movetime 100", None, "0000"),
        (MATED, "go infinite", "stop", "0000"),
        (START_FEN, "go depth 4 searchmoves e7e5", None, "0000"),
        (START_FEN, "go infinite searchmoves e7e5 e2e5", "stop", "0000"),
        (BLACK_FEN, "go wtime 1000 btime 1000 searchmoves e2e4", None, "0000"),
    ]
    for fen, go, ender, answer in cases:
        for colour, f, _, words in both_colours(fen, (), go):
            with step(colour, f, words, ender or ""):
                e.send("ucinewgame")
                _, infos = run_go(ctx, e, f, words, ender=ender, answer=answer)
                last = check_closing_depth(infos, 0)
                check(last["seldepth"] == 0, "closing seldepth %d" % last["seldepth"])
    # A stopped analysis shows the iteration its score comes from; so does
    # a search on the clock. A single legal move is searched to depth 2 and
    # its line shows depth 6.
    for fen, go, ender in [(BLACK_FEN, "go infinite", "stop"), (MIDDLE_GAME, "go infinite", "stop"),
                           (BLACK_FEN, "go movetime 300", None), (ONE_MOVE, "go wtime 1000 btime 1000", None)]:
        for colour, f, _, words in both_colours(fen, (), go):
            with step(colour, f, words, ender or ""):
                e.send("ucinewgame")
                _, infos = run_go(ctx, e, f, words, ender=ender)
                last = check_closing_depth(infos, line_depth=fen != ONE_MOVE)
                check(last["depth"] >= 1, "closing depth %d" % last["depth"])


if __name__ == "__main__":
    sys.exit(protocol_tests.main(GROUPS, __doc__))
