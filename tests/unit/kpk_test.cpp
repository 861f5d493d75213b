#include <gtest/gtest.h>

#include "board/bits.h"
#include "board/tables.h"
#include "eval/kpk.h"

namespace {

int sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

struct KpkCase {
    const char* pawn;
    const char* pawn_king;
    const char* lone_king;
    int won_pawn_side_to_move;
    int won_defender_to_move;
};

// White pawn; the black-pawn probe must say the same of the position turned
// by half a turn and of the colour-mirrored position.
const KpkCase kpk_cases[] = {
    {"e5", "e6", "e8", 1, 1},
    {"a5", "b6", "a8", 0, 0},
    {"e3", "e4", "e6", 0, 1},  // opposition: the defender to move must give way
    {"d4", "d5", "d7", 0, 1},
    {"e2", "e1", "e8", 1, 0},  // the double step gives the spare tempo
    {"h2", "g3", "h8", 0, 0},
    {"e7", "c7", "g8", 1, 1},
    {"b7", "a8", "d7", 1, 1},  // promotes next to its own king
    {"c7", "b5", "a7", 1, 0},  // won, though c8=Q would stalemate
    {"a7", "a8", "c7", 0, 0},  // the king shuts in itself
};

TEST(KpkBitbase, PositionsOfEitherSideToMove) {
    for (const KpkCase& c : kpk_cases) {
        const int p = sq(c.pawn), k = sq(c.pawn_king), l = sq(c.lone_king);
        for (int defender = 0; defender < 2; defender++) {
            const int expected = defender ? c.won_defender_to_move : c.won_pawn_side_to_move;
            const int stm = defender ? BLACK : WHITE;
            SCOPED_TRACE(std::string(c.pawn) + " " + c.pawn_king + " " + c.lone_king + (defender ? " b" : " w"));
            EXPECT_EQ(kpk_probe_white(p, k, l, stm), expected);
            EXPECT_EQ((int)((kpk_bitbase[defender][p][k] >> l) & 1), expected);
            // The same position with a black pawn, turned by half a turn ...
            EXPECT_EQ(kpk_probe_black(63 - p, 63 - k, 63 - l, stm ^ 1), expected);
            // ... and mirrored top to bottom.
            EXPECT_EQ(kpk_probe_black(p ^ 56, k ^ 56, l ^ 56, stm ^ 1), expected);
        }
    }
}

TEST(KpkBitbase, CountsOfWonPositions) {
    int won[2] = {0, 0};
    for (int side = 0; side < 2; side++)
        for (int p = 0; p < 64; p++)
            for (int k = 0; k < 64; k++) won[side] += popcount_soft(kpk_bitbase[side][p][k]);
    EXPECT_EQ(won[0], 138098);
    EXPECT_EQ(won[1], 97948);
}

TEST(KpkBitbase, ImpossiblePositionsAreNeverWon) {
    for (int side = 0; side < 2; side++)
        for (int p = 0; p < 64; p++)
            for (int k = 0; k < 64; k++) {
                const SquareSet won = kpk_bitbase[side][p][k];
                if (p < 8 || p > 55 || p == k) {
                    ASSERT_EQ(won, 0u) << side << " " << p << " " << k;
                    continue;
                }
                // Two men on one square.
                ASSERT_EQ(won & (square_bit(p) | square_bit(k)), 0u) << side << " " << p << " " << k;
                // The pawn's side to move with the lone king in check.
                if (side == 0) {
                    ASSERT_EQ(won & pawn_attacks[WHITE][p], 0u) << p << " " << k;
                }
            }
}

}  // namespace
