/*
 * Checks how a position travels between search processes. A snapshot takes the current ply record,
 * the board, the key history, the hash age and the killers of the next five plies, and loading
 * puts them at a ply chosen by the receiver. Split nodes in the shared block carry such a snapshot
 * together with a move list, and closing a node signals the processes still searching it.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "board/position.h"
#include "control/process.h"
#include "eval/evaluate.h"
#include "search/hash.h"
#include "search/shared_block.h"
#include "search/split.h"
#include "support/engine_env.h"
#include "support/move_lists.h"

namespace {

class Snapshot : public ::testing::Test {
protected:
    void SetUp() override {
        saved_age = hash_age;
        snapshot.reset(new PositionSnapshot);
        // The pattern makes fields that saving left alone recognisable.
        memset(snapshot.get(), 0x5A, sizeof(PositionSnapshot));
    }
    void TearDown() override {
        // The age goes back first because the set-up below advances it from there. Records from 1
        // on are cleared by hand, since the tests write killers into them.
        hash_age = saved_age;
        memset(&ply_states[1], 0, sizeof(PlyState) * (MAX_PLY - 1));
        setup_or_fail("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    }
    // Each ply gets its own pair of values, so a killer loaded into the wrong ply or slot is
    // noticed: base 100 at ply 3 gives 106 and 107.
    void set_killers(int from, int to, int base) {
        for (int p = from; p <= to; p++) {
            ply_states[p].killer1 = (Move)(base + 2 * p);
            ply_states[p].killer2 = (Move)(base + 2 * p + 1);
        }
    }
    uint16_t saved_age = 0;
    std::unique_ptr<PositionSnapshot> snapshot;
};

TEST_F(Snapshot, RoundTripRestoresThePosition) {
    setup_or_fail("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    for (const char* m : {"e2a6", "b4c3"}) {
        evaluate_position();
        make_for_side_to_move(parse_move(m));
    }
    evaluate_position();
    ASSERT_EQ(cur_state, &ply_states[2]);
    set_killers(3, 7, 100);
    PlyState record;  // byte copies: the record has padding
    memcpy(&record, cur_state, sizeof record);
    const Board position = board;
    const int32_t top = key_history_top;
    ZobristKey keys[3];
    memcpy(keys, key_history, sizeof keys);
    snapshot_save(snapshot.get());

    // A different position and killers from base 900 replace the saved state, so anything the load
    // fails to restore differs from the copies taken above.
    setup_or_fail("8/8/8/8/8/8/8/K6k w - - 0 1");
    set_killers(1, 10, 900);
    snapshot_load(snapshot.get(), 2);
    EXPECT_EQ(cur_state, &ply_states[2]);
    EXPECT_EQ(memcmp(cur_state, &record, sizeof record), 0);
    EXPECT_EQ(memcmp(&board, &position, sizeof position), 0);
    EXPECT_EQ(key_history_top, top);
    EXPECT_EQ(memcmp(key_history, keys, sizeof keys), 0);
    for (int p = 3; p <= 7; p++) {
        EXPECT_EQ(ply_states[p].killer1, 100 + 2 * p) << p;
        EXPECT_EQ(ply_states[p].killer2, 101 + 2 * p) << p;
    }
    // Saved at ply 2, the killers cover plies 3 to 7. Plies 8 and 1 lie outside and keep their 900
    // values, 916 and 902.
    EXPECT_EQ(ply_states[8].killer1, 900 + 16) << "only five plies travel";
    EXPECT_EQ(ply_states[1].killer1, 900 + 2);
}

// Killers travel relative to the record: a worker loads a split node's
// snapshot into record 0.
TEST_F(Snapshot, KillersFollowTheReceivingRecord) {
    set_killers(1, 5, 300);
    snapshot_save(snapshot.get());
    set_killers(120, 127, 700);
    // The snapshot was saved at record 0, so its killers of plies 1 to 4 land in 123 to 126: ply
    // 123 gets 300 + 2 * 1 = 302. The fifth would belong to ply 127 and is left out, which
    // therefore keeps 954.
    snapshot_load(snapshot.get(), 122);
    for (int p = 123; p <= 126; p++) EXPECT_EQ(ply_states[p].killer1, 300 + 2 * (p - 122)) << p;
    EXPECT_EQ(ply_states[127].killer1, 700 + 2 * 127) << "no killers are loaded past ply 126";
    EXPECT_EQ(ply_states[122].killer1, snapshot->ply_state.killer1);
}

TEST_F(Snapshot, SavedAtPly124KeepsTheKillersOfPlies125And126Only) {
    memcpy(&ply_states[124], cur_state, sizeof(PlyState));
    cur_state = &ply_states[124];
    set_killers(125, 127, 500);
    snapshot_save(snapshot.get());
    cur_state = &ply_states[0];
    // Entry k belongs to ply 125 + k, so entry 0 holds 500 + 2 * 125 = 750. Ply 127 has killers
    // set as well but is not saved, and entries 2 to 4 keep the fill pattern.
    EXPECT_EQ(snapshot->killers[0][0], 500 + 250);
    EXPECT_EQ(snapshot->killers[0][1], 501 + 250);
    EXPECT_EQ(snapshot->killers[1][0], 500 + 252);
    EXPECT_EQ(snapshot->killers[1][1], 501 + 252);
    for (int k = 2; k < 5; k++) {
        EXPECT_EQ(snapshot->killers[k][0], 0x5A5A5A5A) << k;
        EXPECT_EQ(snapshot->killers[k][1], 0x5A5A5A5A) << k;
    }
}

TEST_F(Snapshot, LoadingNeverLowersTheHashAge) {
    struct Case {
        uint16_t own;
        int32_t saved;
        uint16_t expected;
    };
    // The larger age wins, compared as unsigned numbers. As a signed 16-bit value 0x8000 would be
    // negative and lose to 0x7FFF.
    const Case cases[] = {
        {5, 3, 5}, {3, 5, 5}, {7, 7, 7}, {0x8000, 0x7FFF, 0x8000}, {2, 0xFFFF, 0xFFFF}, {0x8001, 2, 0x8001},
    };
    for (const Case& c : cases) {
        snapshot_save(snapshot.get());
        snapshot->hash_age = c.saved;
        hash_age = c.own;
        snapshot_load(snapshot.get(), 0);
        EXPECT_EQ(hash_age, c.expected) << c.own << " " << c.saved;
    }
}

class SplitNodes : public ::testing::Test {
protected:
    void TearDown() override {
        // The shared block outlives a test, so signals and node states left here would reach the
        // next one.
        for (int p = 0; p < MAX_PROCESSES; p++) shared_block->processes[p].signals = 0;
        for (int p = 0; p < 2; p++)
            for (int k = 0; k < MAX_PLY; k++) {
                SplitNode& n = shared_block->processes[p].split_nodes[k];
                n.open_for_workers = 0;
                n.closed = 0;
                n.move_count = 0;
                memset(n.entries, 0, sizeof n.entries);
            }
    }
    SplitNode& own(int ply) { return shared_block->processes[process_index].split_nodes[ply]; }
    uint32_t signals(int p) { return shared_block->processes[p].signals; }
};

TEST_F(SplitNodes, CloseStopsOnlyOtherProcessesStillSearching) {
    ASSERT_EQ(process_index, 0);
    SplitNode& n = own(3);
    n.open_for_workers = 1;
    n.closed = 0;
    n.move_count = 5;
    struct Entry {
        uint8_t state, searcher;
    };
    // Only an entry that is taken, not done, held by another process and among the first
    // move_count = 5 leads to a signal. That leaves processes 2 and 6; the entry of process 7 has
    // index 5 and is not looked at.
    const Entry entries[] = {
        {ENTRY_TAKEN, 2},               // searching: stopped
        {ENTRY_TAKEN | ENTRY_DONE, 3},  // finished
        {ENTRY_TAKEN, 0},               // the closing process itself
        {0, 4},                         // never taken
        {ENTRY_TAKEN, 6},               // searching: stopped
        {ENTRY_TAKEN, 7},               // behind the last entry
    };
    for (int i = 0; i < 6; i++) {
        n.entries[i].entry_state = entries[i].state;
        n.entries[i].searcher = entries[i].searcher;
    }
    split_node_close(&n, 0);
    EXPECT_EQ(n.open_for_workers, 0);
    EXPECT_EQ(n.closed, 1);
    for (int p = 0; p < MAX_PROCESSES; p++)
        EXPECT_EQ(signals(p), (p == 2 || p == 6) ? SIGNAL_STOP : 0u) << "process " << p;
}

TEST_F(SplitNodes, NodeNeverOpenedOrAlreadyClosedSignalsNobody) {
    const int states[][2] = {{0, 0}, {1, 1}, {0, 1}};  // open_for_workers, closed
    for (const auto& s : states) {
        SplitNode& n = own(0);
        n.open_for_workers = s[0];
        n.closed = s[1];
        n.move_count = 1;
        n.entries[0].entry_state = ENTRY_TAKEN;
        n.entries[0].searcher = 2;
        // Process 1 closes and process 2 holds a taken entry, so the missing signal comes from the
        // state of the node and not from the rule that spares the closing process.
        split_node_close(&n, 1);
        EXPECT_EQ(n.open_for_workers, 0);
        EXPECT_EQ(n.closed, 1);
        EXPECT_EQ(signals(2), 0u) << s[0] << " " << s[1];
    }
}

TEST_F(SplitNodes, CloseFromAPlyClosesTheOwnNodesFromThere) {
    for (int k = 0; k < MAX_PLY; k++) {
        own(k).open_for_workers = 1;
        shared_block->processes[1].split_nodes[k].open_for_workers = 1;
    }
    // Ply 128 lies past node 127, so this call must close nothing.
    split_nodes_close_from(128);
    EXPECT_EQ(own(127).closed, 0);
    split_nodes_close_from(100);
    for (int k = 0; k < MAX_PLY; k++) {
        EXPECT_EQ(own(k).closed, k >= 100 ? 1 : 0) << k;
        EXPECT_EQ(own(k).open_for_workers, k >= 100 ? 0 : 1) << k;
        EXPECT_EQ(shared_block->processes[1].split_nodes[k].open_for_workers, 1) << "another process's node";
    }
}

TEST_F(SplitNodes, InitClearsTheNodeAndTakesThePosition) {
    SplitNode& n = own(0);
    // Filling the part before the snapshot with a non-zero pattern means that each 0 checked below
    // was written by the initialisation.
    memset(&n, 0x33, offsetof(SplitNode, snapshot));
    evaluate_position();
    split_node_init(&n);
    EXPECT_EQ(n.open_for_workers, 0);
    EXPECT_EQ(n.closed, 0);
    EXPECT_EQ(n.worker_best_move, 0);
    EXPECT_EQ(n.current_entry, 0);
    EXPECT_EQ(n.move_count, 0);
    EXPECT_EQ(n.singular_level, 0);
    EXPECT_EQ(n.worker_mask, 0u);
    for (const SplitMove& e : n.entries) EXPECT_EQ(e.move | e.entry_state | e.searcher | e.value, 0);
    // The comparison covers padding too, so the record has to be copied as bytes.
    EXPECT_EQ(memcmp(&n.snapshot.ply_state, cur_state, sizeof(PlyState)), 0);
    EXPECT_EQ(n.snapshot.key_history_top, key_history_top);
}

}  // namespace
