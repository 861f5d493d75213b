// Packed middle-game / end-game scores.
#pragma once

#include "board/types.h"

// (e, m): end game e, middle game m.
constexpr PackedScore packed(int end_game, int middle_game) {
    return (PackedScore)((uint32_t)end_game * 65536u + (uint32_t)middle_game);
}
inline int middle_game_half(PackedScore s) { return (int16_t)(uint16_t)(uint32_t)s; }
// The high half, corrected for the borrow a negative low half takes from it.
inline int end_game_half(PackedScore s) { return (s + 0x8000) >> 16; }
