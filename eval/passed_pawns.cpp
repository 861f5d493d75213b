/*
 * Bonuses that PassedPawnTerms::score adds for a passer, packed as (end game, middle game); it
 * skips relative ranks 0 to 2, and no pawn stands on rank 7, so those entries stay zero.
 */
#include "eval/passed_pawns.h"

const PackedScore passer_stop_empty_bonus[8] = {
    0, 0, 0, packed(2, 1), packed(3, 2), packed(5, 3), packed(10, 5), 0,
};
const PackedScore passer_no_own_on_path_bonus[8] = {
    0, 0, 0, 0, 0, packed(5, 3), packed(10, 5), 0,
};
const PackedScore passer_no_enemy_on_path_bonus[8] = {
    0, 0, 0, 0, packed(10, 5), packed(30, 15), packed(50, 25), 0,
};
const PackedScore passer_safe_path_bonus[8] = {
    0, 0, 0, 0, packed(10, 5), packed(20, 10), packed(40, 20), 0,
};
const PackedScore passer_queen_ending_bonus[8] = {
    0, 0, 0, packed(5, 5), packed(10, 10), packed(20, 20), packed(40, 40), 0,
};
