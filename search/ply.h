// Plies: the index of the current record, and the distance from the root of
// the search being run, which is what mate scores and repetitions count by.
#pragma once

#include "board/position.h"

// The ply of record 0 counted from the root: 0 in the parent, whose record 0
// is the root; in a worker, whose record 0 holds the position of the parent's
// split node it helps at, the ply of that node.
extern int32_t record0_ply;

// Bounds the records a search may use.
inline int32_t current_ply() { return (int32_t)(cur_state - ply_states); }
inline int32_t search_ply() { return current_ply() + record0_ply; }

// Beyond this a score is a mate score; a mate at ply p is INFINITE_SCORE - p
// for the side that gives it.
const int32_t MATE_BOUND = 30000;
