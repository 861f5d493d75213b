// Bit walks and counts on square sets.
#pragma once

#include <cassert>

#include "board/types.h"

extern const uint32_t debruijn_index[64];

// Index of the lowest set bit of a non-empty set (de Bruijn multiply).
inline int lowest_square(SquareSet x) {
    assert(x != 0);
    return (int)debruijn_index[((x & (0 - x)) * 0x03F79D71B4CB0A89ULL) >> 58];
}

// Index of the highest set bit of a non-empty set.
inline int highest_square(SquareSet x) {
    assert(x != 0);
    return 63 - __builtin_clzll(x);
}

// Bit count without the population-count instruction.
inline int popcount_soft(SquareSet x) {
    uint32_t lo = (uint32_t)x, hi = (uint32_t)(x >> 32);
    lo = lo - ((lo >> 1) & 0x55555555u);
    hi = hi - ((hi >> 1) & 0x55555555u);
    lo = (lo & 0x33333333u) + ((lo >> 2) & 0x33333333u);
    hi = (hi & 0x33333333u) + ((hi >> 2) & 0x33333333u);
    lo = (lo + (lo >> 4)) & 0x0F0F0F0Fu;
    hi = (hi + (hi >> 4)) & 0x0F0F0F0Fu;
    return (int)(((lo + hi) * 0x01010101u) >> 24);
}

// The general count: the instruction in the build made for it, software otherwise.
inline int popcount(SquareSet x) {
#ifdef VESK_HW_POPCNT
    return __builtin_popcountll(x);
#else
    return popcount_soft(x);
#endif
}
