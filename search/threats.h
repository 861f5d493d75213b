// Small questions the searches ask about a move before making it.
#pragma once

#include "board/types.h"

// 1 when the move of side Us answers the threat to the own man on the one
// square of `threat`: the man moves away, or a piece newly protects it.
template <int Us> int answers_threat(Move move, SquareSet threat);
inline int answers_threat_white(Move move, SquareSet threat) { return answers_threat<WHITE>(move, threat); }
inline int answers_threat_black(Move move, SquareSet threat) { return answers_threat<BLACK>(move, threat); }

// The extension of a move by a passed pawn on its own sixth or seventh rank:
// 1 (2 in the PV version) below depth 16, else 0.
int passed_push_extension(Move move, int32_t depth);
int passed_push_extension_pv(Move move, int32_t depth);
