// Split nodes and position snapshots.
#include "search/split.h"

#include <string.h>

#include "search/hash.h"

jmp_buf split_resume_points[MAX_PLY];

// Clears the node's bookkeeping and snapshots the globals as they stand, so cur_state must already
// be at the node's position. The depth, window, pv_node and lock keep what they held.
void split_node_init(SplitNode* node) {
    node->open_for_workers = 0;
    node->closed = 0;
    node->worker_best_move = 0;
    node->current_entry = 0;
    node->move_count = 0;
    node->singular_level = 0;
    node->worker_mask = 0;
    // Stale entry_state bits from the last use of this ply would otherwise read as moves already
    // taken or done.
    memset(node->entries, 0, sizeof node->entries);
    snapshot_save(&node->snapshot);
}

// A nonzero lock_held means the caller is already inside the lock, which is not recursive: a
// second take here would count the caller as a waiter on itself.
void split_node_close(SplitNode* node, int32_t lock_held) {
    if (!lock_held) split_lock_take(&node->split_lock);
    // Only an open node signals, so closing one twice sends no second round of stops.
    if (node->open_for_workers == 1 && node->closed == 0) {
        const int32_t count = node->move_count < SPLIT_MOVES ? node->move_count : SPLIT_MOVES;
        for (int32_t i = 0; i < count; i++) {
            const SplitMove& e = node->entries[i];
            // A searcher is told to stop only while its move is taken and unfinished; the owner
            // never signals itself, and the bound keeps the index inside processes.
            if ((e.entry_state & ENTRY_TAKEN) && !(e.entry_state & ENTRY_DONE) && e.searcher != process_index &&
                e.searcher < MAX_PROCESSES)
                atomic_or_u32(&shared_block->processes[e.searcher].signals, SIGNAL_STOP);
        }
    }
    node->open_for_workers = 0;
    node->closed = 1;
    if (!lock_held) split_lock_release(&node->split_lock);
}

void split_nodes_close_from(int32_t ply) {
    ProcessBlock& own = own_process_block();
    for (int32_t k = ply < 0 ? 0 : ply; k < MAX_PLY; k++) split_node_close(&own.split_nodes[k], 0);
}

void snapshot_save(PositionSnapshot* snapshot) {
    memcpy(&snapshot->ply_state, cur_state, sizeof(PlyState));
    snapshot->board = board;
    memcpy(snapshot->key_history, key_history, (size_t)(key_history_top + 1) * sizeof(ZobristKey));
    snapshot->key_history_top = key_history_top;
    snapshot->hash_age = hash_age;
    // Killers of the next plies, as far as the searches can reach.
    const int32_t ply = (int32_t)(cur_state - ply_states);
    // Slot k - 1 holds the killers k plies on. From ply 10 that is plies 11 to 15; from ply 124
    // only 125 and 126, and the other slots keep their old contents.
    for (int32_t k = 1; k <= 5 && ply + k <= 126; k++) {
        snapshot->killers[k - 1][0] = ply_states[ply + k].killer1;
        snapshot->killers[k - 1][1] = ply_states[ply + k].killer2;
    }
}

void snapshot_load(const PositionSnapshot* snapshot, int32_t record) {
    cur_state = &ply_states[record];
    memcpy(cur_state, &snapshot->ply_state, sizeof(PlyState));
    board = snapshot->board;
    int32_t top = snapshot->key_history_top;
    // The clamp keeps the copy between one key and the whole array, whatever top the snapshot
    // holds.
    if (top < 0) top = 0;
    if (top > KEY_HISTORY_SIZE - 1) top = KEY_HISTORY_SIZE - 1;
    memcpy(key_history, snapshot->key_history, (size_t)(top + 1) * sizeof(ZobristKey));
    key_history_top = top;
    // Workers stamp entries with the age of the search they help.
    if ((uint16_t)snapshot->hash_age > hash_age) hash_age = (uint16_t)snapshot->hash_age;
    for (int32_t k = 1; k <= 5 && record + k <= 126; k++) {
        ply_states[record + k].killer1 = (Move)snapshot->killers[k - 1][0];
        ply_states[record + k].killer2 = (Move)snapshot->killers[k - 1][1];
    }
}

