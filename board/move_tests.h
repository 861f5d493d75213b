// Questions about one move in the current position: does it give check, and
// may a move that was not generated here (hash move, killer) be made here.
// Both read the sets that the evaluation left in the current record.
#pragma once

#include "board/bits.h"
#include "board/magic.h"
#include "board/position.h"
#include "board/tables.h"

// Squares that must be empty for castling, and the squares the king stands
// on or passes, which must not be attacked.
template <int Us> inline SquareSet castling_path_squares(bool king_side) {
    const SquareSet white = king_side ? 0x60 : 0x0E;
    return Us == WHITE ? white : white << 56;
}
template <int Us> inline SquareSet castling_king_squares(bool king_side) {
    const SquareSet white = king_side ? 0x70 : 0x1C;
    return Us == WHITE ? white : white << 56;
}

// 1 when the move of side Us gives check. Castling is judged by the king's
// move alone; a pawn reaching the last rank checks when the enemy king
// stands on that rank with nothing between, whatever it promotes to.
template <int Us>
inline int move_checks(Move move) {
    const int Them = Us ^ 1;
    const SquareSet* pb = board.piece_bits;
    const int k = lowest_square(pb[14 + Them]);
    const SquareSet king_bit = square_bit(k);
    const int from = move_from(move), to = move_to(move);
    const SquareSet occupancy = pb[0] | pb[1];
    if (move_kind(move) == MOVE_EN_PASSANT) {
        // Both pawns leave their squares, so a check can come along the rank
        // or through the captured pawn's square: look at the board after it.
        const SquareSet after = occupancy ^ square_bit(from) ^ square_bit(to) ^ square_bit(to ^ 8);
        return (pawn_attacks[Us][to] & king_bit) ||
               (bishop_attacks(k, after) & (pb[6 + Us] | pb[8 + Us] | pb[12 + Us])) ||
               (rook_attacks(k, after) & (pb[10 + Us] | pb[12 + Us]));
    }
    const SquareSet blockers = Us == WHITE ? cur_state->white_slider_blockers : cur_state->black_slider_blockers;
    if ((blockers & square_bit(from)) && !(line_through[k][from] & square_bit(to))) return 1;
    const int man = board.square_piece[from];
    if (man <= BLACK_PAWN) {
        if (pawn_attacks[Us][to] & king_bit) return 1;
        const SquareSet last_rank = rank_mask[Us == WHITE ? 7 : 0];
        if ((square_bit(to) & last_rank) && (king_bit & last_rank)) return !(squares_between[to][k] & occupancy);
        return 0;
    }
    if (man <= BLACK_KNIGHT) return (knight_attacks[to] & king_bit) != 0;
    const SquareSet* lines = man <= BLACK_DARK_BISHOP ? bishop_lines : man <= BLACK_ROOK ? rook_lines : queen_lines;
    if (man >= WHITE_KING) return 0;
    return (lines[to] & king_bit) && !(squares_between[k][to] & occupancy);
}

inline int move_checks_white(Move move) { return move_checks<WHITE>(move); }
inline int move_checks_black(Move move) { return move_checks<BLACK>(move); }

// 1 when the move fits the position's men, paths and castling state for side
// Us, so that make can play it; any 16-bit value may be passed. Whether it
// leaves the own king in check is the legality test's question.
template <int Us> int stored_move_valid(Move move);

inline int stored_move_valid_white(Move move) { return stored_move_valid<WHITE>(move); }
inline int stored_move_valid_black(Move move) { return stored_move_valid<BLACK>(move); }
