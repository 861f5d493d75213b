#include "eval/evaluate.h"

#include "control/process.h"
#include "eval/evaluate_terms.h"

int16_t gain_table[16][4096];

const int32_t king_attack_scale[16] = {0, 1, 4, 9, 16, 25, 36, 49, 50, 50, 50, 50, 50, 50, 50, 50};

// Rows: a white slider (against the black king), then a black one; the
// black row holds the white row's value of the same man with colours
// exchanged.
const PackedScore bishop_xray_bonus[2][16] = {
    {0, 0, packed(5, 3), packed(5, 2), packed(5, 3), packed(5, 2), 0, 0,
     0, 0, packed(5, 3), packed(25, 15), 0, packed(20, 10), packed(5, 3), 0},
    {0, 0, packed(5, 2), packed(5, 3), packed(5, 2), packed(5, 3), 0, 0,
     0, 0, packed(25, 15), packed(5, 3), packed(20, 10), 0, 0, packed(5, 3)},
};
const PackedScore rook_xray_bonus[2][16] = {
    {0, 0, 0, packed(5, 2), packed(5, 3), packed(5, 2), packed(5, 3), packed(5, 2),
     packed(5, 3), packed(5, 2), 0, 0, 0, packed(20, 10), packed(5, 3), 0},
    {0, 0, packed(5, 2), 0, packed(5, 2), packed(5, 3), packed(5, 2), packed(5, 3),
     packed(5, 2), packed(5, 3), 0, 0, packed(20, 10), 0, 0, packed(5, 3)},
};
const PackedScore queen_xray_orth_bonus[2][16] = {
    {0, 0, 0, 0, packed(4, 2), packed(5, 2), packed(4, 2), packed(5, 2),
     packed(4, 2), packed(5, 2), 0, 0, 0, 0, packed(4, 2), 0},
    {0, 0, 0, 0, packed(5, 2), packed(4, 2), packed(5, 2), packed(4, 2),
     packed(5, 2), packed(4, 2), 0, 0, 0, 0, 0, packed(4, 2)},
};
const PackedScore queen_xray_diag_bonus[2][16] = {
    {0, 0, packed(2, 1), 0, packed(4, 2), packed(5, 2), 0, 0,
     0, 0, packed(4, 2), packed(5, 2), 0, 0, packed(4, 2), 0},
    {0, 0, 0, packed(2, 1), packed(5, 2), packed(4, 2), 0, 0,
     0, 0, packed(5, 2), packed(4, 2), 0, 0, 0, packed(4, 2)},
};

namespace {
// The build's own count: software, or the instruction in the build made for it.
struct BuildCount {
    static int count(SquareSet x) { return popcount(x); }
};
}  // namespace

void evaluate_position() {
    if (has_popcnt) {
        evaluate_position_popcnt();
        return;
    }
    Evaluation<BuildCount>::run();
}
