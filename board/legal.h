// The legality test of a generated or stored move: the generators and the
// stored-move test leave pins and the en-passant exposure to it.
#pragma once

#include "board/bits.h"
#include "board/magic.h"
#include "board/position.h"
#include "board/tables.h"

// 1 when the move of side Us does not leave its own king attacked: a pinned
// man stays on its line, and an en-passant capture uncovers no enemy slider.
// King moves are tested by the generators themselves.
template <int Us>
inline int move_is_legal(Move move) {
    const int Them = Us ^ 1;
    const PlyState* st = cur_state;
    const SquareSet* pb = board.piece_bits;
    const int from = move_from(move), to = move_to(move);
    const SquareSet pinned = Us == WHITE ? st->black_slider_blockers : st->white_slider_blockers;
    const bool en_passant = move_kind(move) == MOVE_EN_PASSANT;
    if (!(pinned & square_bit(from)) && !en_passant) return 1;
    const int king = lowest_square(pb[14 + Us]);
    if ((pinned & square_bit(from)) && !(line_through[king][from] & square_bit(to))) return 0;
    if (!en_passant) return 1;
    // Both pawns leave the rank, and the captured one may have shielded the
    // king on a diagonal as well.
    const SquareSet after = ((pb[0] | pb[1]) ^ square_bit(from) ^ square_bit(to ^ 8)) | square_bit(to);
    if (rook_attacks(king, after) & (pb[10 + Them] | pb[12 + Them])) return 0;
    if (bishop_attacks(king, after) & (pb[6 + Them] | pb[8 + Them] | pb[12 + Them])) return 0;
    return 1;
}

inline int move_is_legal_white(Move move) { return move_is_legal<WHITE>(move); }
inline int move_is_legal_black(Move move) { return move_is_legal<BLACK>(move); }
