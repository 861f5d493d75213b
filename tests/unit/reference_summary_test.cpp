/*
 * Checks reference_summary() against attack and blocker sets worked out by hand, so that tests
 * relying on it rest on known values.
 */
#include <gtest/gtest.h>

#include "board/position.h"
#include "support/engine_env.h"
#include "support/reference_summary.h"

namespace {

// Squares count from a1 = 0 along the ranks: "c6" gives 2 + 8 * 5 = 42.
int sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }
SquareSet bit(const char* name) { return (SquareSet)1 << sq(name); }

// The reference itself, on positions small enough to check by hand.
TEST(ReferenceSummary, HandCheckedPositions) {
    setup_or_fail("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    ReferenceSummary r = reference_summary();
    EXPECT_EQ(r.white_pawn_attacks, bit("d3") | bit("f3"));
    // e2 is in the set though white's own pawn stands there: attacks include squares of own men.
    EXPECT_EQ(r.white_attacks, bit("d3") | bit("f3") | bit("d1") | bit("f1") | bit("d2") | bit("e2") | bit("f2"));
    // A bishop pinning a knight; two men between are no blocker.
    setup_or_fail("4k3/8/2n5/8/B7/8/4P3/4K2R w - - 0 1");
    r = reference_summary();
    EXPECT_EQ(r.white_slider_blockers, bit("c6"));
    setup_or_fail("4k3/3p4/2n5/8/B7/8/4P3/4K2R w - - 0 1");
    r = reference_summary();
    EXPECT_EQ(r.white_slider_blockers, 0u);
    setup_or_fail("4k3/3n4/8/8/B7/8/8/4K3 w - - 0 1");
    r = reference_summary();
    EXPECT_EQ(r.white_slider_blockers, bit("d7"));
    setup_or_fail("4k3/8/8/8/8/8/4R3/4K3 b - - 0 1");
    r = reference_summary();
    // The rook checks directly with no man between, so there is no blocker.
    EXPECT_EQ(r.white_slider_blockers, 0u);
    setup_or_fail("4k3/4p3/8/8/8/8/4Q3/4K3 b - - 0 1");
    r = reference_summary();
    EXPECT_EQ(r.white_slider_blockers, bit("e7"));
    EXPECT_EQ(r.black_slider_blockers, 0u);
}

}  // namespace
