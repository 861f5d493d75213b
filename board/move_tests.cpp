/*
 * Checks whether a move from elsewhere could be played in the current position. stored_move_valid
 * rejects wrong men and targets first, settles en passant, and then has one branch for pawns and
 * one for kings; knights use their table and sliders the attack sets of the current record. The
 * tests depend on their order, since later branches assume that the target is empty or an enemy
 * man other than the king.
 */
#include "board/move_tests.h"

namespace {

// A pawn move carries a promotion kind exactly when it reaches the last
// rank, and a bishop kind must match the colour of its square.
inline bool promotion_kind_fits(int kind, int to, SquareSet last_rank) {
    // Short of the last rank just the plain kind passes, so a stray promotion kind is refused
    // there.
    if (!(square_bit(to) & last_rank)) return kind == MOVE_NORMAL;
    return kind == MOVE_PROMOTE_QUEEN || kind == MOVE_PROMOTE_KNIGHT || kind == MOVE_PROMOTE_ROOK ||
           kind == (square_is_light(to) ? MOVE_PROMOTE_LIGHT_BISHOP : MOVE_PROMOTE_DARK_BISHOP);
}

}  // namespace

template <int Us>
int stored_move_valid(Move move) {
    typedef Side<Us> S;
    const int Them = Us ^ 1;
    const PlyState* st = cur_state;
    const SquareSet* pb = board.piece_bits;
    const int from = move_from(move), to = move_to(move), kind = move_kind(move);
    const int man = board.square_piece[from];
    const int target = board.square_piece[to];
    const SquareSet occupancy = pb[0] | pb[1];
    const SquareSet to_bit = square_bit(to);

    if (!man || (man & 1) != Us || st->side_to_move != Us) return 0;
    if (target && ((target & 1) == Us || target >= WHITE_KING)) return 0;
    const bool slider = man >= WHITE_LIGHT_BISHOP && man <= BLACK_QUEEN;
    if (slider && (!(queen_lines[from] & to_bit) || (squares_between[from][to] & occupancy))) return 0;
    if (kind == MOVE_EN_PASSANT) {
        // Square 0 stands for no en-passant square, so it is tested before the comparison;
        // otherwise a move to square 0 would match.
        const int ep = st->en_passant_square;
        return man == S::pawn && ep && to == ep && (pawn_attacks[Them][ep] & square_bit(from)) ? 1 : 0;
    }
    // En passant is already settled, and promotion kinds are even, so an odd kind can only be
    // meant for a king.
    if ((kind & 1) && man != S::king) return 0;
    if (move_is_promotion(move) && man != S::pawn) return 0;

    const SquareSet their_attacks = Us == WHITE ? st->black_attacks : st->white_attacks;
    if (man == S::pawn) {
        const int up = Us == WHITE ? 8 : -8;
        const SquareSet last_rank = rank_mask[Us == WHITE ? 7 : 0];
        if (to == from + up) return !target && promotion_kind_fits(kind, to, last_rank);
        // The arrival rank proves the start: a White pawn that lands on rank index 3 after two
        // steps came from index 1. Both squares ahead must be empty.
        if (to == from + 2 * up)
            return !target && !board.square_piece[from + up] && (to_bit & rank_mask[Us == WHITE ? 3 : 4]) &&
                   kind == MOVE_NORMAL;
        return (pawn_attacks[Us][from] & to_bit) && target && promotion_kind_fits(kind, to, last_rank);
    }
    if (man == S::king) {
        if (kind == MOVE_NORMAL) return (king_attacks[from] & to_bit) && !(their_attacks & to_bit);
        if (kind != MOVE_CASTLING || from != S::relative(4)) return 0;
        const bool king_side = to == S::relative(6);
        if (!king_side && to != S::relative(2)) return 0;
        const int right = king_side ? (Us == WHITE ? WHITE_KING_SIDE : BLACK_KING_SIDE)
                                    : (Us == WHITE ? WHITE_QUEEN_SIDE : BLACK_QUEEN_SIDE);
        // On White's queen side squares 1 to 3 must be empty, mask 0x0E, but squares 2 to 4
        // unattacked, mask 0x1C: an attack on square 1 does not prevent castling.
        return (st->castling_rights & right) && !(castling_path_squares<Us>(king_side) & occupancy) &&
               !(castling_king_squares<Us>(king_side) & their_attacks);
    }
    if (man == S::knight) return (knight_attacks[from] & to_bit) != 0;
    // The stored set ends at the first man on each ray, so a blocked path fails here, and own men
    // were refused with the target test.
    return (st->slider_attacks[from] & to_bit) != 0;
}

// The template body is in this file, so both colours are instantiated here for the callers that
// see just the declaration.
template int stored_move_valid<WHITE>(Move);
template int stored_move_valid<BLACK>(Move);
