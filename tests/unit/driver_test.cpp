/*
 * Runs the iterative deepening driver on small positions and checks both the lines it prints and
 * the globals it leaves behind. Settings travel through global variables: SetUp gives them
 * defaults, a test changes the few it cares about, and go() sets up the position, empties the hash
 * tables and captures the driver's output. A test that must plant something between the setup and
 * the search, such as a hash entry or a stop signal, does the setup itself and starts the driver
 * afterwards. Depth settings are in half-plies, while the printed "info depth" is half of that.
 */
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
#include "support/control_state.h"
#include "support/output_lines.h"
#include "support/engine_env.h"
#include "support/move_lists.h"

namespace {

// The state "go" leaves before it hands over to the driver.
class Driver : public ::testing::Test {
protected:
    // Runs before each test, but not between the cases a test loops over. A case must therefore
    // set again whatever an earlier case or the driver itself has changed.
    void SetUp() override {
        clear_hash_tables();
        no_time_limit = 1;
        hold_best_move = 0;
        best_move_pending = 0;
        target_time = 0;
        // The limit is in half-plies and is itself not searched: 4 allows the iteration at 2 only,
        // printed as "info depth 1".
        max_depth = 4;
        multipv_count = 1;
        pv_hash_option = 1;
        searchmoves_given = 0;
        // This pair is also what the driver leaves after answering from the PV hash: a last depth
        // of 128 with no time spent.
        iteration_depth = 128;
        last_iteration_time = 0;
    }
    // The search polls its input: an open pipe with nothing in it.
    QuietInput input;
    ControlStateGuard state;
    std::string go(const std::string& fen) {
        setup_or_fail(fen);
        // Cases share one process, so entries from the case before could otherwise answer or
        // reorder this search. For the same reason a test that plants a hash entry cannot start
        // through go().
        clear_hash_tables();
        return go_without_setup();
    }
    std::string go_without_setup() {
        // The driver lowers both flags when it leaves the search. They have to be raised first, or
        // expect_search_left() would pass without the driver having done anything.
        searching = 1;
        atomic_exchange_i32(&own_process_block().busy, 1);
        search_start_time = tick_count();
        last_info_flush_time = search_start_time;
        return capture_output([] {
            // There is one driver function per colour, so the position must be in place before
            // this point. Calling the function of the other side would search for the wrong
            // player.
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
    // Compares whole lines, which picks out the bare "info depth 1" that opens an iteration. As a
    // prefix the same text would also count "info depth 1 seldepth ..." and "info depth 10".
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
    // The closing line of a search that wrote its "bestmove" holds the depth
    // and selective depth that the best score rests on.
    static void expect_closing_depths(const std::string& out, int32_t depth) {
        // The ASSERT checks below return from this helper only, so the calling test goes on with
        // its own checks after a failure here.
        EXPECT_EQ(root_best_depth, depth);
        const std::vector<std::string> lines = output_lines(out);
        // The closing line is the last but one, so two lines must exist before it is indexed.
        ASSERT_GE(lines.size(), 2u) << out;
        ASSERT_EQ(lines.back().rfind("bestmove ", 0), 0u) << out;
        const std::string& closing = lines[lines.size() - 2];
        EXPECT_EQ(closing.rfind("info depth " + std::to_string(depth) + " seldepth " +
                                    std::to_string(root_best_seldepth) + " nodes ",
                                0),
                  0u)
            << out;
        // Only a score printed in centipawns can match, so this helper does not fit a search that
        // ends in a mate score.
        const std::string score = " score cp " + std::to_string(root_best_score);
        // With a closing line shorter than the score text, the unsigned subtraction below would
        // wrap around and substr would throw instead of reporting a failed check.
        ASSERT_GT(closing.size(), score.size()) << out;
        EXPECT_EQ(closing.substr(closing.size() - score.size()), score) << out;
    }
};

// Nothing to search: the answer at once, or held back for "stop" or
// "ponderhit" after "infinite" and "ponder"; the closing line, the only line,
// shows the position's result at depth 0, or its evaluation when
// "searchmoves" left out its moves.
TEST_F(Driver, NoRootMoveToSearch) {
    struct Case {
        const char* fen;
        const char* searchmove;  // nullptr: no "searchmoves"
        int32_t score;           // 1: the static evaluation
        const char* shown;       // the closing line's score; nullptr: "cp" and the evaluation
        const char* why;
    };
    const Case cases[] = {
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", nullptr, -32760, "mate 0", "mated"},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", nullptr, 0, "cp 0", "stalemate"},
        {"7k/8/6K1/8/8/8/8/Q7 b - - 0 1", "h8h7", 1, nullptr, "searchmoves name no legal move"},
    };
    for (const Case& c : cases) {
        for (int mirrored = 0; mirrored < 2; mirrored++) {
            for (int hold = 0; hold < 2; hold++) {
                SCOPED_TRACE(std::string(c.why) + (mirrored ? " (mirrored)" : "") + (hold ? ", held" : ""));
                setup_or_fail(mirrored ? mirror_fen(c.fen) : c.fen);
                clear_hash_tables();
                searchmoves_given = c.searchmove != nullptr;
                searchmoves_count = 0;
                if (c.searchmove)
                    searchmoves_list[searchmoves_count++] =
                        parse_move(mirrored ? mirror_move_text(c.searchmove) : c.searchmove);
                no_time_limit = hold;
                hold_best_move = hold;
                best_move_pending = 0;
                // Recognisable values that no case expects: a driver that kept the old result
                // would show 12345 at depth 9 instead of the position's own result at depth 0.
                set_root_best_score(12345, 9, 21);  // left by an earlier search
                const std::string out = go_without_setup();
                searchmoves_given = 0;
                // Read after the search, because the evaluation belongs to the root the driver has
                // just handled. The first two cases have a fixed text and do not use it.
                const std::string shown = c.shown ? c.shown : "cp " + std::to_string(ply_states[0].eval_score);
                EXPECT_EQ(out, hold ? "" : "info depth 0 seldepth 0 nodes 0 score " + shown + "\nbestmove 0000\n");
                EXPECT_EQ(best_move_pending, hold);
                EXPECT_EQ(root_best_move, 0);
                // A score of 1 in the table is a marker and not an expected value. It stands for
                // the static evaluation, which the table cannot know beforehand.
                EXPECT_EQ(root_best_score, c.score == 1 ? ply_states[0].eval_score : c.score);
                EXPECT_EQ(root_best_depth, 0);
                EXPECT_EQ(root_best_seldepth, 0);
                expect_search_left();
            }
        }
    }
}

// "go mate N": the search ends with the first iteration that proves a mate
// in N moves or fewer; a longer mate leaves it running to its depth limit.
TEST_F(Driver, MateGoalEndsTheSearch) {
    struct Case {
        int32_t wanted;
        int max_depth;
        bool ends_early;
    };
    // The mate in 2 satisfies a goal of 2 and also one of 5. Those cases get a limit of 128, so
    // that only the goal can explain an end below 12. A goal of 1 is not met by it, so that search
    // runs through 2, 4, 6, 8 and 10 and stops at its limit of 12.
    const Case cases[] = {{2, 128, true}, {5, 128, true}, {1, 12, false}};
    const char* const fen = "kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1";  // a1a6, mate in 2
    for (const Case& c : cases) {
        for (int mirrored = 0; mirrored < 2; mirrored++) {
            SCOPED_TRACE(::testing::Message() << "mate " << c.wanted << (mirrored ? " (mirrored)" : ""));
            mate_moves_wanted = c.wanted;
            max_depth = c.max_depth;
            const std::string out = go(mirrored ? mirror_fen(fen) : fen);
            // SetUp does not touch this setting, so it is cleared here and cannot end a later
            // search at a short mate.
            mate_moves_wanted = 0;
            EXPECT_EQ(count_lines(out, "bestmove "), 1) << out;
            EXPECT_EQ(move_name((Move)root_best_move), mirrored ? mirror_move_text("a1a6") : "a1a6");
            // Mate scores count down from 32760 by one per half-ply: a mate in 2 takes three
            // half-plies, which gives 32757.
            EXPECT_EQ(root_best_score, 32757);
            if (c.ends_early)
                EXPECT_LT(iteration_depth, 12);
            else
                EXPECT_EQ(iteration_depth, 10);
            expect_search_left();
        }
    }
}

// Before its first result a search shows its own root's evaluation, never
// the score of the search before it.
TEST_F(Driver, NoIterationShowsTheRootEvaluation) {
    // The first iteration would be at 2 half-plies, which the limit already excludes, so the
    // search ends without any iteration.
    max_depth = 2;
    set_root_best_score(12345, 9, 21);
    const std::string out = go("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    EXPECT_EQ(root_best_score, ply_states[0].eval_score);
    EXPECT_EQ(count_exact(out, "info depth 0 seldepth 0 nodes 0 score cp " + std::to_string(ply_states[0].eval_score)),
              1)
        << out;
    expect_search_left();
}

TEST_F(Driver, DepthLimitsCountIterations) {
    struct Case {
        int max_depth;
        int iterations;
    };
    // A limit of 6 runs the iterations at 2 and 4 half-plies, printed as depths 1 and 2, and
    // leaves iteration_depth at 4. A limit of 2 runs none.
    const Case cases[] = {{2, 0}, {4, 1}, {6, 2}};
    for (const Case& c : cases) {
        max_depth = c.max_depth;
        // No iteration can leave an odd depth here, so finding 77 afterwards proves that the
        // driver did not write the variable when no iteration ran.
        iteration_depth = 77;
        const std::string out = go("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
        // Goes one past the largest count in the table, so that an iteration too many is noticed
        // as well as a missing one.
        for (int i = 1; i <= 3; i++)
            EXPECT_EQ(count_exact(out, "info depth " + std::to_string(i)), i <= c.iterations ? 1 : 0) << out;
        EXPECT_EQ(iteration_depth, c.iterations ? 2 * c.iterations : 77);
        // The closing line rests on the last iteration: its full window
        // always gives the first move a score.
        expect_closing_depths(out, c.iterations);
        EXPECT_EQ(root_best_seldepth > 0, c.iterations > 0);
        EXPECT_EQ(count_lines(out, "bestmove "), 1) << out;
        EXPECT_NE(root_best_move, 0);
        expect_search_left();
    }
}

TEST_F(Driver, InfiniteSearchHoldsItsBestMoveBack) {
    for (int hold = 0; hold < 2; hold++) {
        hold_best_move = hold;
        best_move_pending = 0;
        const std::string out = go("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
        EXPECT_EQ(best_move_pending, hold);
        EXPECT_EQ(count_lines(out, "bestmove "), hold ? 0 : 1) << out;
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
            // The time target is large and the depth limit is the highest used here, so neither
            // accounts for a search that ends after its first shown depths.
            no_time_limit = 0;
            target_time = 100000;
            max_depth = 128;
            const std::string out = go(mirrored ? mirror_fen(f) : f);
            // The root move list ends with a zero move, so a zero in the second entry means
            // exactly one legal move.
            ASSERT_EQ(root_moves[1].move, 0) << "the case needs one legal move";
            EXPECT_EQ(count_exact(out, "info depth 2"), 1) << out;
            EXPECT_EQ(count_lines(out, "info depth 6 seldepth "), 1) << out;
            EXPECT_EQ(iteration_depth, 128);
            EXPECT_EQ(root_best_move, root_moves[0].move);
            EXPECT_EQ(count_lines(out, "bestmove " + move_name((Move)root_moves[0].move)), 1) << out;
            EXPECT_EQ(count_lines(out, "bestmove "), 1) << out;
            expect_search_left();
        }
    }
}

// A PV-hash entry for the leading root move: one line at once, then either
// the stored move as the answer or iterations from its depth + 2.
TEST_F(Driver, PvHashAnswer) {
    struct Case {
        int depth, value, singular_bound, singular_depth;
        int last_depth, last_time, target, limited, multipv, option;
        bool answers;
        int first_iteration;  // half-plies of the first iteration, 0 for none
        const char* why;
    };
    // The time expected at the entry's depth is the last time halved for every two half-plies the
    // last search went deeper: from 8 to 6, 1000 ms becomes 500. It is compared with the target,
    // which shrinks for a singular move: value 30 against bound 9 needs a fifth of 2000, or 400,
    // and 500 reaches it; against bound 15 it needs 600, and 500 does not. A gap of 10 half-plies
    // is refused outright, although 1000 ms would still leave 31 against a target of 1.
    const Case cases[] = {
        {6, 30, 0, 0, 8, 1000, 400, 1, 1, 1, true, 0, "half of 1000 ms reaches a target of 400"},
        {6, 30, 0, 0, 8, 1000, 501, 1, 1, 1, false, 8, "but not one of 501"},
        {6, 30, 0, 0, 8, 1000, 500, 1, 1, 1, true, 0, "an equal time answers"},
        {6, 30, 9, 6, 8, 1000, 2000, 1, 1, 1, true, 0, "a clearly singular move: a fifth of the target"},
        {6, 30, 15, 6, 8, 1000, 2000, 1, 1, 1, false, 8, "less clearly singular: 30 per cent"},
        {6, 30, 15, 6, 8, 1000, 1666, 1, 1, 1, true, 0, "30 per cent of 1666 is 499"},
        {6, 30, 9, 2, 8, 1000, 2000, 1, 1, 1, false, 8, "a singular test too shallow counts for nothing"},
        {121, 30, 0, 0, 128, 1000, 88, 1, 1, 1, true, 0, "1000 * 0.5^3.5 truncates to 88"},
        {121, 30, 0, 0, 128, 1000, 89, 1, 1, 1, false, 0, "which is below 89"},
        {6, 30, 0, 0, 16, 1000, 1, 1, 1, 1, false, 8, "the last search went too much deeper"},
        {8, 30, 0, 0, 6, 700, 700, 1, 1, 1, true, 0, "a deeper entry: the whole last time"},
        {6, 30, 0, 0, 8, 1000, 1, 0, 1, 1, false, 8, "no answer without a time limit"},
        {6, 30, 0, 0, 8, 1000, 100000, 1, 1, 0, false, 2, "without the option the search starts at 2"},
        {6, 30, 0, 0, 8, 1000, 1, 1, 2, 1, false, 2, "nor under MultiPV"},
        {0, 30, 0, 0, 8, 1000, 1, 1, 1, 1, false, 2, "an entry of depth 0"},
    };
    const char* const fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        setup_or_fail(fen);
        clear_hash_tables();
        evaluate_position();
        const Move stored = parse_move("f1b5");
        // Has to follow the clearing of the tables, which would wipe the entry out.
        pv_hash_store(stored, c.value, c.depth, c.singular_bound, c.singular_depth);
        iteration_depth = c.last_depth;
        last_iteration_time = c.last_time;
        target_time = c.target;
        no_time_limit = c.limited ? 0 : 1;
        multipv_count = c.multipv;
        pv_hash_option = c.option;
        // A limit two above the expected first iteration lets that one run and no other, so
        // iteration_depth shows afterwards where the search started.
        max_depth = c.first_iteration ? c.first_iteration + 2 : 10;
        // For the entry at 121 this gives 123 rounded down to 122, which leaves no room for an
        // iteration above the entry. The case then tests only that the stored move was not taken
        // as the answer.
        if (!c.first_iteration && !c.answers) max_depth = (c.depth + 2) & ~1;
        searching = 1;
        atomic_exchange_i32(&own_process_block().busy, 1);
        search_start_time = tick_count();
        const std::string out = capture_output([] { iterative_search_white(); });
        const bool shown = c.option && c.depth && c.multipv == 1;
        // The closing line can begin with the same text when the depths agree, so the count below
        // also asks for " pv ", which only the line made from the entry has.
        const std::string stored_line = "info depth " + std::to_string(c.depth / 2) + " seldepth ";
        int stored_lines = 0;
        for (const std::string& line : output_lines(out))
            stored_lines += line.rfind(stored_line, 0) == 0 && line.find(" pv ") != std::string::npos;
        EXPECT_EQ(stored_lines, shown ? 1 : 0) << out;
        if (shown) {
            EXPECT_NE(out.find("score cp 30 "), std::string::npos) << out;
        }
        // Both values are needed. The refused case at 121 starts with iteration_depth at 128 and
        // runs no iteration, so the depth alone would look like an answer; its last time of 1000
        // tells the two apart.
        EXPECT_EQ(iteration_depth == 128 && last_iteration_time == 0, c.answers) << out;
        if (c.answers) {
            EXPECT_EQ(root_best_move, stored);
            EXPECT_EQ(root_best_score, c.value);
            // The stored line, then the closing line at the entry's depth.
            EXPECT_EQ(count_lines(out, stored_line + std::to_string(root_best_seldepth) + " score cp 30 nodes "), 1)
                << out;
            // The stored line and the closing line make two. A third would mean that an iteration
            // was started although the entry had answered.
            EXPECT_EQ(count_lines(out, "info depth"), 2) << out;
            expect_closing_depths(out, c.depth / 2);
            EXPECT_EQ(count_lines(out, "bestmove f1b5"), 1) << out;
        }
        EXPECT_EQ(count_lines(out, "bestmove "), 1) << out;
        if (c.first_iteration) {
            EXPECT_EQ(count_exact(out, "info depth " + std::to_string(c.first_iteration / 2)), 1) << out;
            EXPECT_EQ(iteration_depth, c.first_iteration);
        }
        expect_search_left();
    }
}

// MultiPV: every ranked line once per change of the leader, and the best
// move's own score as the search's score.
TEST_F(Driver, MultipvRanksTheFirstMoves) {
    const char* const fen = "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1";
    multipv_count = 3;
    max_depth = 4;
    const std::string out = go(fen);
    const std::vector<std::string> lines = output_lines(out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "info depth 1");
    // The leader may change during the search, so the last line of rank 1 is kept: it holds the
    // final choice.
    std::string last_first;
    for (const std::string& line : lines)
        if (line.rfind("info multipv 1 ", 0) == 0) last_first = line;
    EXPECT_NE(last_first.find("score mate 1 "), std::string::npos) << out;
    EXPECT_NE(last_first.find(" pv a1a8"), std::string::npos) << out;
    EXPECT_EQ(root_best_move, parse_move("a1a8"));
    EXPECT_EQ(root_best_score, 32759);
    // Each list entry packs the move into the low 16 bits and its score into the high 16.
    EXPECT_EQ((Move)(multipv_list[0] & 0xFFFF), parse_move("a1a8"));
    // The unsigned shift moves the score down and the cast to 16 bits restores its sign: a high
    // half of 0xFFD8 reads as -40. Neighbouring entries must not rise, and equal scores are
    // allowed.
    for (int i = 0; i < 2; i++)
        EXPECT_GE((int16_t)((uint32_t)multipv_list[i] >> 16), (int16_t)((uint32_t)multipv_list[i + 1] >> 16));
    expect_search_left();
}

TEST_F(Driver, MultipvWithFewerMovesThanLines) {
    multipv_count = 4;
    max_depth = 4;
    const std::string out = go("k7/8/8/8/8/8/6r1/7K w - - 0 1");  // Kxg2 only
    int lines = 0;
    for (const std::string& line : output_lines(out)) {
        lines += line.rfind("info multipv ", 0) == 0;
        EXPECT_EQ(line.rfind("info multipv 2", 0), std::string::npos) << line;
    }
    EXPECT_EQ(lines, 1) << out;
    expect_search_left();
}

// A stop lands at the abort point from any search, the one-move search
// included: the root position comes back, every own split node is closed and
// the search is left. A stop always answers, also after "go infinite".
TEST_F(Driver, StopLandsAtTheAbortPoint) {
    struct Case {
        const char* fen;
        int limited;
        const char* why;
    };
    // In the second position the knight on g3 gives check, the bishop on c5 covers g1, and h2xg3
    // is the only legal move. It runs with a time limit because the short search of a single move
    // belongs to timed searches.
    const Case cases[] = {
        {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", 0, "an infinite search"},
        {"r2q2k1/pp3ppp/8/2b5/Q7/6n1/PPP3PP/RN5K w - - 0 1", 1, "the search of a single legal move"},
    };
    for (const Case& c : cases) {
        for (int mirrored = 0; mirrored < 2; mirrored++) {
            SCOPED_TRACE(std::string(c.why) + (mirrored ? " (mirrored)" : ""));
            setup_or_fail(mirrored ? mirror_fen(c.fen) : c.fen);
            clear_hash_tables();
            // Copied before the search, because the stop abandons it in the middle of the tree,
            // with moves still made on the board. The board, the key and the height of the key
            // history must all come back.
            const Board before = board;
            const ZobristKey key = cur_state->key;
            const int32_t top = key_history_top;
            no_time_limit = c.limited ? 0 : 1;
            hold_best_move = c.limited ? 0 : 1;
            target_time = 100000;
            max_depth = 12;
            // Opened by hand so that the check for 1 at the end can pass only if the abort closed
            // every node, including those the search never used.
            for (int k = 0; k < MAX_PLY; k++) own_process_block().split_nodes[k].closed = 0;
            // Raised before the search starts, so the search meets it at a poll of its own and no
            // second thread or timing is needed. The signal is cleared once it has been seen,
            // which the first check after the search relies on.
            atomic_or_u32(&own_process_block().signals, SIGNAL_STOP);
            // No landing place left from an earlier search: this one must set its own.
            memset(search_abort_point, 0, sizeof search_abort_point);
            const std::string out = go_without_setup();
            EXPECT_EQ(own_process_block().signals & SIGNAL_STOP, 0u) << "the stop was never seen";
            EXPECT_EQ(count_lines(out, "bestmove "), 1) << out;
            EXPECT_EQ(memcmp(&board, &before, sizeof before), 0);
            EXPECT_EQ(cur_state->key, key);
            EXPECT_EQ(key_history_top, top);
            // The infinite case asked for its move to be held back, but a stop is the very event
            // such a move waits for, so nothing may remain pending.
            EXPECT_EQ(best_move_pending, 0);
            EXPECT_NE(root_best_move, 0);
            for (int k = 0; k < MAX_PLY; k++) EXPECT_EQ(own_process_block().split_nodes[k].closed, 1) << k;
            expect_search_left();
        }
    }
}

}  // namespace
