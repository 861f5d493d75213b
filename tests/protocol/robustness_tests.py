#!/usr/bin/env python3
"""The engine never stalls and never forgets its game, through its pipes:
input that arrives during a search in pieces or overlong, options that
restart the engine between "position" and "go", children stopped while they
hold a lock, and a hang-up that the engine was started to ignore.

    robustness_tests.py ENGINE GROUP...   (GROUP "all" runs every group)
    robustness_tests.py ENGINE stress SECONDS   (the stopped-children stress
                                                 by hand, with its figures)

Every read has a deadline; stockfish decides which moves are legal. Exit code
0 when every group passes, 1 otherwise.
"""

import os
import random
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_engine import SKIP, Engine, Failure, TIME_SCALE, require_uci  # noqa: E402
from protocol_tests import (BLACK_FEN, Context, check, group_names, position_command, run_groups,  # noqa: E402
                            search, step)
from parallel_tests import CPUS, check_processes, children, stat_fields  # noqa: E402

GROUPS = {}


def processes_for(ctx):
    """4 processes, or as many as there are processors (at least 2)."""
    return max(2, min(4, len(CPUS)))


def group(fn):
    GROUPS[fn.__name__] = fn
    return fn


# -- input during a search ----------------------------------------------------

# The searches of each kind, with what ends them: (go, the line that ends it
# or None, how long it may take at most before its bestmove, in seconds).
SEARCHES = [
    ("go movetime 300", None, 3.0),
    ("go wtime 3000 btime 3000 winc 0 binc 0", None, 3.0),
    ("go infinite", "stop", 3.0),
]


def ended_in_time(e, ender, limit, legal, what):
    """Ends the search as its kind is ended and checks its one bestmove."""
    if ender:
        e.quiet(0.3)
        e.send(ender)
    best, _, _ = e.best_move(limit)
    check(best in legal, "%s: bestmove %s" % (what, best))


@group
def input_during_search(ctx):
    """A line that has not ended yet, and a line too long to keep, never hold
    up a search of any kind: its time checks run on, its "stop" is read, and
    no piece of an overlong line is ever run as a command."""
    e = ctx.engine()
    legal = ctx.oracle.legal_moves()
    for go, ender, limit in SEARCHES:
        with step(go, "an overlong line during the search"):
            e.send(position_command(None))
            e.send(go)
            time.sleep(0.05)
            e.send("x" * 70000)
            ended_in_time(e, ender, limit, legal, "after the overlong line")
            e.sync(5)

        with step(go, "a line whose end comes 2 s later"):
            e.send(position_command(None))
            t = time.monotonic()
            e.send(go)
            time.sleep(0.01)
            e.send_raw(b"isr")
            if ender:
                # The search runs on and reads on: the line is answered once
                # it is whole, and a "stop" in pieces stops it only then.
                e.quiet(0.5)
                e.send_raw(b"eady\n")
                e.expect(r"readyok$", 3, "readyok for the completed line", forbid=r"bestmove")
                e.send_raw(ender[:3].encode())
                e.quiet(0.5)
                e.send_raw(ender[3:].encode() + b"\n")
                best, _, _ = e.best_move(limit)
            else:
                best, _, _ = e.best_move(limit)
                check(time.monotonic() - t < 1.5 * TIME_SCALE, "bestmove after %.2f s" % (time.monotonic() - t))
                time.sleep(max(0.0, 2.0 - (time.monotonic() - t)))
                e.send_raw(b"eady\n")
                e.expect(r"readyok$", 3, "readyok for the completed line")
            check(best in legal, "bestmove %s" % best)
            e.quiet(0.2)

        with step(go, "an overlong line in pieces during the search"):
            # Each piece alone would stop the search if it ran as a line.
            e.send(position_command(None))
            e.send(go)
            time.sleep(0.05)
            text = ("stop " * 16000).encode()
            for at in range(0, len(text), 9000):
                e.send_raw(text[at:at + 9000])
                time.sleep(0.02)
            e.send_raw(b"\n")
            if ender:
                e.quiet(0.5)
                e.sync(3)
            ended_in_time(e, ender, limit, legal, "after the overlong line in pieces")
            e.sync(5)


@group
def overlong_lines_idle(ctx):
    """Idle, an overlong line is dropped whole whatever the pieces it comes
    in: the position stays, and only whole lines are answered."""
    e = ctx.engine()
    e.send(position_command(BLACK_FEN))
    e.sync()
    pieces = [
        # A position command that grew too long, in pieces and slowly.
        [b"position startpos moves e2e4 ", b" " * 40000, b" " * 40000, b"e7e5\n"],
        # A line of commands that would each be answered if run alone.
        [b"isready " * 5000, b"isready " * 5000, b"\n"],
        # An overlong line whose end comes with the next, whole line.
        [b"go depth 1" + b" " * 70000, b"\nisready\n"],
    ]
    for i, parts in enumerate(pieces):
        with step("overlong line", i):
            for part in parts:
                e.send_raw(part)
                time.sleep(0.05)
            lines = e.drain(0.5)
            got = [l for l in lines if l.startswith(("readyok", "bestmove"))]
            check(got == ["readyok"] * parts[-1].count(b"isready\n"), "replies %s" % got[:5])
    search(ctx, e, BLACK_FEN, [], "go depth 3", timeout=20, check_pv=False)


# -- restarts keep the game ----------------------------------------------------

# Move lists whose last positions repeat earlier ones, so that the search
# sees repetitions through the game's history: one ending with black to move
# and one with white to move.
GAMES = [
    ["e2e4", "e7e5", "g1f3", "b8c6", "f3g1", "c6b8", "g1f3"],
    ["d2d4", "d7d5", "g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"],
]

# Each restarting option with a value that restarts the engine: (set in the
# game, set first in the engine that never restarts in the game).
RESTARTS = [
    ("setoption name Hash value 32", "setoption name Hash value 32"),
    ("setoption name Large memory pages value false", "setoption name Large memory pages value false"),
    ("setoption name Threads value 1", "setoption name Threads value 1"),
]


def search_lines(e, go):
    """The "info" lines (time and speed left out) and the bestmove of a search."""
    e.send(go)
    best, ponder, before = e.best_move(60)
    infos = []
    for line in before:
        if line.startswith("info") and "currmove" not in line:
            words = line.split()
            kept = []
            i = 0
            while i < len(words):
                if words[i] in ("time", "nps"):
                    i += 2
                    continue
                kept.append(words[i])
                i += 1
            infos.append(" ".join(kept))
    return infos, best, ponder


@group
def restart_keeps_position(ctx):
    """"setoption" of "Hash", "Threads" and "Large memory pages" between
    "position" and "go": the search is the GUI's position, with its move
    history (repetitions) and side to move, exactly as an engine searches it
    that got the option before the position."""
    for game in GAMES:
        legal = ctx.oracle.legal_moves(None, game)
        for in_game, before in RESTARTS:
            with step(" ".join(game), "+", in_game):
                # "Threads" restarts only when it changes: from 2 processes to 1.
                e = ctx.engine(threads=2 if "Threads" in in_game else 1)
                e.send(position_command(None, game))
                e.send(in_game)
                e.sync(20)
                got = search_lines(e, "go depth 9")
                check(got[1] in legal, "bestmove %s is not legal in the GUI's position" % got[1])
                e.close()
                fresh = ctx.engine(threads=1)
                fresh.send(before)
                fresh.sync(20)
                fresh.send(position_command(None, game))
                want = search_lines(fresh, "go depth 9")
                fresh.close()
                for a, b in zip(want[0], got[0]):
                    check(a == b, "line differs:\n  %s (option first)\n  %s (option after the position)" % (a, b))
                check(got[1:] == want[1:], "bestmove %s ponder %s, %s ponder %s with the option first"
                      % (got[1], got[2], want[1], want[2]))
    # A restart between searches of one game keeps it too, also during a
    # search (it waits for the search's bestmove).
    e = ctx.engine()
    game = GAMES[0]
    e.send(position_command(None, game))
    e.send("go infinite")
    e.quiet(0.3)
    e.send("setoption name Threads value %d" % min(2, len(CPUS)))
    e.send("stop")
    best, _, _ = e.best_move(10)
    check(best in ctx.oracle.legal_moves(None, game), "bestmove %s at the restart" % best)
    e.sync(20)
    search(ctx, e, None, game, "go depth 5", timeout=30, check_pv=False)
    e.send("setoption name Hash value 16")
    search(ctx, e, None, game, "go depth 5", timeout=30, check_pv=False)


# -- stopped children ----------------------------------------------------------

def state_of(pid):
    fields = stat_fields(pid)
    return fields[0] if fields else "X"


PROBE = os.environ.get("VESK_PARALLEL_PROBE")


def parent_locks_held_by(engine_pid, pid):
    """The parent's split locks that the process pid holds now, as the probe
    of the shared block sees them."""
    result = subprocess.run([PROBE, "--holders", str(engine_pid)], capture_output=True, text=True, timeout=20)
    return [int(w[2]) for w in (l.split() for l in result.stdout.split("\n"))
            if len(w) == 4 and int(w[0]) == pid and w[1] == "0"]


class Stopper(threading.Thread):
    """Stops random children of the engine briefly, one at a time, each at a
    moment when it holds one of the parent's split locks (the probe of the
    shared block does it), until one is caught: still holding the lock once
    stopped. That child stays stopped (the parent needs the lock soon), and
    the engine must end it."""

    def __init__(self, pid, seconds):
        super().__init__(daemon=True)
        self.pid = pid
        self.seconds = seconds
        self.stops = 0
        self.caught = None
        self.ply = None

    def run(self):
        result = subprocess.run([PROBE, "--stop", str(self.pid), str(int(self.seconds * 1000))],
                                capture_output=True, text=True, timeout=self.seconds + 60)
        words = result.stdout.split()
        if len(words) == 4:
            if words[0] == "caught":
                self.caught, self.ply = int(words[1]), int(words[2])
            self.stops = int(words[3])


CLOCK_GO = "go wtime 4153 btime 2048 winc 43 binc 97"


def one_search(ctx, e, rng, legal, n):
    """A search of one of three kinds from the start position, "isready" sent
    during it: both answered in time."""
    kind = n % 3
    e.send(position_command(None))
    t = time.monotonic()
    if kind == 0:
        e.send(CLOCK_GO)
        limit = 1.1  # the hard limit of white's clock
    elif kind == 1:
        e.send("go movetime 1000")
        limit = 1.0
    else:
        e.send("go infinite")
        time.sleep(rng.uniform(0.3, 1.5))
        e.send("stop")
        limit = 0.0
    e.send("isready")
    m, before = e.expect(r"bestmove (\S+)", 3 + limit, "bestmove")
    took = time.monotonic() - t
    if "readyok" not in before:
        e.expect(r"readyok$", 3, "readyok")
    check(m.group(1) in legal, "bestmove %s" % m.group(1))
    # The patience of a lock, and a loaded machine, on top of the limit.
    check(took < limit + 2.0 * TIME_SCALE, "bestmove %.2f s after the go (limit %.2f s)" % (took, limit))


def stress(ctx, e, seconds):
    """Searches while random children are stopped briefly, until one is
    caught holding a lock of the parent and the engine has ended it.
    Returns (searches, stops, the caught child or None)."""
    rng = random.Random(15)
    legal = ctx.oracle.legal_moves()
    stopper = Stopper(e.proc.pid, seconds)
    stopper.start()
    searches = 0
    start = time.monotonic()
    try:
        while time.monotonic() - start < seconds + 10 * TIME_SCALE:
            one_search(ctx, e, rng, legal, searches)
            searches += 1
            if not stopper.is_alive() and (not stopper.caught or state_of(stopper.caught) in ("Z", "X")):
                break
    finally:
        stopper.join(seconds + 60)
        for kid in children(e.proc.pid):
            try:
                os.kill(kid, signal.SIGCONT)
            except ProcessLookupError:
                pass
    caught = stopper.caught
    check(not caught or state_of(caught) in ("Z", "X"), "the child %d, stopped with the parent's lock of ply "
          "%s, was not ended" % (caught or 0, stopper.ply))
    return searches, stopper.stops, caught


@group
def stopped_children(ctx):
    """Random children stopped briefly during searches with 4 processes until
    one is caught holding a lock of the parent: the parent answers "isready"
    and gives every bestmove in time, the engine ends the stopped child, and
    a restart brings the process count back."""
    count = processes_for(ctx)
    check(PROBE, "VESK_PARALLEL_PROBE is not set")
    e = ctx.engine(threads=count)
    check_processes(e, count, "Threads %d" % count)
    # A child is caught within seconds; a minute at most.
    searches, stops, caught = stress(ctx, e, 60 * TIME_SCALE)
    print("  %d searches, %d children stopped, %s" % (searches, stops, "one caught holding a lock and ended"
                                                       if caught else "none caught holding a lock"))
    check(caught, "no child was caught holding a lock in %d stops" % stops)
    check(caught not in children(e.proc.pid), "the caught child %d still runs" % caught)
    with step("after the catch"):
        search(ctx, e, None, [], CLOCK_GO, timeout=5, check_pv=False)
        e.send("setoption name Hash value 32")
        e.sync(20)
        check_processes(e, count, "the restart after the catch")
        search(ctx, e, None, [], "go depth 9", timeout=60, check_pv=False)


def session_engine(ctx, count, start):
    """An engine with count processes in a process group of its own (start
    runs in it before the engine), and its children."""
    e = Engine(ctx.argv, cwd=ctx.tmp, preexec_fn=start)
    ctx.engines.append(e)
    if ctx.banner:
        e.next_line(5 * TIME_SCALE)
    e.uci()
    e.send("setoption name Threads value %d" % count)
    e.sync(20)
    return e, check_processes(e, count, "Threads %d" % count)


# -- a hang-up ---------------------------------------------------------------

@group
def hangup(ctx):
    """Started with SIGHUP ignored (as nohup starts it), the engine and all
    its children live through a hang-up of their process group and go on
    searching together; started without, all of them end."""
    count = processes_for(ctx)
    for ignored in (True, False):
        with step("SIGHUP ignored" if ignored else "SIGHUP at its default"):
            def start():
                os.setsid()
                signal.signal(signal.SIGHUP, signal.SIG_IGN if ignored else signal.SIG_DFL)
            e, kids = session_engine(ctx, count, start)
            os.killpg(e.proc.pid, signal.SIGHUP)
            if not ignored:
                e.wait_exit(5)
                deadline = time.monotonic() + 5 * TIME_SCALE
                while any(state_of(k) not in ("Z", "X") for k in kids) and time.monotonic() < deadline:
                    time.sleep(0.02)
                check(all(state_of(k) in ("Z", "X") for k in kids), "children outlive the engine's hang-up")
                continue
            e.quiet(0.5)
            check(children(e.proc.pid) == kids, "after the hang-up: children %s, before %s"
                  % (children(e.proc.pid), kids))
            e.send(position_command(BLACK_FEN))
            search(ctx, e, BLACK_FEN, [], "go depth 10", timeout=60, check_pv=False)
            check(children(e.proc.pid) == kids, "children %s after a search" % children(e.proc.pid))
            e.send("quit")
            check(e.wait_exit(10) == 0, "quit: exit code %s" % e.proc.returncode)


@group
def job_control(ctx):
    """The whole engine stopped and resumed together, as a shell's job
    control does with its process group, many times during searches: no
    child is taken for stuck and ended, and every search answers."""
    count = processes_for(ctx)
    e, kids = session_engine(ctx, count, os.setsid)
    rng = random.Random(5)
    legal = ctx.oracle.legal_moves()
    for i in range(8):
        with step("search", i):
            e.send(position_command(None))
            e.send("go infinite")
            for _ in range(5):
                time.sleep(rng.uniform(0.05, 0.2))
                os.killpg(e.proc.pid, signal.SIGSTOP)
                time.sleep(rng.uniform(0.05, 0.3))
                os.killpg(e.proc.pid, signal.SIGCONT)
            e.sync(5)
            e.send("stop")
            best, _, _ = e.best_move(5)
            check(best in legal, "bestmove %s" % best)
            check(children(e.proc.pid) == kids, "children %s, before %s" % (children(e.proc.pid), kids))


# The groups that need a second process skip on a machine with one processor.
SEVERAL_PROCESSES = {"stopped_children", "hangup", "job_control"}


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    argv = [os.path.abspath(sys.argv[1])]
    if sys.argv[2] == "stress":
        return stress_by_hand(argv, float(sys.argv[3]) if len(sys.argv) > 3 else 600)
    names = group_names(GROUPS, sys.argv[2:])
    if names is None:
        return 2
    if len(CPUS) < 2 and set(names) <= SEVERAL_PROCESSES:
        print("SKIP: one processor, no second process")
        return SKIP
    require_uci(argv)
    return run_groups(GROUPS, argv, [n for n in names if len(CPUS) > 1 or n not in SEVERAL_PROCESSES],
                      kill_engines=True)


def stress_by_hand(argv, seconds):
    """The stress for the figures: searches run, children stopped, children
    caught holding a lock (each ended by the engine, then a restart), answers
    missed."""
    ctx = Context(argv)
    count = processes_for(ctx)
    searches = stops = caught = 0
    start = time.monotonic()
    try:
        e = ctx.engine(threads=count)
        while time.monotonic() - start < seconds:
            got = stress(ctx, e, seconds - (time.monotonic() - start))
            searches += got[0]
            stops += got[1]
            caught += got[2] is not None
            print("%.0f s: %d searches, %d children stopped, %d caught holding a lock, 0 answers missed"
                  % (time.monotonic() - start, searches, stops, caught))
            sys.stdout.flush()
            e.send("setoption name Hash value %d" % (16 if caught % 2 else 32))
            e.sync(20)
            check_processes(e, count, "the restart after a catch")
    except Failure as error:
        print("FAIL after %d searches, %d stops, %d caught: %s" % (searches, stops, caught, error))
        return 1
    finally:
        ctx.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
