#!/usr/bin/env python3
"""Search speed over the game positions, measured in one run:

- nodes per second of `vesk-search-x64-popcnt 12` (the whole run timed, best
  of several rounds), and without the fixed cost of the tool: its start-up
  and the new game with cleared tables before each position, taken as a run
  at depth 2 whose time and nodes are subtracted,
- nodes per second of Debian's ethereal-chess searching the same positions
  to a depth whose time per position is closest to vesk's,
- the ratio of vesk's nodes at depth 12 to those at depth 10 (the effective
  branching factor of one iteration).

Usage: search_bench.py [--tool PATH] [--positions FILE] [--step N]
                       [--rounds N] [--ethereal PATH] [--ethereal-depth N]
"""
import argparse
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def read_positions(path, step):
    with open(path) as f:
        lines = [l.strip() for l in f if l.strip() and not l.startswith('#')]
    return lines[::step]


def run_vesk(tool, depth, positions):
    """Seconds of the whole run and the summed node count."""
    text = ''.join(p + '\n' for p in positions)
    start = time.perf_counter()
    out = subprocess.run([tool, str(depth)], input=text, capture_output=True, text=True, check=True).stdout
    seconds = time.perf_counter() - start
    lines = out.split('\n')[:-1]
    if len(lines) != len(positions) or any(l == 'invalid' for l in lines):
        sys.exit('%s: not one result per position' % tool)
    return seconds, sum(int(l.split()[1]) for l in lines)


class Uci:
    def __init__(self, path):
        self.p = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.send('uci')
        self.wait_for('uciok')

    def send(self, line):
        self.p.stdin.write(line + '\n')
        self.p.stdin.flush()

    def wait_for(self, word):
        last_info = None
        for line in self.p.stdout:
            if line.startswith('info') and ' nodes ' in line:
                last_info = line.split()
            if line.split()[:1] == [word]:
                return last_info
        sys.exit('engine ended before "%s"' % word)

    def close(self):
        self.send('quit')
        self.p.wait(timeout=10)


def run_ethereal(engine, depth, positions):
    """Engine-reported nodes and milliseconds summed over the positions, and
    the wall-clock seconds from "go" to "bestmove"."""
    nodes = millis = 0
    wall = 0.0
    for fen in positions:
        engine.send('ucinewgame')
        engine.send('position fen ' + fen)
        engine.send('isready')
        engine.wait_for('readyok')
        start = time.perf_counter()
        engine.send('go depth %d' % depth)
        info = engine.wait_for('bestmove')
        wall += time.perf_counter() - start
        nodes += int(info[info.index('nodes') + 1])
        millis += int(info[info.index('time') + 1])
    return nodes, millis, wall


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--tool', default=os.path.join(ROOT, 'build/release/tests/vesk-search-x64-popcnt'))
    ap.add_argument('--positions', default=os.path.join(ROOT, 'tests/data/game_positions.txt'))
    ap.add_argument('--step', type=int, default=1, help='every N-th position')
    ap.add_argument('--rounds', type=int, default=5)
    ap.add_argument('--ethereal', default='/usr/games/ethereal-chess')
    ap.add_argument('--ethereal-depth', type=int, default=0, help='0: the depth closest in time to vesk')
    args = ap.parse_args()

    positions = read_positions(args.positions, args.step)
    n = len(positions)
    def best_of(depth):
        runs = [run_vesk(args.tool, depth, positions) for _ in range(args.rounds)]
        return min(r[0] for r in runs), runs[0][1]

    base_seconds, base_nodes = best_of(2)
    best12, nodes12 = best_of(12)
    _, nodes10 = run_vesk(args.tool, 10, positions)
    search_seconds = max(best12 - base_seconds, 1e-9)
    search_nodes = nodes12 - base_nodes
    print('positions: %d (%s, every %d)' % (n, os.path.relpath(args.positions, ROOT), args.step))
    print('vesk depth 12: %d nodes, best of %d rounds %.3f s; depth 2: %d nodes, %.3f s'
          % (nodes12, args.rounds, best12, base_nodes, base_seconds))
    print('vesk nps: %.0f whole run, %.0f without the depth-2 run (%.2f ms per position)'
          % (nodes12 / best12, search_nodes / search_seconds, 1000 * search_seconds / n))
    print('vesk nodes depth 12 / depth 10: %d / %d = %.3f' % (nodes12, nodes10, nodes12 / max(nodes10, 1)))

    if not os.access(args.ethereal, os.X_OK):
        print('ethereal: %s not found' % args.ethereal)
        return
    engine = Uci(args.ethereal)
    depth = args.ethereal_depth
    if depth == 0:
        # The depth whose wall time per position is closest to vesk's.
        target = search_seconds
        best_gap = None
        for d in range(4, 30):
            wall = run_ethereal(engine, d, positions)[2]
            gap = abs(wall - target)
            if best_gap is None or gap < best_gap:
                depth, best_gap = d, gap
            if wall > target:
                break
    best = None
    for _ in range(args.rounds):
        result = run_ethereal(engine, depth, positions)
        if best is None or result[2] < best[2]:
            best = result
    engine.close()
    nodes, millis, wall = best
    print('ethereal depth %d: %d nodes, best of %d rounds %.3f s, %.2f ms per position'
          % (depth, nodes, args.rounds, wall, 1000 * wall / n))
    print('ethereal nps: %.0f by its own time, %.0f by the wall clock' % (1000 * nodes / max(millis, 1), nodes / wall))
    print('nps vesk / ethereal (wall clock, vesk without the depth-2 run): %.2f'
          % ((search_nodes / search_seconds) / (nodes / wall)))


if __name__ == '__main__':
    main()
