// Positional value of every man by code and square.
#pragma once

#include "board/types.h"

extern PackedScore piece_square_table[16][64];
extern const int32_t pst_component_tables[23][8];

void init_piece_square_table();
