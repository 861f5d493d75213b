/*
 * Proves the magic lookup tables sound by three routes: the index arithmetic must fill the shared
 * table without a gap or a clash, chosen squares must give known masks and attack sets, and random
 * occupancies must give the same sets as walk, which steps along the rays and uses no table. The
 * bishop entries come first in the table and the rook entries follow.
 */
#include <gtest/gtest.h>

#include <vector>

#include "board/bits.h"
#include "board/magic.h"
#include "board/tables.h"
#include "support/test_random.h"

namespace {

int sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

// Attacks by walking the rays square by square.
SquareSet walk(int s, SquareSet occupancy, bool rook) {
    static const int rook_dirs[4][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
    static const int bishop_dirs[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    SquareSet result = 0;
    for (int d = 0; d < 4; d++) {
        int df = rook ? rook_dirs[d][0] : bishop_dirs[d][0], dr = rook ? rook_dirs[d][1] : bishop_dirs[d][1];
        for (int f = (s & 7) + df, r = (s >> 3) + dr; f >= 0 && f < 8 && r >= 0 && r < 8; f += df, r += dr) {
            result |= square_bit(r * 8 + f);
            // The test comes after the square is added, so the first blocker belongs to the attack
            // set whatever its colour, and the squares behind it do not.
            if (occupancy & square_bit(r * 8 + f)) break;
        }
    }
    return result;
}

TEST(Magic, EveryEntryIsWrittenExactlyOnce) {
    std::vector<int> writes(MAGIC_TABLE_ENTRIES, 0);
    for (int kind = 0; kind < 2; kind++) {
        for (int s = 0; s < 64; s++) {
            SquareSet mask = kind ? rook_magic_mask[s] : bishop_magic_mask[s];
            uint64_t magic = kind ? rook_magic[s] : bishop_magic[s];
            int shift = kind ? rook_magic_shift[s] : bishop_magic_shift[s];
            int offset = kind ? rook_magic_offset[s] : bishop_magic_offset[s];
            // The shift keeps one index bit for each mask square, so a square with n mask bits
            // owns 2^n entries.
            ASSERT_EQ(64 - popcount_soft(mask), shift) << "square " << s;
            SquareSet subset = 0;
            do {
                writes[offset + (int)((subset * magic) >> shift)]++;
                // Steps through the subsets of the mask in rising order, since the subtraction
                // carries across the bits outside it. A mask of binary 101 gives 0, 1, 4, 5 and
                // then 0 again, which ends the loop; the do form lets the empty subset count too.
                subset = (subset - mask) & mask;
            } while (subset);
        }
    }
    // A count of 2 would be two occupancies or two squares sharing an entry, a count of 0 an
    // unused one.
    for (int i = 0; i < MAGIC_TABLE_ENTRIES; i++) ASSERT_EQ(writes[i], 1) << "entry " << i;
    EXPECT_EQ(bishop_magic_offset[0], 0);
    EXPECT_EQ(rook_magic_offset[0], BISHOP_MAGIC_ENTRIES);
    EXPECT_EQ(rook_magic_offset[63], 103552);
    EXPECT_EQ(rook_magic_offset[63] + (1 << (64 - rook_magic_shift[63])), MAGIC_TABLE_ENTRIES);
}

TEST(Magic, MasksLeaveOutTheEdges) {
    // The constant holds a1, h1 and a8: the rook's own square and the far ends of its rays, where
    // a blocker could not shorten the ray.
    EXPECT_EQ(rook_magic_mask[sq("a1")], (file_mask[0] | rank_mask[0]) & ~0x0100000000000081ULL);
    EXPECT_EQ(bishop_magic_mask[sq("d4")], bishop_lines[sq("d4")] & 0x007E7E7E7E7E7E00ULL);
    EXPECT_EQ(popcount_soft(rook_magic_mask[sq("d4")]), 10);
}

TEST(Magic, LookupsOnEmptyAndBlockedBoards) {
    EXPECT_EQ(rook_attacks(sq("a1"), 0), (file_mask[0] | rank_mask[0]) & ~1ULL);
    EXPECT_EQ(popcount_soft(rook_attacks(sq("a1"), 0)), 14);
    EXPECT_EQ(popcount_soft(bishop_attacks(sq("d4"), 0)), 13);
    EXPECT_EQ(popcount_soft(queen_attacks(sq("d4"), 0)), 27);
    SquareSet blockers = square_bit(sq("a3")) | square_bit(sq("c1"));
    EXPECT_EQ(rook_attacks(sq("a1"), blockers),
              square_bit(sq("a2")) | square_bit(sq("a3")) | square_bit(sq("b1")) | square_bit(sq("c1")));
    SquareSet corners = square_bit(sq("a8")) | square_bit(sq("h1"));
    EXPECT_EQ(rook_attacks(sq("a1"), corners), rook_attacks(sq("a1"), 0));
    EXPECT_TRUE(rook_attacks(sq("a1"), corners) & square_bit(sq("a8")));
    // The slider's own square in the occupancy changes nothing.
    EXPECT_EQ(bishop_attacks(sq("c1"), square_bit(sq("c1"))), bishop_attacks(sq("c1"), 0));
}

TEST(Magic, LookupsEqualRayWalksForRandomOccupancies) {
    TestRandom random(88172645463325252ULL);
    for (int i = 0; i < 20000; i++) {
        uint64_t x = random.next();
        // ANDing two shifted copies thins the occupancy, so that rays run longer before they are
        // blocked. The square comes from the top six bits and thus lies in 0 to 63.
        SquareSet occupancy = x & (x >> 11);
        int s = (int)(x >> 58);
        ASSERT_EQ(rook_attacks(s, occupancy), walk(s, occupancy, true));
        ASSERT_EQ(bishop_attacks(s, occupancy), walk(s, occupancy, false));
        ASSERT_EQ(queen_attacks(s, occupancy), walk(s, occupancy, true) | walk(s, occupancy, false));
    }
}

}  // namespace
