#!/usr/bin/env python3
"""Where the time of a search with several processes goes.

  parallel_profile.py PROBE DEPTH POSITIONS ENGINE N [N...]

For each process count N the engine searches every position of POSITIONS to
DEPTH while PROBE (vesk-parallel-probe) watches its shared block; the
probe's report is printed per position. A benchmark, not a test.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from engine_bench import Engine, read_positions  # noqa: E402


def main():
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    probe, depth, positions, engine_line = sys.argv[1], int(sys.argv[2]), read_positions(sys.argv[3]), sys.argv[4]
    for count in [int(c) for c in sys.argv[5:]]:
        sep = "," if ":" in engine_line else ":"
        engine = Engine(f"{engine_line}{sep}Threads={count}")
        print(f"== Threads {count}")
        for fen in positions:
            engine.send("ucinewgame")
            engine.ready()
            engine.send(f"position fen {fen}")
            engine.ready()
            # The probe spins on the last processor, which the engine's
            # processes use last.
            last = max(os.sched_getaffinity(0))
            watcher = subprocess.Popen([probe, str(engine.proc.pid)], stdout=subprocess.PIPE, text=True,
                                       preexec_fn=lambda: os.sched_setaffinity(0, {last}))
            engine.send(f"go depth {depth}")
            engine.wait_for(lambda l: l.startswith("bestmove"), 600)
            report, _ = watcher.communicate(timeout=60)
            print(f"-- {fen}\n{report}", end="")
            sys.stdout.flush()
        engine.close()


if __name__ == "__main__":
    main()
