// Iterative deepening at the root: one "go" search for the side to move.
#pragma once

#include <setjmp.h>

#include "board/types.h"

extern int32_t iteration_depth;
extern int32_t last_iteration_score;
extern int32_t last_iteration_time;
extern int32_t score_dropped;
extern int32_t max_depth;
extern int32_t multipv_count;
extern int32_t multipv_list[256];
extern int32_t aspiration_option;
extern int32_t pv_hash_option;
extern int32_t searching;
// Where a stop or a time-out lands. Set by the driver (and by the "epd"
// command and a worker); used only in the process that set it.
extern jmp_buf search_abort_point;

template <int Us> void iterative_search();
inline void iterative_search_white() { iterative_search<WHITE>(); }
inline void iterative_search_black() { iterative_search<BLACK>(); }
