/*
 * Holds the pawn hash table and the masks and weights that go with it. The constant tables are
 * ready when the process starts, but the masks read as zero until init_eval_masks has run, and
 * that needs file_mask and rank_mask to hold their values already. The passer tables go by
 * relative rank and end in zero, since no pawn stands on the last rank.
 */
#include "eval/pawns.h"

#include "board/tables.h"
#include "eval/score.h"

// Static storage: every slot reads as zero when the process starts.
alignas(64) PawnHashEntry pawn_hash_table[PAWN_HASH_ENTRIES];
// PassedPawnTerms::score reads the passer files through this pointer, so it must be set to the
// position's own entry first; until then it points at slot 0.
PawnHashEntry* current_pawn_entry = pawn_hash_table;

SquareSet adjacent_files[8];
SquareSet ranks_above[8];
SquareSet ranks_below[8];
SquareSet files_left[8];
SquareSet files_right[8];
SquareSet shelter_file_outer[8];
SquareSet shelter_file_middle[8];
SquareSet shelter_file_inner[8];

const int32_t shelter_penalty[3][8] = {
    {30, 0, 5, 15, 20, 25, 25, 25},
    {55, 0, 15, 40, 50, 55, 55, 55},
    {30, 0, 10, 20, 25, 30, 30, 30},
};
const int32_t storm_penalty[3][8] = {
    {5, 0, 35, 15, 5, 0, 0, 0},
    {10, 0, 50, 20, 10, 0, 0, 0},
    {10, 0, 50, 20, 10, 0, 0, 0},
};
const int32_t shelter_diagonal_penalty[4][8] = {
    {10, 0, 2, 4, 6, 8, 10, 10},
    {8, 0, 2, 4, 6, 7, 8, 8},
    {6, 0, 2, 3, 4, 5, 6, 6},
    {4, 0, 1, 2, 3, 4, 4, 4},
};
const uint8_t pawn_file_factor[16] = {6, 5, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const uint8_t free_file_factor[16] = {6, 5, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

const uint8_t pawn_colour_weight[64] = {
    0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 2, 2, 2, 2, 1, 1,
    1, 2, 3, 3, 3, 3, 2, 1,
    1, 2, 3, 5, 5, 3, 2, 1,
    1, 2, 3, 5, 5, 3, 2, 1,
    1, 2, 3, 3, 3, 3, 2, 1,
    1, 1, 2, 2, 2, 2, 1, 1,
    0, 0, 0, 0, 0, 0, 0, 0,
};

const PackedScore passer_base_bonus[8] = {
    0, 0, 0, packed(10, 10), packed(25, 20), packed(50, 40), packed(75, 60), 0,
};
const PackedScore passer_supported_bonus[8] = {
    0, 0, 0, 0, packed(10, 5), packed(15, 10), packed(25, 15), 0,
};
const PackedScore passer_clear_sides_bonus[8] = {
    0, 0, 0, 0, packed(5, 2), packed(10, 5), packed(20, 10), 0,
};
const PackedScore passer_connected_bonus[8] = {
    0, 0, 0, 0, packed(10, 5), packed(15, 10), packed(30, 20), 0,
};
// Zero at rank 6: only the promotion rank lies ahead, where no enemy pawn can stand, so such a
// pawn is already passed.
const PackedScore passer_candidate_bonus[8] = {
    0, 0, 0, packed(5, 5), packed(12, 10), packed(25, 20), 0, 0,
};
const int32_t passer_own_king_weight[8] = {0, 0, 0, 1, 2, 3, 5, 0};
// Twice the own king's weight at each rank, for example 10 against 5 at rank 6.
const int32_t passer_enemy_king_weight[8] = {0, 0, 0, 2, 4, 6, 10, 0};

void init_eval_masks() {
    for (int f = 0; f < 8; f++) {
        adjacent_files[f] = (f > 0 ? file_mask[f - 1] : 0) | (f < 7 ? file_mask[f + 1] : 0);
        ranks_above[f] = 0;
        ranks_below[f] = 0;
        files_left[f] = 0;
        files_right[f] = 0;
        for (int i = 0; i < 8; i++) {
            // Index f itself falls in neither mask: ranks_above[2] holds ranks 3 to 7,
            // ranks_below[2] ranks 0 and 1.
            if (i > f) ranks_above[f] |= rank_mask[i];
            if (i < f) ranks_below[f] |= rank_mask[i];
            if (i < f) files_left[f] |= file_mask[i];
            if (i > f) files_right[f] |= file_mask[i];
        }
        // Outer is the file nearer the edge, inner the one nearer the centre.
        int outer, inner;
        // An edge file has a single neighbour, so file 0 shares the trio 0, 1, 2 with file 1, and
        // file 7 the trio 7, 6, 5 with file 6.
        if (f == 0) {
            outer = 0, inner = 2;
        } else if (f == 7) {
            outer = 7, inner = 5;
        } else if (f <= 3) {
            outer = f - 1, inner = f + 1;
        } else {
            outer = f + 1, inner = f - 1;
        }
        int middle = f == 0 ? 1 : f == 7 ? 6 : f;
        shelter_file_outer[f] = file_mask[outer];
        shelter_file_middle[f] = file_mask[middle];
        shelter_file_inner[f] = file_mask[inner];
    }
}
