// The owner's loops over the moves it offers at a split node. Other processes
// take single moves from the node (the worker loop of poll_and_help) while the
// owner searches the rest; both write their results back into the node.
#pragma once

#include "search/split.h"

// Shared words that other processes read in a loop without the node's lock.
template <typename T> inline T shared_load(const T* word) { return __atomic_load_n(word, __ATOMIC_ACQUIRE); }
template <typename T> inline void shared_store(T* word, T value) { __atomic_store_n(word, value, __ATOMIC_RELEASE); }

// Adds a move to a split node whose lock the caller holds.
inline void split_node_append(SplitNode* node, Move move, int32_t reduced_depth, int32_t full_depth, int stage) {
    SplitMove* e = &node->entries[node->move_count];
    e->move = move;
    e->reduced_depth = (uint8_t)reduced_depth;
    e->full_depth = (uint8_t)full_depth;
    e->picker_stage = (uint8_t)stage;
    e->child_flags = 0;
    shared_store(&node->move_count, node->move_count + 1);
}

enum SplitResult { SPLIT_DONE, SPLIT_CUT_OFF, SPLIT_RESUMED };

// The owner searches the node's entries together with the workers, with the
// node's lock held on entry; the node is closed and unlocked on return.
// SPLIT_CUT_OFF: the entry `move` reached beta with `value`; SPLIT_RESUMED: a
// worker's cut-off by `move`, taken as beta; SPLIT_DONE: every move fell
// short, and in a PV node (Pv) alpha and the record's best move hold the best
// that the owner and the workers found.
template <int Us, bool Pv>
SplitResult split_loop(SplitNode* node, int32_t beta, int32_t depth, int32_t& alpha, Move& move, int32_t& value);
