/*
 * Holds the board, the ply records and the key tables, fills the tables from a seeded generator
 * and trims the key history.
 */
#include "board/position.h"

#include <cstring>

Board board;
PlyState ply_states[MAX_PLY];
PlyState* cur_state = &ply_states[0];
ZobristKey key_history[KEY_HISTORY_SIZE];
int32_t key_history_top;
uint64_t local_nodes;

ZobristKey zobrist_piece_square[16][64];
ZobristKey zobrist_castling[16];
ZobristKey zobrist_en_passant[8];
ZobristKey zobrist_black_to_move;
uint64_t zobrist_seed = 1;

// Four generator steps each supply 16 bits, the first landing at the top of the result.
uint64_t zobrist_random() {
    uint64_t result = 0;
    for (int i = 0; i < 4; i++) {
        zobrist_seed = zobrist_seed * 6364136223846793005ULL + 1442695040888963407ULL;
        result |= ((zobrist_seed >> 32) & 0xFFFF) << (48 - 16 * i);
    }
    return result;
}

// The order of these draws fixes each key's value, so reordering them changes all position keys.
void init_position_keys() {
    zobrist_black_to_move = zobrist_random();
    for (int f = 0; f < 8; f++) zobrist_en_passant[f] = zobrist_random();
    for (int r = 0; r < 16; r++) zobrist_castling[r] = zobrist_random();
    for (int c = 0; c < 16; c++)
        for (int s = 0; s < 64; s++) zobrist_piece_square[c][s] = zobrist_random();
}

void compact_key_history() {
    // Room above the top for a search of MAX_PLY plies and a few extra pushes.
    const int32_t limit = KEY_HISTORY_SIZE - MAX_PLY - 8;
    if (key_history_top < limit) return;
    int32_t keep = cur_state->reversible_plies;  // keys back to the last irreversible move
    if (keep > key_history_top) keep = key_history_top;
    // The ranges can overlap. With top 1912 and keep 30, entries 1882 to 1912 move to 0 to 30, the
    // current key included.
    memmove(key_history, key_history + key_history_top - keep, (size_t)(keep + 1) * sizeof(ZobristKey));
    key_history_top = keep;
}
