// The owner's split loops, the poll's resume after a worker's cut-off and the
// worker loop, the latter in a real second process that shares the block.
#include <gtest/gtest.h>

#include <setjmp.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/position.h"
#include "board/setup.h"
#include "control/process.h"
#include "eval/evaluate.h"
#include "search/hash.h"
#include "search/parallel.h"
#include "search/search.h"
#include "support/control_state.h"
#include "support/engine_env.h"
#include "support/move_lists.h"

namespace {

const char* const MIDDLE_GAME = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8";
const char* const BLACK_TO_MOVE = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 4 4";

uint64_t now_ms() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000 + (uint64_t)t.tv_nsec / 1000000;
}

class ParallelSearch : public ::testing::Test {
protected:
    void SetUp() override {
        saved_age = hash_age;
        local_nodes = nodes_flushed = nodes_at_last_poll = 0;
        clear_block();
    }
    void TearDown() override {
        clear_block();
        hash_age = saved_age;
        memset(&ply_states[1], 0, sizeof(PlyState) * (MAX_PLY - 1));
        setup_or_fail("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    }
    static void clear_block() {
        for (int p = 0; p < MAX_PROCESSES; p++) {
            ProcessBlock& b = shared_block->processes[p];
            b.busy = 0;
            b.signals = 0;
            for (int k = 0; k < MAX_PLY; k++) {
                SplitNode& n = b.split_nodes[k];
                n.open_for_workers = 0;
                n.closed = 0;
                n.move_count = 0;
                n.worker_best_move = 0;
                n.split_lock.waiters = 0;
                n.split_lock.holder = 0;
            }
        }
    }
    // The split node of `ply` of this process, set up for the current
    // position with the named moves appended, as the searches leave it.
    SplitNode* node_with(int ply, const std::vector<std::string>& moves, int pv, int alpha, int beta, int depth,
                         int reduced) {
        evaluate_position();
        SplitNode* n = &shared_block->processes[process_index].split_nodes[ply];
        split_node_init(n);
        n->pv_node = pv;
        n->alpha = alpha;
        n->beta = beta;
        n->depth = depth;
        for (const std::string& m : moves) split_node_append(n, parse_move(m), reduced, depth - 2, 5);
        return n;
    }
    static uint32_t signals(int p) { return shared_block->processes[p].signals; }

    uint16_t saved_age = 0;
    QuietInput input;
};

// What one process finds for an entry, searched as a worker searches it.
template <int Us>
int32_t entry_value(Move m, int pv, int32_t a, int32_t b, int32_t rd, int32_t fd) {
    const int Them = Us ^ 1;
    make_for_side_to_move(m);
    int32_t v;
    if (pv) {
        v = -scout_search<Them>(-a, rd, CHILD_FLAGS);
        if (v > a) v = -pv_search<Them>(-b, -a, fd, 0);
    } else {
        v = -scout_search<Them>(1 - b, rd, CHILD_FLAGS);
        if (v >= b && rd < fd) v = -scout_search<Them>(1 - b, fd, CHILD_FLAGS | EXPECT_FAIL_LOW);
    }
    unmake_for_side_that_moved(m);
    return v;
}

// Process 1 in a forked copy of this one: runs the worker loop until `done`
// says it may stop (or 20 s pass) and ends without running any test code.
template <typename Done>
pid_t start_worker(Done done) {
    const pid_t pid = fork();
    if (pid == 0) {
        own_process_id = (int32_t)getpid();
        process_index = 1;
        is_parent = 0;
        is_child = 1;
        const uint64_t start = now_ms();
        while (!done() && now_ms() - start < 20000) poll_and_help(0);
        _exit(0);
    }
    return pid;
}

void end_worker(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

bool wait_until(bool (*ready)(const SplitMove*), const SplitMove* e, int ms) {
    const uint64_t start = now_ms();
    while (!ready(e)) {
        if (now_ms() - start > (uint64_t)ms) return false;
        usleep(1000);
    }
    return true;
}

bool entry_done(const SplitMove* e) { return shared_load(&e->entry_state) & ENTRY_DONE; }

// A worker takes the first free entry behind the owner's, searches it from
// the node's position as its record 0 with the node's window and depths, and
// reports the value, the node's alpha and best move, and a cut-off signal
// to the parent only when the value reaches beta.
TEST_F(ParallelSearch, WorkerReportsWhatOneProcessFindsForTheEntry) {
    struct Case {
        const char* fen;
        int pv, alpha, beta;
    };
    const Case cases[] = {
        {MIDDLE_GAME, 0, -31, -30},   // scout node, the move reaches beta
        {MIDDLE_GAME, 0, 299, 300},   // scout node, the move fails low
        {BLACK_TO_MOVE, 0, -31, -30},
        {MIDDLE_GAME, 1, -300, 300},  // PV node, alpha raised
        {MIDDLE_GAME, 1, -300, -100}, // PV node, a cut-off
        {BLACK_TO_MOVE, 1, 200, 300}, // PV node, the move fails low
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + (c.pv ? " pv " : " scout ") + std::to_string(c.alpha) + " " +
                     std::to_string(c.beta));
        const bool white = std::string(c.fen).find(" w ") != std::string::npos;
        const std::vector<std::string> moves =
            white ? std::vector<std::string>{"a2a3", "d4c5", "h2h3"} : std::vector<std::string>{"a7a6", "f8c5", "h7h6"};
        reset_for_new_game(1);
        setup_or_fail(c.fen);
        const uint16_t age = hash_age;
        SplitNode* n = node_with(3, moves, c.pv, c.alpha, c.beta, 8, 5);
        // The owner searches entry 0; entry 2, the last, is left to it too.
        n->entries[0].entry_state = ENTRY_TAKEN;
        n->entries[0].searcher = 0;
        n->current_entry = 0;
        n->open_for_workers = 1;
        atomic_exchange_i32(&shared_block->processes[0].busy, 1);
        SplitMove* const e = &n->entries[1];
        const pid_t worker = start_worker([e] { return entry_done(e); });
        const bool reported = wait_until(entry_done, e, 20000);
        end_worker(worker);
        atomic_exchange_i32(&shared_block->processes[0].busy, 0);
        ASSERT_TRUE(reported) << "no worker reported entry 1";
        EXPECT_EQ(e->searcher, 1);
        EXPECT_EQ(n->worker_mask, 2u);
        EXPECT_EQ(n->entries[2].entry_state, 0) << "the last entry stays the owner's";
        const int32_t value = e->value, node_alpha = n->alpha, worker_move = n->worker_best_move;
        const bool cut_off_signal = signals(0) & SIGNAL_WORKER_CUTOFF;
        // No open node and no signal may be left for this process's own polls.
        split_node_close(n, 0);
        clear_block();

        // The same search in this process, from the same state.
        reset_for_new_game(1);
        setup_or_fail(c.fen);
        hash_age = age;
        evaluate_position();
        const Move m = parse_move(moves[1]);
        const int32_t expected = white ? entry_value<WHITE>(m, c.pv, c.alpha, c.beta, 5, 6)
                                       : entry_value<BLACK>(m, c.pv, c.alpha, c.beta, 5, 6);
        EXPECT_EQ(value, expected);
        if (expected > c.alpha) {
            EXPECT_EQ(node_alpha, expected);
            EXPECT_EQ(worker_move, (int32_t)m);
        } else {
            EXPECT_EQ(node_alpha, c.alpha);
            EXPECT_EQ(worker_move, 0);
        }
        EXPECT_EQ(cut_off_signal, expected >= c.beta);
        clear_block();
    }
}

bool worker_busy() { return atomic_load_i32(&shared_block->processes[1].busy) != 0; }

bool wait_for(bool (*condition)(), bool wanted, int ms) {
    const uint64_t start = now_ms();
    while (condition() != wanted) {
        if (now_ms() - start > (uint64_t)ms) return false;
        usleep(1000);
    }
    return true;
}

// A worker told to stop abandons its search at its next poll, writes
// nothing and leaves its entry taken (for the owner's second pass), and
// goes back to the worker loop; a stop that comes as it reports drops the
// report.
TEST_F(ParallelSearch, StoppedWorkerWritesNothing) {
    setup_or_fail(MIDDLE_GAME);
    // Deep enough that the search is still running when the stop comes.
    SplitNode* n = node_with(4, {"a2a3", "h2h3", "b2b3"}, 0, -1, 0, 60, 40);
    n->entries[0].entry_state = ENTRY_TAKEN;
    n->current_entry = 0;
    n->open_for_workers = 1;
    atomic_exchange_i32(&shared_block->processes[0].busy, 1);
    const pid_t worker = start_worker([] { return false; });
    const bool started = wait_for(worker_busy, true, 20000);
    if (started) {
        usleep(50000);
        atomic_or_u32(&shared_block->processes[1].signals, SIGNAL_STOP);
    }
    const bool stopped = started && wait_for(worker_busy, false, 20000);
    // Still in the worker loop: it consumed the stop and takes no new entry
    // of the node while its last free one is the last.
    usleep(50000);
    int status = 0;
    const bool alive = waitpid(worker, &status, WNOHANG) == 0;
    end_worker(worker);
    atomic_exchange_i32(&shared_block->processes[0].busy, 0);
    ASSERT_TRUE(started) << "the worker took no entry";
    EXPECT_TRUE(stopped) << "the worker went on searching after the stop";
    EXPECT_TRUE(alive) << "the worker process ended";
    EXPECT_EQ(n->entries[1].entry_state, ENTRY_TAKEN) << "the entry stays taken and is not done";
    EXPECT_EQ(n->entries[1].searcher, 1);
    EXPECT_EQ(n->entries[1].value, 0);
    EXPECT_EQ(n->worker_best_move, 0);
    EXPECT_EQ(n->alpha, -1);
    EXPECT_EQ(signals(1) & SIGNAL_STOP, 0u) << "the stop is consumed";
    split_node_close(n, 0);
}

// A node whose only free entry is its last attracts no worker; one more
// entry behind it does.
TEST_F(ParallelSearch, OnlyTheLastEntryFreeAttractsNoWorker) {
    setup_or_fail(MIDDLE_GAME);
    SplitNode* n = node_with(2, {"a2a3", "h2h3"}, 0, 99, 100, 6, 4);
    n->entries[0].entry_state = ENTRY_TAKEN;
    n->current_entry = 0;
    n->open_for_workers = 1;
    atomic_exchange_i32(&shared_block->processes[0].busy, 1);
    const pid_t worker = start_worker([n] { return entry_done(&n->entries[1]) || entry_done(&n->entries[2]); });
    usleep(300000);
    EXPECT_EQ(shared_load(&n->entries[1].entry_state), 0) << "a worker took the last entry";
    EXPECT_EQ(shared_load(&n->worker_mask), 0u);
    split_lock_take(&n->split_lock);
    split_node_append(n, parse_move("b2b3"), 4, 4, 5);
    split_lock_release(&n->split_lock);
    const bool taken = wait_until(entry_done, &n->entries[1], 20000);
    end_worker(worker);
    atomic_exchange_i32(&shared_block->processes[0].busy, 0);
    EXPECT_TRUE(taken) << "no worker took entry 1 once it was not the last";
    EXPECT_EQ(shared_load(&n->entries[2].entry_state), 0);
}

// Appending fills the next entry with the move, its depths and its stage.
TEST_F(ParallelSearch, AppendFillsTheNextEntry) {
    setup_or_fail(MIDDLE_GAME);
    SplitNode* n = node_with(1, {}, 0, 0, 1, 20, 0);
    const Move m1 = parse_move("a2a3"), m2 = parse_move("d4c5");
    split_node_append(n, m1, 7, 18, 5);
    split_node_append(n, m2, 18, 19, 1);
    EXPECT_EQ(n->move_count, 2);
    const SplitMove& a = n->entries[0];
    const SplitMove& b = n->entries[1];
    EXPECT_EQ(a.move, m1);
    EXPECT_EQ(a.reduced_depth, 7);
    EXPECT_EQ(a.full_depth, 18);
    EXPECT_EQ(a.picker_stage, 5);
    EXPECT_EQ(a.child_flags, 0);
    EXPECT_EQ(a.entry_state, 0);
    EXPECT_EQ(b.move, m2);
    EXPECT_EQ(b.reduced_depth, 18);
    EXPECT_EQ(b.full_depth, 19);
    EXPECT_EQ(n->entries[2].move, 0);
}

// The poll resumes a node only for a real worker cut-off: open, not closed,
// with a worker's move and the node's alpha at or above its beta. A PV node
// whose alpha a worker merely raised is not left with beta.
TEST_F(ParallelSearch, PollResumesOnlyARealWorkerCutOff) {
    struct Case {
        const char* what;
        int open, closed, pv, alpha, beta, worker_move;
        bool resumes;
    };
    const Case cases[] = {
        {"scout node cut off by a worker", 1, 0, 0, 120, 100, 1, true},
        {"PV node cut off by a worker", 1, 0, 1, 100, 100, 1, true},
        {"PV node whose alpha a worker raised", 1, 0, 1, 60, 100, 1, false},
        {"no worker move", 1, 0, 0, 120, 100, 0, false},
        {"closed node", 1, 1, 0, 120, 100, 1, false},
        {"node not open", 0, 0, 0, 120, 100, 1, false},
    };
    setup_or_fail(MIDDLE_GAME);
    evaluate_position();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int ply = 1; ply <= 3; ply++) {
            SplitNode& n = shared_block->processes[0].split_nodes[ply];
            n.open_for_workers = c.open;
            n.closed = c.closed;
            n.pv_node = c.pv;
            n.alpha = c.alpha;
            n.beta = c.beta;
            n.worker_best_move = c.worker_move ? parse_move("a2a3") : 0;
        }
        // The poll of a node at ply 2 sees the nodes of plies 1 and 2 only.
        shared_block->processes[0].split_nodes[1].open_for_workers = 0;
        cur_state = &ply_states[2];
        volatile int resumed_at = 0;
        atomic_or_u32(&shared_block->processes[0].signals, SIGNAL_WORKER_CUTOFF);
        if (setjmp(split_resume_points[1]))
            resumed_at = 1;
        else if (setjmp(split_resume_points[2]))
            resumed_at = 2;
        else if (setjmp(split_resume_points[3]))
            resumed_at = 3;
        else
            poll_and_help(1);
        cur_state = &ply_states[0];
        EXPECT_EQ(resumed_at, c.resumes ? 2 : 0);
        EXPECT_EQ(signals(0) & SIGNAL_WORKER_CUTOFF, 0u) << "the signal is consumed";
    }
}

// The owner's PV split loop ends with the best value and move of all the
// node's entries, those that a worker reported included.
TEST_F(ParallelSearch, PvSplitLoopKeepsTheWorkersResults) {
    const int32_t alpha = -2000, beta = 2000;
    struct Case {
        const char* what;
        int32_t worker_value;  // reported for entry 1, beside the owner's entries 0 and 2
    };
    const Case cases[] = {
        {"a worker's value above everything the owner finds", 1500},
        {"a worker's value below the owner's", -1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_for_new_game(1);
        setup_or_fail(MIDDLE_GAME);
        SplitNode* n = node_with(0, {"a2a3", "h2h3", "d4c5"}, 1, alpha, beta, 8, 5);
        const Move worker_move = parse_move("h2h3");
        SplitMove& e = n->entries[1];
        e.entry_state = ENTRY_TAKEN | ENTRY_DONE;
        e.searcher = 1;
        e.value = c.worker_value;
        n->alpha = c.worker_value;
        n->worker_best_move = worker_move;
        cur_state->best_move = 0;
        int32_t a = alpha, value = 0;
        Move move = 0;
        split_lock_take(&n->split_lock);
        const SplitResult result = split_loop<WHITE, true>(n, beta, 8, a, move, value);
        EXPECT_EQ(result, SPLIT_DONE);
        EXPECT_EQ(n->split_lock.waiters, 0) << "the lock is released";
        EXPECT_EQ(n->closed, 1);
        int32_t best = alpha;
        Move best_move = 0;
        for (int i = 0; i < 3; i++) {
            EXPECT_TRUE(n->entries[i].entry_state & ENTRY_DONE) << "entry " << i;
            if (n->entries[i].value > best) {
                best = n->entries[i].value;
                best_move = n->entries[i].move;
            }
        }
        EXPECT_EQ(a, best);
        EXPECT_EQ((Move)cur_state->best_move, best_move);
        if (c.worker_value == 1500) {
            EXPECT_EQ((Move)cur_state->best_move, worker_move);
        }
    }
}

// The scout split loop: a worker's done entry at or above beta is the
// node's cut-off; an entry still with a worker after the first pass is
// searched by the owner and the worker is told to stop.
TEST_F(ParallelSearch, ScoutSplitLoopTakesOverWhatWorkersLeft) {
    struct Case {
        const char* what;
        uint8_t state;
        int32_t value;
        bool cut_off_by_worker;
    };
    const int32_t beta = 1000;  // far above what a quiet move scores here
    const Case cases[] = {
        {"entry done by a worker at beta", ENTRY_TAKEN | ENTRY_DONE, beta + 5, true},
        {"entry done by a worker below beta", ENTRY_TAKEN | ENTRY_DONE, beta - 500, false},
        {"entry still with a worker", ENTRY_TAKEN, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_for_new_game(1);
        setup_or_fail(MIDDLE_GAME);
        SplitNode* n = node_with(0, {"a2a3", "h2h3", "b2b3"}, 0, beta - 1, beta, 8, 5);
        SplitMove& e = n->entries[1];
        e.entry_state = c.state;
        e.searcher = 4;
        e.value = c.value;
        shared_block->processes[4].signals = 0;
        split_lock_take(&n->split_lock);
        Move move = 0;
        int32_t alpha = beta - 1, value = 0;
        const bool cut = split_loop<WHITE, false>(n, beta, 8, alpha, move, value) == SPLIT_CUT_OFF;
        EXPECT_EQ(n->closed, 1);
        EXPECT_EQ(n->open_for_workers, 0);
        EXPECT_EQ(n->split_lock.waiters, 0) << "the lock is released";
        EXPECT_EQ(cut, c.cut_off_by_worker);
        if (c.cut_off_by_worker) {
            EXPECT_EQ(move, e.move);
            EXPECT_EQ(value, beta + 5);
            EXPECT_EQ(n->entries[2].entry_state & ENTRY_DONE, 0) << "searched on after the cut-off";
        } else {
            for (int i = 0; i < 3; i++) EXPECT_TRUE(n->entries[i].entry_state & ENTRY_DONE) << "entry " << i;
        }
        EXPECT_EQ(signals(4), c.state == ENTRY_TAKEN ? SIGNAL_STOP : 0u);
        EXPECT_EQ(e.searcher, 4) << "the mark stays the worker's";
    }
}

// A node whose moves were all pruned offers no entry: both loops end at once,
// search nothing (no move 0 is made) and signal nobody, the owner least of
// all.
TEST_F(ParallelSearch, SplitLoopsOverNoEntries) {
    for (int pv = 0; pv < 2; pv++) {
        SCOPED_TRACE(pv ? "PV node" : "scout node");
        reset_for_new_game(1);
        setup_or_fail(MIDDLE_GAME);
        const Board before = board;
        const int32_t alpha = -100, beta = 100;
        SplitNode* n = node_with(0, {}, pv, pv ? alpha : beta - 1, beta, 8, 5);
        for (int p = 0; p < MAX_PROCESSES; p++) shared_block->processes[p].signals = 0;
        const uint64_t nodes = local_nodes;
        split_lock_take(&n->split_lock);
        Move move = 0;
        int32_t a = pv ? alpha : beta - 1, value = 0;
        const SplitResult result =
            pv ? split_loop<WHITE, true>(n, beta, 8, a, move, value) : split_loop<WHITE, false>(n, beta, 8, a, move, value);
        EXPECT_EQ(result, SPLIT_DONE);
        EXPECT_EQ(local_nodes, nodes) << "nothing was searched";
        EXPECT_EQ(memcmp(&board, &before, sizeof before), 0);
        EXPECT_EQ(n->closed, 1);
        EXPECT_EQ(n->split_lock.waiters, 0);
        for (int p = 0; p < MAX_PROCESSES; p++) EXPECT_EQ(signals(p), 0u) << "process " << p;
    }
}

}  // namespace
