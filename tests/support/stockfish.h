// Debian's stockfish as an oracle: "go perft N" lists every legal move of a
// position with the leaf count below it; "go depth N" tells mates.
#pragma once

#include <stdio.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>

class Stockfish {
public:
    Stockfish();
    ~Stockfish();
    bool running() const { return to_engine_ != nullptr; }
    // Leaf counts by move text ("e2e4", "e7e8q") at the given depth.
    std::map<std::string, uint64_t> divide(const std::string& fen, int depth);
    // After the moves (coordinate text, blank-separated) from the position:
    // the number of moves in which the side to move mates (negative: is
    // mated, 0: is mated now), or NO_MATE when the search sees none.
    static const int NO_MATE = 1000;
    int mate_after(const std::string& fen, const std::string& moves, int depth);

private:
    void send(const std::string& line);
    bool read_line(std::string& line);
    pid_t pid_ = -1;
    FILE* to_engine_ = nullptr;
    FILE* from_engine_ = nullptr;
};
