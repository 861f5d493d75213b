#!/usr/bin/env python3
"""The engine's child processes: how they are started, what they hold, and
that none of them, and no shared object, outlives the engine however it ends.

Usage: engine_processes.py PROCESSES_TOOL ENGINE
PROCESSES_TOOL is the engine with its process count given as its argument."""
import os
import select
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "protocol"))
from uci_engine import crash  # noqa: E402

tool, engine = sys.argv[1], sys.argv[2]
failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message)


def read_line(process, timeout=10.0):
    """One line of the engine's output, or None when none came in time."""
    ready, _, _ = select.select([process.stdout], [], [], timeout)
    if not ready:
        return None
    return process.stdout.readline().decode()


def status_field(pid, name):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(name + ":"):
                    return line.split()[1]
    except OSError:
        return None
    return None


def alive(pid):
    state = status_field(pid, "State")
    return state is not None and state not in ("Z", "X")


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit() and status_field(entry, "PPid") == str(pid) and alive(entry):
            found.append(int(entry))
    return sorted(found)


def wait_for(predicate, timeout=10.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if predicate():
            return True
        time.sleep(0.02)
    return predicate()


def descriptors(pid):
    result = {}
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                result[int(fd)] = os.readlink(f"/proc/{pid}/fd/{fd}")
            except OSError:
                pass
    except OSError:
        pass
    return result


def holders_of_objects(parent):
    """Processes that still hold a shared object of the engine `parent`."""
    holders = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or not alive(entry):
            continue
        for link in descriptors(entry).values():
            if link.startswith("/memfd:VESK_") and link.split()[0].endswith(f"_{parent}"):
                holders.append(int(entry))
                break
    return holders


def pinned(pid):
    try:
        return len(os.sched_getaffinity(pid)) == 1
    except OSError:
        return False


def wait_until_pinned(process, cpus):
    """A child pins itself as the last step of its start: wait for that."""
    if len(cpus) > 1:
        wait_for(lambda: all(pinned(c) for c in children_of(process.pid)))


def start(count, extra_fd=None):
    process = subprocess.Popen([tool, str(count)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0,
                               stderr=subprocess.DEVNULL, pass_fds=(extra_fd,) if extra_fd else ())
    banner = read_line(process)
    if banner is None or not banner.startswith("Vesk Qe"):
        fail(f"no banner from the engine with {count} processes: {banner!r}")
    if not wait_for(lambda: len(children_of(process.pid)) == count - 1):
        fail(f"{len(children_of(process.pid))} children instead of {count - 1}")
    wait_until_pinned(process, os.sched_getaffinity(0))
    return process


def check_gone(process, children, how):
    if not wait_for(lambda: not any(alive(c) for c in children)):
        fail(f"children {[c for c in children if alive(c)]} outlive the engine ({getattr(how, 'name', how)})")
        for c in children:
            if alive(c):
                os.kill(c, signal.SIGKILL)
    if not wait_for(lambda: not holders_of_objects(process.pid)):
        fail(f"processes {holders_of_objects(process.pid)} hold shared objects of the engine ({how})")
    if any(name.startswith("VESK_") and name.endswith(f"_{process.pid}") for name in os.listdir("/dev/shm")):
        fail(f"an object of the engine is under /dev/shm ({how})")


def end_and_check(process, how):
    children = children_of(process.pid)
    if how == "end of input":
        process.stdin.close()
    elif how == "quit":
        process.stdin.write(b"quit\n")
        process.stdin.flush()
    else:
        os.kill(process.pid, how)
    try:
        code = process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        fail(f"the engine does not end ({how})")
        process.kill()
        code = process.wait()
    if how in ("end of input", "quit") and code != 0:
        fail(f"exit code {code} after {how}")
    check_gone(process, children, how)


# What a child is and holds.
allowed = os.sched_getaffinity(0)
read_end, write_end = os.pipe()
engine_process = start(4, extra_fd=write_end)
parent = engine_process.pid
children = children_of(parent)
cpus = set()
for child in children:
    with open(f"/proc/{child}/cmdline", "rb") as f:
        words = f.read().split(b"\0")[:-1]
    index = int(words[3]) if len(words) == 4 else -1
    if words[1:3] != [b"child", str(parent).encode()] or not 1 <= index <= 3:
        fail(f"child {child} has the command line {words}")
    fds = descriptors(child)
    for fd in (0, 1, 2):
        if fds.get(fd) != "/dev/null":
            fail(f"child {child} has descriptor {fd} on {fds.get(fd)}")
    if write_end in fds:
        fail(f"child {child} holds the parent's descriptor {write_end}")
    stray = [fd for fd in fds if fd > 2 and not 100 <= fd <= 105]
    if stray:
        fail(f"child {child} holds descriptors {stray}: {[fds[fd] for fd in stray]}")
    for fd, name in ((100, "VESK_SHARED"), (102, "VESK_MATERIAL"), (103, "VESK_MAGIC"), (104, "VESK_HASH"),
                     (105, "VESK_PV_HASH")):
        if not fds.get(fd, "").startswith(f"/memfd:{name}_{parent}"):
            fail(f"child {child} has {fds.get(fd)} at descriptor {fd}, not {name}_{parent}")
    with open(f"/proc/{child}/stat") as f:
        nice = int(f.read().rsplit(")", 1)[1].split()[16])
    if nice != 19:
        fail(f"child {child} runs at nice {nice}")
    affinity = os.sched_getaffinity(child)
    if not affinity <= allowed:
        fail(f"child {child} runs on {affinity}, outside the allowed {allowed}")
    if len(allowed) > 1 and len(affinity) != 1:
        fail(f"child {child} is not pinned: {affinity}")
    cpus |= affinity
if len(allowed) >= 4 and len(cpus) != 3:
    fail(f"the three children share processors: {cpus}")
if len(allowed) > 1 and os.sched_getaffinity(parent) != {min(allowed)}:
    fail(f"the parent runs on {os.sched_getaffinity(parent)}, not on its first processor alone")
os.close(write_end)
os.close(read_end)

# SIGPIPE is ignored by the engine, and its children start with the default.
SIGPIPE_BIT = 1 << (signal.SIGPIPE - 1)
if not int(status_field(parent, "SigIgn"), 16) & SIGPIPE_BIT:
    fail("the engine does not ignore SIGPIPE")
for child in children:
    if int(status_field(child, "SigIgn"), 16) & SIGPIPE_BIT:
        fail(f"child {child} ignores SIGPIPE")

# A child that crashes leaves the parent running and reapable.
victim = children[0]
crash(victim, signal.SIGSEGV)
time.sleep(0.3)
if engine_process.poll() is not None:
    fail("the parent ended when a child crashed")
end_and_check(engine_process, "end of input")

for how in ("quit", signal.SIGTERM, signal.SIGKILL):
    end_and_check(start(3), how)

# Output into a pipe that nobody reads any more ends the engine with 0, and
# its children with it.
read_end, write_end = os.pipe()
os.close(read_end)
closed = subprocess.Popen([tool, "3"], stdin=subprocess.PIPE, stdout=write_end, stderr=subprocess.DEVNULL)
os.close(write_end)
try:
    if closed.wait(timeout=20) != 0:
        fail(f"a closed output ends the engine with {closed.returncode}")
except subprocess.TimeoutExpired:
    fail("a closed output does not end the engine")
    closed.kill()
    closed.wait()
check_gone(closed, children_of(closed.pid), "closed output")
closed.stdin.close()

# The engine's own process count and pins, on a given set of processors: a
# processor without hyper-threading siblings in the set counts once, and the
# children fill every other processor of the set first.
def siblings(cpu):
    try:
        with open(f"/sys/devices/system/cpu/cpu{cpu}/topology/thread_siblings_list") as f:
            text = f.read().strip()
    except OSError:
        return {cpu}
    found = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        found |= set(range(int(first), int(last or first) + 1))
    return found


def expected_pins(cpus):
    count = len(cpus)
    with open("/proc/cpuinfo") as f:
        ht_flag = " ht " in f.read()
    shared_core = ht_flag and len((siblings(cpus[0]) & set(cpus)) - {cpus[0]}) > 0
    processes = max(1, min(count // 2, 16)) if shared_core else min(count, 16)
    pins = {}
    for index in range(processes):
        c = 2 * index if count % 2 == 0 else index
        if c >= count:
            c = (c + 1) % count
        pins[index] = cpus[min(c, count - 1)]
    return processes, pins


ordered = sorted(allowed)
for cpus in (ordered[:1], ordered[-2:], ordered[-4:], ordered[-8:]):
    if len(cpus) < 1 or (len(cpus) > 1 and len(cpus) > len(ordered)):
        continue
    processes, pins = expected_pins(cpus)
    engine_process = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0,
                                      stderr=subprocess.DEVNULL,
                                      preexec_fn=lambda cpus=cpus: os.sched_setaffinity(0, cpus))
    banner = read_line(engine_process)
    if banner is None or not banner.startswith("Vesk Qe"):
        fail(f"no banner on processors {cpus}: {banner!r}")
    if not wait_for(lambda: len(children_of(engine_process.pid)) == processes - 1):
        fail(f"on processors {cpus}: {len(children_of(engine_process.pid))} children, not {processes - 1}")
    wait_until_pinned(engine_process, cpus)
    seen = {0: os.sched_getaffinity(engine_process.pid)}
    for child in children_of(engine_process.pid):
        with open(f"/proc/{child}/cmdline", "rb") as f:
            seen[int(f.read().split(b"\0")[3])] = os.sched_getaffinity(child)
    want = {index: ({cpu} if processes > 1 else set(cpus)) for index, cpu in pins.items()}
    if seen != want:
        fail(f"on processors {cpus}: pins {seen}, not {want}")
    end_and_check(engine_process, "end of input")

# A child whose parent is not the engine it names ends at once, silently.
for args in (["child", str(os.getpid()), "1"], ["child", "1", "1"], ["child", str(os.getpid()), "99"]):
    try:
        result = subprocess.run([engine] + args, stdin=subprocess.DEVNULL, capture_output=True, timeout=10)
        if result.returncode != 0 or result.stdout:
            fail(f"{args}: exit code {result.returncode}, output {result.stdout!r}")
    except subprocess.TimeoutExpired:
        fail(f"{args}: the stray child does not end")

if failures:
    sys.exit(1)
print("child processes: ok")
