/*
 * Checks the bit helpers and the precomputed board tables against values written out by hand or
 * derived in a second way. Squares are numbered from a1 = 0 along the ranks to h8 = 63, and sets
 * are 64-bit masks with one bit per square. The two helpers at the top turn square names into
 * those numbers and masks, so the expectations can be read like a chess diagram. Edge and corner
 * squares appear often, since a wrong shift would wrap to another file or rank there.
 */
#include <gtest/gtest.h>

#include "board/bits.h"
#include "board/tables.h"
#include "support/test_random.h"

namespace {

// The file gives the low three bits and the rank the next three: "b3" is 1 + 8 * 2 = 17. The name
// must be a lower-case file followed by a rank digit; nothing is checked.
int sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

SquareSet squares(std::initializer_list<const char*> names) {
    SquareSet set = 0;
    for (const char* n : names) set |= square_bit(sq(n));
    return set;
}

TEST(BitWalk, LowestSquareFollowsTheDeBruijnRule) {
    for (int i = 0; i < 64; i++) {
        // Multiplying by a single bit shifts the constant left by i, and its top six bits then
        // select the table entry. For i = 2 they are 000011, so entry 3 must hold 2. As 64
        // different results are expected, no two bits may share an entry.
        uint64_t product = ((uint64_t)1 << i) * 0x03F79D71B4CB0A89ULL;
        EXPECT_EQ(debruijn_index[product >> 58], (uint32_t)i);
    }
    EXPECT_EQ(lowest_square(0x8000000000000000ULL), 63);
    EXPECT_EQ(lowest_square(1), 0);
    EXPECT_EQ(lowest_square(0x0000000000010100ULL), 8);
    EXPECT_EQ(highest_square(0x0000000000010100ULL), 16);
    EXPECT_EQ(highest_square(1), 0);
}

TEST(BitWalk, SoftwareCountEqualsTheInstruction) {
    TestRandom random(0x9E3779B97F4A7C15ULL);
    for (int i = 0; i < 10000; i++) {
        uint64_t x = random.next();
        // Combining three shifted copies leaves about one bit in eight, so small counts are tested
        // as well as those near 32.
        SquareSet sparse = x & (x >> 3) & (x << 5);
        EXPECT_EQ(popcount_soft(x), __builtin_popcountll(x));
        EXPECT_EQ(popcount_soft(sparse), __builtin_popcountll(sparse));
    }
    EXPECT_EQ(popcount_soft(~0ULL), 64);
    EXPECT_EQ(popcount_soft(0), 0);
}

TEST(BoardTables, PawnTables) {
    EXPECT_EQ(pawn_attacks[WHITE][sq("a2")], squares({"b3"}));
    EXPECT_EQ(pawn_attacks[WHITE][sq("h7")], squares({"g8"}));
    EXPECT_EQ(pawn_attacks[WHITE][sq("e4")], squares({"d5", "f5"}));
    EXPECT_EQ(pawn_attacks[BLACK][sq("e4")], squares({"d3", "f3"}));
    // Pawns on their last rank have nothing ahead to attack: squares 56 to 63 for white, 0 to 7
    // for black.
    for (int f = 0; f < 8; f++) {
        EXPECT_EQ(pawn_attacks[WHITE][56 + f], 0u);
        EXPECT_EQ(pawn_attacks[BLACK][f], 0u);
    }
    EXPECT_EQ(pawn_push_square[WHITE][sq("e2")], squares({"e3"}));
    EXPECT_EQ(pawn_push_square[BLACK][sq("e7")], squares({"e6"}));
    EXPECT_EQ(pawn_push_square[WHITE][sq("e8")], 0u);
    EXPECT_EQ(pawn_push_square[BLACK][sq("e1")], 0u);
}

TEST(BoardTables, SpansAndAdjacentFiles) {
    EXPECT_EQ(front_span_white[sq("e8")], 0u);
    EXPECT_EQ(front_span_black[sq("e1")], 0u);
    EXPECT_EQ(front_span_white[sq("e6")], squares({"e7", "e8"}));
    EXPECT_EQ(front_span_black[sq("b3")], squares({"b2", "b1"}));
    // The square's own rank is included in both tables, and a rook-file square has just one
    // neighbouring file.
    EXPECT_EQ(adjacent_files_not_above[sq("a2")], squares({"b1", "b2"}));
    EXPECT_EQ(adjacent_files_not_below[sq("h7")], squares({"g7", "g8"}));
}

TEST(BoardTables, KnightAndKingTables) {
    EXPECT_EQ(knight_attacks[sq("a1")], squares({"b3", "c2"}));
    EXPECT_EQ(popcount_soft(knight_attacks[sq("d4")]), 8);
    EXPECT_EQ(king_attacks[sq("a1")], squares({"a2", "b1", "b2"}));
    EXPECT_EQ(popcount_soft(king_attacks[sq("e4")]), 8);
    // The area leaves out its centre square: in the corner 3 * 3 - 1 = 8 squares remain on the
    // board, in the open 5 * 5 - 1 = 24.
    EXPECT_EQ(popcount_soft(king_area_5x5[sq("a1")]), 8);
    EXPECT_EQ(popcount_soft(king_area_5x5[sq("d4")]), 24);
    for (int s = 0; s < 64; s++) {
        EXPECT_TRUE(knight_check_origins[s] & square_bit(s)) << s;
        // Every square from which a knight reaches a checking square.
        for (int u = 0; u < 64; u++)
            EXPECT_EQ(bool(knight_check_origins[s] & square_bit(u)), bool(knight_attacks[u] & knight_attacks[s]));
    }
}

TEST(BoardTables, Lines) {
    EXPECT_EQ(popcount_soft(rook_lines[sq("d4")]), 14);
    EXPECT_EQ(popcount_soft(bishop_lines[sq("d4")]), 13);
    EXPECT_EQ(popcount_soft(bishop_lines[sq("a1")]), 7);
    EXPECT_EQ(queen_lines[sq("c6")], rook_lines[sq("c6")] | bishop_lines[sq("c6")]);
    EXPECT_EQ(squares_between[sq("a1")][sq("h8")], squares({"b2", "c3", "d4", "e5", "f6", "g7"}));
    EXPECT_EQ(squares_between[sq("h8")][sq("a1")], squares_between[sq("a1")][sq("h8")]);
    EXPECT_EQ(squares_between[sq("a1")][sq("b2")], 0u);
    // An empty set has two meanings: the squares touch, as a1 and b2 do, or they share no line, as
    // here. Callers cannot tell these apart from this table alone.
    EXPECT_EQ(squares_between[sq("a1")][sq("b3")], 0u);
    EXPECT_EQ(squares_between[sq("e1")][sq("e8")], squares({"e2", "e3", "e4", "e5", "e6", "e7"}));
    EXPECT_EQ(squares_between[sq("h1")][sq("a8")], squares({"g2", "f3", "e4", "d5", "c6", "b7"}));
    // The line runs to both board edges, beyond the two squares as well as between them, but
    // leaves out the squares themselves.
    EXPECT_EQ(line_through[sq("c3")][sq("e5")],
              squares({"a1", "b2", "d4", "f6", "g7", "h8"}));
    EXPECT_EQ(line_through[sq("a1")][sq("b3")], 0u);
    EXPECT_EQ(line_through[sq("b4")][sq("g4")], rank_mask[3] & ~squares({"b4", "g4"}));
    EXPECT_EQ(line_through[sq("d4")][sq("d4")], 0u);
}

TEST(BoardTables, KingShelterDiagonal) {
    // The king's own square is left out, and the diagonal is the long one towards the other wing,
    // so h2 is not part of it.
    EXPECT_EQ(king_shelter_diagonal[sq("g1")], squares({"f2", "e3", "d4", "c5", "b6", "a7"}));
    EXPECT_EQ(king_shelter_diagonal[sq("b1")], squares({"c2", "d3", "e4", "f5", "g6", "h7"}));
    EXPECT_EQ(king_shelter_diagonal[sq("g8")], squares({"f7", "e6", "d5", "c4", "b3", "a2"}));
    EXPECT_EQ(king_shelter_diagonal[sq("b8")], squares({"c7", "d6", "e5", "f4", "g3", "h2"}));
}

}  // namespace
