#!/usr/bin/env python3
"""The engine through its pipes, as GUIs and match managers use it.

    protocol_tests.py ENGINE GROUP...   (GROUP "all" runs every group)

Every read has a deadline; stockfish decides which moves are legal. Exit code
0 when every group passes, 1 otherwise.
"""

import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_engine import (Engine, Failure, Oracle, info_fields, require_uci,  # noqa: E402
                        TIME_SCALE)

START = None  # the start position, for the oracle
# A position where every side has moves that the start position lacks, so
# that an ignored "position" command shows in the legal moves.
BLACK_FEN = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 4 4"
MATED = "k7/8/1Q6/8/8/8/8/R6K b - - 0 1"
STALEMATED = "k7/8/1Q6/8/8/8/8/7K b - - 0 1"
ONE_MOVE = "7k/8/8/8/8/8/6q1/7K w - - 0 1"          # Kxg2 only
MANY_MOVES = "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1"  # 218 moves
TWO_MOVES = "7k/8/8/8/8/8/5q2/6K1 w - - 0 1"
# Positions with a single mating line: (FEN, N, the first move).
MATES = [
    ("6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", 1, "a1a8"),
    ("kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1", 2, "a1a6"),
    ("2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1", 2, "g3g6"),
    ("r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", 3, "f8c5"),
]

# Every line a search writes before its "bestmove".
_MOVES = r"(?: [a-h][1-8][a-h][1-8][qrbn]?)+"
_SCORE = r" score (?:cp -?\d+|mate -?\d+)"
SEARCH_OUTPUT = [re.compile(r + "$") for r in (
    r"info depth \d+",
    r"info depth \d+ seldepth \d+" + _SCORE + r"(?: lowerbound| upperbound)? nodes \d+ nps \d+ pv" + _MOVES,
    r"info multipv \d+ depth \d+" + _SCORE + r" nodes \d+ nps \d+ pv" + _MOVES,
    r"info currmove [a-h][1-8][a-h][1-8][qrbn]? currmovenumber \d+",
    # The closing line: the depth and selective depth its score rests on.
    r"info depth \d+ seldepth \d+ nodes \d+" + _SCORE,
)]
CLOSING = SEARCH_OUTPUT[-1]

GROUPS = {}


def group(fn):
    GROUPS[fn.__name__] = fn
    return fn


class step:
    """Names the case a failure belongs to."""

    def __init__(self, *what):
        self.what = " ".join(str(w) for w in what)

    def __enter__(self):
        return self

    def __exit__(self, kind, error, tb):
        if kind is Failure:
            raise Failure("[%s] %s" % (self.what, error)) from None
        return False


def check(condition, message):
    if not condition:
        raise Failure(message)


class Context:
    def __init__(self, argv):
        self.argv = argv
        base = os.path.basename(argv[0])
        self.is_vesk = base.startswith("vesk")
        self.banner = ("Vesk Qe ZV" if "x86" in base else "Vesk Qe x64 ZV") if self.is_vesk else None
        self._oracle = None
        self.engines = []
        self.tmp = tempfile.mkdtemp(prefix="vesk-protocol-")

    @property
    def oracle(self):
        if self._oracle is None:
            self._oracle = Oracle()
        return self._oracle

    def engine(self, threads=1, cwd=None):
        """A started engine past its banner and the "uci" reply, with the
        given number of processes."""
        e = Engine(self.argv, cwd=cwd or self.tmp)
        self.engines.append(e)
        if self.banner:
            line = e.next_line(5 * TIME_SCALE)
            check(line == self.banner, "banner %r, expected %r" % (line, self.banner))
        e.uci()
        if threads is not None:
            e.send("setoption name Threads value %d" % threads)
        e.sync()
        return e

    def close(self):
        for e in self.engines:
            e.close()
        if self._oracle:
            self._oracle.close()
        shutil.rmtree(self.tmp, ignore_errors=True)


def position_command(fen, moves=()):
    base = "startpos" if fen is None else "fen " + fen
    return "position " + base + ((" moves " + " ".join(moves)) if moves else "")


def search(ctx, e, fen, moves, go, timeout=30, check_pv=True):
    """Sends "go", waits for its one "bestmove" and checks it, its ponder move
    and every principal variation against the legal moves of (fen, moves).
    Returns (best, ponder, info field dicts)."""
    e.send(go)
    best, ponder, before = e.best_move(timeout)
    if ctx.is_vesk:
        for line in before:
            check(any(r.match(line) for r in SEARCH_OUTPUT), "%s: a line of unknown form: %r" % (go, line))
        closings = [line for line in before if CLOSING.match(line)]
        check(len(closings) == 1 and before[-1] == closings[0],
              "%s: not one closing line just before bestmove: %s" % (go, closings or before[-1:]))
    infos = [f for f in (info_fields(l) for l in before) if f is not None]
    legal = ctx.oracle.legal_moves(fen, moves)
    if not legal:
        check(best == "0000", "%s in a position without moves: bestmove %s" % (go, best))
        check(ponder is None, "ponder move %s without a best move" % ponder)
    else:
        check(best in legal, "%s: bestmove %s is not legal in %s" % (go, best, position_command(fen, moves)))
        if ponder is not None:
            ctx.oracle.check_line(fen, list(moves), [best, ponder], "ponder move")
    if check_pv:
        seen = set()
        for f in infos:
            pv = tuple(f.get("pv", ()))
            if pv and pv not in seen:
                seen.add(pv)
                ctx.oracle.check_line(fen, list(moves), list(pv), "pv of %s" % go)
    # Exactly one "bestmove": nothing more comes before the engine is ready again.
    after = e.sync()
    check(not any(l.startswith("bestmove") for l in after), "a second bestmove after %s: %s" % (go, after))
    return best, ponder, infos


def answer_or_stop(e, go):
    """The move of the one "bestmove" that a "go" gives, by itself or at a
    "stop" sent shortly after it."""
    e.send(go)
    lines = e.drain(0.4)
    if not any(l.startswith("bestmove") for l in lines):
        e.send("stop")
        m, _ = e.expect(r"bestmove", 5, "bestmove after %s + stop" % go)
        lines.append(m.string)
    e.quiet(0.3)
    best = [l for l in lines if l.startswith("bestmove")]
    check(len(best) == 1, "%s: %d bestmove lines" % (go, len(best)))
    return best[0].split()[1]


def depth_lines(infos):
    return [f for f in infos if "depth" in f and "pv" in f]


def main_hash_size(pid):
    """The size of the main hash's memory file in the process pid, or None."""
    for fd in os.listdir("/proc/%d/fd" % pid):
        path = "/proc/%d/fd/%s" % (pid, fd)
        try:
            if os.readlink(path).startswith("/memfd:VESK_HASH_%d" % pid):
                return os.stat(path).st_size
        except OSError:
            continue
    return None


def logical_processor_counts():
    """The machine's logical processors, at most 16, counted both ways."""
    counts = {os.cpu_count() or 1}
    if hasattr(os, "sched_getaffinity"):
        counts.add(len(os.sched_getaffinity(0)))
    return sorted(min(c, 16) for c in counts)


# ---------------------------------------------------------------------------
@group
def uci(ctx):
    e = ctx.engine(threads=None)
    reply = e.uci()
    if ctx.is_vesk:
        expected = [
            "id name " + ctx.banner,
            "id author Dervalo",
            "option name Hash type spin min 1 max 1024 default 64",
            "option name Ponder type check default false",
            "option name MultiPV type spin min 1 max 64 default 1",
            "option name Clear Hash type button",
            None,
            "option name PV Hash type check default true",
            "option name Aspiration window type check default true",
            "option name Large memory pages type check default true",
        ]
        check(len(reply) == len(expected), "uci reply has %d lines:\n%s" % (len(reply), "\n".join(reply)))
        for got, want in zip(reply, expected):
            if want is None:
                m = re.match(r"option name Threads type spin min 1 max (\d+) default (\d+)$", got)
                check(m, "Threads line %r" % got)
                top = int(m.group(1))
                check(top in logical_processor_counts(), "Threads max %d, expected one of %s"
                      % (top, logical_processor_counts()))
                check(1 <= int(m.group(2)) <= top, "Threads default %s" % m.group(2))
            else:
                check(got == want, "uci reply line %r, expected %r" % (got, want))
    # The reply comes whole again, idle and during a search (no bestmove then).
    again = e.uci()
    check(again == reply, "second uci reply differs")
    # The Threads default is the number of processes in use.
    e.send("setoption name Threads value 1")
    e.sync()
    reply = e.uci()
    if ctx.is_vesk:
        check(any(re.match(r"option name Threads type spin min 1 max \d+ default 1$", l) for l in reply),
              "Threads after a change to 1: %s" % [l for l in reply if "Threads" in l])
    e.send("position startpos")
    e.send("go infinite")
    during = e.uci()
    check(not any(l.startswith("bestmove") for l in during), "bestmove during a search after uci")
    check([l for l in during if not l.startswith("info")] == reply, "uci reply during a search differs")
    e.quiet(0.5)
    e.send("stop")
    best, _, _ = e.best_move(5)
    check(best in ctx.oracle.legal_moves(), "bestmove %s after uci during a search" % best)
    e.quiet(0.5)
    e.send("ucinewgame")
    e.send("position startpos moves e2e4")
    search(ctx, e, None, ["e2e4"], "go depth 3")


@group
def isready(ctx):
    e = ctx.engine()
    e.send("position startpos")
    for _ in range(3):
        e.sync(5)
    # Many at once: as many answers, in order, and nothing else.
    for _ in range(50):
        e.send("isready")
    for _ in range(50):
        e.expect(r"readyok$", 5, forbid=r"(?!readyok)")
    # During a search: at once, and the search goes on.
    for go in ("go infinite", "go depth 60", "go movetime 600000", "go wtime 600000 btime 600000"):
        with step(go):
            e.send("position startpos moves e2e4")
            e.send(go)
            time.sleep(0.3)
            t = time.monotonic()
            before = e.sync(2)
            check(time.monotonic() - t < 2 * TIME_SCALE, "readyok late during %s" % go)
            check(not any(l.startswith("bestmove") for l in before), "%s ended at isready" % go)
            e.quiet(0.3)
            e.send("stop")
            best, _, _ = e.best_move(5)
            check(best in ctx.oracle.legal_moves(None, ["e2e4"]), "bestmove %s" % best)
            e.quiet(0.3)


@group
def position(ctx):
    e = ctx.engine()
    castle = "r3k2r/pppq1ppp/2npbn2/2b1p3/2B1P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq - 6 8"
    promo = "8/4P3/8/8/8/k7/1p4K1/8 w - - 0 1"
    cases = [
        # (command, fen, moves the position stands for)
        ("position startpos", None, []),
        ("position", None, []),
        ("position startpos moves", None, []),
        ("position startpos moves e2e4 e7e5", None, ["e2e4", "e7e5"]),
        ("position startpos moves e2e4  e7e5 g1f3   ", None, ["e2e4", "e7e5", "g1f3"]),
        ("position fen " + BLACK_FEN, BLACK_FEN, []),
        ("position fen " + BLACK_FEN + " moves f6e4", BLACK_FEN, ["f6e4"]),
        ("position fen " + castle + " moves e1g1 e8c8", castle, ["e1g1", "e8c8"]),
        ("position fen " + castle + " moves e1c1 e8g8", castle, ["e1c1", "e8g8"]),
        ("position fen " + promo + " moves e7e8q b2b1n", promo, ["e7e8q", "b2b1n"]),
        ("position fen " + promo + " moves e7e8n b2b1q", promo, ["e7e8n", "b2b1q"]),
        ("position fen " + promo + " moves e7e8r b2b1b", promo, ["e7e8r", "b2b1b"]),
        ("position startpos moves e2e4 a7a6 e4e5 d7d5 e5d6", None, ["e2e4", "a7a6", "e4e5", "d7d5", "e5d6"]),
        ("position fen rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3 moves e5f6",
         "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", ["e5f6"]),
        # Four fields only, and a FEN with the counters.
        ("position fen 4k3/8/8/8/8/8/4P3/4K3 b - -", "4k3/8/8/8/8/8/4P3/4K3 b - -", []),
    ]
    for command, fen, moves in cases:
        ctx.oracle.check_line(fen, [], moves, "the moves of %r" % command)
        e.send(command)
        # Every depth: each case again with one of both colours to move.
        search(ctx, e, fen, moves, "go depth 3")

    # A very long game: knights out and back 1000 times, then one more move.
    shuffle = ["g1f3", "g8f6", "f3g1", "f6g8"] * 1000 + ["g1f3"]
    e.send(position_command(None, shuffle))
    search(ctx, e, None, ["g1f3"], "go depth 4", timeout=60)
    e.send(position_command(None, shuffle + ["b8c6"]))
    search(ctx, e, None, ["g1f3", "b8c6"], "go depth 4", timeout=60)
    # As long a line as the engine takes: 65535 characters, near 13000 moves.
    shuffle = ["g1f3", "g8f6", "f3g1", "f6g8"] * 3248 + ["e2e4"]
    line = position_command(None, shuffle)
    e.send(position_command(BLACK_FEN))
    e.send(line + " " * (65535 - len(line)))
    search(ctx, e, None, ["e2e4"], "go depth 5", timeout=60)
    # A long game without repetitions, then its position given as a FEN.
    game = ("e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6 c1e3 e7e5 d4b3 c8e6 f2f3 f8e7 "
            "d1d2 e8g8 e1c1 b8d7 g2g4 b7b5 g4g5 b5b4 c3e2 f6e8 f3f4 a6a5 f4f5 a5a4 b3d4 e5d4 "
            "e2d4 b4b3 c1b1 b3c2 d4c2 e6b3 a2b3 a4b3 c2a3 d7e5 h2h4 a8a3 b2a3 d8a5").split()
    e.send(position_command(None, game))
    search(ctx, e, None, game, "go depth 5")


@group
def go_depth(ctx):
    e = ctx.engine()
    # Principal variations are printed from depth 7 on (the shallow ones are
    # over too fast for anyone to read).
    for fen, moves, n in [(None, [], 1), (None, [], 8), (BLACK_FEN, [], 7), (None, ["d2d4"], 4),
                          ("8/8/4k3/8/2p5/8/B1P5/3K4 w - - 0 1", [], 11)]:
        with step(fen, moves, n):
            e.send("ucinewgame")
            e.send(position_command(fen, moves))
            best, ponder, infos = search(ctx, e, fen, moves, "go depth %d" % n)
            depths = [f["depth"] for f in infos if "depth" in f]
            check(depths and max(depths) == n, "go depth %d reached depth %s" % (n, max(depths or [None])))
            nodes = [f["nodes"] for f in infos if "nodes" in f]
            check(nodes == sorted(nodes), "node counts go down: %s" % nodes)
            lines = depth_lines(infos)
            if n < 7:
                continue
            check(lines, "go depth %d printed no principal variation" % n)
            last = lines[-1]
            check(last["pv"][0] == best, "last pv %s, bestmove %s" % (last["pv"], best))
            for f in lines:
                kind, value = f["score"]
                check(kind in ("cp", "mate"), "score %s" % kind)
                check(f["seldepth"] >= 0 and f["nps"] >= 0, "seldepth/nps in %s" % f)
    # Depth 0 still answers with a move.
    if ctx.is_vesk:
        e.send("position startpos")
        search(ctx, e, None, [], "go depth 0")


@group
def go_clock(ctx):
    e = ctx.engine()
    legal_start = ctx.oracle.legal_moves()
    cases = [
        # (position, go, the engine must answer within this many seconds)
        ((None, []), "go movetime 300", 0.25, 1.5),
        ((None, []), "go wtime 3000 btime 3000", 0, 2.9),
        ((None, []), "go wtime 3000 btime 100 winc 0 binc 0", 0, 2.9),
        ((BLACK_FEN, []), "go wtime 100000 btime 2000", 0, 1.9),
        ((BLACK_FEN, []), "go btime 2000 binc 200 wtime 1 winc 0", 0, 1.9),
        ((None, []), "go wtime 4000 btime 4000 winc 100 binc 100 movestogo 1", 0, 3.9),
        ((None, []), "go wtime 4000 btime 4000 movestogo 2", 0, 3.9),
        ((None, []), "go wtime 4000 btime 4000 movestogo 40", 0, 3.9),
        ((None, ["e2e4"]), "go wtime 1500 btime 1500 movestogo 3", 0, 1.4),
        ((None, []), "go wtime 0 btime 0", 0, 1.0),
        ((None, []), "go wtime -500 btime -500 winc -10", 0, 1.0),
        ((None, []), "go movetime 0", 0, 1.0),
        ((None, []), "go depth 3 wtime 5000 btime 5000", 0, 4.9),
    ]
    for (fen, moves), go, low, high in cases:
        e.send("ucinewgame")
        e.send(position_command(fen, moves))
        e.sync()
        t = time.monotonic()
        search(ctx, e, fen, moves, go, timeout=high + 5, check_pv=False)
        # search() ends with an isready round trip, which takes no time.
        spent = time.monotonic() - t
        check(spent >= low, "%s answered after %.2f s" % (go, spent))
        check(spent <= high * TIME_SCALE, "%s answered after %.2f s (the clock allows %.1f)" % (go, spent, high))
    # Long limits are long: after two seconds the search still runs.
    for go in ("go movetime 600000", "go wtime 4000000000 btime 4000000000",
               "go wtime 99999999999999999999 btime 99999999999999999999 winc 99999999999999 binc 1",
               "go movetime 99999999999999999999", "go wtime 600000 btime 600000 movestogo 1"):
        with step(go):
            e.send("ucinewgame")
            e.send("position startpos")
            e.send(go)
            e.quiet(2.0)
            e.send("stop")
            best, _, _ = e.best_move(5)
            check(best in legal_start, "%s: bestmove %s" % (go, best))
            e.quiet(0.3)
            e.sync()


@group
def infinite_ponder(ctx):
    e = ctx.engine()
    legal = ctx.oracle.legal_moves(None, ["e2e4"])
    # Nothing while idle.
    for word in ("stop", "ponderhit", "stop", "ponderhit"):
        e.send(word)
    check(not any(l.startswith("bestmove") for l in e.sync()), "bestmove while idle")
    e.quiet(0.3)
    for go, ender in [("go infinite", "stop"), ("go ponder", "stop"), ("go ponder", "ponderhit"),
                      ("go ponder wtime 2000 btime 2000", "stop"),
                      ("go ponder wtime 2000 btime 2000", "ponderhit"),
                      ("go wtime 2000 btime 2000 infinite", "stop")]:
        with step(go, ender):
            e.send("position startpos moves e2e4")
            e.send(go)
            e.quiet(1.2)
            e.sync()
            e.send(ender)
            best, ponder, _ = e.best_move(3)
            check(best in legal, "%s + %s: bestmove %s" % (go, ender, best))
            if ponder:
                ctx.oracle.check_line(None, ["e2e4"], [best, ponder], "ponder move")
            # Once the best move is out, neither word prints anything.
            e.send("stop")
            e.send("ponderhit")
            e.quiet(0.5)
            check(not any(l.startswith("bestmove") for l in e.sync()), "bestmove after %s + %s" % (go, ender))
    # After "ponderhit" the clock of the "go" counts: with a long one the search goes on.
    e.send("position startpos moves e2e4")
    e.send("go ponder wtime 600000 btime 600000")
    e.quiet(0.5)
    e.send("ponderhit")
    e.quiet(1.5)
    e.send("stop")
    best, _, _ = e.best_move(3)
    check(best in legal, "ponderhit with a long clock: bestmove %s" % best)
    e.quiet(0.3)
    # A mate found does not end an infinite search.
    fen, _, key = MATES[0]
    e.send(position_command(fen))
    e.send("go infinite")
    e.quiet(1.5)
    e.send("stop")
    best, _, _ = e.best_move(3)
    check(best == key, "mate in one: bestmove %s, expected %s" % (best, key))
    # One legal move: "ponderhit" ends the ponder search at once.
    e.send(position_command(ONE_MOVE))
    e.send("go ponder wtime 60000 btime 60000")
    e.quiet(0.8)
    e.send("ponderhit")
    best, _, _ = e.best_move(2)
    check(best == "h1g2", "one legal move after ponderhit: %s" % best)
    e.quiet(0.3)
    e.sync()


@group
def nodes_mate_searchmoves(ctx):
    e = ctx.engine()
    for n in (1, 5000, 40000, 200000):
        with step("nodes", n):
            e.send("ucinewgame")
            e.send("position startpos moves e2e4")
            _, _, infos = search(ctx, e, None, ["e2e4"], "go nodes %d" % n, timeout=30)
            counts = [f["nodes"] for f in infos if "nodes" in f]
            check(counts, "go nodes %d: no node count" % n)
            if ctx.is_vesk:
                check(counts[-1] >= n, "go nodes %d stopped at %d nodes" % (n, counts[-1]))
            check(counts[-1] < n + 4 * 16384, "go nodes %d searched %d nodes" % (n, counts[-1]))
    for fen, n, key in MATES:
        e.send("ucinewgame")
        e.send(position_command(fen))
        best, _, infos = search(ctx, e, fen, [], "go mate %d" % n, timeout=30)
        check(best == key, "go mate %d: bestmove %s, expected %s" % (n, best, key))
        scores = [f["score"] for f in depth_lines(infos)]
        if scores:
            check(scores[-1][0] == "mate" and 0 < scores[-1][1] <= n, "go mate %d: last score %s" % (n, scores[-1]))
        final = [f["score"] for f in infos if "score" in f and "pv" not in f]
        if ctx.is_vesk:
            # The closing line gives the mate in the words of the info lines.
            check(final and final[-1][0] == "mate" and 0 < final[-1][1] <= n,
                  "go mate %d: closing score %s" % (n, final[-1:]))
    for fen, moves, go, allowed in [
        (None, [], "go depth 5 searchmoves a2a3 h2h3", {"a2a3", "h2h3"}),
        (None, [], "go depth 4 searchmoves g1f3", {"g1f3"}),
        (None, [], "go searchmoves b1a3 b1c3 depth 4", {"b1a3", "b1c3"}),
        (None, ["e2e4"], "go depth 4 searchmoves a7a6 b8c6 g7g5", {"a7a6", "b8c6", "g7g5"}),
        (None, [], "go searchmoves e2e4 d2d4 wtime 2000 btime 2000", {"e2e4", "d2d4"}),
        (None, [], "go searchmoves f2f3 xyz depth 3", {"f2f3"}),
        ("8/4P1k1/8/8/8/8/6K1/8 w - - 0 1", [], "go depth 4 searchmoves e7e8n", {"e7e8n"}),
    ]:
        with step(fen, moves, go):
            e.send("ucinewgame")
            e.send(position_command(fen, moves))
            best, _, infos = search(ctx, e, fen, moves, go, timeout=20)
            check(best in allowed, "%s: bestmove %s" % (go, best))
            for f in depth_lines(infos):
                check(f["pv"][0] in allowed, "%s: pv %s" % (go, f["pv"]))


@group
def multipv(ctx):
    e = ctx.engine()

    def lines_by_depth(infos):
        by_depth = {}
        for f in infos:
            if "multipv" in f:
                by_depth.setdefault(f["depth"], {})[f["multipv"]] = f
        return by_depth

    cases = [
        # (value sent, position, go, lines expected)
        ("3", None, "go depth 5", 3),
        ("1", None, "go depth 4", 1),
        ("64", None, "go depth 3", 20),            # no more lines than moves
        ("5", TWO_MOVES, "go depth 4", 2),
        ("99999999999999999999", MANY_MOVES, "go depth 1", 64),
        ("70", MANY_MOVES, "go depth 1", 64),
        ("0", None, "go depth 4", 1),
        ("-3", None, "go depth 4", 1),
    ]
    for value, fen, go, count in cases:
        e.send("setoption name MultiPV value " + value)
        e.send("ucinewgame")
        e.send(position_command(fen))
        best, _, infos = search(ctx, e, fen, [], go, timeout=60)
        by_depth = lines_by_depth(infos)
        if count == 1:
            check(not any(k > 1 for d in by_depth.values() for k in d), "MultiPV %s gave several lines" % value)
            continue
        check(by_depth, "MultiPV %s: no multipv lines" % value)
        deepest = by_depth[max(by_depth)]
        check(sorted(deepest) == list(range(1, count + 1)),
              "MultiPV %s: lines %s, expected 1..%d" % (value, sorted(deepest), count))
        firsts = [deepest[k]["pv"][0] for k in deepest]
        check(len(set(firsts)) == len(firsts), "MultiPV %s: a move twice: %s" % (value, firsts))
        check(deepest[1]["pv"][0] == best, "MultiPV %s: first line %s, bestmove %s"
              % (value, deepest[1]["pv"][0], best))
        # The score given with the best move is the first line's.
        final = [f for f in infos if "score" in f and "pv" not in f]
        if final:
            check(final[-1]["score"] == deepest[1]["score"],
                  "MultiPV %s: final score %s, first line %s" % (value, final[-1]["score"], deepest[1]["score"]))
    # Whole names only, in any case; a missing value leaves the option as it is.
    e.send("setoption name multipv value 2")
    e.send("setoption name MultiPV")
    e.send("setoption name MultiPV value")
    e.send("setoption name MultiPVX value 4")
    e.send("ucinewgame")
    e.send("position startpos")
    _, _, infos = search(ctx, e, None, [], "go depth 4")
    by_depth = lines_by_depth(infos)
    check(by_depth and sorted(by_depth[max(by_depth)]) == [1, 2],
          "after the short and foreign lines: %s lines, expected 2" % (sorted(by_depth[max(by_depth)]) if by_depth else 0))
    e.send("setoption name MultiPV value 1")
    e.sync()


@group
def special_positions(ctx):
    e = ctx.engine()
    for fen in (MATED, STALEMATED):
        for go in ("go depth 5", "go wtime 1000 btime 1000", "go movetime 1000", "go nodes 1000", "go mate 3"):
            with step(fen, go):
                e.send(position_command(fen))
                t = time.monotonic()
                search(ctx, e, fen, [], go, timeout=3)
                check(time.monotonic() - t < 1.0 * TIME_SCALE, "%s without moves took %.2f s" % (go, time.monotonic() - t))
        # A held-back search may answer at "stop"; still exactly one "bestmove 0000".
        e.send(position_command(fen))
        e.send("go infinite")
        lines = e.drain(0.5)
        if not any(l.startswith("bestmove") for l in lines):
            e.send("stop")
            best, _, _ = e.best_move(3)
            check(best == "0000", "go infinite + stop without moves: %s" % best)
        e.quiet(0.3)
        e.sync()
        search(ctx, e, fen, [], "go depth 2")
    # One legal move, timed: answered at once with one depth-6 line.
    e.send("ucinewgame")
    e.send(position_command(ONE_MOVE))
    t = time.monotonic()
    best, _, infos = search(ctx, e, ONE_MOVE, [], "go wtime 60000 btime 60000")
    check(time.monotonic() - t < 1.0 * TIME_SCALE, "one legal move took %.2f s" % (time.monotonic() - t))
    lines = depth_lines(infos)
    if ctx.is_vesk:
        check(len(lines) == 1 and lines[0]["depth"] == 6 and lines[0]["pv"][0] == "h1g2",
              "one legal move: %s" % lines)
    # The PV hash answers the same position at once at the depth it holds.
    for pv_hash in ("true", "false"):
        with step("PV Hash", pv_hash):
            e.send("setoption name PV Hash value " + pv_hash)
            e.send("ucinewgame")
            e.send(position_command(BLACK_FEN))
            first, _, _ = search(ctx, e, BLACK_FEN, [], "go depth 8")
            e.send(position_command(BLACK_FEN))
            _, _, infos = search(ctx, e, BLACK_FEN, [], "go depth 9")
            starts = [f for f in infos if "depth" in f]
            if ctx.is_vesk and pv_hash == "true":
                check(starts and starts[0]["depth"] >= 4 and starts[0].get("pv", [None])[0] == first,
                      "PV hash answer: first line %s, last best move %s" % (starts[:1], first))
            elif ctx.is_vesk:
                check(starts and starts[0]["depth"] == 1, "without the PV hash the search starts at %s" % starts[:1])
    e.send("setoption name PV Hash value true")
    e.sync()


@group
def bad_input(ctx):
    e = ctx.engine()
    black_legal = ctx.oracle.legal_moves(BLACK_FEN)

    def still_answers(after, fen=BLACK_FEN, moves=()):
        """The engine is alive, ready, and still has the position (fen, moves)."""
        with step("after", after):
            ctx.oracle.check_line(fen, [], list(moves), "the moves kept")
            e.sync(5)
            search(ctx, e, fen, list(moves), "go depth 2", timeout=10, check_pv=False)

    # Lines longer than the line buffer are dropped whole, never run in pieces.
    e.send(position_command(BLACK_FEN))
    for n in (65534, 65535, 65536, 65537, 65540, 131071, 131072):
        e.send("x" * n + "quit")
        e.send("#" * (n - 5) + " isready stop")
    e.send("position startpos moves e2e4 " + " " * 70000 + "e7e5")
    line = position_command(None, ["g1f3", "g8f6", "f3g1", "f6g8"] * 3248 + ["e2e4"])
    e.send(line + " " * (65537 - len(line)))
    e.send("go depth 1" + " " * 65536 + "0")
    e.send("isready" + " " * 65600)
    e.send_raw(b"position startpos" + b"a" * (1 << 20) + b"\n")
    check(not any(l.startswith(("readyok", "bestmove")) for l in e.drain(1.0)), "a piece of a long line ran")
    still_answers("overlong lines")

    # Line ends and blanks.
    e.send_raw(b"isready\r\n")
    e.expect(r"readyok$", 3, "readyok for isready CR LF")
    e.send_raw(b"isready \t \r\n")
    e.expect(r"readyok$", 3, "readyok for isready with blanks")
    e.send_raw(b"position startpos moves e2e4 e7e5\r\n")
    still_answers("CR LF", None, ["e2e4", "e7e5"])
    e.send_raw(b"position fen " + BLACK_FEN.encode() + b"\r\n")
    still_answers("a FEN with CR LF")
    e.send_raw(b"position startpos moves e2e4 \r\n")
    still_answers("a move with CR LF", None, ["e2e4"])
    e.send(position_command(BLACK_FEN))

    # Garbage and near-commands: no reply, no search, no change.
    for line in ["gofoo", "go" + "x" * 100, "isreadyy", "isready2", "stopp", "ucii", "ucinewgamex",
                 "positionfen 8/8/8/8/8/8/8/K6k w - - 0 1", "positions startpos", "quitx", "quit2",
                 "epdx", "setoptionname Hash value 1", "", " ", "\t", "xyzzy",
                 "\x00", "\xff\xfe\x80", "bestmove e2e4", "readyok", "info depth 3"]:
        e.send(line)
    lines = e.drain(1.0)
    check(not lines, "replies to garbage: %s" % lines[:5])
    still_answers("garbage")

    # Refused FENs leave the position as it was.
    for fen in ["8/8/8/8/8/8/8/8 w - - 0 1", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",
                "rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1",
                "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq - 0 1",
                "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNZ w KQkq - 0 1",
                "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w",
                "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w XYZ - 0 1",
                "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq z9 0 1",
                "4k3/8/8/8/8/8/8/4K2K w - - 0 1", "8/8/8/8/8/8/8/4K3 w - - 0 1",
                "4k3/8/8/8/8/8/4R3/4K3 w - - 0 1", "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",
                "4k3/8/8/8/8/8/8/4K3 w - -garbage 0 1", "4k3/8/8/8/8/8/8/4K3w - - 0 1",
                "4k3/PPPPPPPP/P7/8/8/8/8/4K3 w - - 0 1", "/" * 100, "8" * 1000, "k" * 64]:
        e.send("position fen " + fen)
        e.send("position fen " + fen + " moves e2e4")
    still_answers("refused FENs")

    # Move lists end at the first word that is no legal move.
    for words, kept in [
        ("e2e4 e7e5 e1e8 g1f3", ["e2e4", "e7e5"]),
        ("e2e4 e7e5 xyzzy g1f3", ["e2e4", "e7e5"]),
        ("e2e4 e7e5 e2e4 b8c6", ["e2e4", "e7e5"]),
        ("e2e4 e7e5 e1g1", ["e2e4", "e7e5"]),
        ("e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1q", ["e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "g8f6"]),
        ("e2e4 e7e5 g1", ["e2e4", "e7e5"]),
        ("e2e4 e7", ["e2e4"]),
        ("e2e4 e7e5 a1a1", ["e2e4", "e7e5"]),
        ("e2e4 e7e5 i2i4 g1f3", ["e2e4", "e7e5"]),
        ("e2e4 e7e5 d2d4x", ["e2e4", "e7e5"]),
        ("e2e4 e7e5 d2d4qq", ["e2e4", "e7e5"]),
        ("e2e4 e7e5 E2E4", ["e2e4", "e7e5"]),
        ("e2e5", []),
        ("e7e5", []),
        ("0000 e2e4", []),
        ("e2e4e7e5", []),
    ]:
        with step(words):
            e.send(position_command(BLACK_FEN))
            e.send("position startpos moves " + words)
            still_answers("moves %s" % words, None, kept)
    # A promotion must name its piece; a letter on a move that is no promotion is no move.
    promo = "8/4P1k1/8/8/8/8/6K1/8 w - - 0 1"
    for words, kept in [("e7e8", []), ("e7e8k", []), ("e7e8x", []), ("g2g3 g7g6x", ["g2g3"]),
                        ("e7e8q g7h6", ["e7e8q", "g7h6"])]:
        with step(words):
            e.send(position_command(BLACK_FEN))
            e.send("position fen %s moves %s" % (promo, words))
            still_answers("moves %s" % words, promo, kept)
    e.send(position_command(BLACK_FEN))

    # Short and odd "setoption" lines change nothing and never restart by accident.
    for line in ["setoption", "setoption name", "setoption name Hash", "setoption name Hash value",
                 "setoption name Threads", "setoption name Threads value", "setoption name MultiPV value",
                 "setoption name Ponder value", "setoption name Large memory pages value",
                 "setoption name Clear", "setoption name PV", "setoption name Nonsense value 3",
                 "setoption value 3", "setoption name  value", "setoption name " + "Hash " * 2000]:
        e.send(line)
    still_answers("short setoption lines")
    e.send("setoption name MultiPV value 1")

    # Short "go" lines: a missing value is no value; each gives one bestmove.
    for go in ["go depth", "go wtime", "go btime 1000 winc", "go movestogo", "go movetime", "go nodes",
               "go mate", "go foo bar", "go depth x", "go infinite depth",
               "go depth 99999999999999999999", "go depth -5",
               "go nodes -1", "go mate -2", "go mate 0", "go nodes 99999999999999999999",
               "go searchmoves " + "a7a6 " * 300]:
        with step(go):
            e.send(position_command(BLACK_FEN))
            move = answer_or_stop(e, go)
            check(move in black_legal, "%s: bestmove %s" % (go, move))
            still_answers(go)

    # Commands that do nothing while idle, and "epd" without a number or file.
    e.send("epd")
    e.expect(r"File not found$", 5, "File not found")
    e.send("epd 1000")
    e.expect(r"File not found$", 5, "File not found")
    still_answers("epd without a file")


@group
def epd(ctx):
    work = tempfile.mkdtemp(dir=ctx.tmp)
    e = ctx.engine(cwd=work)
    e.send("epd 100")
    e.expect(r"File not found$", 5, "File not found")
    open(os.path.join(work, "op.epd"), "w").close()
    e.send("epd 100")
    e.expect(r"Empty file$", 5, "Empty file")
    fens = [
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "this is not a position",
        "",
        BLACK_FEN,
        "8/8/8/8/8/8/8/8 w - - 0 1",
        "r3k2r/pppq1ppp/2npbn2/2b1p3/2B1P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq - 6 8 bm e1g1; id \"x\";",
    ]
    with open(os.path.join(work, "op.epd"), "w") as f:
        f.write("\n".join(fens) + "\n")
    e.send("epd 200")
    depths = []
    for k in range(1, 4):
        m, before = e.expect(r"Position (\d+): (\d+) \[(\d+\.\d+), (\d+)\]$", 10, "Position line %d" % k)
        check(not before, "lines among the Position lines: %s" % before)
        check(int(m.group(1)) == k, "Position line numbered %s, expected %d" % (m.group(1), k))
        depths.append(int(m.group(2)))
        check(depths[-1] >= 2, "depth %d in 200 ms" % depths[-1])
        mean = sum(depths) / len(depths)
        check(abs(float(m.group(3)) - mean) < 1e-5, "average %s, expected %.6f" % (m.group(3), mean))
        check(int(m.group(4)) > 0, "speed %s" % m.group(4))
    after = e.sync(5)
    check(not after, "after the last position: %s" % after)
    # Then the engine plays as before, with its search output.
    e.send(position_command(BLACK_FEN))
    # (No new game in between: that would switch the output on by itself.)
    e.send(position_command(BLACK_FEN))
    _, _, infos = search(ctx, e, BLACK_FEN, [], "go depth 8")
    check(depth_lines(infos), "no info lines after epd")
    e.send("position startpos")
    e.send("go infinite")
    e.quiet(0.5)
    e.send("stop")
    e.best_move(3)
    e.quiet(0.3)
    # Without a number every position still gets a search.
    e.send("epd")
    for k in range(1, 4):
        e.expect(r"Position %d: \d+ \[" % k, 10, "Position line %d for epd without a number" % k)
    e.sync(5)
    # While it runs, the engine answers "isready", and "quit" or the end of
    # input end it at once.
    for ender in ("quit", "end of input"):
        with step("epd and", ender):
            e.send("epd 3000")
            e.quiet(0.5)
            t = time.monotonic()
            e.sync(1)
            check(time.monotonic() - t < 1, "readyok during epd after %.2f s" % (time.monotonic() - t))
            if ender == "quit":
                e.send("quit")
            else:
                e.close_input()
            code = e.wait_exit(2)
            check(code == 0, "exit code %s" % code)
            e = ctx.engine(cwd=work)


@group
def exit_codes(ctx):
    def started(threads=1):
        return ctx.engine(threads=threads)

    cases = []
    # quit and end of input, idle and during a search.
    for threads in (1, 2):
        e = started(threads)
        e.send("quit")
        cases.append(("quit, %d process(es)" % threads, e))
        e = started(threads)
        e.close_input()
        cases.append(("end of input, %d process(es)" % threads, e))
        e = started(threads)
        e.send("position startpos")
        e.send("go infinite")
        e.quiet(0.5)
        e.send("quit")
        cases.append(("quit during a search, %d process(es)" % threads, e))
        e = started(threads)
        e.send("go infinite")
        e.quiet(0.5)
        e.close_input()
        cases.append(("end of input during a search, %d process(es)" % threads, e))
    e = started(1)
    e.send_raw(b"isready")          # no line end, then the end of input
    e.close_input()
    cases.append(("end of input after a partial line", e))
    for what, e in cases:
        pid = e.proc.pid
        code = e.wait_exit(5)
        check(code == 0, "%s: exit code %s" % (what, code))
        left = children_of(pid, 3)
        check(not left, "%s: child processes %s outlive the engine" % (what, left))

    # A closed output pipe ends the engine with exit code 0, whatever it was
    # writing. The banner is read first, so that the write that fails is the
    # reply to a command.
    for threads, commands in ((1, ["uci", "isready"]), (1, ["go infinite"]), (1, ["go depth 40"]),
                              (2, ["go infinite"])):
        with step(threads, "process(es)", commands):
            p = subprocess.Popen(ctx.argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, cwd=ctx.tmp)
            banner = b""
            deadline = time.monotonic() + 5 * TIME_SCALE
            while b"\n" not in banner and time.monotonic() < deadline:
                ready, _, _ = select.select([p.stdout], [], [], max(0.0, deadline - time.monotonic()))
                if not ready:
                    break
                chunk = os.read(p.stdout.fileno(), 4096)
                if not chunk:
                    break
                banner += chunk
            p.stdout.close()
            p.stdin.write(("setoption name Threads value %d\n" % threads + "\n".join(commands) + "\n").encode())
            p.stdin.flush()
            try:
                code = p.wait(timeout=10 * TIME_SCALE)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
                raise Failure("%s with its output closed: still running" % commands)
            finally:
                try:
                    p.stdin.close()
                except OSError:
                    pass
            check(code == 0, "%s with its output closed: exit code %s" % (commands, code))
            left = children_of(p.pid, 3)
            check(not left, "child processes %s outlive the engine" % left)


def processes():
    """(pid, parent pid, state, argv) of every process there is."""
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    argv = f.read().split(b"\0")
            except OSError:
                continue
            yield int(entry), int(fields[1]), fields[0], argv


def processes_with_parent(pid):
    """(pid, state) of every process whose parent is pid, zombies included."""
    return [(p, state) for p, parent, state, _ in processes() if parent == pid]


def children_of(pid, wait, count=0):
    """Processes that started as children of pid (" child PID N"), after
    giving them wait seconds to come to count."""
    deadline = time.monotonic() + wait * TIME_SCALE
    while True:
        found = [p for p, _, state, argv in processes()
                 if state != "Z" and b"child" in argv and str(pid).encode() in argv]
        if len(found) == count or time.monotonic() > deadline:
            return found
        time.sleep(0.1)


@group
def threads(ctx):
    e = ctx.engine(threads=2)
    pid = e.proc.pid
    check(len(children_of(pid, 3, 1)) == 1, "Threads 2: children %s" % children_of(pid, 0))
    e.send("position startpos moves e2e4")
    search(ctx, e, None, ["e2e4"], "go depth 7")
    # A change of the process count during a search ends it with its bestmove first.
    e.send("go infinite")
    e.quiet(0.5)
    e.send("setoption name Threads value 3")
    best, _, _ = e.best_move(5)
    check(best in ctx.oracle.legal_moves(None, ["e2e4"]), "bestmove %s at the restart" % best)
    e.sync(10)
    check(len(children_of(pid, 3, 2)) == 2, "Threads 3: children %s" % children_of(pid, 0))
    e.send("position startpos moves e2e4 e7e5")
    search(ctx, e, None, ["e2e4", "e7e5"], "go depth 6")
    e.send("setoption name Threads value 1")
    e.sync(10)
    check(not children_of(pid, 3), "Threads 1: children left: %s" % children_of(pid, 0))
    check(not processes_with_parent(pid), "Threads 1: processes left below the engine: %s"
          % processes_with_parent(pid))
    # A restart keeps the position.
    search(ctx, e, None, ["e2e4", "e7e5"], "go depth 3")
    e.send("go infinite")
    e.quiet(0.5)
    e.send("setoption name Large memory pages value false")
    e.best_move(5)
    e.sync(10)
    search(ctx, e, None, ["e2e4", "e7e5"], "go depth 3")
    # A killed parent takes its children with it.
    e2 = ctx.engine(threads=3)
    e2.kill()
    check(not children_of(e2.proc.pid, 3), "children outlive a killed engine")


@group
def during_search(ctx):
    """What a search ignores, what it answers, and that it goes on."""
    e = ctx.engine()
    e.send("position fen " + BLACK_FEN)
    e.send("go infinite")
    e.quiet(0.5)
    for line in ["position startpos", "position startpos moves e2e4", "go depth 1", "go movetime 10",
                 "ucinewgame", "epd 10", "setoption name Clear Hash", "setoption name Hash value 2",
                 "setoption name Ponder value true", "setoption name Aspiration window value false",
                 "setoption name PV Hash value false"]:
        e.send(line)
    e.quiet(1.0)
    before = e.sync(2)
    check(not any(l.startswith(("bestmove", "Position", "File")) for l in before),
          "a search reacted to commands it ignores: %s" % [l for l in before if not l.startswith("info")])
    e.send("stop")
    best, _, _ = e.best_move(3)
    check(best in ctx.oracle.legal_moves(BLACK_FEN), "bestmove %s, not from the position searched" % best)
    e.quiet(0.5)
    # The position set before the search is still the position, and the
    # hash keeps its size.
    search(ctx, e, BLACK_FEN, [], "go depth 3")
    if ctx.is_vesk:
        size = main_hash_size(e.proc.pid)
        check(size == 64 << 20, "Hash during a search: main hash of %s bytes after it" % size)
    e.send("setoption name Ponder value false")
    e.send("setoption name Aspiration window value true")
    e.send("setoption name PV Hash value true")
    # "MultiPV" during a search ends it, with its best move.
    e.send("go infinite")
    e.quiet(0.5)
    e.send("setoption name MultiPV value 1")
    best, _, _ = e.best_move(3)
    check(best in ctx.oracle.legal_moves(BLACK_FEN), "bestmove %s after MultiPV" % best)
    e.quiet(0.5)
    e.sync()


@group
def options(ctx):
    e = ctx.engine()
    legal = ctx.oracle.legal_moves(BLACK_FEN)
    for line, go in [
        ("setoption name Hash value 1", "go depth 6"),
        ("setoption name Hash value 0", "go depth 5"),
        ("setoption name Hash value -5", "go depth 5"),
        ("setoption name Hash value 3", "go depth 5"),
        ("setoption name hash value 8", "go depth 5"),
        ("setoption name HASH value 8", "go depth 5"),
        ("setoption name Hash value 16", "go depth 6"),
        ("setoption name Clear Hash", "go depth 5"),
        ("setoption name clear hash", "go depth 5"),
        ("setoption name Ponder value true", "go wtime 3000 btime 3000"),
        ("setoption name Ponder value false", "go wtime 3000 btime 3000"),
        ("setoption name PV Hash value false", "go depth 6"),
        ("setoption name PV Hash value true", "go depth 6"),
        ("setoption name Aspiration window value false", "go depth 8"),
        ("setoption name Aspiration window value true", "go depth 8"),
        ("setoption name Large memory pages value false", "go depth 5"),
        ("setoption name Large memory pages value true", "go depth 5"),
        ("setoption name CPUTime value true", "go wtime 3000 btime 3000"),
        ("setoption name CPUTime value true", "go wtime 3000 btime 3000"),
        ("setoption name CPUTime value false", "go wtime 3000 btime 3000"),
        ("setoption name Threads value 1", "go depth 5"),
    ]:
        with step(line, go):
            e.send(line)
            e.send(position_command(BLACK_FEN))
            t = time.monotonic()
            best, _, _ = search(ctx, e, BLACK_FEN, [], go, timeout=20)
            if "wtime" in go:
                check(time.monotonic() - t < 2.9 * TIME_SCALE, "the clock allows 3 s, the move took %.2f s"
                      % (time.monotonic() - t))
    # The main hash is a power of two within the announced 1..1024 MB; its
    # size shows in the engine's memory file.
    if ctx.is_vesk:
        for value, mb in [("100", 64), ("0", 1), ("-5", 1), ("3", 2), ("1", 1), ("hash value 8", 8),
                          ("99999999999999999999", 1024), ("5000", 1024), ("64", 64)]:
            line = ("setoption name " + value) if " " in value else ("setoption name Hash value " + value)
            e.send(line)
            e.sync(20)
            size = main_hash_size(e.proc.pid)
            check(size == mb << 20, "%s: main hash of %s bytes, expected %d MB" % (line, size, mb))
        e.send("setoption name Hash value 16")
        e.sync(10)
    # The new-game words keep the engine playing.
    e.send("ucinewgame")
    e.send("uci")
    e.expect(r"uciok$", 5, "uciok")
    e.send(position_command(BLACK_FEN))
    search(ctx, e, BLACK_FEN, [], "go depth 4")


@group
def currmove(ctx):
    """The current root move is reported after five seconds of search, at most
    once a second, and never before."""
    e = ctx.engine()
    e.send("position startpos")
    e.send("go infinite")
    t = time.monotonic()
    early = e.drain(4.5)
    check(not any(l.startswith("info currmove") for l in early), "a currmove line within 4.5 s")
    late = e.drain(3.0)
    e.send("stop")
    e.best_move(3)
    lines = [l for l in late if l.startswith("info currmove")]
    check(lines, "no currmove line between 4.5 and %.1f s" % (time.monotonic() - t))
    check(len(lines) <= 4, "%d currmove lines in 3 s" % len(lines))
    legal = ctx.oracle.legal_moves()
    for line in lines:
        m = re.match(r"info currmove (\S+) currmovenumber (\d+)$", line)
        check(m and m.group(1) in legal and 1 <= int(m.group(2)) <= len(legal), "currmove line %r" % line)
    e.quiet(0.3)


@group
def bursts(ctx):
    """Commands that arrive together, as GUIs send them without waiting."""
    e = ctx.engine()
    start_legal = ctx.oracle.legal_moves()
    after_e4 = ctx.oracle.legal_moves(None, ["e2e4"])
    for burst, answers in [
        # (lines sent in one write, the positions of the bestmove lines expected)
        (["position startpos", "go infinite", "stop"], [start_legal]),
        (["position startpos", "go depth 30", "stop"], [start_legal]),
        (["position startpos", "go ponder", "ponderhit"], [start_legal]),
        (["position startpos", "go ponder", "stop"], [start_legal]),
        (["position startpos", "go movetime 20000", "isready", "stop"], [start_legal]),
        (["ucinewgame", "isready", "position startpos moves e2e4", "go depth 3"], [after_e4]),
    ]:
        with step(*burst):
            e.send_raw(("\n".join(burst) + "\n").encode())
            for legal in answers:
                best, _, _ = e.best_move(10)
                check(best in legal, "bestmove %s" % best)
            e.quiet(0.5)
            check(not any(l.startswith("bestmove") for l in e.sync()), "one bestmove too many")
    # Analysis: the user moves while the engine searches; the GUI stops it and
    # starts the next search at once, without waiting for the bestmove.
    e.send("position startpos")
    e.send("go infinite")
    e.quiet(1.0)
    e.send_raw(b"stop\nposition startpos moves e2e4\ngo infinite\n")
    best, _, _ = e.best_move(3)
    check(best in start_legal, "first analysis: bestmove %s" % best)
    e.quiet(1.0)
    e.send("stop")
    best, _, _ = e.best_move(3)
    check(best in after_e4, "second analysis: bestmove %s" % best)
    e.quiet(0.3)
    e.sync()
    # quit right behind a go.
    e.send_raw(b"position startpos\ngo infinite\nquit\n")
    check(e.wait_exit(3) == 0, "exit code after go + quit")


@group
def pending(ctx):
    """Cases the engine does not pass yet (registered disabled): "searchmoves"
    that names no legal move restricts nothing, so the answer is a legal move
    and not "bestmove 0000"."""
    e = ctx.engine()
    for go in ("go searchmoves", "go depth 3 searchmoves", "go searchmoves depth 3",
               "go depth 3 searchmoves e2e5", "go depth 3 searchmoves a2a1q h7h5"):
        with step(go):
            e.send(position_command(BLACK_FEN))
            move = answer_or_stop(e, go)
            check(move in ctx.oracle.legal_moves(BLACK_FEN), "bestmove %s" % move)
            e.sync()


def group_names(groups, words):
    """The groups that the command line names ("all": every one), or None
    when it names one that does not exist."""
    names = list(groups) if words == ["all"] else words
    for name in names:
        if name not in groups:
            print("unknown group %s (groups: %s)" % (name, " ".join(groups)))
            return None
    return names


def run_groups(groups, argv, names, kill_engines=False):
    """Runs the named groups, each with a context of its own, and prints a
    line for each; 1 when any failed. kill_engines: the engines a group
    leaves are killed rather than asked to quit."""
    failed = []
    for name in names:
        ctx = Context(argv)
        t = time.monotonic()
        try:
            groups[name](ctx)
            print("ok    %-24s %.1f s" % (name, time.monotonic() - t))
        except Failure as error:
            failed.append(name)
            print("FAIL  %-24s %s" % (name, error))
        except Exception:
            failed.append(name)
            print("ERROR %-24s\n%s" % (name, traceback.format_exc()))
        finally:
            if kill_engines:
                for e in ctx.engines:
                    e.kill()
            ctx.close()
        sys.stdout.flush()
    return 1 if failed else 0


def main(groups=None, usage=None):
    """Runs the groups named on the command line; other test files pass
    their own table of groups and their usage text."""
    groups = GROUPS if groups is None else groups
    if len(sys.argv) < 3:
        print(usage or __doc__)
        return 2
    argv = [os.path.abspath(sys.argv[1])]
    names = group_names(groups, sys.argv[2:])
    if names is None:
        return 2
    require_uci(argv)
    return run_groups(groups, argv, names)


if __name__ == "__main__":
    sys.exit(main())
