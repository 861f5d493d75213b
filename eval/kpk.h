// The king-and-pawn against king bitbase: which of these endings are won.
#pragma once

#include "board/types.h"

// [0 when the pawn's side is to move, 1 otherwise][pawn square][square of the
// pawn side's king]: the set of defending-king squares for which the pawn's
// side wins, for a pawn moving up the board (a white pawn).
extern SquareSet kpk_bitbase[2][64][64];

// Computes kpk_bitbase by retrograde analysis; needs the board tables.
void build_kpk_bitbase();

// 1 when the pawn's side (Us) wins with its pawn and king on the given
// squares against the lone king on defender_king, with side_to_move to move.
// A black pawn is read with the board turned by half a turn.
template <int Us>
inline int kpk_probe(int pawn, int pawn_side_king, int defender_king, int side_to_move) {
    const int turn = Us == WHITE ? 0 : 63;
    const SquareSet won = kpk_bitbase[side_to_move == Us ? 0 : 1][pawn ^ turn][pawn_side_king ^ turn];
    return (int)((won >> (defender_king ^ turn)) & 1);
}

// White pawn: white king, black king. Black pawn: black king, white king.
inline int kpk_probe_white(int pawn, int white_king, int black_king, int side_to_move) {
    return kpk_probe<WHITE>(pawn, white_king, black_king, side_to_move);
}
inline int kpk_probe_black(int pawn, int black_king, int white_king, int side_to_move) {
    return kpk_probe<BLACK>(pawn, black_king, white_king, side_to_move);
}
