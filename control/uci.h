// The UCI command reader and the option table.
#pragma once

#include <cstdint>

extern char input_line[65536];
extern int32_t stop_requested;
extern int32_t hash_realloc_pending;
extern int32_t requested_process_count;
extern int32_t ponder_option;
extern int32_t cpu_time_option;
extern int32_t large_pages_option;

// Reads one line of input and carries it out. In a child it only polls
// (poll_and_help with the same argument). May leave by a non-local jump.
void read_and_dispatch_command(int32_t nested);
