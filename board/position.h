// The board, the per-ply position records, the key history and the position keys.
#pragma once

#include "board/types.h"

const int MAX_PLY = 128;            // ply records
const int MOVE_LIST_SIZE = 230;     // entries of a record's move list, terminator included
const int KEY_HISTORY_SIZE = 2048;  // keys since the set-up position
const int32_t MATERIAL_OVERFLOW = 0x40000000;  // material_index: counts outside the table

struct Board {
    SquareSet piece_bits[16];  // by PieceCode; 0 and 1 hold all white and all black men
    PieceCode square_piece[64];
};

struct PlyState {
    SquareSet slider_attacks[64];
    ZobristKey key;
    ZobristKey pawn_key;
    ZobristKey eval_key;
    SquareSet white_attacks;
    SquareSet black_attacks;
    SquareSet white_pawn_attacks;
    SquareSet black_pawn_attacks;
    SquareSet passed_pawns;
    SquareSet white_slider_blockers;
    SquareSet black_slider_blockers;
    SquareSet threatened_men;
    SquareSet capture_targets;
    uint8_t side_to_move;
    PieceCode captured_piece;
    uint8_t castling_rights;
    uint8_t reversible_plies;  // saturates at 255
    Square en_passant_square;  // 0 = none
    uint8_t picker_flags;
    PieceCode moved_piece;
    uint8_t picker_stage;
    uint8_t white_king_attackers;
    uint8_t black_king_attackers;
    int16_t eval_score;
    Move last_move;
    Move killer1;
    Move killer2;
    int32_t best_move;
    int32_t material_index;
    PackedScore pst_sum;
    int32_t min_quiet_gain;
    // Indices into move_list rather than pointers: whole records are copied
    // between plies and into shared memory.
    int32_t quiet_list_start;
    int32_t pick_cursor;
    MoveListEntry move_list[MOVE_LIST_SIZE];
};

extern Board board;
extern PlyState ply_states[MAX_PLY];
extern PlyState* cur_state;
extern ZobristKey key_history[KEY_HISTORY_SIZE];
extern int32_t key_history_top;
extern uint64_t local_nodes;

extern ZobristKey zobrist_piece_square[16][64];
extern ZobristKey zobrist_castling[16];
extern ZobristKey zobrist_en_passant[8];
extern ZobristKey zobrist_black_to_move;
extern uint64_t zobrist_seed;

uint64_t zobrist_random();
void init_position_keys();

// Occupancy of the whole board.
inline SquareSet occupied_squares() { return board.piece_bits[0] | board.piece_bits[1]; }

// Called after each move of a "position" command, which can outgrow the
// history: keeps the keys the repetition tests can still reach (the last
// reversible plies) and leaves room for the deepest search.
void compact_key_history();
