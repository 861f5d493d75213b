"""A UCI engine driven through pipes, as a GUI or match manager drives it.

Every read has a deadline, so a hung engine fails a test instead of hanging
it. All output is kept, so a stray "bestmove" is caught wherever it shows up.
"""

import os
import queue
import re
import subprocess
import threading
import time

STOCKFISH = "/usr/games/stockfish"
SKIP = 77  # CTest's SKIP_RETURN_CODE, for tests that cannot run on this machine

# Read deadlines are multiplied by this (the sanitizer build is slower).
TIME_SCALE = float(os.environ.get("VESK_PROTOCOL_TIME_SCALE", "1"))


class Failure(Exception):
    pass


class Engine:
    def __init__(self, argv, cwd=None, name=None, preexec_fn=None):
        if isinstance(argv, str):
            argv = [argv]
        self.argv = argv
        self.name = name or os.path.basename(argv[0])
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     cwd=cwd, bufsize=0, preexec_fn=preexec_fn)
        self.lines = []          # every line written, in order
        self.sent = []           # every line sent, in order
        self._queue = queue.Queue()
        self._eof = False
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        buffer = b""
        while True:
            try:
                chunk = self.proc.stdout.read1(65536) if hasattr(self.proc.stdout, "read1") \
                    else os.read(self.proc.stdout.fileno(), 65536)
            except (OSError, ValueError):
                chunk = b""
            if not chunk:
                break
            buffer += chunk
            while b"\n" in buffer:
                raw, buffer = buffer.split(b"\n", 1)
                line = raw.decode("latin-1")
                self.lines.append(line)
                self._queue.put(line)
        if buffer:
            line = buffer.decode("latin-1")
            self.lines.append(line)
            self._queue.put(line)
        self._queue.put(None)

    # -- input ------------------------------------------------------------
    def send(self, text):
        self.send_raw((text + "\n").encode("latin-1"))
        self.sent.append(text)

    def send_raw(self, data):
        try:
            self.proc.stdin.write(data)
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError) as error:
            raise Failure("%s: cannot write to the engine (%s); exit code %s; last output:\n%s"
                          % (self.name, error, self.proc.poll(), self.tail()))

    def close_input(self):
        try:
            self.proc.stdin.close()
        except OSError:
            pass

    # -- output -----------------------------------------------------------
    def tail(self, n=12):
        sent = ["  > " + (l if len(l) < 200 else l[:200] + "...") for l in self.sent[-4:]]
        got = ["  < " + (l if len(l) < 300 else l[:300] + "...") for l in self.lines[-n:]]
        return "\n".join(["last sent:"] + sent + ["last read:"] + got)

    def next_line(self, timeout):
        """The next line, or None at the deadline; Failure at end of output."""
        if self._eof:
            raise Failure("%s: output ended (exit code %s)\n%s" % (self.name, self.proc.poll(), self.tail()))
        try:
            line = self._queue.get(timeout=max(0.0, timeout))
        except queue.Empty:
            return None
        if line is None:
            self._eof = True
            self.proc.wait(timeout=10)
            raise Failure("%s: output ended (exit code %s)\n%s" % (self.name, self.proc.returncode, self.tail()))
        return line

    def expect(self, pattern, timeout, what=None, forbid=None):
        """Reads until a line matches pattern (a regular expression, matched at
        the start of the line); returns (match, lines read before it). A line
        matching forbid before it is a failure."""
        regex = re.compile(pattern)
        bad = re.compile(forbid) if forbid else None
        deadline = time.monotonic() + timeout * TIME_SCALE
        before = []
        while True:
            line = self.next_line(deadline - time.monotonic())
            if line is None:
                raise Failure("%s: no %s within %.1f s\n%s"
                              % (self.name, what or repr(pattern), timeout * TIME_SCALE, self.tail()))
            m = regex.match(line)
            if m:
                return m, before
            if bad and bad.match(line):
                raise Failure("%s: %r before %s\n%s" % (self.name, line, what or repr(pattern), self.tail()))
            before.append(line)

    def drain(self, seconds):
        """Lines written within the next seconds (seconds not scaled)."""
        deadline = time.monotonic() + seconds
        out = []
        while True:
            line = self.next_line(max(0.0, deadline - time.monotonic()))
            if line is None:
                return out
            out.append(line)

    def quiet(self, seconds, pattern=r"bestmove", what="bestmove"):
        """Fails when a line matching pattern arrives within seconds."""
        regex = re.compile(pattern)
        for line in self.drain(seconds):
            if regex.match(line):
                raise Failure("%s: unexpected %r\n%s" % (self.name, line, self.tail()))

    def sync(self, timeout=10):
        """isready/readyok; returns the lines written before readyok."""
        self.send("isready")
        return self.expect(r"readyok$", timeout, "readyok")[1]

    def uci(self, timeout=10):
        self.send("uci")
        return self.expect(r"uciok$", timeout, "uciok")[1]

    def best_move(self, timeout):
        """Waits for the "bestmove" line; returns (move, ponder or None, lines before)."""
        m, before = self.expect(r"bestmove (\S+)(?: ponder (\S+))?\s*$", timeout, "bestmove")
        return m.group(1), m.group(2), before

    def wait_exit(self, timeout):
        try:
            return self.proc.wait(timeout=timeout * TIME_SCALE)
        except subprocess.TimeoutExpired:
            self.kill()
            raise Failure("%s: still running %.1f s later\n%s" % (self.name, timeout * TIME_SCALE, self.tail()))

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def close(self):
        if self.proc.poll() is None:
            try:
                self.send("quit")
            except Failure:
                pass
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.kill()
        for f in (self.proc.stdin, self.proc.stdout):
            try:
                f.close()
            except OSError:
                pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def crash(pid, sig):
    """Sends a deadly signal on purpose: under the sanitizers the process's
    report of it is expected (tests/sanitizer_logs.py)."""
    folder = os.environ.get("VESK_SANITIZER_LOG_DIR")
    if folder:
        open(os.path.join(folder, "expected.%d" % pid), "w").close()
    os.kill(pid, sig)


def probe_uci(argv, timeout=10.0):
    """"uciok" when the engine answers "uci" within timeout, "silent" when it
    runs on without answering, else what went wrong."""
    engine = Engine(argv)
    try:
        engine.send("uci")
        engine.expect(r"uciok$", timeout)
        return "uciok"
    except Failure as error:
        return "silent" if engine.proc.poll() is None else str(error)
    finally:
        engine.kill()
        engine.close()


def require_uci(argv):
    """The engine speaks UCI now: one that does not answer "uci" with "uciok"
    (within a limit generous enough for a loaded machine) fails."""
    answer = probe_uci(argv, 30.0)
    if answer != "uciok":
        print("FAIL: %s does not answer \"uci\" with \"uciok\": %s" % (argv[0], answer))
        raise SystemExit(1)


# -- info lines -------------------------------------------------------------

def info_fields(line):
    """The fields of an "info" line as a dict; "pv" is a list of moves and
    "score" a (kind, value) pair with kind "cp" or "mate"."""
    words = line.split()
    if not words or words[0] != "info":
        return None
    fields = {}
    i = 1
    while i < len(words):
        w = words[i]
        if w == "pv":
            fields["pv"] = words[i + 1:]
            break
        if w == "score" and i + 2 < len(words) + 1:
            fields["score"] = (words[i + 1], int(words[i + 2]))
            i += 3
            if i < len(words) and words[i] in ("lowerbound", "upperbound"):
                fields["bound"] = words[i]
                i += 1
            continue
        if w in ("depth", "seldepth", "nodes", "nps", "multipv", "currmovenumber", "time",
                 "hashfull", "tbhits"):
            fields[w] = int(words[i + 1])
            i += 2
            continue
        if w in ("currmove", "string"):
            fields[w] = words[i + 1] if i + 1 < len(words) else ""
            i += 2
            continue
        fields.setdefault("unknown", []).append(w)
        i += 1
    return fields


# -- the legality oracle ----------------------------------------------------

class Oracle:
    """Debian's stockfish: legal moves ("go perft 1") and the FEN ("d") of a
    position given as UCI "position" arguments."""

    def __init__(self):
        self.engine = Engine([STOCKFISH], name="stockfish-oracle")
        self.engine.send("uci")
        self.engine.expect(r"uciok$", 10)
        self._cache = {}

    def _set(self, fen, moves):
        base = "startpos" if fen in (None, "startpos") else "fen " + fen
        self.engine.send("position %s%s" % (base, (" moves " + " ".join(moves)) if moves else ""))

    def legal_moves(self, fen=None, moves=()):
        key = (fen, tuple(moves))
        if key in self._cache:
            return self._cache[key]
        self._set(fen, moves)
        self.engine.send("go perft 1")
        _, before = self.engine.expect(r"Nodes searched: \d+", 20, "perft result")
        legal = set()
        for line in before:
            m = re.match(r"([a-h][1-8][a-h][1-8][qrbn]?): 1$", line)
            if m:
                legal.add(m.group(1))
        self._cache[key] = legal
        return legal

    def board(self, fen=None, moves=()):
        """(FEN, in check) of the position."""
        self._set(fen, moves)
        self.engine.send("d")
        m, _ = self.engine.expect(r"Fen: (.*)$", 20, "Fen line")
        checkers, _ = self.engine.expect(r"Checkers:(.*)$", 20, "Checkers line")
        return m.group(1).strip(), bool(checkers.group(1).strip())

    def check_line(self, fen, moves, line_moves, what):
        """Fails unless line_moves is a sequence of legal moves from the
        position reached by moves."""
        played = list(moves)
        for mv in line_moves:
            if mv not in self.legal_moves(fen, played):
                raise Failure("%s: %s is not legal after %s (from %s)"
                              % (what, mv, " ".join(played) or "nothing", fen or "startpos"))
            played.append(mv)

    def close(self):
        self.engine.close()
