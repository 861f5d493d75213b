// The threat answer after a failed null move and the passed-pawn extensions,
// each case for white and, on the mirrored board, for black.
#include <gtest/gtest.h>

#include "board/position.h"
#include "search/threats.h"
#include "support/engine_env.h"
#include "support/move_lists.h"

namespace {

// One move judged against a threat: 1 if the threatened man leaves its square or the move newly
// protects that square, otherwise 0. The line between must be empty: a rook arriving on c4
// protects e4 while d4 is free, but not with a pawn on d4.
struct ThreatCase {
    const char* fen;
    const char* move;
    const char* threat;
    int expected;
    const char* why;
};

// The white knight on e4 is the threatened man unless said otherwise.
const ThreatCase threat_cases[] = {
    {"4k3/8/8/8/4N3/8/8/6K1 w - - 0 1", "e4c5", "e4", 1, "the threatened man moves away"},
    {"4k3/8/8/8/4N3/5K2/8/8 w - - 0 1", "f3e3", "e4", 0, "a king never answers"},
    {"4k3/8/8/8/4N3/8/3P4/6K1 w - - 0 1", "d2d3", "e4", 1, "a pawn step that protects"},
    {"4k3/8/8/8/4N3/8/3P4/6K1 w - - 0 1", "d2d4", "e4", 0, "a pawn step past the square"},
    {"4k3/8/8/8/4N3/8/8/1N4K1 w - - 0 1", "b1d2", "e4", 1, "a knight that protects"},
    {"4k3/8/8/8/4N3/8/8/1N4K1 w - - 0 1", "b1a3", "e4", 0, "a knight elsewhere"},
    {"4k3/8/8/8/4N3/8/8/3R2K1 w - - 0 1", "d1d4", "e4", 0, "a rook next to the man on its rank"},
    {"4k3/8/8/8/4N3/8/8/2R3K1 w - - 0 1", "c1c4", "e4", 1, "a rook two files away, nothing between"},
    {"4k3/8/8/8/3PN3/8/8/2R3K1 w - - 0 1", "c1c4", "e4", 0, "a rook two files away, a man between"},
    {"4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1", "e1e2", "e4", 0, "a rook that guarded the square already"},
    {"4k3/8/8/8/4N3/8/8/R5K1 w - - 0 1", "a1a4", "e4", 1, "a rook from afar on the rank"},
    {"4k3/8/8/8/4N3/8/8/1R4K1 w - - 0 1", "b1b7", "e4", 0, "a rook off the man's lines"},
    {"7k/8/8/8/B3N3/8/8/6K1 w - - 0 1", "a4c2", "e4", 1, "a bishop onto the diagonal, one square between"},
    {"7k/8/8/8/B3N3/8/8/6K1 w - - 0 1", "a4d1", "e4", 0, "a bishop onto a square off the diagonals"},
    {"4k3/8/8/8/4N3/8/8/1B4K1 w - - 0 1", "b1c2", "e4", 0, "a bishop that protected along the same diagonal"},
    {"4k3/8/8/8/4N3/8/8/5BK1 w - - 0 1", "f1d3", "e4", 0, "a bishop next to the man"},
    {"4k3/8/2R5/8/4N3/8/8/6K1 w - - 0 1", "c6c2", "e4", 0, "a rook onto the man's diagonal"},
    {"4k3/8/8/8/4N3/8/8/Q5K1 w - - 0 1", "a1a4", "e4", 1, "a queen onto the rank from afar"},
    {"4k3/8/8/8/4N3/8/8/Q5K1 w - - 0 1", "a1d4", "e4", 0, "a queen next to the man"},
    {"4k3/8/8/8/4N3/8/8/Q5K1 w - - 0 1", "a1b2", "e4", 0, "a queen onto no line of the man"},
    {"4k3/8/8/8/4N3/8/8/4Q1K1 w - - 0 1", "e1h4", "e4", 0, "a queen that guarded on the file moves to the rank"},
    {"4k3/8/8/8/4N3/8/4P3/4Q1K1 w - - 0 1", "e1b1", "e4", 1, "a queen blocked on the file takes the diagonal"},
};

// A rook, bishop or queen earns 1 only for protection from a distance that it did not give before.
// The rook move d1d4 ends next to e4 and gives 0; e1e2 guarded e4 already and gives 0. The queen
// on e1 gets 0 for e1h4, having guarded along the file, but 1 for e1b1 when a pawn on e2 blocks
// that file, since b1 reaches e4 through c2 and d3.
TEST(AnswersThreat, MovingAwayOrNewlyProtecting) {
    for (bool mirrored : {false, true}) {
        for (const ThreatCase& c : threat_cases) {
            SCOPED_TRACE(::testing::Message() << c.why << (mirrored ? " (mirrored)" : ""));
            const Move m = setup_case(c.fen, c.move, mirrored);
            // Without a move there is nothing to judge, so the test ends here.
            ASSERT_NE(m, 0);
            SquareSet threat = bit_of(c.threat);
            // XOR with 56 flips the rank and keeps the file: e4 is 28 and becomes 36, which is e5.
            // The threatened man is then black, hence the black function below.
            if (mirrored) threat = (SquareSet)1 << (square_of(c.threat) ^ 56);
            const int answer = mirrored ? answers_threat_black(m, threat) : answers_threat_white(m, threat);
            EXPECT_EQ(answer, c.expected) << move_name(m);
        }
    }
}

struct PassedCase {
    const char* fen;
    const char* move;
    int depth;
    int expected;  // of passed_push_extension; the PV version gives twice as much
    const char* why;
};

// What counts is the rank the pawn leaves, seen from its own side: e6e7 extends and e5e6 does not,
// and for black d3 is the sixth rank while d4 is the fifth. On the sixth, depth 15 still extends
// and 16 does not. The black pawn on d7 keeps the one on e6 from being passed.
const PassedCase passed_cases[] = {
    {"4k3/8/4P3/8/8/8/8/4K3 w - - 0 1", "e6e7", 15, 1, "a passed pawn on the sixth below depth 16"},
    {"4k3/8/4P3/8/8/8/8/4K3 w - - 0 1", "e6e7", 16, 0, "the same at depth 16"},
    {"4k3/8/4P3/8/8/8/8/4K3 w - - 0 1", "e6e7", 1, 1, "the same at depth 1"},
    {"4k3/8/8/4P3/8/8/8/4K3 w - - 0 1", "e5e6", 2, 0, "a passed pawn on the fifth"},
    {"4k3/3p4/4P3/8/8/8/8/4K3 w - - 0 1", "e6e7", 4, 0, "a pawn on the sixth that is not passed"},
    {"4k3/2P5/8/8/8/8/8/4K3 w - - 0 1", "c7c8q", 8, 1, "a promotion from the seventh"},
    {"3nk3/2P5/8/8/8/8/8/4K3 w - - 0 1", "c7d8n", 8, 1, "a capture from the seventh"},
    {"4k3/8/4P3/8/8/8/8/3QK3 w - - 0 1", "d1d7", 8, 0, "not a pawn move"},
    {"4k3/8/8/8/3p4/8/8/4K3 b - - 0 1", "d4d3", 8, 0, "a black passed pawn on d4"},
    {"4k3/8/8/8/8/3p4/8/4K3 b - - 0 1", "d3d2", 8, 1, "a black passed pawn on d3"},
    {"4k3/8/8/8/8/8/3p4/5K2 b - - 0 1", "d2d1q", 8, 1, "a black passed pawn on d2"},
};

TEST(PassedPushExtension, PassedPawnsOnTheSixthAndSeventh) {
    // Mirroring swaps the colours, so the black cases of the table also run as white ones.
    for (bool mirrored : {false, true}) {
        for (const PassedCase& c : passed_cases) {
            SCOPED_TRACE(::testing::Message() << c.why << (mirrored ? " (mirrored)" : ""));
            const Move m = setup_case(c.fen, c.move, mirrored);
            ASSERT_NE(m, 0);
            EXPECT_EQ(passed_push_extension(m, c.depth), c.expected) << move_name(m);
            // The doubling holds for refusals as well, since twice 0 is 0.
            EXPECT_EQ(passed_push_extension_pv(m, c.depth), 2 * c.expected) << move_name(m);
        }
    }
}

}  // namespace
