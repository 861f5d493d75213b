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

// Scout node, lock held on entry: true when a move reached beta (its move and
// value), false when every move failed low; the node is closed and its lock
// released either way.
template <int Us> bool scout_split_loop(SplitNode* node, int32_t beta, int32_t depth, Move& move, int32_t& value);

// PV node: true when the node ends with `value` (a cut-off, stored here);
// false when the moves are done, with alpha and the record's best move raised
// by what the owner and the workers found.
template <int Us> bool pv_split_loop(SplitNode* node, int32_t beta, int32_t depth, int32_t& alpha, int32_t& value);
