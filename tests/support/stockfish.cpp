/*
 * Runs a chess engine as a child process and talks UCI with it over two pipes, one for each
 * direction. The constructor finishes the handshake, and if that fails it leaves to_engine_ null,
 * which makes running() false and both queries return their empty answers. Each query writes its
 * commands and then reads up to the line that ends the reply, so that the next query does not meet
 * old output.
 */
#include "support/stockfish.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

const char* stockfish_path() {
    static const char* const candidates[] = {"/usr/games/stockfish", "/usr/bin/stockfish", "/usr/local/bin/stockfish"};
    for (const char* p : candidates)
        if (access(p, X_OK) == 0) return p;
    // Without a slash in the name, execlp searches PATH for it.
    return "stockfish";
}

}  // namespace

Stockfish::Stockfish() {
    signal(SIGPIPE, SIG_IGN);  // a vanished oracle shows as missing output
    int in[2], out[2];
    if (pipe(in) != 0) return;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        // Once duplicated onto 0 and 1 the pipe ends are not needed here; a copy of in[1] kept
        // open would stop the child from ever seeing the end of its own input.
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        const char* path = stockfish_path();
        execlp(path, path, (char*)nullptr);
        // _exit skips the stdio flushing and exit handlers copied from the parent. The closed pipe
        // then ends the parent's wait for "uciok".
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (pid_ < 0) {
        close(in[1]);
        close(out[0]);
        return;
    }
    to_engine_ = fdopen(in[1], "w");
    from_engine_ = fdopen(out[0], "r");
    send("uci");
    std::string line;
    while (read_line(line))
        if (line == "uciok") return;
    fclose(to_engine_);
    to_engine_ = nullptr;
}

Stockfish::~Stockfish() {
    if (to_engine_) {
        send("quit");
        fclose(to_engine_);
    }
    // Both streams are closed before the wait, so the child sees its input end even if it missed
    // "quit"; waitpid then reaps it.
    if (from_engine_) fclose(from_engine_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

void Stockfish::send(const std::string& line) {
    fputs((line + "\n").c_str(), to_engine_);
    fflush(to_engine_);
}

bool Stockfish::read_line(std::string& line) {
    char buffer[512];
    if (!from_engine_ || !fgets(buffer, sizeof buffer, from_engine_)) return false;
    line = buffer;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return true;
}

std::map<std::string, uint64_t> Stockfish::divide(const std::string& fen, int depth) {
    std::map<std::string, uint64_t> counts;
    if (!running()) return counts;
    send("position fen " + fen);
    send("go perft " + std::to_string(depth));
    std::string line;
    while (read_line(line)) {
        if (line.rfind("Nodes searched", 0) == 0) break;
        const size_t colon = line.find(": ");
        // Only move lines have the colon at 4 or 5: in "e2e4: 20" it is at 4 and the number starts
        // at 6; "e7e8q: 1" has it at 5.
        if (colon == 4 || colon == 5) counts[line.substr(0, colon)] = strtoull(line.c_str() + colon + 2, nullptr, 10);
    }
    return counts;
}

int Stockfish::mate_after(const std::string& fen, const std::string& moves, int depth) {
    if (!running()) return NO_MATE;
    send("ucinewgame");
    send("position fen " + fen + (moves.empty() ? "" : " moves " + moves));
    send("go depth " + std::to_string(depth));
    int mate = NO_MATE;
    std::string line;
    while (read_line(line)) {
        if (line.rfind("bestmove", 0) == 0) break;
        if (line.rfind("info", 0) != 0) continue;
        const size_t at = line.find(" score ");
        if (at == std::string::npos) continue;
        // " score " is 7 characters long, so "mate " would start at 7 and its number at 12. Each
        // later score replaces the earlier one, and a centipawn score sets NO_MATE again.
        mate = line.compare(at + 7, 5, "mate ") == 0 ? atoi(line.c_str() + at + 12) : NO_MATE;
    }
    return mate;
}
