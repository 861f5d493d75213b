#include "search/parallel.h"

#include <setjmp.h>
#include <stdlib.h>
#include <unistd.h>

#include "board/make.h"
#include "search/driver.h"
#include "search/hash.h"
#include "search/search.h"

namespace {

// A worker's result reached the node's beta: the owner may leave the node at
// once. (A PV node's worker_best_move is also set by a mere raise of alpha,
// which is no reason to leave it.)
inline bool worker_cut_off(const SplitNode* node) {
    return shared_load(&node->open_for_workers) && !shared_load(&node->closed) &&
           shared_load(&node->worker_best_move) && shared_load(&node->alpha) >= shared_load(&node->beta);
}

inline void signal_process(int index, uint32_t bits) { atomic_or_u32(&shared_block->processes[index].signals, bits); }

// The entry the owner searches next in its passes over the node: -1 when the
// passes are over. Done entries at or above beta end them with a cut-off.
struct PassCursor {
    int pass = 0;
    int32_t i = -1;
};

enum EntryAction { ENTRY_SEARCH, ENTRY_CUT_OFF, ENTRIES_DONE };

// Lock held. Advances to the next entry to search or to a cut-off.
inline EntryAction next_entry(SplitNode* node, PassCursor& c, int32_t beta) {
    for (;;) {
        if (++c.i >= node->move_count) {
            if (c.pass == 1) return ENTRIES_DONE;
            c.pass = 1;
            c.i = 0;
            // A node whose moves were all pruned has no entry at all.
            if (node->move_count == 0) return ENTRIES_DONE;
        }
        SplitMove* e = &node->entries[c.i];
        if (c.pass == 0) shared_store(&node->current_entry, c.i);
        const uint8_t state = shared_load(&e->entry_state);
        if (state & ENTRY_DONE) {
            if (e->value >= beta) return ENTRY_CUT_OFF;
            continue;
        }
        if (state & ENTRY_TAKEN) {
            if (c.pass == 0) continue;
            // Still with a worker after the first pass: the owner takes it over.
            signal_process(e->searcher, SIGNAL_STOP);
            return ENTRY_SEARCH;
        }
        e->searcher = (uint8_t)process_index;
        shared_store(&e->entry_state, ENTRY_TAKEN);
        return ENTRY_SEARCH;
    }
}

inline void record_result(SplitMove* e, int32_t v) {
    e->value = v;
    shared_store(&e->entry_state, (uint8_t)(e->entry_state | ENTRY_DONE));
}

}  // namespace

namespace {

// The owner's search of one entry: a null window at beta in a scout node, a
// null window above alpha and the open window again in a PV node.
template <int Us, bool Pv>
int32_t search_split_entry(Move m, int32_t rd, int32_t a, int32_t beta, int32_t depth) {
    const int Them = Us ^ 1;
    apply_move<Us>(m);
    int32_t v;
    if (Pv) {
        v = -scout_search<Them>(-a, rd, CHILD_FLAGS);
        if (v > a) v = -pv_search<Them>(-beta, -a, depth - 2, 0);
    } else {
        v = -scout_search<Them>(1 - beta, rd, CHILD_FLAGS);
        if (v >= beta && rd < depth - 2) v = -scout_search<Them>(1 - beta, depth - 2, CHILD_FLAGS | EXPECT_FAIL_LOW);
    }
    revert_move<Us>(m);
    return v;
}

}  // namespace

// The owner's passes over the entries; the lock is held on entry and released
// on every way out, with the node closed.
template <int Us, bool Pv>
SplitResult split_loop(SplitNode* const node, const int32_t beta, const int32_t depth, int32_t& alpha, Move& move,
                       int32_t& value) {
    const int32_t ply = current_ply();
    SplitLock* const lock = &node->split_lock;
    node->entries[node->move_count].move = 0;
    shared_store(&node->open_for_workers, 1);
    if (setjmp(split_resume_points[ply])) {
        snapshot_load(&node->snapshot, ply);
        split_nodes_close_from(ply);
        move = (Move)node->worker_best_move;
        value = beta;
        return SPLIT_RESUMED;
    }
    PassCursor c;
    for (;;) {
        const EntryAction action = next_entry(node, c, beta);
        if (action == ENTRIES_DONE) break;
        SplitMove* const e = &node->entries[c.i];
        if (action == ENTRY_SEARCH) {
            const Move m = e->move;
            const int32_t a = node->alpha;
            split_lock_release(lock);
            const int32_t v = search_split_entry<Us, Pv>(m, e->reduced_depth, a, beta, depth);
            split_lock_take(lock);
            record_result(e, v);
            if (v < beta) {
                // A worker may have raised the node's alpha above v meanwhile.
                if (Pv && v > a && v > alpha) {
                    cur_state->best_move = m;
                    alpha = v;
                    if (v > node->alpha) shared_store(&node->alpha, v);
                }
                continue;
            }
        }
        move = e->move;
        value = e->value;
        split_node_close(node, 1);
        split_lock_release(lock);
        return SPLIT_CUT_OFF;
    }
    // The workers' results count: a worker that raised the node's alpha above
    // the owner's leaves the move and value the node stores and returns.
    if (Pv && node->alpha > alpha && node->worker_best_move) {
        alpha = node->alpha;
        cur_state->best_move = node->worker_best_move;
    }
    split_node_close(node, 1);
    split_lock_release(lock);
    return SPLIT_DONE;
}

template SplitResult split_loop<WHITE, false>(SplitNode*, int32_t, int32_t, int32_t&, Move&, int32_t&);
template SplitResult split_loop<BLACK, false>(SplitNode*, int32_t, int32_t, int32_t&, Move&, int32_t&);
template SplitResult split_loop<WHITE, true>(SplitNode*, int32_t, int32_t, int32_t&, Move&, int32_t&);
template SplitResult split_loop<BLACK, true>(SplitNode*, int32_t, int32_t, int32_t&, Move&, int32_t&);

namespace {

// A worker's search of one entry from the node's position (its record 0).
template <int Us>
int32_t search_entry(Move m, int32_t pv_node, int32_t a, int32_t b, int32_t rd, int32_t fd, SearchFlags f) {
    const int Them = Us ^ 1;
    int32_t v;
    apply_move<Us>(m);
    if (pv_node) {
        v = -scout_search<Them>(-a, rd, f | CHILD_FLAGS);
        if (v > a) v = -pv_search<Them>(-b, -a, fd, f);
    } else {
        v = -scout_search<Them>(1 - b, rd, f | CHILD_FLAGS);
        if (v >= b && rd < fd) v = -scout_search<Them>(1 - b, fd, f | CHILD_FLAGS | EXPECT_FAIL_LOW);
    }
    revert_move<Us>(m);
    return v;
}

// The first entry after the owner's that nobody has taken; -1 when there is
// none or only the last one (which the owner reaches at once).
int32_t free_entry(const SplitNode* node) {
    const int32_t count = shared_load(&node->move_count);
    int32_t i = shared_load(&node->current_entry) + 1;
    while (i < count && (shared_load(&node->entries[i].entry_state) & ENTRY_TAKEN)) i++;
    return i >= count - 1 ? -1 : i;
}

bool still_joinable(const SplitNode* node, int32_t i) {
    return shared_load(&node->open_for_workers) && !shared_load(&node->closed) && i < shared_load(&node->move_count) &&
           !(shared_load(&node->entries[i].entry_state) & ENTRY_TAKEN) &&
           shared_load(&shared_block->processes[0].busy);
}

// Takes entry i of the node, searches it from the node's position and
// reports the result, unless the owner no longer needs it.
void join_split_node(SplitNode* const node, const int32_t i) {
    ProcessBlock* const own = &shared_block->processes[process_index];
    split_lock_take(&node->split_lock);
    if (!still_joinable(node, i)) {
        split_lock_release(&node->split_lock);
        return;
    }
    if (atomic_test_and_reset_u32(&own->signals, SIGNAL_STOP)) {
        split_lock_release(&node->split_lock);
        return;
    }
    SplitMove* const e = &node->entries[i];
    e->searcher = (uint8_t)process_index;
    shared_store(&e->entry_state, (uint8_t)(e->entry_state | ENTRY_TAKEN));
    const Move m = e->move;
    const int32_t a = node->alpha, b = node->beta, pv_node = node->pv_node;
    const int32_t rd = e->reduced_depth, fd = e->full_depth;
    const SearchFlags f = e->child_flags;
    // The worker stamps entries with the helped search's age, also after the
    // parent's age has wrapped below this process's own.
    hash_age = 0;
    snapshot_load(&node->snapshot, 0);
    // The node's ply: mates and repetitions count from the root of the
    // parent's search, as the parent's own results do.
    record0_ply = (int32_t)(node - shared_block->processes[0].split_nodes);
    shared_store(&node->worker_mask, node->worker_mask | (1u << process_index));
    atomic_exchange_i32(&own->busy, 1);
    split_lock_release(&node->split_lock);

    if (setjmp(search_abort_point)) {
        split_nodes_close_from(0);
        atomic_exchange_i32(&own->busy, 0);
        record0_ply = 0;
        return;
    }
    const int32_t v = ply_states[0].side_to_move == WHITE ? search_entry<WHITE>(m, pv_node, a, b, rd, fd, f)
                                                          : search_entry<BLACK>(m, pv_node, a, b, rd, fd, f);
    record0_ply = 0;

    split_lock_take(&node->split_lock);
    atomic_exchange_i32(&own->busy, 0);
    if (atomic_test_and_reset_u32(&own->signals, SIGNAL_STOP) || (e->entry_state & ENTRY_DONE)) {
        split_lock_release(&node->split_lock);
        return;
    }
    record_result(e, v);
    if (v > node->alpha) {
        shared_store(&node->alpha, v);
        shared_store(&node->worker_best_move, (int32_t)m);
        // A cut-off: the owner leaves the node at its next poll.
        if (v >= b) signal_process(0, SIGNAL_WORKER_CUTOFF);
    }
    split_lock_release(&node->split_lock);
}

}  // namespace

void poll_and_help(int32_t node_poll) {
    ProcessBlock* const own = &shared_block->processes[process_index];
    if (atomic_test_and_reset_u32(&own->signals, SIGNAL_STOP) && node_poll) longjmp(search_abort_point, 1);
    if (atomic_test_and_reset_u32(&own->signals, SIGNAL_WORKER_CUTOFF)) {
        const int32_t ply = current_ply();
        for (int32_t p = 1; p <= ply; p++) {
            SplitNode* node = &own->split_nodes[p];
            if (!worker_cut_off(node)) continue;
            split_lock_take(&node->split_lock);
            const bool still = worker_cut_off(node);
            split_lock_release(&node->split_lock);
            if (still) longjmp(split_resume_points[p], 1);
        }
    }
    if (atomic_load_u32(&own->signals) & SIGNAL_EXIT) exit(0);
    if (is_parent || node_poll) return;

    ProcessBlock* const parent = &shared_block->processes[0];
    if (!shared_load(&parent->busy)) {
        usleep(1000);
        return;
    }
    // The parent's split node that needs help most: deep nodes, nodes of a
    // singular move and nodes nobody helps yet first, entries far ahead of
    // the owner last.
    SplitNode* chosen = nullptr;
    int32_t chosen_entry = -1, best_priority = 0;
    for (int32_t p = 1; p <= 99; p++) {
        SplitNode* node = &parent->split_nodes[p];
        if (!shared_load(&node->open_for_workers) || shared_load(&node->closed)) continue;
        const int32_t i = free_entry(node);
        if (i < 0) continue;
        const int32_t node_depth = shared_load(&node->depth);
        int32_t priority = (node_depth > 19 ? 0x140000 : 0x100000) +
                           (node_depth + 2 * shared_load(&node->singular_level)) * 1024 +
                           ((shared_load(&node->current_entry) - i) * 16384) / i;
        if (shared_load(&node->worker_mask) == 0) priority += 0x20000;
        if (!chosen || priority > best_priority) {
            chosen = node;
            chosen_entry = i;
            best_priority = priority;
        }
    }
    if (!chosen || !still_joinable(chosen, chosen_entry) || shared_load(&chosen->split_lock.waiters)) return;
    join_split_node(chosen, chosen_entry);
}
