#!/usr/bin/env python3
"""A short real game against an engine from Debian, refereed the way a match
manager runs it: "position startpos moves ..." and "go wtime btime winc binc"
for every move, the clocks kept here, stockfish as the judge of legality.

    game_referee.py ENGINE OPPONENT OPENING COLOUR BASE_MS INC_MS [MAX_PLIES] [ponder] [moves=N] [threads=N]

OPPONENT is "stockfish:SKILL", "toga2" or "glaurung" (their own books off),
or "engine:PATH", another UCI engine (one thread, Hash 16) that is held to
every check the engine is held to, loss on time included.
COLOUR is the engine's colour, "white" or "black". With "ponder" the engine
ponders on the opponent's time ("go ponder", then "ponderhit" or "stop").
With "moves=N" every N moves of a side bring BASE_MS more ("movestogo").
With "threads=N" the engine plays with N processes (default 1).

The engine fails on an illegal move or ponder move, an illegal move in a
principal variation, a loss on time, a crash, or any "go" that is not
answered by exactly one "bestmove". The result of the game itself is printed
and not judged; play() returns it.
"""

import collections
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_engine import Engine, Failure, Oracle, STOCKFISH, info_fields, require_uci  # noqa: E402

OPENINGS = [
    "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6",
    "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6",
    "e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6",
    "c2c4 e7e5 b1c3 g8f6 g2g3 d7d5 c4d5 f6d5",
    "e2e4 e7e6 d2d4 d7d5 e4e5 c7c5 c2c3 b8c6",
    "d2d4 g8f6 c2c4 g7g6 b1c3 f8g7 e2e4 d7d6",
]

# winner: "white", "black" or None; cause: "mate", "time", "stalemate",
# "repetition", "fifty-move rule", "material" or "ply limit".
Result = collections.namedtuple("Result", "winner cause moves")
DRAW_TEXT = {"stalemate": "stalemate", "repetition": "draw by repetition",
             "fifty-move rule": "draw by the fifty-move rule", "material": "draw by material",
             "ply limit": "stopped at the ply limit"}


def start_opponent(opponent):
    name, _, arg = opponent.partition(":")
    if name == "stockfish":
        e = Engine([STOCKFISH], name="stockfish")
        e.uci()
        e.send("setoption name Skill Level value %d" % int(arg or 0))
        e.send("setoption name Hash value 16")
        e.send("setoption name Threads value 1")
    elif name == "engine":
        e = Engine([arg], name="opponent " + os.path.basename(arg))
        e.uci()
        e.send("setoption name Threads value 1")
        e.send("setoption name Hash value 16")
    elif name in ("toga2", "glaurung"):
        e = Engine(["/usr/games/" + name], name=name)
        e.uci()
        e.send("setoption name OwnBook value false")
        e.send("setoption name Hash value 16")
        if name == "glaurung":
            e.send("setoption name Threads value 1")
    else:
        raise SystemExit("unknown opponent " + opponent)
    e.sync()
    return e


def clock_words(clock, inc, period, ply):
    """The "go" words for the position after ply half-moves; with a period,
    the moves left to the next time control of the side to move."""
    words = "wtime %d btime %d winc %d binc %d" % (clock["white"], clock["black"], inc, inc)
    if period:
        words += " movestogo %d" % (period - (ply // 2) % period)
    return words


def insufficient(fen):
    men = [c for c in fen.split()[0] if c.isalpha()]
    rest = sorted(c for c in men if c not in "Kk")
    return not rest or rest in (["N"], ["n"], ["B"], ["b"])


def play(engine_path, opponent_spec, opening, colour, base, inc, max_plies, ponder_mode, period, processes,
         answers=None, log=print):
    """Plays one game and returns its Result; opening is an index into
    OPENINGS or the moves themselves. Each of the engine's answers that is
    played is appended to answers, when given, as (the moves before it, the
    move, the lines before its "bestmove"). A Failure tells in its "side"
    ("engine" or "opponent") whose fault it is, and leaves no process
    running. log takes the lines that describe the game."""
    oracle = Oracle()
    ours = Engine([engine_path])
    theirs = None
    # A fault is blamed on the engine the referee is waiting for.
    at_fault = ours
    try:
        ours.uci()
        ours.send("setoption name Threads value %d" % processes)
        ours.send("setoption name Hash value 16")
        if ponder_mode:
            ours.send("setoption name Ponder value true")
        ours.sync()
        theirs = start_opponent(opponent_spec)
        # An engine of our own is held to the same rules as the engine.
        checked = [ours] + ([theirs] if opponent_spec.startswith("engine:") else [])
        players = {"white": ours, "black": theirs} if colour == "white" else {"white": theirs, "black": ours}
        for p in players.values():
            p.send("ucinewgame")
            p.sync()
        clock = {"white": base, "black": base}
        moves = (OPENINGS[opening % len(OPENINGS)] if isinstance(opening, int) else opening).split()
        for i, mv in enumerate(moves):
            if mv not in oracle.legal_moves(None, moves[:i]):
                raise SystemExit("opening %s is not legal at %s" % (opening, mv))
        seen = {}
        result = None
        gos = {ours: 0, theirs: 0}
        pondering = None  # the move the engine ponders on, while it does
        ponder_hits = ponder_misses = 0
        while result is None:
            side = "white" if len(moves) % 2 == 0 else "black"
            player = at_fault = players[side]
            mine = player is ours
            # Whatever arrived since the last answer must hold no second "bestmove".
            stray = [l for l in player.drain(0) if l.startswith("bestmove")]
            if stray:
                raise Failure("%s: a bestmove nobody asked for: %s" % (player.name, stray))
            go = clock_words(clock, inc, period, len(moves))
            if mine and pondering is not None and moves[-1] == pondering:
                # The opponent played the expected move: the ponder search goes on.
                player.send("ponderhit")
                ponder_hits += 1
            else:
                if mine and pondering is not None:
                    # Another move came: the ponder search ends with a move for
                    # the position it searched, which is thrown away.
                    player.send("stop")
                    ponder_misses += 1
                    guess = moves[:-1] + [pondering]
                    dropped, _, _ = player.best_move(5)
                    if oracle.legal_moves(None, guess) and dropped not in oracle.legal_moves(None, guess):
                        raise Failure("illegal move %s from the ponder search after %s" % (dropped, " ".join(guess)))
                player.send("position startpos moves " + " ".join(moves))
                player.send("go " + go)
                gos[player] += 1
            if mine:
                pondering = None
            t = time.monotonic()
            best, ponder, before = player.best_move(clock[side] / 1000.0 + 2.0)
            used = int((time.monotonic() - t) * 1000)
            clock[side] -= used
            if clock[side] < 0:
                if player in checked:
                    raise Failure("%s: lost on time at ply %d (%d ms over, the move took %d ms)"
                                  % (player.name, len(moves) + 1, -clock[side], used))
                result = Result("black" if side == "white" else "white", "time", moves)
                break
            clock[side] += inc
            if period and (len(moves) // 2 + 1) % period == 0:
                clock[side] += base  # the next time control
            legal = oracle.legal_moves(None, moves)
            if best not in legal:
                raise Failure("%s: illegal move %s at ply %d after %s" % (player.name, best, len(moves) + 1,
                                                                          " ".join(moves)))
            if mine and answers is not None:
                answers.append((list(moves), best, before))
            if player in checked:
                what = "%s: %%s at ply %d" % (player.name, len(moves) + 1)
                if ponder is not None:
                    oracle.check_line(None, moves, [best, ponder], what % "ponder move")
                lines = set()
                for f in (info_fields(l) for l in before):
                    pv = tuple(f.get("pv", ())) if f else ()
                    if pv and pv not in lines:
                        lines.add(pv)
                        oracle.check_line(None, moves, list(pv), what % "pv")
            moves.append(best)
            if mine and ponder_mode and ponder is not None:
                # Think on the opponent's time, as a GUI with pondering on does.
                ours.send("position startpos moves " + " ".join(moves + [ponder]))
                ours.send("go ponder " + clock_words(clock, inc, period, len(moves) + 1))
                gos[ours] += 1
                pondering = ponder
            fen, in_check = oracle.board(None, moves)
            if not oracle.legal_moves(None, moves):
                result = Result(side, "mate", moves) if in_check else Result(None, "stalemate", moves)
            elif int(fen.split()[4]) >= 100:
                result = Result(None, "fifty-move rule", moves)
            else:
                key = " ".join(fen.split()[:4])
                seen[key] = seen.get(key, 0) + 1
                if seen[key] >= 3:
                    result = Result(None, "repetition", moves)
                elif insufficient(fen):
                    result = Result(None, "material", moves)
                elif len(moves) >= max_plies:
                    result = Result(None, "ply limit", moves)
        at_fault = ours
        if pondering is not None:
            ours.send("stop")
            ours.best_move(5)
        for e in checked:
            at_fault = e
            # Every "go" had its one answer, and nothing came after the last one.
            after = e.sync(5)
            if any(l.startswith("bestmove") for l in after):
                raise Failure("%s: a bestmove after the game: %s" % (e.name, after))
            answered = sum(1 for l in e.lines if l.startswith("bestmove"))
            if answered != gos[e]:
                raise Failure("%s: %d bestmove lines for %d go commands" % (e.name, answered, gos[e]))
            e.send("quit")
            code = e.wait_exit(5)
            if code != 0:
                raise Failure("%s: exit code %s after quit" % (e.name, code))
    except Failure as error:
        error.side = "engine" if at_fault is ours else "opponent"
        for e in (ours, theirs, oracle.engine):
            if e is not None:
                e.kill()
                e.close()
        raise
    theirs.close()
    oracle.close()
    if result.cause == "mate":
        text = "%s mates" % players[result.winner].name
    elif result.cause == "time":
        text = "%s loses on time" % players["black" if result.winner == "white" else "white"].name
    else:
        text = DRAW_TEXT[result.cause]
    log("%s (%s) vs %s: %s after %d plies; clocks white %d ms, black %d ms"
        % (os.path.basename(engine_path), colour, opponent_spec, text, len(moves), clock["white"], clock["black"]))
    if ponder_mode:
        log("ponderhit %d times, stop %d times" % (ponder_hits, ponder_misses))
    log("moves: " + " ".join(moves))
    return result


def main():
    if len(sys.argv) < 7:
        print(__doc__)
        return 2
    engine = os.path.abspath(sys.argv[1])
    require_uci([engine])
    opponent, opening, colour = sys.argv[2], int(sys.argv[3]), sys.argv[4]
    base, inc = int(sys.argv[5]), int(sys.argv[6])
    rest = sys.argv[7:]
    ponder_mode = "ponder" in rest
    period, processes = 0, 1
    for word in rest:
        if word.startswith("moves="):
            period = int(word[6:])
        if word.startswith("threads="):
            processes = int(word[8:])
    rest = [a for a in rest if a != "ponder" and "=" not in a]
    max_plies = int(rest[0]) if rest else 160
    try:
        play(engine, opponent, opening, colour, base, inc, max_plies, ponder_mode, period, processes)
    except Failure as error:
        print("FAIL", error)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
