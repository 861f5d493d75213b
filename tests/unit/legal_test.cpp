/*
 * Holds the quick legality answer against the plain truth of the board. One test hands
 * compare_legality to a walk over sample positions, where each move from the picker is judged both
 * by legal_for_side_to_move and by whether the king stands attacked once it is made. The other
 * sets up named pins and en passant captures, each as written and colour-mirrored, and expects a
 * fixed answer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/legal.h"
#include "board/picker.h"
#include "board/position.h"
#include "support/engine_env.h"
#include "support/move_lists.h"
#include "support/node_summary.h"
#include "support/perft_walk.h"

namespace {

// Every move the picker gives at the node, legal or not, against the board
// after it.
void compare_legality(const Move*, int, void* context) {
    Mismatches& bad = *static_cast<Mismatches*>(context);
    const bool in_check = side_to_move_in_check();
    for (const auto& p : picker_output(in_check ? STAGE_EVASIONS : STAGE_CAPTURES)) {
        const bool legal = legal_for_side_to_move(p.first);
        // A legal move leaves the king unattacked, so the two answers should be opposite; equal
        // values mean that they disagree. Passed with an attacked king and refused with an
        // unattacked one are both recorded.
        if (legal == king_attacked_after(p.first, true))
            bad.add(position_to_fen() + " " + move_name(p.first) + (legal ? " passed" : " refused"));
    }
}

TEST(Legality, AgreesWithTheBoardAfterTheMove) {
    Mismatches bad;
    check_in_walks(sample_positions(150), 2, compare_legality, bad);
    EXPECT_EQ(bad.count, 0) << bad.first;
}

// En passant empties two squares at once: in the first such case b5 and c5 both clear, and the
// rook on h5 then sees the king on a5, although neither pawn is pinned alone.
const MoveCase legal_cases[] = {
    {"4k3/8/8/8/4r3/8/4R3/4K3 w - - 0 1", "e2e4", 1, "a pinned rook takes its pinner"},
    {"4k3/8/8/8/4r3/8/4R3/4K3 w - - 0 1", "e2e3", 1, "a pinned rook moves along the pin"},
    {"4k3/8/8/8/4r3/8/4R3/4K3 w - - 0 1", "e2d2", 0, "a pinned rook leaves the pin"},
    {"4k3/8/8/8/7b/8/5N2/4K3 w - - 0 1", "f2d3", 0, "a pinned knight"},
    {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1e2", 1, "a king step"},
    {"8/8/8/KPp4r/8/8/8/7k w - c6 0 1", "b5c6", 0, "en passant clears the rank for a rook"},
    {"8/8/8/KPp3Nr/8/8/8/7k w - c6 0 1", "b5c6", 1, "another man still shields the rank"},
    {"K7/8/8/3pP3/8/8/6b1/7k w - d6 0 1", "e5d6", 0, "the captured pawn shielded the king on a diagonal"},
    {"4k3/8/8/2bpP3/8/8/8/K7 w - d6 0 1", "e5d6", 1, "a bishop on the rank is no danger"},
    {"8/8/8/3pP3/8/8/K6b/7k w - d6 0 1", "e5d6", 1, "nothing on the captured pawn's diagonal"},
};

TEST(Legality, CasesForBothColours) {
    for (const MoveCase& c : legal_cases) {
        for (int mirrored = 0; mirrored < 2; mirrored++) {
            const Move m = setup_case(c.fen, c.move, mirrored);
            EXPECT_EQ(legal_for_side_to_move(m), c.expected) << c.why << ": " << c.fen << " " << c.move
                                                             << (mirrored ? " (mirrored)" : "");
        }
    }
}

}  // namespace
