#!/usr/bin/env python3
"""Speed of whole engines through UCI, side by side in one run.

  engine_bench.py depth  DEPTH POSITIONS ENGINE [ENGINE...]   time to a fixed depth
  engine_bench.py epd    MS    POSITIONS ENGINE                the engine's own "epd" command
  engine_bench.py threads DEPTH POSITIONS ENGINE N [N...]      1..N processes, ratios to the first

An ENGINE is a path, optionally followed by ":Option=Value,..." (setoption).
POSITIONS holds FEN lines (# starts a comment). Figures are printed, nothing
is judged: this is a benchmark, not a test.
"""
import os
import re
import select
import subprocess
import sys
import tempfile
import time


class Engine:
    def __init__(self, engine_line, cwd=None):
        path, _, options = engine_line.partition(":")
        self.name = os.path.basename(path)
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, cwd=cwd, bufsize=0)
        self.buffer = b""
        self.send("uci")
        self.wait_for(lambda l: l == "uciok", 10)
        for option in filter(None, options.split(",")):
            name, _, value = option.partition("=")
            self.send(f"setoption name {name} value {value}")
        self.ready()

    def send(self, line):
        self.proc.stdin.write((line + "\n").encode())

    def read_line(self, timeout):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.proc.stdout], [], [], left)[0]:
                raise TimeoutError(f"{self.name}: no answer")
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            if not chunk:
                raise EOFError(f"{self.name}: ended")
            self.buffer += chunk
        line, _, self.buffer = self.buffer.partition(b"\n")
        return line.decode(errors="replace").strip()

    def wait_for(self, accept, timeout):
        lines = []
        while True:
            line = self.read_line(timeout)
            lines.append(line)
            if accept(line):
                return lines

    def ready(self):
        self.send("isready")
        self.wait_for(lambda l: l == "readyok", 60)

    def go(self, fen, command, timeout=600):
        self.send("ucinewgame")
        self.ready()
        self.send(f"position fen {fen}")
        start = time.monotonic()
        self.send(command)
        lines = self.wait_for(lambda l: l.startswith("bestmove"), timeout)
        elapsed = time.monotonic() - start
        nodes = 0
        for line in lines:
            m = re.search(r"\bnodes (\d+)", line)
            if m:
                nodes = int(m.group(1))
        return elapsed, nodes

    def close(self):
        try:
            self.send("quit")
            self.proc.wait(5)
        except Exception:
            self.proc.kill()


def read_positions(path):
    with open(path) as f:
        return [l.strip() for l in f if l.strip() and not l.startswith("#")]


def fixed_depth(depth, fens, engine_line):
    engine = Engine(engine_line)
    total_time = total_nodes = 0
    for fen in fens:
        t, n = engine.go(fen, f"go depth {depth}")
        total_time += t
        total_nodes += n
    engine.close()
    return total_time, total_nodes


def main():
    mode, value, positions = sys.argv[1], int(sys.argv[2]), read_positions(sys.argv[3])
    if mode == "depth":
        for engine_line in sys.argv[4:]:
            t, n = fixed_depth(value, positions, engine_line)
            print(f"{engine_line}: depth {value} on {len(positions)} positions: {t:.2f} s, {n} nodes, {n / t:.0f} nps")
    elif mode == "threads":
        engine_line, counts = sys.argv[4], [int(c) for c in sys.argv[5:]]
        base = None
        for c in counts:
            sep = "," if ":" in engine_line else ":"
            t, n = fixed_depth(value, positions, f"{engine_line}{sep}Threads={c}")
            if base is None:
                base = (t, n / t)
            print(f"Threads {c}: {t:.2f} s ({base[0] / t:.2f}x faster), {n / t:.0f} nps ({n / t / base[1]:.2f}x)")
    elif mode == "epd":
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "op.epd"), "w") as f:
                f.write("\n".join(positions) + "\n")
            engine = Engine(sys.argv[4], cwd=d)
            engine.send(f"epd {value}")
            # The command's own polls would answer an "isready" sent behind it.
            last = f"Position {len(positions)}:"
            lines = engine.wait_for(lambda l: l.startswith(last), value / 1000 * len(positions) * 3 + 60)
            engine.close()
            print(lines[-1])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
