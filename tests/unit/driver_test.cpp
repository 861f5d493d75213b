#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/position.h"
#include "control/time_control.h"
#include "eval/evaluate.h"
#include "platform/clock.h"
#include "search/driver.h"
#include "search/hash.h"
#include "search/output.h"
#include "search/root.h"
#include "search/shared_block.h"
#include "support/capture_output.h"
#include "support/engine_env.h"
#include "support/move_lists.h"

namespace {

// The state "go" leaves before it hands over to the driver.
class Driver : public ::testing::Test {
protected:
    void SetUp() override {
        clear_hash_tables();
        no_time_limit = 1;
        hold_best_move = 0;
        best_move_pending = 0;
        target_time = 0;
        max_depth = 4;
        multipv_count = 1;
        pv_hash_option = 1;
        searchmoves_given = 0;
        iteration_depth = 128;
        last_iteration_time = 0;
    }
    void TearDown() override {
        no_time_limit = 1;
        hold_best_move = 0;
        best_move_pending = 0;
        multipv_count = 1;
        max_depth = 128;
    }
    std::string go(const std::string& fen) {
        setup_or_fail(fen);
        clear_hash_tables();
        searching = 1;
        atomic_exchange_i32(&own_process_block().busy, 1);
        search_start_time = tick_count();
        last_info_flush_time = search_start_time;
        return capture_stdout([] {
            if (cur_state->side_to_move == WHITE)
                iterative_search_white();
            else
                iterative_search_black();
        });
    }
    void expect_search_left() {
        EXPECT_EQ(searching, 0);
        EXPECT_EQ(own_process_block().busy, 0);
        EXPECT_EQ(cur_state, &ply_states[0]);
    }
    static int count_exact(const std::string& out, const std::string& text) {
        int n = 0;
        for (const std::string& line : output_lines(out)) n += line == text;
        return n;
    }
    static int count_lines(const std::string& out, const std::string& prefix) {
        int n = 0;
        for (const std::string& line : output_lines(out)) n += line.rfind(prefix, 0) == 0;
        return n;
    }
};

TEST_F(Driver, PositionsWithoutLegalMoves) {
    const char* const fens[] = {
        "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1",  // mated
        "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",  // stalemate
    };
    for (const char* fen : fens) {
        for (int mirrored = 0; mirrored < 2; mirrored++) {
            SCOPED_TRACE(std::string(fen) + (mirrored ? " (mirrored)" : ""));
            no_time_limit = 0;
            const std::string out = go(mirrored ? mirror_fen(fen) : fen);
            EXPECT_EQ(count_lines(out, "info"), 0) << out;
            EXPECT_EQ(root_best_move, 0);
            expect_search_left();
        }
    }
}

TEST_F(Driver, DepthLimitsCountIterations) {
    struct Case {
        int max_depth;
        int iterations;
    };
    const Case cases[] = {{2, 0}, {4, 1}, {6, 2}};
    for (const Case& c : cases) {
        max_depth = c.max_depth;
        iteration_depth = 77;
        const std::string out = go("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
        for (int i = 1; i <= 3; i++)
            EXPECT_EQ(count_exact(out, "info depth " + std::to_string(i)), i <= c.iterations ? 1 : 0) << out;
        EXPECT_EQ(iteration_depth, c.iterations ? 2 * c.iterations : 77);
        EXPECT_NE(root_best_move, 0);
        expect_search_left();
    }
}

TEST_F(Driver, InfiniteSearchHoldsItsBestMoveBack) {
    for (int hold = 0; hold < 2; hold++) {
        hold_best_move = hold;
        best_move_pending = 0;
        go("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
        EXPECT_EQ(best_move_pending, hold);
        expect_search_left();
    }
}

// A timed search with one legal move searches depth 4 and shows depth 6.
TEST_F(Driver, OneLegalMoveAnswersAtOnce) {
    // Only Kxg2, out of check and in check.
    const char* const fens[] = {"k7/8/8/8/8/8/6r1/7K w - - 0 1", "k7/8/8/8/8/8/6r1/5r1K w - - 0 1"};
    for (const char* f : fens) {
        for (int mirrored = 0; mirrored < 2; mirrored++) {
            SCOPED_TRACE(std::string(f) + (mirrored ? " (mirrored)" : ""));
            no_time_limit = 0;
            target_time = 100000;
            max_depth = 128;
            const std::string out = go(mirrored ? mirror_fen(f) : f);
            ASSERT_EQ(root_moves[1].move, 0) << "the case needs one legal move";
            EXPECT_EQ(count_exact(out, "info depth 2"), 1) << out;
            EXPECT_EQ(count_lines(out, "info depth 6 seldepth "), 1) << out;
            EXPECT_EQ(iteration_depth, 128);
            EXPECT_EQ(root_best_move, root_moves[0].move);
            expect_search_left();
        }
    }
}

}  // namespace
