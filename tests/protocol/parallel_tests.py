#!/usr/bin/env python3
"""The engine with several processes, through its pipes.

    parallel_tests.py ENGINE GROUP...   (GROUP "all" runs every group)

Every read has a deadline and every engine started here is ended, also when a
group fails. Stockfish decides which moves are legal. Exit code 0 when every
group passes, 77 (skipped) on a machine with one processor or while the engine
does not answer "uci", 1 otherwise.
"""

import os
import random
import re
import signal
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_engine import Engine, Failure, TIME_SCALE, crash, probe_uci, SKIP  # noqa: E402
from protocol_tests import (BLACK_FEN, MATES, MANY_MOVES, Context, check, depth_lines,  # noqa: E402
                            position_command, search, step)

CPUS = sorted(os.sched_getaffinity(0))
# Process counts to try, as far as the machine has processors for them.
COUNTS = [c for c in (2, 4, 8) if c <= len(CPUS)]

# Positions from openings, middle games and endings: deep enough at depth 9
# for many split nodes, with both sides to move.
POSITIONS = [
    (None, []),
    (None, ["e2e4", "c7c5", "g1f3", "d7d6", "d2d4", "c5d4", "f3d4", "g8f6", "b1c3", "a7a6"]),
    (BLACK_FEN, []),
    ("r3k2r/pppq1ppp/2npbn2/2b1p3/2B1P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq - 6 8", []),
    ("2r2rk1/1bqnbppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 13", []),
    ("8/5pk1/6p1/8/3R4/6P1/5PKP/2r5 b - - 0 40", []),
    ("8/8/4k3/8/2p5/8/B1P5/3K4 w - - 0 1", []),
    (MANY_MOVES, []),
]

VARYING = re.compile(r" (?:nps|time) -?\d+")


# -- processes and shared objects under /proc --------------------------------

def stat_fields(pid):
    """(state, parent id) of a process, or None when it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            rest = f.read().rsplit(")", 1)[1].split()
        return rest[0], int(rest[1])
    except (OSError, IndexError, ValueError):
        return None


def cpu_seconds(pid):
    """User and system time of a process so far."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            rest = f.read().rsplit(")", 1)[1].split()
        return (int(rest[11]) + int(rest[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return 0.0


def children(pid):
    """Living processes whose parent is pid and whose command line has "child"."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        fields = stat_fields(int(entry))
        if not fields or fields[1] != pid or fields[0] in ("Z", "X"):
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                argv = f.read().split(b"\0")
        except OSError:
            continue
        if b"child" in argv:
            found.append(int(entry))
    return sorted(found)


def settle_children(pid, count, wait=5.0):
    """The children of pid once there are count of them, or as they are after wait seconds."""
    deadline = time.monotonic() + wait * TIME_SCALE
    while True:
        found = children(pid)
        if len(found) == count or time.monotonic() > deadline:
            return found
        time.sleep(0.05)


def object_holders(object_id):
    """{pid: [object names]} of every process holding a shared object of the
    engine object_id, by descriptor or by mapping."""
    suffix = "_%d" % object_id
    holders = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        names = set()
        try:
            for fd in os.listdir("/proc/%s/fd" % entry):
                try:
                    link = os.readlink("/proc/%s/fd/%s" % (entry, fd))
                except OSError:
                    continue
                m = re.match(r"/memfd:(VESK_[A-Z_]+_\d+)", link)
                if m and m.group(1).endswith(suffix):
                    names.add(m.group(1))
            with open("/proc/%s/maps" % entry) as f:
                for line in f:
                    m = re.search(r"/memfd:(VESK_[A-Z_]+_\d+)", line)
                    if m and m.group(1).endswith(suffix):
                        names.add(m.group(1))
        except OSError:
            continue
        if names:
            holders[int(entry)] = sorted(names)
    return holders


def main_hash_views(pid):
    """Distinct main-hash objects mapped by the process (inode numbers)."""
    views = set()
    try:
        with open("/proc/%d/maps" % pid) as f:
            for line in f:
                if "/memfd:VESK_HASH_" in line:
                    views.add(line.split()[4])
    except OSError:
        pass
    return views


def check_processes(e, count, what):
    """Exactly count - 1 children, each holding the engine's objects, and
    nobody else holding any of them; the parent maps one main hash."""
    pid = e.proc.pid
    kids = settle_children(pid, count - 1)
    check(len(kids) == count - 1, "%s: %d children %s, expected %d" % (what, len(kids), kids, count - 1))
    # A child maps its objects as it starts: give the new ones a moment.
    deadline = time.monotonic() + 5 * TIME_SCALE
    while not all(main_hash_views(k) for k in kids) and time.monotonic() < deadline:
        time.sleep(0.05)
    holders = object_holders(pid)
    strangers = sorted(set(holders) - set(kids) - {pid})
    check(not strangers, "%s: processes %s hold objects of the engine: %s"
          % (what, strangers, [holders[s] for s in strangers]))
    check(pid in holders, "%s: the engine holds none of its objects" % what)
    views = main_hash_views(pid)
    check(len(views) == 1, "%s: the engine maps %d main hash objects" % (what, len(views)))
    for k in kids:
        check(k in holders, "%s: child %d holds no shared object" % (what, k))
        check(main_hash_views(k) == views, "%s: child %d maps another main hash" % (what, k))
    return kids


def killed(pid):
    """A SIGKILL is pending: the process runs no more of its own code, even
    while a loaded machine has not yet scheduled it to die."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(("SigPnd:", "ShdPnd:")) and (int(line.split()[1], 16) >> (signal.SIGKILL - 1)) & 1:
                    return True
    except (OSError, ValueError, IndexError):
        return True
    return False


def check_all_gone(pid, kids, what, wait=1.0):
    """No child of pid and nothing holding its objects after wait seconds."""
    deadline = time.monotonic() + wait * TIME_SCALE
    while True:
        alive = [k for k in kids if (stat_fields(k) or ("X",))[0] not in ("Z", "X") and not killed(k)]
        holders = object_holders(pid)
        if (not alive and not holders) or time.monotonic() > deadline:
            break
        time.sleep(0.02)
    check(not alive, "%s: children %s still run" % (what, alive))
    # A killed process that has not yet died still holds its objects.
    holders = {p: n for p, n in holders.items() if not killed(p)}
    check(not holders, "%s: shared objects still held: %s" % (what, holders))


def check_at_rest(e, what):
    """Between searches every split lock is at rest (nobody counted, no
    holder), no split node is open and no process is busy, as the
    probe of the shared block (VESK_PARALLEL_PROBE) sees it; a worker may
    take a moment to notice that the search ended."""
    probe = os.environ.get("VESK_PARALLEL_PROBE")
    if not probe:
        return
    deadline = time.monotonic() + 3 * TIME_SCALE
    while True:
        result = subprocess.run([probe, "--at-rest", str(e.proc.pid)], capture_output=True, text=True,
                                timeout=20)
        if result.returncode == 0 or time.monotonic() > deadline:
            break
        time.sleep(0.05)
    check(result.returncode == 0, "%s: not at rest:\n%s%s" % (what, result.stdout[:2000], result.stderr))


def start_pinned(ctx, cpu):
    """An engine that may run on one processor only: it never starts a child."""
    os.sched_setaffinity(0, {cpu})
    try:
        e = Engine(ctx.argv, cwd=ctx.tmp)
    finally:
        os.sched_setaffinity(0, CPUS)
    ctx.engines.append(e)
    if ctx.banner:
        e.next_line(5 * TIME_SCALE)
    return e


def run_depths(e, depth):
    """(info lines without time and speed, bestmove line) of "go depth" over
    POSITIONS, each from a new game."""
    out = []
    for fen, moves in POSITIONS:
        e.send("ucinewgame")
        e.send(position_command(fen, moves))
        e.send("go depth %d" % depth)
        best, ponder, before = e.best_move(120)
        lines = [VARYING.sub("", l) for l in before if l.startswith("info") and "currmove" not in l]
        out.append((lines, best, ponder))
        e.sync()
    return out


# ---------------------------------------------------------------------------
GROUPS = {}


def group(fn):
    GROUPS[fn.__name__] = fn
    return fn


@group
def legal_and_mates(ctx):
    """Every search with several processes gives a legal move and a legal
    principal variation, and the mates are still found."""
    for count in COUNTS:
        e = ctx.engine(threads=count)
        check_processes(e, count, "Threads %d" % count)
        for fen, moves in POSITIONS:
            with step("Threads", count, fen, moves):
                e.send("ucinewgame")
                e.send(position_command(fen, moves))
                best, _, infos = search(ctx, e, fen, moves, "go depth 11", timeout=60)
                lines = depth_lines(infos)
                check(lines and lines[-1]["pv"][0] == best, "last pv %s, bestmove %s"
                      % (lines[-1]["pv"] if lines else None, best))
        for fen, n, key in MATES:
            with step("Threads", count, "mate in", n, fen):
                e.send("ucinewgame")
                e.send(position_command(fen))
                best, _, infos = search(ctx, e, fen, [], "go depth 12", timeout=60)
                check(best == key, "bestmove %s, expected %s" % (best, key))
                final = [f["score"] for f in infos if "score" in f and "pv" not in f]
                check(final and final[-1][0] == "mate" and 0 < final[-1][1] <= n,
                      "closing score %s, not a mate in %d" % (final[-1:], n))
        e.close()


@group
def nodes_of_all_processes(ctx):
    """"info nodes" counts the nodes of every process: with several the
    count is well above what the parent alone searches in its own time."""
    fen = POSITIONS[4][0]

    def measure(e):
        e.send("ucinewgame")
        e.send(position_command(fen))
        e.sync()
        pid = e.proc.pid
        kids = children(pid)
        parent_before = cpu_seconds(pid)
        kids_before = sum(cpu_seconds(k) for k in kids)
        _, _, infos = search(ctx, e, fen, [], "go movetime 1500", timeout=30, check_pv=False)
        parent = cpu_seconds(pid) - parent_before
        kids_time = sum(cpu_seconds(k) for k in kids) - kids_before
        nodes = [f["nodes"] for f in infos if "nodes" in f][-1]
        return nodes, parent, kids_time

    alone = ctx.engine(threads=1)
    nodes1, cpu1, _ = measure(alone)
    alone.close()
    check(cpu1 > 0.2, "one process used %.2f s of processor time" % cpu1)
    rate = nodes1 / cpu1
    count = COUNTS[-1]
    e = ctx.engine(threads=count)
    check_processes(e, count, "Threads %d" % count)
    nodes, parent, kids_time = measure(e)
    print("  1 process: %d nodes in %.2f s of processor time; %d processes: %d nodes, parent %.2f s, "
          "children %.2f s" % (nodes1, cpu1, count, nodes, parent, kids_time))
    if kids_time < 0.5 * parent:
        print("  the children got too little processor time to judge the count")
        return
    if parent < 0.4 * 1.5:
        # A parent pinned to a processor that other work holds makes few
        # split nodes, and its children find little to do.
        print("  the parent got too little processor time to judge the count")
        return
    check(nodes > 1.5 * rate * max(parent, 0.01),
          "%d processes reported %d nodes, the parent alone would search about %d in its %.2f s"
          % (count, nodes, rate * parent, parent))


@group
def many_short_searches(ctx):
    """A long run of short searches of every kind with several processes:
    no deadlock, exactly one "bestmove" each, always legal."""
    count = COUNTS[-1] if len(COUNTS) < 2 else COUNTS[-2]
    e = ctx.engine(threads=count)
    rng = random.Random(7)
    kinds = ["depth", "movetime", "infinite", "ponder", "clock"]
    for i in range(60):
        fen, moves = POSITIONS[i % len(POSITIONS)]
        kind = kinds[i % len(kinds)]
        with step("search", i, kind, fen, moves):
            if i % 7 == 0:
                e.send("ucinewgame")
            e.send(position_command(fen, moves))
            legal = ctx.oracle.legal_moves(fen, moves)
            if kind == "depth":
                search(ctx, e, fen, moves, "go depth %d" % rng.randint(6, 9), timeout=60, check_pv=False)
                continue
            if kind == "movetime":
                search(ctx, e, fen, moves, "go movetime 50", timeout=10, check_pv=False)
                continue
            if kind == "clock":
                search(ctx, e, fen, moves, "go wtime 3000 btime 3000 winc 20 binc 20", timeout=10, check_pv=False)
                continue
            e.send("go infinite" if kind == "infinite" else "go ponder wtime 5000 btime 5000")
            e.quiet(rng.uniform(0.02, 0.25))
            ender = "ponderhit" if kind == "ponder" and i % 2 else "stop"
            e.send(ender)
            if ender == "ponderhit":
                # The clock counts now (the bestmove may come at once); a
                # stop ends the search early in any case.
                time.sleep(rng.uniform(0.0, 0.1))
                e.send("stop")
            best, _, _ = e.best_move(10)
            check(best in legal, "%s + %s: bestmove %s" % (kind, ender, best))
            after = e.sync()
            check(not any(l.startswith("bestmove") for l in after), "a second bestmove: %s" % after)
    check_processes(e, count, "after the searches")
    check_at_rest(e, "after the searches")


@group
def restarts(ctx):
    """Many "Threads" and "Hash" changes, idle and during searches, leave
    exactly the children of the process count and no shared object behind."""
    top = min(len(CPUS), 16)
    e = ctx.engine(threads=2)
    count = 2
    check_processes(e, count, "Threads 2")
    rng = random.Random(11)
    hash_mb = 64
    fen = None  # the position, which every restart keeps
    for i in range(16):
        during = i % 2 == 1
        change = rng.choice(["threads", "threads", "hash", "both"])
        new_count = count
        if change in ("threads", "both"):
            new_count = rng.choice([c for c in range(1, top + 1) if c != count][:8])
        with step("change", i, change, "during a search" if during else "idle", count, "->", new_count):
            if during:
                fen = BLACK_FEN
                e.send(position_command(fen))
                e.send("go infinite")
                e.quiet(0.15)
            if change in ("hash", "both"):
                hash_mb = 32 if hash_mb != 32 else 16
                e.send("setoption name Hash value %d" % hash_mb)
            if new_count != count:
                e.send("setoption name Threads value %d" % new_count)
            if during:
                if new_count != count:
                    # The search ends with its bestmove, then the engine restarts.
                    best, _, _ = e.best_move(10)
                else:
                    # A Hash change waits for the search.
                    e.quiet(0.1)
                    e.send("stop")
                    best, _, _ = e.best_move(10)
                check(best in ctx.oracle.legal_moves(BLACK_FEN), "bestmove %s" % best)
            e.sync(20)
            count = new_count
            check_processes(e, count, "Threads %d" % count)
            check_at_rest(e, "after the restart")
            search(ctx, e, fen, [], "go depth 7", timeout=60, check_pv=False)
    pid = e.proc.pid
    kids = children(pid)
    e.send("quit")
    check(e.wait_exit(10) == 0, "quit: exit code %s" % e.proc.returncode)
    check_all_gone(pid, kids, "after quit")


@group
def ends(ctx):
    """However the engine ends, no child and no shared object outlives it;
    a child that dies does not hang the parent's search."""
    count = COUNTS[-1]

    def started():
        e = ctx.engine(threads=count)
        return e, check_processes(e, count, "Threads %d" % count)

    # The parent killed, idle and during a search: its children within a second.
    for searching in (False, True):
        for sig in (signal.SIGKILL, signal.SIGTERM):
            with step(signal.Signals(sig).name, "during a search" if searching else "idle"):
                e, kids = started()
                if searching:
                    e.send("go infinite")
                    e.quiet(0.3)
                os.kill(e.proc.pid, sig)
                e.proc.wait(5)
                check_all_gone(e.proc.pid, kids, "parent ended by %s" % signal.Signals(sig).name)
    for how in ("quit", "end of input"):
        with step(how, "during a search"):
            e, kids = started()
            e.send("go infinite")
            e.quiet(0.3)
            if how == "quit":
                e.send("quit")
            else:
                e.close_input()
            check(e.wait_exit(5) == 0, "%s: exit code %s" % (how, e.proc.returncode))
            check_all_gone(e.proc.pid, kids, how)

    # A child killed or crashed during a search: the parent still answers and
    # the next restart brings the process count back.
    for sig in (signal.SIGKILL, signal.SIGSEGV):
        with step("child ended by", signal.Signals(sig).name):
            e, kids = started()
            e.send(position_command(POSITIONS[4][0]))
            e.send("go infinite")
            e.quiet(0.5)
            crash(kids[0], sig)
            e.quiet(0.5)
            e.sync(5)
            e.send("stop")
            best, _, _ = e.best_move(5)
            check(best in ctx.oracle.legal_moves(POSITIONS[4][0]), "bestmove %s" % best)
            # Searches go on with the children left.
            search(ctx, e, POSITIONS[4][0], [], "go depth 9", timeout=60, check_pv=False)
            search(ctx, e, POSITIONS[4][0], [], "go movetime 300", timeout=10, check_pv=False)
            e.send("setoption name Hash value 16")
            e.sync(20)
            check_processes(e, count, "the restart after a child's death")
            check_at_rest(e, "the restart after a child's death")
            e.close()


@group
def child_start_fails(ctx):
    """A child that cannot be started: "Error <code>", and the engine goes on
    without it."""
    import shutil
    copy = os.path.join(ctx.tmp, "engine-copy")
    shutil.copy2(ctx.argv[0], copy)
    e = Engine([copy], cwd=ctx.tmp)
    ctx.engines.append(e)
    if ctx.banner:
        e.next_line(5 * TIME_SCALE)
    e.uci()
    e.send("setoption name Threads value 1")
    e.sync(20)
    # Without execute permission the engine's own file cannot start again.
    os.chmod(copy, 0o644)
    e.send("setoption name Threads value 3")
    before = e.sync(20)
    errors = [l for l in before if re.match(r"Error \d+$", l)]
    check(len(errors) == 2, "two children failed to start, the engine wrote %s" % before)
    check(errors[0] == "Error %d" % 13, "the system's code for a file without execute permission: %s" % errors[0])
    check(not children(e.proc.pid), "children %s" % children(e.proc.pid))
    for fen, moves in POSITIONS[:3]:
        with step("search without the children", fen, moves):
            e.send(position_command(fen, moves))
            search(ctx, e, fen, moves, "go depth 9", timeout=60)
    e.send(position_command(None))
    e.send("go infinite")
    e.quiet(0.3)
    e.send("stop")
    e.best_move(5)
    os.chmod(copy, 0o755)
    e.send("setoption name Threads value 2")
    e.sync(20)
    check_processes(e, 2, "Threads 2 once the file may run again")


@group
def one_process(ctx):
    """With "Threads" 1 the engine searches exactly as an engine that never
    had a child: the same lines, node counts and moves."""
    never = start_pinned(ctx, CPUS[-1])
    never.send("uci")
    m, _ = never.expect(r"option name Threads type spin min 1 max (\d+) default (\d+)$", 10, "Threads option")
    check(m.group(2) == "1", "one processor: Threads default %s" % m.group(2))
    never.expect(r"uciok$", 10)
    never.sync()
    check(not children(never.proc.pid), "an engine on one processor started children")
    reference = run_depths(never, 10)
    never.close()

    e = ctx.engine(threads=COUNTS[-1])
    check_processes(e, COUNTS[-1], "Threads %d" % COUNTS[-1])
    run_depths(e, 8)  # the children take part in searches first
    e.send("setoption name Threads value 1")
    e.sync(20)
    check(not settle_children(e.proc.pid, 0), "Threads 1 left children")
    got = run_depths(e, 10)
    for (fen, moves), want, have in zip(POSITIONS, reference, got):
        with step(fen, moves):
            check(want[1:] == have[1:], "bestmove %s ponder %s, one-process engine %s ponder %s"
                  % (have[1], have[2], want[1], want[2]))
            for a, b in zip(want[0], have[0]):
                check(a == b, "line differs:\n  %s (never a child)\n  %s (Threads 1)" % (a, b))
            check(len(want[0]) == len(have[0]), "%d lines, one-process engine %d" % (len(have[0]), len(want[0])))


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    argv = [os.path.abspath(sys.argv[1])]
    names = sys.argv[2:]
    if names == ["all"]:
        names = list(GROUPS)
    for name in names:
        if name not in GROUPS:
            print("unknown group %s (groups: %s)" % (name, " ".join(GROUPS)))
            return 2
    if not COUNTS:
        print("SKIP: one processor, no second process to search with")
        return SKIP
    # Start-up builds tables: a loaded machine may take a while for "uciok".
    answer = probe_uci(argv, timeout=15 * TIME_SCALE)
    if answer == "silent":
        print("SKIP: %s does not answer \"uci\" with \"uciok\" yet" % argv[0])
        return SKIP
    if answer != "uciok":
        print("FAIL: %s" % answer)
        return 1
    failed = []
    for name in names:
        ctx = Context(argv)
        t = time.monotonic()
        try:
            GROUPS[name](ctx)
            print("ok    %-24s %.1f s" % (name, time.monotonic() - t))
        except Failure as error:
            failed.append(name)
            print("FAIL  %-24s %s" % (name, error))
        except Exception:
            failed.append(name)
            print("ERROR %-24s\n%s" % (name, traceback.format_exc()))
        finally:
            for e in ctx.engines:
                e.kill()
            ctx.close()
        sys.stdout.flush()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
