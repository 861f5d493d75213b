// The null-window (scout) search with its in-check node and the PV search:
// mates and draws against stockfish and from scratch, the pruning rules seen
// through results and hash stores, the last ply records, and hash moves that
// do not fit the position. Every case runs for both colours.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/make.h"
#include "board/position.h"
#include "board/setup.h"
#include "eval/evaluate.h"
#include "search/driver.h"
#include "search/hash.h"
#include "search/search.h"
#include "support/engine_env.h"
#include "support/move_lists.h"
#include "support/sanitizer.h"
#include "support/stockfish.h"
#include "support/test_random.h"

namespace {

bool white_to_move() { return cur_state->side_to_move == WHITE; }

int32_t pv(int32_t alpha, int32_t beta, int32_t depth, SearchFlags flags = 0) {
    return white_to_move() ? pv_search_white(alpha, beta, depth, flags) : pv_search_black(alpha, beta, depth, flags);
}

int32_t scout(int32_t beta, int32_t depth, SearchFlags flags = CHILD_FLAGS) {
    return white_to_move() ? scout_search_white(beta, depth, flags) : scout_search_black(beta, depth, flags);
}

int32_t static_eval() {
    evaluate_position();
    return cur_state->eval_score;
}

// A new game with cleared tables, then the position (or its colour mirror).
void start(const std::string& fen, bool mirrored = false) {
    pv_hash_option = 1;
    reset_for_new_game(1);
    setup_or_fail(mirrored ? mirror_fen(fen) : fen);
    local_nodes = nodes_flushed = nodes_at_last_poll = 0;
}

std::string colour_fen(const std::string& fen, bool mirrored) { return mirrored ? mirror_fen(fen) : fen; }
std::string colour_move(const std::string& move, bool mirrored) { return mirrored ? mirror_move_text(move) : move; }

// Plays moves given as coordinate text from the current position.
void play(const std::vector<std::string>& moves) {
    for (const std::string& m : moves) {
        evaluate_position();
        make_for_side_to_move(parse_move(m));
    }
}

HashEntry no_entry() {
    HashEntry e;
    memset(&e, 0, sizeof e);
    return e;
}

// The main-hash entry of the current position (all zero when none).
HashEntry entry_here() {
    const HashEntry* e = hash_probe(cur_state->key);
    return e ? *e : no_entry();
}

bool pv_entry_here(PvHashEntry& out) {
    const PvHashEntry* e = pv_hash_probe(cur_state->key);
    if (e) out = *e;
    return e != nullptr;
}

int32_t quiescence(int32_t alpha, int32_t beta, SearchFlags flags) {
    return white_to_move() ? quiescence_search_white(alpha, beta, 1, flags) : quiescence_search_black(alpha, beta, 1, flags);
}

bool stored_here() { return hash_probe(cur_state->key) != nullptr; }

// The main-hash entry of the position after the move, looked up from the
// current one.
HashEntry entry_after(Move m) {
    evaluate_position();
    make_for_side_to_move(m);
    const HashEntry e = entry_here();
    unmake_for_side_that_moved(m);
    return e;
}

int deepest(const HashEntry& e) { return e.lower_depth > e.upper_depth ? e.lower_depth : e.upper_depth; }

std::string why(const std::string& fen, int depth) { return fen + " at depth " + std::to_string(depth); }

// ---------------------------------------------------------------- mates ---

struct MateCase {
    const char* fen;
    int moves;  // mate in this many moves
    const char* first;  // kind of the first move
};

const MateCase mate_cases[] = {
    {"R1R2b1r/1p2k1pb/4pp2/1N1p4/1n1P2p1/1P4P1/1P2PPBP/6K1 w - - 1 24", 1, "quiet"},
    {"5k2/Q5R1/8/8/3B4/3P1K2/8/8 w - - 11 73", 1, "quiet"},
    {"5kr1/2Q4p/p1BR4/4p1pP/8/2N1B1KP/PP6/R7 w - - 2 32", 1, "quiet"},
    {"3k4/8/5K1P/8/2R1R3/8/5N2/8 w - - 5 112", 2, "quiet"},
    {"8/1k1b2R1/pN1Q4/P2n3p/3p1P1P/3R2P1/1PP5/6K1 w - - 3 43", 2, "capture"},
    {"8/1p4k1/p3P1p1/8/3PKP2/b1r5/1q2R2r/8 b - - 1 39", 2, "capture"},
    {"7r/pp2ppk1/6pp/P1p5/5nPP/7R/4B3/2q1bKN1 b - - 4 37", 2, "capture"},
    {"3k4/r6p/3b4/2Qb4/1P6/8/P4P1P/4R1K1 w - - 0 36", 3, "capture"},
    {"5rk1/1p2Q2p/2p3p1/2P2B2/p7/P3B3/1P2P3/3R3K w - - 1 42", 3, "quiet"},
    {"4R3/Q7/2k5/8/8/3K4/4N3/8 w - - 13 106", 3, "quiet"},
};

TEST(PvSearchMates, ExactDistanceAndAMatingFirstMove) {
    Stockfish stockfish;
    ASSERT_TRUE(stockfish.running());
    for (const MateCase& c : mate_cases) {
        for (int mirrored = 0; mirrored < 2; mirrored++) {
            const std::string fen = colour_fen(c.fen, mirrored);
            const int depth = 4 * c.moves;  // one iteration beyond the mating ply
            start(fen);
            const int32_t score = pv(-32760, 32760, depth);
            EXPECT_EQ(score, 32760 - (2 * c.moves - 1)) << why(fen, depth);
            const Move best = (Move)ply_states[0].best_move;
            ASSERT_NE(best, 0) << fen;
            // Stockfish: after the move the other side is mated in one move less.
            EXPECT_EQ(stockfish.mate_after(fen, move_name(best), 14), -(c.moves - 1))
                << fen << " " << move_name(best) << " (" << c.first << ")";
        }
    }
}

TEST(PvSearchMates, MatedAndStalematedPositionsAtAnyDepth) {
    const char* mated = "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1";
    const char* stalemated = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";
    for (int mirrored = 0; mirrored < 2; mirrored++) {
        for (int depth = 2; depth <= 12; depth++) {
            start(mated, mirrored);
            EXPECT_EQ(pv(-32760, 32760, depth), -32760) << why(colour_fen(mated, mirrored), depth);
            start(stalemated, mirrored);
            EXPECT_EQ(pv(-32760, 32760, depth), 0) << why(colour_fen(stalemated, mirrored), depth);
            // Stalemate is an exact 0 for any depth, in both tables.
            const HashEntry e = entry_here();
            EXPECT_EQ(e.lower_depth, 127);
            EXPECT_EQ(e.upper_depth, 127);
            EXPECT_EQ(e.lower_bound, 0);
            EXPECT_EQ(e.upper_bound, 0);
            EXPECT_EQ(e.move, 0);
            PvHashEntry p;
            ASSERT_TRUE(pv_entry_here(p));
            EXPECT_EQ(p.depth, 127);
            EXPECT_EQ(p.value, 0);
            EXPECT_EQ(p.move, 0);
        }
    }
}

// ---------------------------------------------------------------- draws ---

TEST(SearchDraws, PerpetualCheckInsideTheSearch) {
    // Two queens down, the checks from e8 and h5 repeat the position.
    const char* fen = "6k1/6p1/8/7Q/8/8/qq3PPP/6K1 w - - 0 1";
    for (int mirrored = 0; mirrored < 2; mirrored++) {
        for (int depth = 8; depth <= 12; depth += 2) {
            start(fen, mirrored);
            EXPECT_EQ(pv(-32760, 32760, depth), 0) << why(colour_fen(fen, mirrored), depth);
            EXPECT_EQ(move_name((Move)ply_states[0].best_move), colour_move("h5e8", mirrored));
        }
    }
}

TEST(SearchDraws, RepetitionOfAPositionPlayedBeforeTheSearch) {
    // A queen down, black can only hope to bring back the position of three
    // plies ago, which the key history holds.
    const char* fen = "4k1n1/8/8/8/8/8/8/Q3K1N1 w - - 0 1";
    for (int mirrored = 0; mirrored < 2; mirrored++) {
        start(fen, mirrored);
        play({colour_move("g1f3", mirrored), colour_move("g8f6", mirrored), colour_move("f3g1", mirrored)});
        EXPECT_EQ(pv(-32760, 32760, 6), 0);
        EXPECT_EQ(move_name((Move)cur_state->best_move), colour_move("f6g8", mirrored));
        // The same position without that history is lost.
        start(colour_fen("4k3/8/5n2/8/8/8/8/Q3K1N1 b - - 3 2", mirrored));
        EXPECT_LT(pv(-32760, 32760, 6), -500);
    }
}

TEST(SearchDraws, FiftyMoveRuleFromOneHundredAndOneReversiblePlies) {
    // The set-up does not read the FEN's counters.
    const char* fen = "4k3/8/8/8/8/8/8/Q3K3 w - - 0 1";
    for (int mirrored = 0; mirrored < 2; mirrored++) {
        start(fen, mirrored);
        cur_state->reversible_plies = 101;
        EXPECT_EQ(scout(1, 4), 0);
        EXPECT_EQ(pv(-32760, 32760, 2), 0);
        EXPECT_EQ(local_nodes, 0u);
        // One less: the node is searched, and its moves, which reach 101,
        // score 0.
        start(fen, mirrored);
        cur_state->reversible_plies = 100;
        EXPECT_EQ(pv(-32760, 32760, 4), 0);
        EXPECT_GT(local_nodes, 0u);
        start(fen, mirrored);
        cur_state->reversible_plies = 100;
        EXPECT_GE(scout(1, 4), 1);
    }
}

// Black's king went g8-h8, white's rook a1-a7: taking the king back is its
// only move.
const char* const reversal_fen = "6k1/8/8/8/8/8/8/R1K5 b - - 0 1";
const std::vector<std::string> reversal_moves = {"g8h8", "a1a7"};

TEST(SearchDraws, ReversalRuleKeepsTheNodeFromStalemate) {
    for (int mirrored = 0; mirrored < 2; mirrored++) {
        std::vector<std::string> moves;
        for (const std::string& m : reversal_moves) moves.push_back(colour_move(m, mirrored));
        // PV node with alpha 0: the move is skipped unsearched but counted.
        start(reversal_fen, mirrored);
        play(moves);
        local_nodes = 0;
        EXPECT_EQ(pv(0, 100, 4), 0);
        EXPECT_EQ(local_nodes, 0u);
        HashEntry e = entry_here();
        EXPECT_EQ(e.upper_depth, 4);
        EXPECT_EQ(e.upper_bound, 0);
        EXPECT_EQ(e.lower_depth, 0);
        PvHashEntry p;
        EXPECT_FALSE(pv_entry_here(p));
        // Below alpha 0 the rule is off and the move is searched.
        start(reversal_fen, mirrored);
        play(moves);
        local_nodes = 0;
        EXPECT_LT(pv(-1, 100, 4), 0);
        EXPECT_GT(local_nodes, 0u);

        // Scout node (no futility mode beyond depth 19): the skipped move
        // raises best to 0, and the node stores a bound of its own depth.
        const SearchFlags no_null = CHILD_FLAGS | EXPECT_FAIL_LOW;
        start(reversal_fen, mirrored);
        play(moves);
        local_nodes = 0;
        EXPECT_EQ(scout(1, 20, no_null), 0);
        EXPECT_EQ(local_nodes, 0u);
        e = entry_here();
        EXPECT_EQ(e.upper_depth, 20);
        EXPECT_EQ(e.upper_bound, 0);
        EXPECT_EQ(e.lower_depth, 0);
        start(reversal_fen, mirrored);
        play(moves);
        local_nodes = 0;
        EXPECT_LT(scout(0, 20, no_null), 0);
        EXPECT_GT(local_nodes, 0u);
    }
}

TEST(SearchDraws, StalemateInTheScoutSearchAndInFutilityMode) {
    const char* fen = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";
    for (int mirrored = 0; mirrored < 2; mirrored++) {
        start(fen, mirrored);
        const int32_t eval = static_eval();
        const int32_t beta = eval + 40 * 19 - 154 + 1;  // just above the futility value at 19
        // At depth 19 the empty move stream of futility mode is no stalemate.
        start(fen, mirrored);
        EXPECT_EQ(scout(beta, 19), beta - 1);
        HashEntry e = entry_here();
        EXPECT_EQ(e.upper_depth, 19);
        EXPECT_EQ(e.upper_bound, beta - 1);
        EXPECT_EQ(e.lower_depth, 0);
        // At depth 20 it is.
        start(fen, mirrored);
        EXPECT_EQ(scout(beta, 20), 0);
        e = entry_here();
        EXPECT_EQ(e.upper_depth, 127);
        EXPECT_EQ(e.upper_bound, 0);
        EXPECT_EQ(e.lower_depth, 127);
        EXPECT_EQ(e.lower_bound, 0);
        EXPECT_EQ(e.move, 0);
        // Without futility mode at a shallow depth as well.
        start(fen, mirrored);
        EXPECT_EQ(scout(eval - 150, 6), 0);
        EXPECT_EQ(entry_here().upper_depth, 127);
    }
}

// -------------------------------------------- pruning before any move ---

// Balanced, white to move, no black pawn on its second rank.
const char* const italian = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
// A black pawn on white's second rank, its promotion square free / blocked.
const char* const pawn_on_b2 = "4k3/8/8/8/8/8/1p3PPP/R5K1 w - - 0 1";
const char* const pawn_on_b2_blocked = "4k3/8/8/8/8/8/1p3PPP/1R4K1 w - - 0 1";
// White to move with nothing for black to take after a null move.
const char* const quiet_opening = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
const char* const kings_and_pawns = "4k3/pppp4/8/8/8/8/4PPPP/4K3 w - - 0 1";

int32_t eval_of(const char* fen, bool mirrored) {
    start(fen, mirrored);
    return static_eval();
}

TEST(ScoutPruning, StaticBetaPruningUpToDepth13) {
    for (int mirrored = 0; mirrored < 2; mirrored++) {
        const int32_t eval = eval_of(italian, mirrored);
        // The margin eval - 90 - 16 d reaches beta: returned as is, no store.
        start(italian, mirrored);
        EXPECT_EQ(scout(eval - 298, 13), eval - 298);
        EXPECT_FALSE(stored_here());
        EXPECT_EQ(local_nodes, 0u);
        // One above the margin, one depth more, or a pawn on the second rank:
        // the node goes on to make moves.
        start(italian, mirrored);
        scout(eval - 297, 13);
        EXPECT_GT(local_nodes, 0u);
        start(italian, mirrored);
        EXPECT_NE(scout(eval - 314, 14), eval - 314);
        EXPECT_GT(local_nodes, 0u);
        const int32_t pawn_eval = eval_of(pawn_on_b2_blocked, mirrored);
        start(pawn_on_b2_blocked, mirrored);
        EXPECT_NE(scout(pawn_eval - 298, 13), pawn_eval - 298);
        EXPECT_GT(local_nodes, 0u);
    }
}

TEST(ScoutPruning, RazoringAtDepthsTwoAndThreeOnly) {
    for (int mirrored = 0; mirrored < 2; mirrored++) {
        const int32_t eval = eval_of(italian, mirrored);
        const int32_t beta = eval + 100;
        start(italian, mirrored);
        evaluate_position();
        const int32_t q = quiescence(beta - 1, beta, PROBE_HASH_IN_QUIESCENCE);
        for (int depth = 2; depth <= 3; depth++) {
            start(italian, mirrored);
            EXPECT_EQ(scout(beta, depth), q > eval + 50 ? q : eval + 50) << depth;
            const HashEntry e = entry_here();
            EXPECT_NE(e.lower_depth, depth);
            EXPECT_NE(e.upper_depth, depth);
        }
        // At depth 4 the moves are searched and the node stores its bound.
        start(italian, mirrored);
        scout(beta, 4);
        EXPECT_EQ(deepest(entry_here()), 4);
    }
}

enum NullOutcome {
    NULL_STORED,    // fail-high by the null move, a move-less lower bound of the node's depth
    NULL_UNSTORED,  // fail-high by the null move, nothing stored at the node's depth
    NULL_REFUSED,   // no null move: the moves were searched and the node stored its own bound
};

struct NullCase {
    const char* fen;
    int depth;
    int32_t beta;  // relative to the static evaluation unless absolute
    bool absolute;
    SearchFlags flags;
    NullOutcome outcome;
    const char* why;
};

const NullCase null_cases[] = {
    {quiet_opening, 11, -150, false, CHILD_FLAGS, NULL_STORED, "depth 11 stores the null move's bound"},
    {quiet_opening, 12, -150, false, CHILD_FLAGS, NULL_UNSTORED, "depth 12, after internal deepening: no store"},
    {quiet_opening, 11, -150, false, CHILD_FLAGS | EXPECT_FAIL_LOW, NULL_REFUSED, "expected to fail low"},
    {kings_and_pawns, 11, -150, false, CHILD_FLAGS, NULL_REFUSED, "only king and pawns"},
    {pawn_on_b2, 11, -30000, true, CHILD_FLAGS, NULL_REFUSED, "beta below -29999"},
    {pawn_on_b2, 11, -29999, true, CHILD_FLAGS, NULL_STORED, "beta -29999"},
    {pawn_on_b2, 9, -50, false, CHILD_FLAGS, NULL_REFUSED, "a pawn about to promote at depth 9"},
    {pawn_on_b2_blocked, 9, -50, false, CHILD_FLAGS, NULL_STORED, "the promotion square is blocked"},
};

TEST(ScoutPruning, NullMoveConditionsAndItsStore) {
    for (const NullCase& c : null_cases) {
        for (int mirrored = 0; mirrored < 2; mirrored++) {
            const int32_t beta = c.absolute ? c.beta : eval_of(c.fen, mirrored) + c.beta;
            start(c.fen, mirrored);
            const int32_t v = scout(beta, c.depth, c.flags);
            const HashEntry e = entry_here();
            const std::string what = std::string(c.why) + ": " + colour_fen(c.fen, mirrored);
            switch (c.outcome) {
                case NULL_STORED:
                    EXPECT_GE(v, beta) << what;
                    EXPECT_EQ(e.lower_depth, c.depth) << what;
                    EXPECT_EQ(e.move, 0) << what;
                    EXPECT_EQ(e.lower_bound, v) << what;
                    break;
                case NULL_UNSTORED:
                    EXPECT_GE(v, beta) << what;
                    EXPECT_NE(e.lower_depth, c.depth) << what;
                    EXPECT_NE(e.upper_depth, c.depth) << what;
                    break;
                case NULL_REFUSED:
                    EXPECT_TRUE((e.lower_depth == c.depth && e.move != 0) || e.upper_depth == c.depth) << what;
                    break;
            }
        }
    }
}

TEST(ScoutResults, ClampedToTheWindowFromDepth10) {
    // No null move and no internal deepening, so the values come from the moves.
    const SearchFlags flags = CHILD_FLAGS | EXPECT_FAIL_LOW;
    for (int mirrored = 0; mirrored < 2; mirrored++) {
        const int32_t eval = eval_of(italian, mirrored);
        int32_t beta = eval - 200;
        start(italian, mirrored);
        EXPECT_EQ(scout(beta, 10, flags), beta);
        HashEntry e = entry_here();
        EXPECT_EQ(e.lower_depth, 10);
        EXPECT_EQ(e.lower_bound, beta);
        start(italian, mirrored);
        EXPECT_GT(scout(beta, 9, flags), beta);

        beta = eval + 300;
        start(italian, mirrored);
        EXPECT_EQ(scout(beta, 10, flags), beta - 1);
        e = entry_here();
        EXPECT_EQ(e.upper_depth, 10);
        EXPECT_EQ(e.upper_bound, beta - 1);
        start(italian, mirrored);
        const int32_t v = scout(beta, 9, flags);
        EXPECT_LT(v, beta - 1);
        EXPECT_EQ(entry_here().upper_bound, v);
    }
}

TEST(ScoutInCheck, MatedNodeNearTheHorizonReturnsTheMarginValue) {
    const char* fen = "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1";
    for (int mirrored = 0; mirrored < 2; mirrored++) {
        const int32_t eval = eval_of(fen, mirrored);
        start(fen, mirrored);
        EXPECT_EQ(scout(eval, 4), -32760);
        EXPECT_FALSE(stored_here());
        // From depth 3 down the node generates only captures worth the gap.
        start(fen, mirrored);
        EXPECT_EQ(scout(eval, 3), eval - 10);
        start(fen, mirrored);
        EXPECT_EQ(scout(eval + 300, 3), eval + 200);
        start(fen, mirrored);
        EXPECT_EQ(scout(eval + 1500, 2), eval + 1400);
        EXPECT_FALSE(stored_here());
        // Far enough above beta, mate again.
        start(fen, mirrored);
        EXPECT_EQ(scout(eval - 20, 3), -32760);
    }
}

TEST(ScoutHash, LowerBoundWithoutMoveIsNoUsableBound) {
    // A lower bound above beta too shallow to cut: without a move it must
    // change nothing; with one it lets the node skip internal deepening.
    for (int mirrored = 0; mirrored < 2; mirrored++) {
        const int32_t eval = eval_of(italian, mirrored);
        const int32_t beta = eval - 50;
        const int depth = 14;
        start(italian, mirrored);
        scout(beta, depth);
        const uint64_t plain = local_nodes;

        start(italian, mirrored);
        hash_store_lower(0, beta + 100, 5);
        scout(beta, depth);
        EXPECT_EQ(local_nodes, plain);

        start(italian, mirrored);
        hash_store_lower(parse_move(colour_move("e1g1", mirrored)), beta + 100, 6);
        scout(beta, depth);
        EXPECT_NE(local_nodes, plain);
    }
}

}  // namespace
