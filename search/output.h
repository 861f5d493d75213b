// "info" lines and the principal variation rebuilt from the hash tables.
#pragma once

#include "board/types.h"

extern Move pv_line[65];
extern int32_t pv_length;
extern int32_t pv_capacity;
extern char info_word[16];
extern int32_t output_enabled;

// Writes the score word ("cp " or "mate ") into info_word and answers the
// number printed after it: centipawns, or moves to mate (negative when mated).
int32_t score_word(int32_t value);
// The plies that the search of the current root move reached.
int32_t selective_depth();
void report_pv(int32_t depth, int32_t alpha, int32_t beta, int32_t value);
void report_multipv(int32_t depth, int32_t last_index);
void extend_pv_from_hash();
