// Placeholder until the time control is built.
#include "control/time_control.h"

int32_t no_time_limit = 1;
int32_t hard_time_limit;
int32_t target_time;
int32_t movetime_given;
int32_t own_clock_time = 0x1FFFFFFF;
int32_t own_clock_increment = 0x1FFFFFFF;
uint64_t search_start_time;
uint64_t last_info_flush_time;
int32_t searchmoves_given;
Move searchmoves_list[256];
int32_t searchmoves_count;
int32_t hold_best_move;
int32_t best_move_pending;

void go_command(const char*) {}
void check_input_and_time(int32_t) {}
int32_t time_is_up(int32_t, int32_t) { return 0; }
