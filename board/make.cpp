/*
 * Holds the castling mask table and the null move, which passes the turn without touching the men.
 * Because the board stays as it is, the next record takes over the attack sets, scores and pawn
 * key of the current one, while the key changes for the side to move and for an expired en-passant
 * square. The new key is pushed on key_history together with the step of cur_state, so both must
 * be stepped back together.
 */
#include "board/make.h"

// Rights are ANDed with the entries of both squares of a move. Square 0 clears bit 4, square 7 bit
// 1, and the king's square 4 both, 255 - 5 = 250; the last rank does the same with bits 8 and 2.
const uint8_t castling_keep_mask[64] = {
    251, 255, 255, 255, 250, 255, 255, 254,
    255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255,
    247, 255, 255, 255, 245, 255, 255, 253,
};

void apply_null_move() {
    PlyState* P = cur_state;
    PlyState* N = P + 1;
    ZobristKey key = P->key ^ zobrist_black_to_move;
    if (P->en_passant_square) key ^= zobrist_en_passant[square_file(P->en_passant_square)];
    N->key = key;
    N->pawn_key = P->pawn_key;
    N->castling_rights = P->castling_rights;
    N->material_index = P->material_index;
    N->pst_sum = P->pst_sum;
    N->side_to_move = P->side_to_move ^ 1;
    N->en_passant_square = 0;
    N->captured_piece = 0;
    N->reversible_plies = 0;
    const SquareSet* pb = board.piece_bits;
    for (SquareSet sliders = pb[6] | pb[7] | pb[8] | pb[9] | pb[10] | pb[11] | pb[12] | pb[13]; sliders;
         sliders &= sliders - 1) {
        int s = lowest_square(sliders);
        // Only squares that hold a slider have a meaningful entry, so the others are not copied.
        N->slider_attacks[s] = P->slider_attacks[s];
    }
    N->white_attacks = P->white_attacks;
    N->black_attacks = P->black_attacks;
    N->white_pawn_attacks = P->white_pawn_attacks;
    N->black_pawn_attacks = P->black_pawn_attacks;
    N->passed_pawns = P->passed_pawns;
    N->white_slider_blockers = P->white_slider_blockers;
    N->black_slider_blockers = P->black_slider_blockers;
    N->threatened_men = P->threatened_men;
    N->white_king_attackers = P->white_king_attackers;
    N->black_king_attackers = P->black_king_attackers;
    N->eval_score = (int16_t)-P->eval_score;
    N->eval_key = 0;
    N->last_move = 0;
    N->picker_flags = 0;
    key_history[++key_history_top] = key;
    cur_state = N;
    local_nodes++;
}
