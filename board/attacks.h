// Plain attack questions on the current board, for set-up and tests; the
// search reads the attack sets that the evaluation leaves in the record.
#pragma once

#include "board/bits.h"
#include "board/magic.h"
#include "board/position.h"
#include "board/tables.h"

// Men of colour `by` that attack square s with the given occupancy.
inline SquareSet attackers_of(int s, int by, SquareSet occupancy) {
    const SquareSet* pb = board.piece_bits;
    SquareSet diagonal = pb[6 + by] | pb[8 + by] | pb[12 + by];
    SquareSet straight = pb[10 + by] | pb[12 + by];
    return (pawn_attacks[by ^ 1][s] & pb[2 + by]) | (knight_attacks[s] & pb[4 + by]) |
           (king_attacks[s] & pb[14 + by]) | (bishop_attacks(s, occupancy) & diagonal) |
           (rook_attacks(s, occupancy) & straight);
}

// Every count of the material index within its digit: at most two knights,
// rooks and queens and one bishop of each square colour per side.
inline bool material_counts_in_range() {
    const SquareSet* pb = board.piece_bits;
    for (int c = 0; c < 2; c++) {
        if (popcount(pb[4 + c]) > 2 || popcount(pb[6 + c]) > 1 || popcount(pb[8 + c]) > 1 ||
            popcount(pb[10 + c]) > 2 || popcount(pb[12 + c]) > 2)
            return false;
    }
    return true;
}
