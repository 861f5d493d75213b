// Placeholder until the split nodes and the worker loop are built: one process.
#include "search/split.h"

#include <stdlib.h>
#include <time.h>

jmp_buf split_resume_points[MAX_PLY];

void split_node_init(SplitNode*) {}
void split_node_close(SplitNode*, int32_t) {}
void split_nodes_close_from(int32_t) {}
void snapshot_save(PositionSnapshot*) {}
void snapshot_load(const PositionSnapshot*, int32_t) {}
void poll_and_help(int32_t node_poll) {
    if (atomic_load_u32(&own_process_block().signals) & SIGNAL_EXIT) exit(0);
    if (is_parent || node_poll) return;
    struct timespec pause = {0, 1000000L};
    nanosleep(&pause, nullptr);
}
