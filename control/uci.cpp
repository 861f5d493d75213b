// Placeholder until the command reader is built: reads lines and drops them,
// ends at the end of input or on "quit"; a child only polls.
#include "control/uci.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "control/process.h"
#include "control/startup.h"
#include "search/split.h"

char input_line[65536];
int32_t stop_requested;
int32_t hash_realloc_pending = 1;
int32_t requested_process_count;
int32_t ponder_option;
int32_t cpu_time_option;
int32_t large_pages_option = 1;

void read_and_dispatch_command(int32_t nested) {
    if (is_child) {
        poll_and_help(nested);
        return;
    }
    if (!fgets(input_line, sizeof input_line, stdin)) exit(0);
    input_line[strcspn(input_line, "\n")] = 0;
    if (strcmp(input_line, "quit") == 0) {
        end_children();
        exit(0);
    }
}
