// Static exchange test: does a move keep at least a margin of material once
// both sides have exchanged on its target square with their cheapest men?
#pragma once

#include "board/types.h"

// Exchange values by PieceCode.
extern const int32_t exchange_value[16];

// 1 when the move of side Us keeps at least `margin` (a pawn is 90), else 0.
template <int Us> int exchange_ok(Move move, int margin);

inline int exchange_ok_white(Move move, int margin) { return exchange_ok<WHITE>(move, margin); }
inline int exchange_ok_black(Move move, int margin) { return exchange_ok<BLACK>(move, margin); }
