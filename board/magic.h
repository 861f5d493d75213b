// Slider attacks for any occupancy from one shared table (magic bitboards).
#pragma once

#include "board/types.h"

const int MAGIC_TABLE_ENTRIES = 107648;
const int BISHOP_MAGIC_ENTRIES = 5248;

extern SquareSet* magic_attacks;  // view of the shared table
extern SquareSet bishop_magic_mask[64];
extern SquareSet rook_magic_mask[64];
extern const int32_t bishop_magic_shift[64];
extern const int32_t rook_magic_shift[64];
extern const int32_t bishop_magic_offset[64];
extern const int32_t rook_magic_offset[64];
extern const uint64_t bishop_magic[64];
extern const uint64_t rook_magic[64];

inline SquareSet bishop_attacks(int s, SquareSet occupancy) {
    return magic_attacks[bishop_magic_offset[s] +
                         (((occupancy & bishop_magic_mask[s]) * bishop_magic[s]) >> bishop_magic_shift[s])];
}
inline SquareSet rook_attacks(int s, SquareSet occupancy) {
    return magic_attacks[rook_magic_offset[s] +
                         (((occupancy & rook_magic_mask[s]) * rook_magic[s]) >> rook_magic_shift[s])];
}
inline SquareSet queen_attacks(int s, SquareSet occupancy) {
    return bishop_attacks(s, occupancy) | rook_attacks(s, occupancy);
}

// Fills the whole table at magic_attacks; needs init_board_tables first.
void init_magic_attacks();
