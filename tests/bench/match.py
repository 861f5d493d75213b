#!/usr/bin/env python3
"""A match between two UCI engines, every game refereed as
tests/protocol/game_referee.py referees one (stockfish judges legality; mate,
stalemate, threefold repetition, the fifty-move rule and insufficient
material end a game, and so does the ply limit, as a draw).

    match.py ENGINE_A ENGINE_B GAMES BASE_MS INC_MS [CONCURRENCY]

Each engine plays with one thread and Hash 16. Each opening of
tests/data/match_openings.txt is played twice, A with white and then with
black. CONCURRENCY games run at once (default: half the processors). Prints
a line a game, then the score of A against B, the Elo difference with its
95% margin, the causes that ended the games, and every failure of either
engine (an illegal move, a loss on time, a crash, a protocol fault): a failed
game is listed, not scored. Exit code 0 when no game failed, 1 otherwise.
"""

import concurrent.futures
import math
import os
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "protocol"))
from game_referee import play  # noqa: E402
from uci_engine import Failure, require_uci  # noqa: E402

OPENINGS = os.path.join(HERE, "..", "data", "match_openings.txt")
MAX_PLIES = 400
# The first words of a failure's message that tell its kind (first match wins).
FAILURE_KINDS = (("illegal", "illegal move"), ("lost on time", "loss on time"),
                 ("no bestmove within", "loss on time"), ("output ended", "crash"),
                 ("cannot write", "crash"), ("exit code", "crash"))


def read_openings(path):
    with open(path) as f:
        return [l.strip() for l in f if l.strip() and not l.startswith("#")]


def failure_kind(message):
    return next((kind for word, kind in FAILURE_KINDS if word in message), "protocol")


def elo(score):
    """The Elo difference of an expected score, in the logistic model."""
    score = min(max(score, 1e-6), 1 - 1e-6)
    return -400.0 * math.log10(1.0 / score - 1.0)


def elo_with_margin(points):
    """Elo difference and the half width of its 95% interval, from the
    standard error of the per-game scores."""
    n = len(points)
    mean = sum(points) / n
    deviation = math.sqrt(sum((p - mean) ** 2 for p in points) / n)
    margin = 1.96 * deviation / math.sqrt(n)
    return elo(mean), (elo(mean + margin) - elo(mean - margin)) / 2.0


def main():
    if len(sys.argv) not in (6, 7):
        print(__doc__)
        return 2
    engine_a, engine_b = (os.path.abspath(p) for p in sys.argv[1:3])
    games, base, inc = (int(a) for a in sys.argv[3:6])
    concurrency = int(sys.argv[6]) if len(sys.argv) == 7 else max(1, (os.cpu_count() or 2) // 2)
    for engine in (engine_a, engine_b):
        require_uci([engine])
    openings = read_openings(OPENINGS)
    print("A: %s\nB: %s\n%d games, %d+%d ms, %d at once, %d openings, ply limit %d"
          % (engine_a, engine_b, games, base, inc, concurrency, len(openings), MAX_PLIES), flush=True)

    lock = threading.Lock()
    points, causes, failures = [], {}, []
    wins = draws = losses = 0

    def one_game(number):
        nonlocal wins, draws, losses
        index = (number // 2) % len(openings)
        a_colour = "white" if number % 2 == 0 else "black"
        head = "game %d (opening %d, A %s)" % (number + 1, index + 1, a_colour)
        try:
            result = play(engine_a, "engine:" + engine_b, openings[index], a_colour, base, inc, MAX_PLIES,
                          False, 0, 1, log=lambda line: None)
        except Failure as error:
            culprit = "A" if getattr(error, "side", "engine") == "engine" else "B"
            message = str(error)
            with lock:
                failures.append((number, culprit, failure_kind(message), head, message))
                print("%s: FAILURE of %s: %s" % (head, culprit, message.splitlines()[0]), flush=True)
            return
        point = 0.5 if result.winner is None else float(result.winner == a_colour)
        with lock:
            points.append(point)
            causes[result.cause] = causes.get(result.cause, 0) + 1
            wins += point == 1.0
            draws += point == 0.5
            losses += point == 0.0
            print("%s: %s by %s after %d plies" % (head, {1.0: "A wins", 0.5: "draw", 0.0: "B wins"}[point],
                                                   result.cause, len(result.moves)), flush=True)

    start = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=concurrency) as pool:
        for done in [pool.submit(one_game, n) for n in range(games)]:
            done.result()
    wall = time.monotonic() - start

    print()
    print("Score of A vs B: %d wins, %d draws, %d losses (%d scored games, %.1f%%)"
          % (wins, draws, losses, len(points), 100.0 * sum(points) / len(points) if points else 0.0))
    if points:
        difference, margin = elo_with_margin(points)
        print("Elo difference of A: %+.1f +- %.1f (95%%)" % (difference, margin))
    print("Ended by: " + (", ".join("%s %d" % (c, n) for c, n in sorted(causes.items())) or "nothing"))
    print("Failures: %d" % len(failures) + "".join(
        ", %s %d" % (kind, sum(1 for f in failures if f[2] == kind))
        for kind in sorted({f[2] for f in failures})))
    for number, culprit, kind, head, message in sorted(failures):
        print("  %s: %s of %s\n    %s" % (head, kind, culprit, message.replace("\n", "\n    ")))
    print("Wall time: %.0f s" % wall)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
