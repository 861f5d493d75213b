// Per-square tables of precomputed square sets, built once per process.
#pragma once

#include "board/types.h"

// Index 0 is the a-file, so file_mask[square_file(s)] contains s.
extern const SquareSet file_mask[8];
extern const SquareSet rank_mask[8];

// The first index is the colour. This table and those below are zero until init_board_tables has
// run.
extern SquareSet pawn_attacks[2][64];
extern SquareSet pawn_push_square[2][64];
extern SquareSet front_span_white[64];
extern SquareSet front_span_black[64];
extern SquareSet adjacent_files_not_above[64];
extern SquareSet adjacent_files_not_below[64];
extern SquareSet knight_attacks[64];
extern SquareSet king_attacks[64];
extern SquareSet king_area_5x5[64];
extern SquareSet rook_lines[64];
extern SquareSet bishop_lines[64];
extern SquareSet queen_lines[64];
extern SquareSet knight_check_origins[64];
extern SquareSet king_shelter_diagonal[64];
// Excludes both ends; empty for neighbours and unaligned squares.
extern SquareSet squares_between[64][64];
extern SquareSet line_through[64][64];

void init_board_tables();
