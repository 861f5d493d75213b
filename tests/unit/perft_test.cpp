/*
 * Walks the legal move sequences to a fixed depth and compares how many positions are reached. One
 * test holds the totals against known figures; the other compares a position with its colour
 * mirror, first move by first move, so a rule that treats the colours differently shows without
 * any reference figure. Both place the position on the board before they walk from it.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "board/position.h"
#include "support/engine_env.h"
#include "support/move_lists.h"
#include "support/perft_walk.h"
#include "support/sanitizer.h"

namespace {

struct KnownCounts {
    const char* fen;
    bool with_promotions;  // counts of a generator that lists every promotion
    std::vector<uint64_t> counts;  // depth 1, 2, ...
};

// The published perft counts of the common test positions.
const KnownCounts known[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, {20, 400, 8902, 197281}},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false, {48, 2039, 97862}},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", true, {48, 2039, 97862, 4085603}},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", false, {14, 191, 2812, 43238, 674624}},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", true, {6, 264, 9467, 422333}},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", true, {44, 1486, 62379}},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", false, {46, 2079, 89890}},
};

TEST(Perft, PublishedCounts) {
    for (const KnownCounts& k : known) {
        WalkOptions o;
        o.add_underpromotions = k.with_promotions;
        // Sanitized builds stop at depth 4, which shortens just the row with five counts and
        // leaves out its 674624.
        const size_t deepest = sanitized_build ? std::min<size_t>(k.counts.size(), 4) : k.counts.size();
        for (size_t d = 1; d <= deepest; d++) {
            setup_or_fail(k.fen);
            EXPECT_EQ(perft((int)d, o), k.counts[d - 1]) << k.fen << " depth " << d;
        }
    }
}

// A position and its colour mirror give the same counts move by move.
TEST(Perft, MirroredPairsAgree) {
    std::vector<std::string> fens;
    // Drops the first word of a line and keeps the rest as the FEN; a line without a space stays
    // whole, since npos + 1 is 0.
    for (const std::string& line : read_data_lines("perft_positions.txt")) fens.push_back(line.substr(line.find(' ') + 1));
    for (const std::string& fen : fens) {
        for (int depth = 1; depth <= 3; depth++) {
            std::map<Move, uint64_t> counts[2];
            for (int side = 0; side < 2; side++) {
                setup_or_fail(side ? mirror_fen(fen) : fen);
                // Moves of the mirrored side are mirrored back before they become keys, so a move
                // missing on one side fails as surely as a wrong count.
                for (const DivideLine& line : perft_divide(depth)) counts[side][side ? mirror_move(line.move) : line.move] = line.nodes;
            }
            EXPECT_EQ(counts[0], counts[1]) << fen << " depth " << depth;
        }
    }
}

}  // namespace
