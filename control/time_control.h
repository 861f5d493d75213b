// Search limits from "go", the poll of input and time during a search.
#pragma once

#include <cstdint>

#include "board/types.h"

extern int32_t no_time_limit;
extern int32_t hard_time_limit;
extern int32_t target_time;
extern int32_t movetime_given;
// The engine's own clock for "CPUTime"; CLOCK_NOT_STARTED until a "go"
// gives the side to move its time.
extern int32_t own_clock_time;
extern int32_t own_clock_increment;
const int32_t CLOCK_NOT_STARTED = 0x1FFFFFFF;
extern uint64_t search_start_time;
extern uint64_t last_info_flush_time;
extern int32_t searchmoves_given;
extern Move searchmoves_list[256];
extern int32_t searchmoves_count;

// The best move of "go infinite" and "go ponder" is held back until "stop"
// or "ponderhit": hold_best_move is set by such a "go" and cleared by
// "ponderhit"; a search that ends while it is set leaves best_move_pending,
// and "stop" or "ponderhit" then prints it. Every other "go" prints its best
// move when its search ends, so each "go" gets exactly one "bestmove".
extern int32_t hold_best_move;
extern int32_t best_move_pending;

// "go nodes N": the search stops at the first poll at which the node total
// has reached N (0: no limit).
extern uint64_t search_node_limit;

// "go mate N": the search ends once an iteration proves a mate in N moves or
// fewer for the side to move (0: no such goal). N below 1 counts as 1.
extern int32_t mate_moves_wanted;

// The "go" command: go_prepare parses the line ("go ..." as a whole) and
// sets every limit of the search; go_command does that and runs the search.
void go_prepare(const char* line);
void go_command(const char* line);
void check_input_and_time(int32_t node_poll);
int32_t time_is_up(int32_t elapsed, int32_t node_poll);
