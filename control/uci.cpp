// Placeholder until the command reader is built.
#include "control/uci.h"

char input_line[65536];
int32_t stop_requested;
int32_t hash_realloc_pending = 1;
int32_t requested_process_count;
int32_t ponder_option;
int32_t cpu_time_option;
int32_t large_pages_option = 1;

void read_and_dispatch_command(int32_t) {}
