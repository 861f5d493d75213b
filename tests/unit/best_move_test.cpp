#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "board/position.h"
#include "board/setup.h"
#include "control/best_move.h"
#include "control/time_control.h"
#include "control/uci.h"
#include "platform/clock.h"
#include "search/driver.h"
#include "search/hash.h"
#include "search/output.h"
#include "search/root.h"
#include "search/shared_block.h"
#include "support/control_state.h"
#include "support/engine_env.h"

namespace {

class BestMoveTest : public ::testing::Test {
protected:
    void SetUp() override {
        start_idle_engine();
        // Starting the search at the present moment keeps the time charged to the clock near zero,
        // unless a test moves the start back.
        search_start_time = tick_count();
        own_clock_time = 1000;
        own_clock_increment = 0;
    }
    ControlStateGuard guard;
};

TEST_F(BestMoveTest, Lines) {
    struct Case {
        const char* fen;
        const char* move;  // "" for none
        int32_t score, depth, seldepth;
        uint64_t nodes;
        const char* expected;
    };
    const Case cases[] = {
        {start_fen, "e2e4", 25, 0, 0, 0, "info depth 0 seldepth 0 nodes 0 score cp 25\nbestmove e2e4\n"},
        // Mate scores in the words of the "info depth" lines.
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 32000, 63, 126, 123456789012ll,
         "info depth 63 seldepth 126 nodes 123456789012 score mate 380\nbestmove e1g1\n"},
        {start_fen, "e2e4", 32759, 1, 1, 5, "info depth 1 seldepth 1 nodes 5 score mate 1\nbestmove e2e4\n"},
        {start_fen, "e2e4", -32758, 2, 3, 5, "info depth 2 seldepth 3 nodes 5 score mate -1\nbestmove e2e4\n"},
        {start_fen, "e2e4", 30000, 9, 17, 5, "info depth 9 seldepth 17 nodes 5 score cp 30000\nbestmove e2e4\n"},
        {start_fen, "e2e4", -30001, 12, 40, 5,
         "info depth 12 seldepth 40 nodes 5 score mate -1380\nbestmove e2e4\n"},
        // A depth from the PV hash may exceed the selective depth left in the records.
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8n", -40, 14, 0, 7,
         "info depth 14 seldepth 0 nodes 7 score cp -40\nbestmove b7b8n\n"},
        {"4k3/8/8/8/8/8/1p6/4K3 b - - 0 1", "b2b1q", -7, 5, 8, 7,
         "info depth 5 seldepth 8 nodes 7 score cp -7\nbestmove b2b1q\n"},
        // No move: a mated position (the driver gives it -32760 and no depth).
        {"7k/5QQ1/8/8/8/8/8/4K3 b - - 0 1", "", -32760, 0, 0, 0,
         "info depth 0 seldepth 0 nodes 0 score mate 0\nbestmove 0000\n"},
    };
    for (const Case& c : cases) {
        setup_or_fail(c.fen);
        root_best_move = *c.move ? parse_move(c.move) : 0;
        set_root_best_score(c.score, c.depth, c.seldepth);
        atomic_store_u64(&shared_block->total_nodes, c.nodes);
        const std::string key_before = position_to_fen();
        EXPECT_EQ(capture_output(print_best_move), c.expected) << c.fen;
        EXPECT_EQ(position_to_fen(), key_before) << c.fen;
        EXPECT_EQ(cur_state, &ply_states[0]);
    }
}

// A clock that no "go" has started stays unstarted, whatever the search took.
TEST_F(BestMoveTest, OwnClockWaitsForItsStart) {
    output_enabled = 0;
    own_clock_time = CLOCK_NOT_STARTED;
    own_clock_increment = CLOCK_NOT_STARTED;
    search_start_time = tick_count() - 500;
    EXPECT_EQ(capture_output(print_best_move), "");
    EXPECT_EQ(own_clock_time, CLOCK_NOT_STARTED);
}

TEST_F(BestMoveTest, OwnClockNeverFallsBelowTheIncrement) {
    struct Case {
        int32_t clock, increment, used, expected;
    };
    // The clock becomes clock - used + increment, but not less than the increment: 10000 - 500 +
    // 50 = 9550, while 100 - 500 + 50 = -350 is raised to 50. In the last case the sum would pass
    // the 32-bit range and has to stop at INT32_MAX.
    const Case cases[] = {{100, 50, 500, 50}, {10000, 50, 500, 9550}, {10000, 0, 20000, 0}, {INT32_MAX, INT32_MAX, 0, INT32_MAX}};
    // With output off the best-move line is suppressed, yet the clock must still be updated.
    output_enabled = 0;
    for (const Case& c : cases) {
        own_clock_time = c.clock;
        own_clock_increment = c.increment;
        // Moving the start back by the used time imitates a long search without waiting for it.
        search_start_time = tick_count() - (uint64_t)c.used;
        EXPECT_EQ(capture_output(print_best_move), "");
        // The tick count may move on by a little while the test runs.
        EXPECT_LE(own_clock_time, c.expected);
        // Up to 50 ticks of delay are tolerated, but the increment stays a hard floor: 9550 allows
        // 9500, whereas 50 allows nothing below 50.
        EXPECT_GE(own_clock_time, c.expected - 50 > c.increment ? c.expected - 50 : c.increment);
    }
}

// The "epd" command works in the current directory: each test gets its own.
class EpdTest : public BestMoveTest {
protected:
    void SetUp() override {
        BestMoveTest::SetUp();
        char pattern[] = "/tmp/vesk-epd-XXXXXX";
        // mkdtemp replaces the X characters in place, so pattern holds the real directory name
        // only after this call.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
        ASSERT_EQ(chdir(pattern), 0);
    }
    // The order matters: rmdir removes only an empty directory, so the file goes first, and the
    // process returns to its old directory before that. The result of unlink is ignored because
    // MissingFile never creates the file.
    void TearDown() override {
        unlink("op.epd");
        ASSERT_EQ(chdir(previous_), 0);
        rmdir(directory_.c_str());
    }
    void write_file(const std::string& text) {
        FILE* f = fopen("op.epd", "w");
        ASSERT_NE(f, nullptr);
        fputs(text.c_str(), f);
        fclose(f);
    }
    std::string directory_;
    char previous_[4096];
    QuietInput input;
};

TEST_F(EpdTest, MissingFile) {
    EXPECT_EQ(capture_output([] { run_epd_test(10); }), "File not found\n");
    EXPECT_EQ(output_enabled, 1);
}

TEST_F(EpdTest, NoPositionInTheFile) {
    // The last line has the form of a FEN but an empty board, so it too must be skipped rather
    // than counted.
    write_file("\nnot a position\n8/8/8/8/8/8/8/8 w - - 0 1\n");
    EXPECT_EQ(capture_output([] { run_epd_test(0); }), "Empty file\n");
    EXPECT_EQ(output_enabled, 1);
}

// Whatever way each search ends, the engine is idle afterwards with its
// output on, in the last position of the file, and answers as usual.
TEST_F(EpdTest, EngineIsIdleAndInTheLastPositionAfterwards) {
    const std::string last = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    // Only the start position and the last line are usable. The others cover garbage, a carriage
    // return before the newline, an overlong line and an empty one.
    write_file("garbage line\n" + std::string(start_fen) + "\r\n" + std::string(70000, 'x') + "\n\n" + last +
               "\n");
    const std::string out = capture_output([] { execute_command("epd"); });
    // With no time at all, each search ends at its first node poll: one line
    // per position, counted without the skipped lines, with the running mean.
    int n1 = 0, d1 = 0, n2 = 0, d2 = 0;
    double mean1 = 0, mean2 = 0;
    unsigned long long speed1 = 0, speed2 = 0;
    // The result 8 means every field of both lines was converted; a missing or misformed line
    // gives a smaller number.
    ASSERT_EQ(sscanf(out.c_str(), "Position %d: %d [%lf, %llu]\nPosition %d: %d [%lf, %llu]\n", &n1, &d1, &mean1,
                     &speed1, &n2, &d2, &mean2, &speed2),
              8)
        << out;
    EXPECT_EQ(n1, 1);
    EXPECT_EQ(n2, 2);
    EXPECT_GE(d1, 2);
    EXPECT_GE(d2, 2);
    EXPECT_DOUBLE_EQ(mean1, d1);
    // The mean runs over the depths so far: depths 2 and 3 would give 2.5 on the second line.
    EXPECT_DOUBLE_EQ(mean2, (d1 + d2) / 2.0);
    EXPECT_EQ(out.find("Empty file"), std::string::npos);
    EXPECT_EQ(searching, 0);
    EXPECT_EQ(atomic_load_i32(&shared_block->processes[0].busy), 0);
    EXPECT_EQ(output_enabled, 1);
    EXPECT_EQ(cur_state, &ply_states[0]);
    EXPECT_EQ(position_to_fen(), last);
    EXPECT_EQ(capture_output([] { execute_command("isready"); }), "readyok\n");
}

}  // namespace
