#!/usr/bin/env python3
"""The main hash when the memory it asks for cannot be had: the engine halves
it until it maps, says so on stderr and still answers.

Usage: engine_memory_limit.py ENGINE"""
import os
import re
import resource
import select
import subprocess
import sys
import time

engine = sys.argv[1]
failures = []
first_cpu = min(os.sched_getaffinity(0))


def fail(message):
    failures.append(message)
    print("FAIL:", message)


def run(limit_bytes=None, commands=()):
    """Starts the engine alone on one processor (so without children) under an
    address-space limit; returns its banner, its size, its stderr, its exit code."""
    def prepare():
        os.sched_setaffinity(0, {first_cpu})
        if limit_bytes:
            resource.setrlimit(resource.RLIMIT_AS, (limit_bytes, limit_bytes))
    process = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0, stderr=subprocess.PIPE,
                               preexec_fn=prepare)
    # Lines before the banner: "Large page hash" when the hash got huge pages.
    before = []
    banner = None
    while True:
        ready, _, _ = select.select([process.stdout], [], [], 20)
        line = process.stdout.readline().decode() if ready else ""
        if not line or line.startswith("Vesk Qe"):
            banner = line or None
            break
        before.append(line)
    # It still answers.
    for command in commands:
        process.stdin.write(command.encode() + b"\n")
    process.stdin.write(b"isready\n")
    ready, _, _ = select.select([process.stdout], [], [], 20)
    answer = process.stdout.readline().decode() if ready else ""
    if answer != "readyok\n":
        fail(f"limit {limit_bytes}: the engine answers isready with {answer!r}")
    size = 0
    with open(f"/proc/{process.pid}/status") as f:
        for line in f:
            if line.startswith("VmSize:"):
                size = int(line.split()[1]) * 1024
    process.stdin.close()
    try:
        code = process.wait(timeout=20)
    except subprocess.TimeoutExpired:
        process.kill()
        code = process.wait()
        fail("the engine does not end at the end of its input")
    return banner, size, process.stderr.read().decode(), code, before


def free_huge_pages():
    values = {}
    with open("/proc/meminfo") as f:
        for line in f:
            name, _, rest = line.partition(":")
            values[name] = int(rest.split()[0])
    return values.get("HugePages_Free", 0) * values.get("Hugepagesize", 0) * 1024


huge_pages_enough = free_huge_pages() >= 64 * (1 << 20)
banner, full_size, errors, code, before = run()
# Large pages are on by default: the line comes exactly when they can be had.
if before != (["Large page hash\n"] if huge_pages_enough else []):
    fail(f"lines before the banner {before} with {free_huge_pages()} bytes of free huge pages")
if not banner or not banner.startswith("Vesk Qe") or code != 0:
    fail(f"without a limit: banner {banner!r}, exit code {code}")
if "main hash" in errors:
    fail(f"without a limit the main hash was reduced: {errors}")

MB = 1 << 20
# 40 MB short: the 64 MB hash does not map, a smaller one does. 80 MB short:
# hardly anything maps, and the engine still runs on its smallest hash.
for short, sizes in ((40 * MB, range(2, 33)), (64 * MB, range(1, 33))):
    banner, _, errors, code, _ = run(full_size - short)
    if not banner or not banner.startswith("Vesk Qe") or code != 0:
        fail(f"{short // MB} MB short: banner {banner!r}, exit code {code}, stderr {errors!r}")
    found = re.search(r"cannot map a main hash of 64 MB \(.*\), using (\d+) MB", errors)
    if not found or int(found.group(1)) not in sizes or int(found.group(1)) & (int(found.group(1)) - 1):
        fail(f"{short // MB} MB short: stderr {errors!r}")

# A larger "Hash" at a restart: the same halving, and the engine answers.
_, _, errors, code, _ = run(full_size + 300 * MB, ["setoption name Hash value 1024"])
found = re.search(r"cannot map a main hash of 1024 MB \(.*\), using (\d+) MB", errors)
if code != 0 or not found or int(found.group(1)) not in (64, 128, 256):
    fail(f"Hash 1024 with 300 MB to spare: exit code {code}, stderr {errors!r}")

if failures:
    sys.exit(1)
print("hash under a memory limit: ok")
