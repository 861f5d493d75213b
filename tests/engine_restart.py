#!/usr/bin/env python3
"""The restart after "Threads", "Hash" and "Large memory pages" through the
engine's pipes: old children are ended and reaped, new ones start, the main
hash is made anew only when its size or page kind changes, no banner is
written again, and a "Threads" change during a search restarts only after
the search's bestmove.

Usage: engine_restart.py ENGINE
Exits with 77 (skipped) while the engine does not answer "uci"."""
import os
import select
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "protocol"))
from uci_engine import crash  # noqa: E402

engine = sys.argv[1]
failures = []
MB = 1 << 20


def fail(message):
    failures.append(message)
    print("FAIL:", message)


class Engine:
    def __init__(self, cpus):
        self.process = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, preexec_fn=lambda: os.sched_setaffinity(0, cpus))
        self.pid = self.process.pid
        self.lines = []
        self.pending = b""

    def send(self, text):
        self.process.stdin.write((text + "\n").encode())
        self.process.stdin.flush()

    def read_line(self, timeout):
        """One line of output; None when none came in time or the output ended."""
        deadline = time.time() + timeout
        while b"\n" not in self.pending:
            left = deadline - time.time()
            ready, _, _ = select.select([self.process.stdout], [], [], max(left, 0))
            if not ready:
                return None
            chunk = os.read(self.process.stdout.fileno(), 65536)
            if not chunk:
                return None
            self.pending += chunk
        line, _, self.pending = self.pending.partition(b"\n")
        text = line.decode() + "\n"
        self.lines.append(text)
        return text

    def wait_for(self, prefix, timeout=20.0):
        """Lines up to the first that begins with prefix; None when it did not come in time."""
        deadline = time.time() + timeout
        seen = []
        while time.time() < deadline:
            line = self.read_line(deadline - time.time())
            if line is None:
                break
            seen.append(line)
            if line.startswith(prefix):
                return seen
        return None

    def ready(self):
        self.send("isready")
        return self.wait_for("readyok") is not None


def state(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("State:"):
                    return line.split()[1]
    except OSError:
        return None


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/status") as f:
                text = f.read()
        except OSError:
            continue
        if f"\nPPid:\t{pid}\n" in text and "State:\tZ" not in text:
            found.append(int(entry))
    return sorted(found)


def settle(pid, count, timeout=10.0):
    deadline = time.time() + timeout
    while time.time() < deadline and len(children_of(pid)) != count:
        time.sleep(0.02)
    return children_of(pid)


def hash_object(pid):
    """Inode and size of the process's main hash object."""
    try:
        info = os.stat(f"/proc/{pid}/fd/104")
        return info.st_ino, info.st_size
    except OSError:
        return None


allowed = sorted(os.sched_getaffinity(0))
cpus = allowed[-4:] if len(allowed) >= 4 else allowed
e = Engine(cpus)
banner = e.read_line(20)
e.send("uci")
if e.wait_for("uciok", timeout=3) is None:
    e.process.kill()
    e.process.wait()
    print("skipped: the engine does not answer uci yet")
    sys.exit(77)
e.send("setoption name Threads value 3")
if not e.ready():
    fail("no readyok after Threads 3")
first = settle(e.pid, 2)
if len(first) != 2:
    fail(f"Threads 3: children {first}")
first_hash = hash_object(e.pid)

e.send("setoption name Threads value 2")
e.ready()
second = settle(e.pid, 1)
if len(second) != 1 or set(second) & set(first):
    fail(f"Threads 2 after 3: children {second}, before {first}")
if any(state(c) is not None for c in first):
    fail(f"the old children {first} were not reaped")
if hash_object(e.pid) != first_hash:
    fail("a Threads change made the main hash anew")
if len(cpus) > 1 and os.sched_getaffinity(e.pid) != {cpus[0]}:
    fail(f"with two processes the parent runs on {os.sched_getaffinity(e.pid)}")

e.send("setoption name Threads value 1")
e.ready()
if settle(e.pid, 0):
    fail(f"Threads 1: children {children_of(e.pid)}")
if os.sched_getaffinity(e.pid) != set(cpus):
    fail(f"with one process the parent runs on {os.sched_getaffinity(e.pid)}, not on {set(cpus)}")

e.send("setoption name Threads value 2")
e.send("setoption name Hash value 128")
e.ready()
kids = settle(e.pid, 1)
object_now = hash_object(e.pid)
if not object_now or object_now[1] < 128 * MB or object_now == first_hash:
    fail(f"Hash 128: main hash object {object_now}, before {first_hash}")
for child in kids:
    if hash_object(child) != object_now:
        fail(f"child {child} maps {hash_object(child)}, not the parent's {object_now}")

e.send("setoption name Large memory pages value false")
e.ready()
if hash_object(e.pid) == object_now:
    fail("a Large memory pages change kept the old main hash")

# A Threads change during a search: the search ends with its bestmove, and
# then the engine restarts.
e.send("position startpos")
e.send("go infinite")
time.sleep(0.3)
e.send("setoption name Threads value 3")
if e.wait_for("bestmove", timeout=20) is None:
    fail("a Threads change during a search left it without a bestmove")
e.ready()
if len(settle(e.pid, 2)) != 2:
    fail(f"the Threads change after the search: children {children_of(e.pid)}")

# A child that crashes during a search does not hang it.
e.send("go movetime 1500")
time.sleep(0.3)
for child in children_of(e.pid)[:1]:
    crash(child, 11)
if e.wait_for("bestmove", timeout=30) is None:
    fail("no bestmove after a child crashed during the search")

if sum(1 for line in e.lines if line.startswith("Vesk Qe")) != 1:
    fail("a banner was written again after a restart")
children = children_of(e.pid)
e.send("quit")
try:
    if e.process.wait(timeout=10) != 0:
        fail("quit does not exit with 0")
except subprocess.TimeoutExpired:
    e.process.kill()
    fail("quit does not end the engine")
time.sleep(0.1)
if any(state(c) not in (None, "Z") for c in children):
    fail("children outlive quit")

if failures:
    sys.exit(1)
print("restart: ok")
