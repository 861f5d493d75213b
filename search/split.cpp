// Placeholder until the split nodes and the worker loop are built: one process.
#include "search/split.h"

jmp_buf split_resume_points[MAX_PLY];

void split_lock_take(SplitLock*) {}
void split_lock_release(SplitLock*) {}
void split_node_init(SplitNode*) {}
void split_node_close(SplitNode*, int32_t) {}
void split_nodes_close_from(int32_t) {}
void snapshot_save(PositionSnapshot*) {}
void snapshot_load(const PositionSnapshot*, int32_t) {}
