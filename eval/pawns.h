// The pawn hash: everything that depends on pawns, kings and castling rights
// only, computed once per pawn key.
#pragma once

#include "board/types.h"

struct PawnHashEntry {
    uint64_t pawn_key;
    uint8_t white_pawn_files;
    uint8_t black_pawn_files;
    uint8_t empty_files;
    uint8_t pawn_files;
    int32_t white_king_danger;
    int32_t black_king_danger;
    uint8_t white_light_pawns;
    uint8_t black_light_pawns;
    uint8_t white_dark_pawns;
    uint8_t black_dark_pawns;
    uint8_t white_passer_files;
    uint8_t black_passer_files;
    uint8_t white_draw_factor;
    uint8_t black_draw_factor;
    PackedScore score;
};
static_assert(sizeof(PawnHashEntry) == 32, "a pawn entry is 32 bytes");

const int PAWN_HASH_ENTRIES = 1 << 20;
const uint32_t PAWN_HASH_MASK = PAWN_HASH_ENTRIES - 1;

extern PawnHashEntry pawn_hash_table[PAWN_HASH_ENTRIES];
extern PawnHashEntry* current_pawn_entry;

// Masks by file or rank, built by init_eval_masks.
extern SquareSet adjacent_files[8];
extern SquareSet ranks_above[8];
extern SquareSet ranks_below[8];
extern SquareSet files_left[8];
extern SquareSet files_right[8];
extern SquareSet shelter_file_outer[8];
extern SquareSet shelter_file_middle[8];
extern SquareSet shelter_file_inner[8];

void init_eval_masks();

// Shelter and storm, by examined file (outer, middle, inner) and relative
// rank of the nearest pawn (0: none on that file).
extern const int32_t shelter_penalty[3][8];
extern const int32_t storm_penalty[3][8];
extern const int32_t shelter_diagonal_penalty[4][8];
extern const uint8_t pawn_file_factor[16];
extern const uint8_t free_file_factor[16];
extern const uint8_t pawn_colour_weight[64];

// Passed-pawn tables by relative rank that the pawn entry uses.
extern const PackedScore passer_base_bonus[8];
extern const PackedScore passer_supported_bonus[8];
extern const PackedScore passer_clear_sides_bonus[8];
extern const PackedScore passer_connected_bonus[8];
extern const PackedScore passer_candidate_bonus[8];
extern const int32_t passer_own_king_weight[8];
extern const int32_t passer_enemy_king_weight[8];
