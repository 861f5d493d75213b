// Making and taking back moves and null moves, written once for both sides.
#pragma once

#include "board/attacks.h"
#include "board/bits.h"
#include "board/magic.h"
#include "board/position.h"
#include "board/tables.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "eval/pst.h"
#include "search/hash.h"

extern const uint8_t castling_keep_mask[64];

// Rook squares of a castling move, by the king's destination.
inline void castling_rook_squares(int king_to, int& rook_from, int& rook_to) {
    // King to 6 takes the rook from 7 to 5, king to 2 takes it from 0 to 3; the same arithmetic
    // serves the last rank, 62 giving 63 to 61.
    rook_from = (king_to & 7) == 6 ? king_to + 1 : king_to - 2;
    rook_to = (king_to & 7) == 6 ? king_to - 1 : king_to + 1;
}

// Moves a rook of the given code on the board between two squares.
inline void move_rook_on_board(int code, int from, int to) {
    board.square_piece[from] = 0;
    board.square_piece[to] = (PieceCode)code;
    const SquareSet bits = square_bit(from) | square_bit(to);
    // The XOR moves the bit only if the rook stands on from and to is empty; code & 1 is the
    // colour and also the index of that side's set of all men.
    board.piece_bits[code] ^= bits;
    board.piece_bits[code & 1] ^= bits;
}

inline bool is_slider(int code) { return code >= WHITE_LIGHT_BISHOP && code <= BLACK_QUEEN; }

inline SquareSet slider_lookup(int code, int s, SquareSet occupancy) {
    // The tests rely on the code being a slider's: a pawn or knight code would be looked up as a
    // bishop.
    if (code <= BLACK_DARK_BISHOP) return bishop_attacks(s, occupancy);
    if (code <= BLACK_ROOK) return rook_attacks(s, occupancy);
    return queen_attacks(s, occupancy);
}

// New attack sets for the sliders that stayed where they were: a set that
// holds a changed square is looked up again, the others are copied; a queen
// is handled as its rook half and its bishop half.
inline void update_slider_attacks(const PlyState* P, PlyState* N, SquareSet sliders, SquareSet changed,
                                  SquareSet occupancy) {
    const SquareSet* pb = board.piece_bits;
    SquareSet bishops = sliders & (pb[6] | pb[7] | pb[8] | pb[9]);
    SquareSet rooks = sliders & (pb[10] | pb[11]);
    SquareSet queens = sliders & (pb[12] | pb[13]);
    for (; bishops; bishops &= bishops - 1) {
        int s = lowest_square(bishops);
        // A set includes the first occupied square on each ray, so a change outside it lies behind
        // a blocker or off the lines and cannot alter it.
        N->slider_attacks[s] = (P->slider_attacks[s] & changed) ? bishop_attacks(s, occupancy) : P->slider_attacks[s];
    }
    for (; rooks; rooks &= rooks - 1) {
        int s = lowest_square(rooks);
        N->slider_attacks[s] = (P->slider_attacks[s] & changed) ? rook_attacks(s, occupancy) : P->slider_attacks[s];
    }
    for (; queens; queens &= queens - 1) {
        int s = lowest_square(queens);
        SquareSet old = P->slider_attacks[s];
        if (!(old & changed)) {
            N->slider_attacks[s] = old;
            continue;
        }
        // This tests the whole line, not just the reached part, so it may look up a half that did
        // not change; that costs time but gives the same set.
        SquareSet straight = (rook_lines[s] & changed) ? rook_attacks(s, occupancy) : old & rook_lines[s];
        SquareSet diagonal = (bishop_lines[s] & changed) ? bishop_attacks(s, occupancy) : old & bishop_lines[s];
        N->slider_attacks[s] = straight | diagonal;
    }
}

// Plays a move on the board and builds the next record from the current one. The men are moved
// first, then keys, scores and material follow, and the slider sets come last because they need
// the final occupancy. The side attack sets, blockers and evaluation fields are not filled here,
// so they do not describe the new position until the evaluation has run. The move must belong to
// the side Us and fit the position, since nothing is checked.
template <int Us>
inline void apply_move(Move move) {
    typedef Side<Us> S;
    const int Them = Us ^ 1;
    PlyState* P = cur_state;
    PlyState* N = P + 1;
    const int from = move_from(move), to = move_to(move), kind = move_kind(move);
    int m = board.square_piece[from];
    const int x = board.square_piece[to];
    const SquareSet from_bit = square_bit(from), to_bit = square_bit(to);
    SquareSet* pb = board.piece_bits;

    N->en_passant_square = 0;
    board.square_piece[from] = 0;
    board.square_piece[to] = (PieceCode)m;
    pb[m] ^= from_bit | to_bit;
    pb[Us] ^= from_bit | to_bit;
    // An en-passant capture finds to empty, so x and captured_piece stay 0 and its victim is
    // removed further down; revert_move relies on this.
    if (x) {
        pb[x] ^= to_bit;
        pb[Them] ^= to_bit;
    }
    N->moved_piece = (PieceCode)m;
    N->captured_piece = (PieceCode)x;
    // The to square counts as well, so that capturing a rook on its corner also ends the right to
    // castle with it.
    N->castling_rights = P->castling_rights & castling_keep_mask[from] & castling_keep_mask[to];
    if (x || m == S::pawn || kind == MOVE_CASTLING)
        N->reversible_plies = 0;
    else
        N->reversible_plies = P->reversible_plies == 255 ? 255 : P->reversible_plies + 1;

    PackedScore pst_sum = P->pst_sum + piece_square_table[m][to] - piece_square_table[m][from];
    int32_t material = P->material_index;
    ZobristKey key = P->key ^ zobrist_piece_square[m][from] ^ zobrist_piece_square[m][to] ^
                     zobrist_castling[P->castling_rights] ^ zobrist_castling[N->castling_rights];
    // The pawn key covers pawns, kings and castling rights; when the rights do not change, the two
    // castling terms cancel out. pawn_key_moved merely decides whether the pawn table is
    // prefetched.
    ZobristKey pawn_key = P->pawn_key ^ zobrist_castling[P->castling_rights] ^ zobrist_castling[N->castling_rights];
    bool pawn_key_moved = false;
    if (m == S::pawn || m == S::king) {
        pawn_key ^= zobrist_piece_square[m][from] ^ zobrist_piece_square[m][to];
        pawn_key_moved = true;
    }
    SquareSet changed = from_bit | to_bit;
    if (x) {
        // The target was occupied before and stays so, and rays stop there as before; only the
        // emptied from square can change another slider's set.
        changed = from_bit;
        pst_sum -= piece_square_table[x][to];
        material -= material_index_weight[x];
        key ^= zobrist_piece_square[x][to];
        if (x == 2 + Them) {
            pawn_key ^= zobrist_piece_square[x][to];
            pawn_key_moved = true;
        } else if ((material & MATERIAL_OVERFLOW) && material_counts_in_range()) {
            // The captured man has already left its set, so the counts are those after the
            // capture. A promotion in the same move comes later and can set the flag again.
            material &= ~MATERIAL_OVERFLOW;
        }
    }

    if (m == S::pawn) {
        if (kind == MOVE_EN_PASSANT) {
            // Flipping bit 3 steps one rank back towards the capturing side: a White capture on 43
            // removes the pawn on 35, a Black one on 19 the pawn on 27.
            const int victim = to ^ 8;
            board.square_piece[victim] = 0;
            pb[2 + Them] ^= square_bit(victim);
            pb[Them] ^= square_bit(victim);
            key ^= zobrist_piece_square[2 + Them][victim];
            pawn_key ^= zobrist_piece_square[2 + Them][victim];
            pst_sum -= piece_square_table[2 + Them][victim];
            material -= material_index_weight[2 + Them];
            changed |= square_bit(victim);
        } else if ((from ^ to) == 16 && !move_is_promotion(move)) {
            // A double step changes just bit 4 of the square: 12 to 28 gives 16, and the square
            // passed over is (12 + 28) / 2 = 20.
            const int between = (from + to) / 2;
            // The square is recorded only if an enemy pawn stands ready to capture there, so
            // positions that differ merely in a useless en-passant square share one key.
            if (pawn_attacks[Us][between] & pb[2 + Them]) {
                N->en_passant_square = (Square)between;
                key ^= zobrist_en_passant[square_file(between)];
            }
        } else if (move_is_promotion(move)) {
            // Promotion kinds have the values of White's piece codes, so adding the colour gives
            // the code of the new man.
            const int p = kind + Us;
            board.square_piece[to] = (PieceCode)p;
            // The common part above has already put a pawn on to in the sets, score and keys; here
            // that pawn is exchanged for the new man.
            pb[S::pawn] ^= to_bit;
            pb[p] ^= to_bit;
            pst_sum += piece_square_table[p][to] - piece_square_table[S::pawn][to];
            key ^= zobrist_piece_square[S::pawn][to] ^ zobrist_piece_square[p][to];
            pawn_key ^= zobrist_piece_square[S::pawn][to];
            material += material_index_weight[p] - material_index_weight[S::pawn];
            // The promoted man was just added to its set.
            const int limit = (p == S::light_bishop || p == S::dark_bishop) ? 1 : 2;
            // A third queen, or a second bishop on one square colour, no longer fits its digit,
            // and the flag keeps the index from being used for material_table.
            if (popcount(pb[p]) > limit) material |= MATERIAL_OVERFLOW;
            // The slider step below must see the promoted man, not the pawn.
            m = p;
        }
    }

    int rook_to = -1;
    if (kind == MOVE_CASTLING) {
        int rook_from;
        castling_rook_squares(to, rook_from, rook_to);
        move_rook_on_board(S::rook, rook_from, rook_to);
        key ^= zobrist_piece_square[S::rook][rook_from] ^ zobrist_piece_square[S::rook][rook_to];
        pst_sum += piece_square_table[S::rook][rook_to] - piece_square_table[S::rook][rook_from];
        changed |= square_bit(rook_from) | square_bit(rook_to);
    }
    const SquareSet occupancy = pb[0] | pb[1];
    SquareSet sliders = pb[6] | pb[7] | pb[8] | pb[9] | pb[10] | pb[11] | pb[12] | pb[13];
    if (rook_to >= 0) {
        // The rook has no earlier set at its new square, so it is looked up afresh and taken out
        // of the set of sliders that stayed.
        N->slider_attacks[rook_to] = rook_attacks(rook_to, occupancy);
        sliders ^= square_bit(rook_to);
    }

    if (P->en_passant_square) key ^= zobrist_en_passant[square_file(P->en_passant_square)];
    key ^= zobrist_black_to_move;
    N->side_to_move = (uint8_t)Them;
    // The key is final here, and asking for the entry before the slider work gives the memory time
    // to arrive.
    if (hash_table) __builtin_prefetch(&hash_table[(uint32_t)(key >> 32) & (uint32_t)hash_mask]);

    if (is_slider(m)) {
        N->slider_attacks[to] = slider_lookup(m, to, occupancy);
        // The previous record's entry for to, if any, belonged to a captured man, so the mover
        // must not go through the copying step.
        sliders &= ~to_bit;
    }
    update_slider_attacks(P, N, sliders, changed, occupancy);

    if (pawn_key_moved) __builtin_prefetch(&pawn_hash_table[(uint32_t)pawn_key & PAWN_HASH_MASK]);
    if (x && !(material & MATERIAL_OVERFLOW)) __builtin_prefetch(&material_table[material]);

    N->key = key;
    N->pawn_key = pawn_key;
    N->pst_sum = pst_sum;
    N->material_index = material;
    N->last_move = move;
    N->picker_flags = 0;
    key_history[++key_history_top] = key;
    cur_state = N;
    local_nodes++;
}

// Undoes the last apply_move, given the same move. Just the piece array and the sets need repair:
// keys, scores, rights and slider sets are still intact in the previous record.
template <int Us>
inline void revert_move(Move move) {
    typedef Side<Us> S;
    const int Them = Us ^ 1;
    PlyState* C = cur_state;
    const int from = move_from(move), to = move_to(move), kind = move_kind(move);
    const SquareSet from_bit = square_bit(from), to_bit = square_bit(to);
    SquareSet* pb = board.piece_bits;
    if (!move_is_promotion(move)) {
        const int man = board.square_piece[to];
        board.square_piece[from] = (PieceCode)man;
        pb[man] ^= from_bit | to_bit;
    } else {
        const int promoted = board.square_piece[to];
        board.square_piece[from] = (PieceCode)S::pawn;
        pb[promoted] ^= to_bit;
        pb[S::pawn] ^= from_bit;
    }
    pb[Us] ^= from_bit | to_bit;
    // The captured man is recorded in the child's record, so it is read before cur_state steps
    // back.
    const int captured = C->captured_piece;
    // With no capture this writes 0 and so empties the square.
    board.square_piece[to] = (PieceCode)captured;
    cur_state = C - 1;
    key_history_top--;
    if (captured) {
        pb[captured] |= to_bit;
        pb[Them] |= to_bit;
    } else if (kind == MOVE_CASTLING) {
        int rook_from, rook_to;
        // The same two squares are computed as when castling, and the rook is then moved with its
        // arguments swapped.
        castling_rook_squares(to, rook_from, rook_to);
        move_rook_on_board(S::rook, rook_to, rook_from);
    } else if (kind == MOVE_EN_PASSANT) {
        const int victim = to ^ 8;
        board.square_piece[victim] = (PieceCode)(2 + Them);
        pb[2 + Them] |= square_bit(victim);
        pb[Them] |= square_bit(victim);
    }
}

inline void apply_move_white(Move move) { apply_move<WHITE>(move); }
inline void apply_move_black(Move move) { apply_move<BLACK>(move); }
inline void revert_move_white(Move move) { revert_move<WHITE>(move); }
inline void revert_move_black(Move move) { revert_move<BLACK>(move); }

// The side to move passes; undone by stepping cur_state and key_history_top back.
void apply_null_move();
