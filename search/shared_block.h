// The block that every process of the engine maps ("VESK_SHARED_<id>"): the
// node total, the header the children read at start, and one record per
// process with its busy word, its signals and a split node per ply.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/position.h"
#include "control/process.h"

const int MAX_PROCESSES = 16;
const int SPLIT_MOVES = 256;

const uint32_t SIGNAL_STOP = 2;
const uint32_t SIGNAL_WORKER_CUTOFF = 4;
const uint32_t SIGNAL_EXIT = 8;

// SplitMove.entry_state bits.
const uint8_t ENTRY_TAKEN = 2;
const uint8_t ENTRY_DONE = 4;

struct SplitMove {
    int32_t value;
    uint16_t move;
    uint8_t reduced_depth;
    uint8_t full_depth;
    uint8_t picker_stage;
    uint8_t child_flags;
    uint8_t searcher;
    uint8_t entry_state;
};
static_assert(sizeof(SplitMove) == 12, "split moves are 12 bytes");

// A counter of the processes holding or waiting for the lock, and the
// holder: the process id of the one inside, 0 when none, taken and given up
// by single atomic operations, so that a waiter always knows whom it waits
// for. Waiters sleep on the holder word (a futex word) until a release
// wakes one of them.
struct SplitLock {
    int32_t waiters;
    int32_t holder;
};

struct PositionSnapshot {
    PlyState ply_state;
    Board board;
    ZobristKey key_history[KEY_HISTORY_SIZE];
    int32_t killers[5][2];
    int32_t key_history_top;
    int32_t hash_age;
};

// The owner's resume point after a worker's cut-off is a jump buffer, which
// only means something in the process that set it: it lives in that
// process's own memory (split_resume_points), not here.
struct SplitNode {
    int32_t open_for_workers;
    int32_t pv_node;
    int32_t move_count;
    int32_t current_entry;
    SplitMove entries[SPLIT_MOVES];
    int32_t depth;
    int32_t alpha;
    int32_t beta;
    int32_t singular_level;
    uint32_t worker_mask;
    int32_t closed;
    int32_t worker_best_move;
    PositionSnapshot snapshot;
    SplitLock split_lock;
};

struct ProcessBlock {
    int32_t busy;
    uint32_t signals;
    SplitNode split_nodes[MAX_PLY];
};

struct SharedBlock {
    alignas(8) uint64_t total_nodes;
    int32_t hash_entry_count;
    int32_t process_count;
    ProcessBlock processes[MAX_PROCESSES];
};

// Every process of one run is the same build, so only the field order and
// the sizes that the records' readers rely on are fixed here.
static_assert(sizeof(SplitLock) == 8, "a lock is a counter and its holder");
static_assert(offsetof(SplitNode, entries) == 16, "the node header comes first");
static_assert(offsetof(SplitNode, depth) == 16 + SPLIT_MOVES * sizeof(SplitMove), "the window follows the entries");
static_assert(offsetof(ProcessBlock, signals) == 4, "busy and signals lead the process record");
static_assert(offsetof(SharedBlock, hash_entry_count) == 8 && offsetof(SharedBlock, process_count) == 12,
              "the header the children read");
static_assert(offsetof(SharedBlock, total_nodes) % 8 == 0, "the node total is 8-aligned");
static_assert(__atomic_always_lock_free(sizeof(uint64_t), 0), "64-bit atomics must be lock-free");
static_assert(__atomic_always_lock_free(sizeof(int32_t), 0), "32-bit atomics must be lock-free");

extern SharedBlock* shared_block;

// Atomic operations on the shared words (every process may touch them).
inline void atomic_add_u64(uint64_t* word, uint64_t value) { __atomic_fetch_add(word, value, __ATOMIC_SEQ_CST); }
inline uint64_t atomic_load_u64(const uint64_t* word) { return __atomic_load_n(word, __ATOMIC_SEQ_CST); }
inline void atomic_store_u64(uint64_t* word, uint64_t value) { __atomic_store_n(word, value, __ATOMIC_SEQ_CST); }
inline int32_t atomic_exchange_i32(int32_t* word, int32_t value) {
    return __atomic_exchange_n(word, value, __ATOMIC_SEQ_CST);
}
inline int32_t atomic_load_i32(const int32_t* word) { return __atomic_load_n(word, __ATOMIC_SEQ_CST); }
inline uint32_t atomic_load_u32(const uint32_t* word) { return __atomic_load_n(word, __ATOMIC_SEQ_CST); }
inline void atomic_or_u32(uint32_t* word, uint32_t bits) { __atomic_fetch_or(word, bits, __ATOMIC_SEQ_CST); }
// Clears the bits and tells whether any of them was set.
inline bool atomic_test_and_reset_u32(uint32_t* word, uint32_t bits) {
    return (__atomic_fetch_and(word, ~bits, __ATOMIC_SEQ_CST) & bits) != 0;
}
inline int32_t atomic_fetch_add_i32(int32_t* word, int32_t value) {
    return __atomic_fetch_add(word, value, __ATOMIC_SEQ_CST);
}

inline ProcessBlock& own_process_block() { return shared_block->processes[process_index]; }
