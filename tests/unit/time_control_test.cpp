/*
 * Checks how a "go" line becomes search limits and how those limits later end a search. The GoTest
 * cases set up a position, call go_prepare and read the globals it leaves, such as
 * hard_time_limit, target_time and max_depth. TimeIsUpTest mostly fills those globals by hand and
 * asks time_is_up for a verdict; its last test joins both halves through "go ponder" and
 * "ponderhit". PollTest calls check_input_and_time as a running search would and learns by a long
 * jump whether it stopped. The state is global, so position and options must be set before the
 * call under test.
 */
#include <gtest/gtest.h>

#include <setjmp.h>

#include <climits>
#include <cstring>
#include <string>

#include "board/position.h"
#include "board/setup.h"
#include "control/time_control.h"
#include "control/uci.h"
#include "search/driver.h"
#include "platform/clock.h"
#include "search/node.h"
#include "search/output.h"
#include "search/root.h"
#include "search/shared_block.h"
#include "platform/input.h"
#include "support/control_state.h"
#include "support/engine_env.h"
#include "support/move_lists.h"

namespace {

// Starts each test from the start position with both options off. A position has to stand before
// go_prepare runs, because the side to move decides which clock is read.
class GoTest : public ::testing::Test {
protected:
    void SetUp() override {
        setup_or_fail(start_fen);
        ponder_option = 0;
        cpu_time_option = 0;
    }
    // As a member it is built before SetUp and destroyed after the test body, so it spans the
    // changes that both make to the global control state.
    ControlStateGuard guard;
};

// One "go" line with the Ponder option it runs under and the two limits, in milliseconds, that
// go_prepare must compute from it.
struct AllocationCase {
    const char* fen;
    const char* go;
    int ponder;
    int32_t hard;
    int32_t target;
};

// Both boards hold only the two kings and differ only in the side to move, so a different result
// can come only from the choice of clock.
const char* const WHITE_TO_MOVE = "4k3/8/8/8/8/8/8/4K3 w - - 0 1";
const char* const BLACK_TO_MOVE = "4k3/8/8/8/8/8/8/4K3 b - - 0 1";

// The expected numbers follow from a usable time of the clock less 1000 ms, or half the clock if
// that is more. The hard limit is a third of it: 60000 gives 59000 and 19666, while 1500 gives 750
// and 250. The target is a 29th plus the increment, 59000 / 29 = 2034, or with "movestogo 10" a
// ninth, 6555. Ponder adds a fifth: 2034 becomes 2440. The target is capped at the usable time,
// 59000, and may lie above the hard limit. A movetime is itself the hard limit, with a target 100
// times as large.
TEST_F(GoTest, TimeAllocation) {
    const AllocationCase cases[] = {
        {WHITE_TO_MOVE, "go wtime 60000", 0, 19666, 2034},
        {WHITE_TO_MOVE, "go wtime 60000 winc 1000", 0, 19666, 3034},
        {WHITE_TO_MOVE, "go wtime 60000 movestogo 10", 0, 19666, 6555},
        {WHITE_TO_MOVE, "go wtime 60000 movestogo 1", 0, 19666, 59000},
        {WHITE_TO_MOVE, "go wtime 60000 movestogo 2", 0, 19666, 59000},
        {WHITE_TO_MOVE, "go wtime 60000 movestogo -4", 0, 19666, 59000},
        {WHITE_TO_MOVE, "go wtime 1500", 0, 250, 25},
        {WHITE_TO_MOVE, "go wtime 0", 0, 0, 0},
        {WHITE_TO_MOVE, "go wtime -300", 0, 0, 0},
        {WHITE_TO_MOVE, "go wtime 60000", 1, 19666, 2440},
        // The clock of the side to move counts.
        {BLACK_TO_MOVE, "go wtime 1000 btime 60000 winc 5000", 0, 19666, 2034},
        {WHITE_TO_MOVE, "go wtime 60000 btime 1000 binc 5000", 0, 19666, 2034},
        {WHITE_TO_MOVE, "go movetime 1000", 0, 1000, 100000},
        {WHITE_TO_MOVE, "go wtime 60000 movetime 600000", 0, 600000, 60000000},
        // Clocks far beyond 32 bits saturate instead of wrapping.
        {WHITE_TO_MOVE, "go wtime 99999999999999999999", 0, 715827549, 74051125},
        {WHITE_TO_MOVE, "go wtime 60000 winc 2147483647", 0, 19666, 59000},
        {WHITE_TO_MOVE, "go wtime 60000 winc 99999999999 movestogo 99999999999", 0, 19666, 59000},
        {WHITE_TO_MOVE, "go movetime 99999999999", 0, INT32_MAX, INT32_MAX},
    };
    for (const AllocationCase& c : cases) {
        // The position comes first, since go_prepare takes the clock of the side to move from it.
        setup_or_fail(c.fen);
        ponder_option = c.ponder;
        go_prepare(c.go);
        EXPECT_EQ(hard_time_limit, c.hard) << c.go << " ponder " << c.ponder;
        EXPECT_EQ(target_time, c.target) << c.go << " ponder " << c.ponder;
    }
}

// Follows the own clock through its life: not started, started at a tenth of the clock and
// increment in the "go", then used in place of the "go" values once cpu_time_option is on.
TEST_F(GoTest, OwnClockStartsAtTheFirstGoAndServesCpuTime) {
    // The checks below compare against CLOCK_NOT_STARTED while expecting this value to be left
    // alone, so it stands for a clock that has not been started.
    own_clock_time = 0x1FFFFFFF;
    // Only a "go" with the clock of the side to move starts it.
    cpu_time_option = 1;
    for (const char* go : {"go depth 3", "go infinite", "go movetime 500", "go btime 90000 binc 5000",
                           "go winc 3000", "go mate 2"}) {
        go_prepare(go);
        EXPECT_EQ(own_clock_time, CLOCK_NOT_STARTED) << go;
    }
    // Until then "CPUTime" times a search by what the "go" gives.
    go_prepare("go btime 90000 winc 3000");
    // White is to move and the line gives no "wtime"; the increment alone yields no time, so both
    // limits are 0.
    EXPECT_EQ(hard_time_limit, 0);
    EXPECT_EQ(target_time, 0);
    cpu_time_option = 0;
    go_prepare("go wtime 600000 winc 20000");
    // A tenth of what the "go" gave: 600000 becomes 60000 and the increment 20000 becomes 2000.
    EXPECT_EQ(own_clock_time, 60000);
    EXPECT_EQ(own_clock_increment, 2000);
    cpu_time_option = 1;
    // The tiny clock in this line would give limits near zero, so the results below can only come
    // from the own clock.
    go_prepare("go wtime 1 winc 1");
    // 60000 ms and 2000 ms increment from the own clock.
    EXPECT_EQ(hard_time_limit, 19666);
    // 59000 usable plus 29 increments of 2000 is 117000, and a 29th of that is 4034.
    EXPECT_EQ(target_time, (59000 + 2000 * 29) / 29);
    EXPECT_EQ(own_clock_time, 60000);
    // Black's clock for black.
    own_clock_time = 0x1FFFFFFF;
    // The line that follows has only white's clock, which must not start the own clock when black
    // is to move.
    setup_or_fail(BLACK_TO_MOVE);
    go_prepare("go wtime 600000 winc 20000");
    EXPECT_EQ(own_clock_time, CLOCK_NOT_STARTED);
    go_prepare("go wtime 600000 btime 50000 binc 1000");
    EXPECT_EQ(own_clock_time, 5000);
    EXPECT_EQ(own_clock_increment, 100);
}

// One "go" line and the four globals that describe the kind of search it asks for.
struct WordCase {
    const char* go;
    int32_t no_time_limit;
    // Counted in half-ply style steps of the engine: a "depth" of n is expected as 2 * n + 2, held
    // between 2 and 128. Depth 5 gives 12, and 63 already gives 128.
    int32_t max_depth;
    // Expected hold_best_move, 1 for "infinite" and "ponder", where the move may not be printed
    // until a further command.
    int32_t hold;
    int32_t movetime_given;
};

// Word order matters between "depth" and a clock: "depth 5 wtime 1000" ends with a time limit,
// "wtime 1000 depth 5" without one. "ponder" lifts the time limit on either side of "wtime".
// Unknown words are skipped, and tabs or repeated spaces separate words like a single space.
TEST_F(GoTest, WordsSetTheKindOfSearch) {
    const WordCase cases[] = {
        {"go", 1, 128, 0, 0},
        {"go foo bar", 1, 128, 0, 0},
        {"go infinite", 1, 128, 1, 0},
        {"go ponder wtime 1000", 1, 128, 1, 0},
        {"go wtime 1000 ponder", 1, 128, 1, 0},
        {"go depth 5 wtime 1000", 0, 12, 0, 0},
        {"go wtime 1000 depth 5", 1, 12, 0, 0},
        {"go depth 3", 1, 8, 0, 0},
        {"go depth 0", 1, 2, 0, 0},
        {"go depth -7", 1, 2, 0, 0},
        {"go depth 63", 1, 128, 0, 0},
        {"go depth 64", 1, 128, 0, 0},
        {"go depth 99999999999999999999999", 1, 128, 0, 0},
        {"go depth 4 infinite", 1, 10, 1, 0},
        // "mate" sets neither a depth nor the kind of search, and holds nothing back.
        {"go mate 1", 1, 128, 0, 0},
        {"go mate 3", 1, 128, 0, 0},
        {"go mate 3 depth 5", 1, 12, 0, 0},
        {"go mate 3 wtime 1000", 0, 128, 0, 0},
        {"go wtime 1000 mate 3", 0, 128, 0, 0},
        {"go mate 2 infinite", 1, 128, 1, 0},
        {"go movetime 500", 0, 128, 0, 1},
        {"go nodes 5000", 1, 128, 0, 0},
        // A value missing at the end of the line is not read.
        {"go depth", 1, 128, 0, 0},
        {"go wtime", 1, 128, 0, 0},
        {"go movetime", 1, 128, 0, 0},
        {"go depth 6 movetime", 1, 14, 0, 0},
        {"go\twtime  2000\t", 0, 128, 0, 0},
    };
    for (const WordCase& c : cases) {
        go_prepare(c.go);
        EXPECT_EQ(no_time_limit, c.no_time_limit) << c.go;
        EXPECT_EQ(max_depth, c.max_depth) << c.go;
        EXPECT_EQ(hold_best_move, c.hold) << c.go;
        EXPECT_EQ(movetime_given, c.movetime_given) << c.go;
    }
}

// A count below 1 or one that is no number becomes 1, a huge one saturates, and the last "mate" of
// the line wins. Without the word or its value the goal is 0, which means no mate is wanted.
TEST_F(GoTest, MateGoal) {
    const struct {
        const char* go;
        int32_t moves;
    } cases[] = {
        {"go mate 1", 1},      {"go mate 3", 3},    {"go mate 0", 1},
        {"go mate -2", 1},     {"go mate x", 1},    {"go mate 99999999999", INT32_MAX},
        {"go depth 3", 0},     {"go mate", 0},      {"go mate 2 mate 5", 5},
    };
    for (const auto& c : cases) {
        go_prepare(c.go);
        EXPECT_EQ(mate_moves_wanted, c.moves) << c.go;
    }
}

// The first line sets a node limit, a mate goal and a move list; the second names none of them, so
// whatever remained would silently restrict an unrelated search.
TEST_F(GoTest, GoClearsWhatTheLastSearchLeft) {
    stop_requested = 1;
    best_move_pending = 1;
    go_prepare("go nodes 77 mate 3 searchmoves e2e4");
    go_prepare("go wtime 1000");
    EXPECT_EQ(stop_requested, 0);
    EXPECT_EQ(best_move_pending, 0);
    EXPECT_EQ(mate_moves_wanted, 0);
    EXPECT_EQ(search_node_limit, 0u);
    EXPECT_EQ(searchmoves_given, 0);
    EXPECT_EQ(searchmoves_count, 0);
}

TEST_F(GoTest, NodeLimit) {
    go_prepare("go nodes 123456789012");
    EXPECT_EQ(search_node_limit, 123456789012ull);
    go_prepare("go nodes 0");
    // In search_node_limit 0 means no limit, so a request for 0 nodes has to become 1 to remain a
    // limit.
    EXPECT_EQ(search_node_limit, 1u);
    go_prepare("go nodes 999999999999999999999999999");
    // A number too large for 64 bits must end up as a very high limit, not wrap to a small one.
    EXPECT_GT(search_node_limit, 1ull << 61);
}

// The list takes words as long as they read as moves, and the first other word goes back to the
// normal parsing. That is why "wtime" and "depth" after the moves still take effect.
TEST_F(GoTest, Searchmoves) {
    go_prepare("go searchmoves e2e4 d2d4 wtime 1000");
    EXPECT_EQ(searchmoves_given, 1);
    ASSERT_EQ(searchmoves_count, 2);
    EXPECT_EQ(move_name(searchmoves_list[0]), "e2e4");
    EXPECT_EQ(move_name(searchmoves_list[1]), "d2d4");
    EXPECT_EQ(no_time_limit, 0);
    // Half of 1000 is more than 1000 less 1000, so 500 ms are usable and a third of that is 166.
    EXPECT_EQ(hard_time_limit, 166);

    go_prepare("go searchmoves g1f3");
    EXPECT_EQ(searchmoves_count, 1);
    // The previous line left d2d4 in this slot; a shorter list must be followed by 0.
    EXPECT_EQ(searchmoves_list[1], 0);

    // No moves after the word: as if it were not there.
    go_prepare("go infinite searchmoves");
    EXPECT_EQ(searchmoves_given, 0);
    go_prepare("go searchmoves depth 3");
    EXPECT_EQ(searchmoves_given, 0);
    EXPECT_EQ(max_depth, 8);

    // A pawn one step from promotion, so that moves of five characters are read and the two
    // promotions on the same squares stay distinct.
    setup_or_fail("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    go_prepare("go searchmoves b7b8q b7b8n e1d1");
    ASSERT_EQ(searchmoves_count, 3);
    EXPECT_EQ(move_name(searchmoves_list[0]), "b7b8q");
    EXPECT_EQ(move_name(searchmoves_list[1]), "b7b8n");
}

// 300 moves are offered and 256 kept, repeats included. The other 44 still have to be read past,
// or "depth 2" behind them would be lost and max_depth would not become 6.
TEST_F(GoTest, SearchmovesBeyondTheListAreDropped) {
    std::string line = "go searchmoves";
    for (int i = 0; i < 300; i++) line += i % 2 ? " g1f3" : " e2e4";
    line += " depth 2";
    go_prepare(line.c_str());
    EXPECT_EQ(searchmoves_count, 256);
    EXPECT_EQ(max_depth, 6);
}

// Gives time_is_up a neutral start: a time limit is in force and no flag speaks for stopping early
// or going on.
class TimeIsUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        no_time_limit = 0;
        hard_time_limit = 100000;
        target_time = 1000;
        movetime_given = 0;
        score_dropped = 0;
        best_move_changed = 0;
        first_move_failed_low = 0;
        best_move_unchallenged = 0;
        easy_move_level = 0;
    }
    ControlStateGuard guard;
};

// One full set of inputs for time_is_up; the text in front names the rule at work and is printed
// on failure.
struct TimeCase {
    const char* why;
    int32_t no_limit, hard, target, movetime, dropped, changed, failed_low, unchallenged, easy;
    // elapsed is in milliseconds. node_poll is 1 for a check between nodes and 0 for the fuller
    // check, where the target and the flags count too.
    int32_t elapsed, node_poll, expected;
};

// The rows fix the order of the tests. The hard limit comes first and must be passed, not just
// reached; a node poll ends there. Next, half the hard limit stops unless a movetime was given,
// then a dropped score forbids stopping, then a passed target stops. Below the target a changed
// best move or a failed first move keeps the search going. Otherwise 701 of 1000 ms is enough, 650
// if the move is unchallenged, 350 at easy level 1 and 250 at level 2.
TEST_F(TimeIsUpTest, DecisionOrder) {
    const TimeCase cases[] = {
        {"no time limit", 1, 100, 1000, 0, 0, 0, 0, 0, 0, 50000, 1, 0},
        {"hard limit passed at a node poll", 0, 100, 1000, 0, 0, 0, 0, 0, 0, 101, 1, 1},
        {"hard limit reached, not passed", 0, 100, 1000, 0, 0, 0, 0, 0, 0, 100, 1, 0},
        {"node polls test only the hard limit", 0, 100000, 1000, 0, 0, 0, 0, 1, 2, 5000, 1, 0},
        {"half the hard limit gone", 0, 1000, 100000, 0, 0, 0, 0, 0, 0, 501, 0, 1},
        {"half the hard limit gone, movetime", 0, 1000, 100000, 1, 0, 0, 0, 0, 0, 501, 0, 0},
        {"score dropped beyond the target", 0, 100000, 1000, 0, 1, 0, 0, 1, 2, 5000, 0, 0},
        {"target passed", 0, 100000, 1000, 0, 0, 1, 1, 0, 0, 1001, 0, 1},
        {"best move changed at 80%", 0, 100000, 1000, 0, 0, 1, 0, 1, 2, 800, 0, 0},
        {"first move failed low at 80%", 0, 100000, 1000, 0, 0, 0, 1, 1, 2, 800, 0, 0},
        {"71% of the target", 0, 100000, 1000, 0, 0, 0, 0, 0, 0, 701, 0, 1},
        {"65%, challenged", 0, 100000, 1000, 0, 0, 0, 0, 0, 2, 650, 0, 0},
        {"65%, unchallenged", 0, 100000, 1000, 0, 0, 0, 0, 1, 0, 650, 0, 1},
        {"35%, no easy move", 0, 100000, 1000, 0, 0, 0, 0, 1, 0, 350, 0, 0},
        {"35%, easy level 1", 0, 100000, 1000, 0, 0, 0, 0, 1, 1, 350, 0, 1},
        {"25%, easy level 1", 0, 100000, 1000, 0, 0, 0, 0, 1, 1, 250, 0, 0},
        {"25%, easy level 2", 0, 100000, 1000, 0, 0, 0, 0, 1, 2, 250, 0, 1},
        {"20%, easy level 2", 0, 100000, 1000, 0, 0, 0, 0, 1, 2, 200, 0, 0},
        // The percentages of a ten-minute movetime are far beyond 32 bits.
        {"movetime 600000 after one second", 0, 600000, 60000000, 1, 0, 0, 0, 1, 2, 1000, 0, 0},
        {"movetime 600000 at its end", 0, 600000, 60000000, 1, 0, 0, 0, 1, 2, 600001, 1, 1},
        {"huge clock after a minute", 0, INT32_MAX, INT32_MAX, 0, 0, 0, 0, 1, 2, 60000, 0, 0},
        {"elapsed beyond half of a huge hard limit", 0, INT32_MAX, INT32_MAX, 0, 0, 0, 0, 0, 0, 1100000000, 0, 1},
    };
    for (const TimeCase& c : cases) {
        // The whole set is assigned for each row, so no row depends on the one before it.
        no_time_limit = c.no_limit;
        hard_time_limit = c.hard;
        target_time = c.target;
        movetime_given = c.movetime;
        score_dropped = c.dropped;
        best_move_changed = c.changed;
        first_move_failed_low = c.failed_low;
        best_move_unchallenged = c.unchallenged;
        easy_move_level = c.easy;
        EXPECT_EQ(time_is_up(c.elapsed, c.node_poll), c.expected) << c.why;
    }
}

// While pondering, the limits are computed but held off by no_time_limit; "ponderhit" puts them in
// force and at once measures the last iteration against them.
TEST_F(TimeIsUpTest, PonderhitAppliesTheLimitsOfTheGo) {
    setup_or_fail(start_fen);
    go_prepare("go ponder wtime 60000");
    EXPECT_EQ(time_is_up(1000000, 1), 0);
    root_moves[1].move = 1;  // more than one legal move
    last_iteration_time = 25000;
    // Cleared so that the 1 expected below can only come from "ponderhit".
    stop_requested = 0;
    execute_command("ponderhit");
    EXPECT_EQ(no_time_limit, 0);
    EXPECT_EQ(hold_best_move, 0);
    EXPECT_EQ(stop_requested, 1);  // 25000 > 19666

    go_prepare("go ponder wtime 60000");
    last_iteration_time = 100;
    stop_requested = 0;
    execute_command("ponderhit");
    EXPECT_EQ(stop_requested, 0);

    go_prepare("go ponder wtime 60000");
    // With one legal move there is nothing to choose, so the search is stopped although the last
    // iteration took just 100 ms.
    root_moves[1].move = 0;  // a single legal move
    execute_command("ponderhit");
    EXPECT_EQ(stop_requested, 1);
}

// 1 when the poll ended the search (jumped to the abort point), else 0.
int poll_stops(int32_t node_poll) {
    // The jump needs a frame that is still active, so the polls in these tests go through here. A
    // direct call of check_input_and_time could jump into a function that has already returned.
    if (setjmp(search_abort_point)) return 1;
    check_input_and_time(node_poll);
    return 0;
}

// The poll of a running search, with standard input a pipe of our own.
class PollTest : public ::testing::Test {
protected:
    // Imitates a search in progress with no reason to stop: no time limit, no node limit, no stop
    // request and no unflushed nodes. Each test then adds a single reason.
    void SetUp() override {
        start_idle_engine();
        searching = 1;
        no_time_limit = 1;
        stop_requested = 0;
        search_node_limit = 0;
        nodes_flushed = local_nodes;
        search_start_time = tick_count();
        last_info_flush_time = search_start_time;
        deferred_info_line[0] = 0;
        // A root with more than one move and limits far away, for "ponderhit".
        root_moves[1].move = 1;
        hard_time_limit = 100000;
        target_time = 100000;
        last_iteration_time = 0;
    }
    // A line left waiting by one test would otherwise be printed by a later poll.
    void TearDown() override { deferred_info_line[0] = 0; }
    ControlStateGuard guard;
    QuietInput input;
};

// A poll reads commands until none is left or one stops the search, so in the fourth case the
// "isready" after "stop" is not answered in that poll.
TEST_F(PollTest, PendingCommandsAreCarriedOut) {
    struct Case {
        const char* input;
        int stops;
        const char* output;
    };
    const Case cases[] = {
        {"", 0, ""},
        {"stop\n", 1, ""},
        {"isready\n", 0, "readyok\n"},
        {"isready\nisready\nstop\nisready\n", 1, "readyok\nreadyok\n"},
        {"ponderhit\n", 0, ""},
        // Not carried out while a search runs.
        {"position startpos moves e2e4\ngo depth 1\nucinewgame\nepd 5\n", 0, ""},
        {"setoption name MultiPV value 2\n", 1, ""},
    };
    for (const Case& c : cases) {
        // Both are changed by earlier cases: "stop" leaves its request standing, and "ponderhit"
        // puts the time limit in force.
        stop_requested = 0;
        no_time_limit = 1;
        input.send(c.input);
        int stops = 0;
        EXPECT_EQ(capture_output([&] { stops = poll_stops(1); }), c.output) << c.input;
        EXPECT_EQ(stops, c.stops) << c.input;
        EXPECT_EQ(position_to_fen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1") << c.input;
        EXPECT_EQ(searching, 1) << c.input;
        // What was left unread after a stop is read by the next poll.
        for (int i = 0; i < 10 && input_pending(&standard_input); i++) {
            stop_requested = 0;
            poll_stops(1);
        }
    }
}

// The total is the shared count plus local_nodes less nodes_flushed. With 998 shared, one more
// gives 999 and the search goes on; two more reach the limit of 1000 and stop it.
TEST_F(PollTest, NodeLimitCountsTheUnflushedNodes) {
    search_node_limit = 1000;
    atomic_store_u64(&shared_block->total_nodes, 998);
    local_nodes = nodes_flushed + 1;
    EXPECT_EQ(poll_stops(1), 0);
    local_nodes = nodes_flushed + 2;
    EXPECT_EQ(poll_stops(1), 1);
    EXPECT_EQ(stop_requested, 1);
    // A standing request would itself end the next poll, so it is cleared to show that the node
    // limit also works with node_poll 0.
    stop_requested = 0;
    EXPECT_EQ(poll_stops(0), 1);
    search_node_limit = 0;
    stop_requested = 0;
    EXPECT_EQ(poll_stops(0), 0);
}

TEST_F(PollTest, TimeAndAnEarlierStop) {
    no_time_limit = 0;
    hard_time_limit = 100;
    target_time = 100000;
    // About 50 ms have passed, under the limit of 100; the later 200 ms lie well over it. The gaps
    // leave room for a slow machine.
    search_start_time = tick_count() - 50;
    EXPECT_EQ(poll_stops(1), 0);
    search_start_time = tick_count() - 200;
    EXPECT_EQ(poll_stops(1), 1);
    EXPECT_EQ(stop_requested, 1);
    no_time_limit = 1;
    EXPECT_EQ(poll_stops(1), 1);  // still asked to stop
}

// Both conditions are needed: the search must be over five seconds old and the last flush over a
// second ago. The start times are moved back by hand, so the test need not wait.
TEST_F(PollTest, DeferredLineAfterFiveSecondsAtMostOncePerSecond) {
    const uint64_t now = tick_count();
    const char* const line = "info currmove e2e4 currmovenumber 1\n";
    strcpy(deferred_info_line, line);
    search_start_time = now - 4000;
    last_info_flush_time = now - 3000;
    // The last flush is three seconds old, so only the age of the search, four seconds, holds the
    // line back.
    EXPECT_EQ(capture_output([] { poll_stops(1); }), "");
    search_start_time = now - 6000;
    EXPECT_EQ(capture_output([] { poll_stops(1); }), line);
    EXPECT_EQ(deferred_info_line[0], 0);
    strcpy(deferred_info_line, line);
    // Printing the line just now renewed last_info_flush_time, so a second line within the same
    // second has to wait.
    EXPECT_EQ(capture_output([] { poll_stops(1); }), "");
    // Both times now allow printing, which leaves output_enabled as the only thing that keeps the
    // line back.
    output_enabled = 0;
    last_info_flush_time = now - 3000;
    EXPECT_EQ(capture_output([] { poll_stops(1); }), "");
}

}  // namespace
