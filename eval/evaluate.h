// The static evaluation of the current position.
#pragma once

#include "board/types.h"

// Scores board and cur_state from the side to move's view into
// PlyState.eval_score and leaves the attack, pin and threat summaries in the
// record. Hands over to evaluate_position_popcnt when the processor counts
// bits itself; the two give the same results.
void evaluate_position();
void evaluate_position_popcnt();

// Largest recent gain of a quiet move, by moving PieceCode and Move & 0xFFF.
extern int16_t gain_table[16][4096];

// Weights of the king-attack tally, by the number of attackers.
extern const int32_t king_attack_scale[16];

// X-ray bonus by colour of the slider and PieceCode of the lone man between
// it and the enemy king.
extern const PackedScore bishop_xray_bonus[2][16];
extern const PackedScore rook_xray_bonus[2][16];
extern const PackedScore queen_xray_orth_bonus[2][16];
extern const PackedScore queen_xray_diag_bonus[2][16];
