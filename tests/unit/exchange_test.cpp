/*
 * Checks a yes-or-no exchange test on single moves, and the table of piece values. Each row gives
 * a position, a move, a margin and the expected answer; the loop sets the row up, calls the white
 * or black function according to the side to move, and compares. Every row has white to move, so
 * the black function is reached only through the mirrored pass.
 */
#include <gtest/gtest.h>

#include "board/exchange.h"
#include "board/position.h"
#include "support/engine_env.h"
#include "support/move_lists.h"
#include "support/node_summary.h"

namespace {

struct ExchangeCase {
    const char* fen;
    const char* move;
    // On a defended square the loss of the mover counts: queen for pawn is 90 - 975 = -885, so a
    // margin of -885 passes and -794 fails. Where the enemy does not attack the square the answer
    // is 1 even at 500, although the first row wins only a pawn worth 90.
    int margin;
    int expected;
    const char* why;
};

const ExchangeCase cases[] = {
    {"4k3/8/8/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", 500, 1, "black does not attack the square"},
    {"4k3/2p5/3p4/8/8/8/8/3QK3 w - - 0 1", "d1d6", 0, 0, "queen takes a pawn that a pawn defends"},
    {"4k3/2p5/3p4/8/8/8/8/3QK3 w - - 0 1", "d1d6", -794, 0, "the same with a low margin"},
    {"4k3/2p5/3p4/8/8/8/8/3QK3 w - - 0 1", "d1d6", -885, 1, "the victim plus the margin covers the queen"},
    {"4k3/8/8/8/8/4p3/3p4/4K3 w - - 0 1", "e1d2", 500, 1, "a king's capture is never looked at"},
    {"3k4/p7/8/3N4/8/8/8/3RK3 w - - 0 1", "d5b6", 0, 1, "the move uncovers check"},
    {"4k3/p7/8/8/2N5/8/8/4K3 w - - 0 1", "c4b6", 0, 0, "a knight steps where a pawn takes it"},
    {"4k3/p7/8/8/2N5/8/8/4K3 w - - 0 1", "c4b6", -234, 0, "the same with a low margin"},
    {"4k3/p7/8/8/2N5/8/8/4K3 w - - 0 1", "c4b6", -325, 1, "a margin that gives the knight away"},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 100, 1, "en passant"},
    {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", 0, 1, "a quiet move to a square nobody attacks"},
    {"4k3/8/8/3p4/2b5/8/8/3RK3 w - - 0 1", "d1d5", 0, 0, "rook takes a pawn a bishop defends"},
    // Own men behind the mover attack at once; enemy men behind a defender
    // only when it has taken.
    {"3r3k/8/8/3p4/3R4/3Q4/8/4K3 w - - 0 1", "d4d5", 0, 1, "the queen behind the rook recaptures"},
    {"3r3k/8/8/3p4/3R4/8/8/4K3 w - - 0 1", "d4d5", 0, 0, "no second attacker"},
    {"3q3k/3r4/8/3p4/5N2/8/8/3RK3 w - - 0 1", "d1d5", 0, 0, "the queen behind the rook joins after it"},
    {"7k/3r4/8/3p4/5N2/8/8/3RK3 w - - 0 1", "d1d5", 0, 1, "no queen behind the rook"},
    {"6qk/5b2/8/3r4/8/1BN5/8/K7 w - - 0 1", "c3d5", 200, 0, "the queen behind the bishop joins"},
    {"7k/5b2/8/3r4/8/1BN5/8/K7 w - - 0 1", "c3d5", 200, 1, "no queen behind the bishop"},
    {"6qk/5b2/8/3r4/8/1BN5/Q7/K7 w - - 0 1", "c3d5", 200, 1, "queens behind both bishops"},
    // Kings in the exchange.
    {"8/8/4k3/3p4/8/4N3/8/3RK3 w - - 0 1", "e3d5", 0, 1, "the king's recapture is answered"},
    {"8/8/4k3/3p4/8/4N3/8/4K3 w - - 0 1", "e3d5", 0, 0, "the king's recapture stands"},
    {"3r3k/1b6/8/3pK3/5N2/8/8/8 w - - 0 1", "f4d5", 0, 0, "the own king recaptures on an attacked square"},
};

int exchange_for_side_to_move(Move m, int margin) {
    return cur_state->side_to_move == WHITE ? exchange_ok_white(m, margin) : exchange_ok_black(m, margin);
}

// Every case for white, and mirrored for black.
TEST(Exchange, TableOfCasesForBothColours) {
    for (const ExchangeCase& c : cases) {
        for (int mirrored = 0; mirrored < 2; mirrored++) {
            // Has to come before the call below, which reads the side to move from cur_state.
            const Move m = setup_case(c.fen, c.move, mirrored);
            EXPECT_EQ(exchange_for_side_to_move(m, c.margin), c.expected)
                << c.why << ": " << c.fen << " " << c.move << (mirrored ? " (mirrored)" : "");
        }
    }
}

TEST(Exchange, ValuesByPieceCode) {
    // Codes come in pairs of equal value, an even code and the odd one after it; codes 4 to 9 all
    // share 325.
    const int expected[16] = {0, 0, 90, 90, 325, 325, 325, 325, 325, 325, 510, 510, 975, 975, 30000, 30000};
    for (int c = 0; c < 16; c++) EXPECT_EQ(exchange_value[c], expected[c]);
}

}  // namespace
