// Split nodes, their locks and position snapshots, and the poll of every
// process (the worker loop of the children).
#pragma once

#include <setjmp.h>

#include "search/shared_block.h"

// The owner's resume points after a worker's cut-off, one per ply, in this
// process's own memory (a jump buffer means nothing in another process).
extern jmp_buf split_resume_points[MAX_PLY];

void split_lock_take(SplitLock* lock);
void split_lock_release(SplitLock* lock);

void split_node_init(SplitNode* node);
void split_node_close(SplitNode* node, int32_t lock_held);
void split_nodes_close_from(int32_t ply);

void snapshot_save(PositionSnapshot* snapshot);
void snapshot_load(const PositionSnapshot* snapshot, int32_t record);

// node_poll 1: the poll of every search every 16 nodes; 0: a child's idle call.
void poll_and_help(int32_t node_poll);
