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
#include "support/perft_walk.h"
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

// What a search must leave as it found it.
struct PositionImage {
    Board board_image;
    PlyState* state;
    int32_t top;
    ZobristKey key, pawn_key;
    int32_t material_index;
    PackedScore pst_sum;

    PositionImage()
        : board_image(board), state(cur_state), top(key_history_top), key(cur_state->key),
          pawn_key(cur_state->pawn_key), material_index(cur_state->material_index), pst_sum(cur_state->pst_sum) {}

    // Empty when nothing changed, else what did.
    std::string changes() const {
        std::string out;
        if (memcmp(&board_image, &board, sizeof board) != 0) out += " board";
        if (state != cur_state) out += " record";
        if (top != key_history_top) out += " key-history";
        if (key != cur_state->key || pawn_key != cur_state->pawn_key) out += " keys";
        if (material_index != cur_state->material_index || pst_sum != cur_state->pst_sum) out += " material";
        // The men's sets agree with the squares.
        for (int code = 2; code < 16; code++)
            for (int s = 0; s < 64; s++)
                if (((board.piece_bits[code] >> s) & 1) != (board.square_piece[s] == code)) return out + " sets";
        return out;
    }
};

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
    // Mated, and the knight that would cover e1 is pinned.
    const char* mated_pinned = "k6r/8/8/8/4b3/8/6N1/r6K w - - 0 1";
    const char* stalemated = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";
    for (int mirrored = 0; mirrored < 2; mirrored++) {
        for (int depth = 2; depth <= 12; depth++) {
            start(mated, mirrored);
            EXPECT_EQ(pv(-32760, 32760, depth), -32760) << why(colour_fen(mated, mirrored), depth);
            start(mated_pinned, mirrored);
            EXPECT_EQ(pv(-32760, 32760, depth), -32760) << why(colour_fen(mated_pinned, mirrored), depth);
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

// The moves so far become the game before the search: the current position
// is the root, as the driver makes it.
void root_here() {
    if (cur_state != ply_states) memcpy(ply_states, cur_state, sizeof(PlyState));
    cur_state = ply_states;
}

TEST(SearchDraws, RepetitionOfAPositionPlayedBeforeTheSearch) {
    // A queen down, black can only hope to bring back a position of the game.
    const char* fen = "4k1n1/8/8/8/8/8/8/Q3K1N1 w - - 0 1";
    const std::vector<std::string> shuffle = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (int mirrored = 0; mirrored < 2; mirrored++) {
        // Seen once before the search, the position after f6g8 draws nothing:
        // white need not repeat.
        start(fen, mirrored);
        for (int i = 0; i < 3; i++) play({colour_move(shuffle[i], mirrored)});
        root_here();
        EXPECT_LT(pv(-32760, 32760, 6), -500);
        // Seen twice, it would come a third time.
        start(fen, mirrored);
        for (int i = 0; i < 7; i++) play({colour_move(shuffle[i % 4], mirrored)});
        root_here();
        EXPECT_EQ(pv(-32760, 32760, 6), 0);
        EXPECT_EQ(move_name((Move)cur_state->best_move), colour_move("f6g8", mirrored));
        // The same position without that history is lost.
        start(colour_fen("4k3/8/5n2/8/8/8/8/Q3K1N1 b - - 3 2", mirrored));
        EXPECT_LT(pv(-32760, 32760, 6), -500);
    }
}

// As if the position had been reached by that many reversible plies, none
// of them repeating it (the set-up does not read the FEN's counters).
void reversible_history(int plies) {
    for (int i = 0; i < plies; i++) key_history[i] = 0x9E3779B97F4A7C15ull * (i + 1);
    key_history[plies] = cur_state->key;
    key_history_top = plies;
    cur_state->reversible_plies = (uint8_t)plies;
}

TEST(SearchDraws, FiftyMoveRuleFromTheHundredthReversiblePly) {
    const char* fen = "4k3/8/8/8/8/8/8/Q3K3 w - - 0 1";
    // Mate in one by a quiet move.
    const char* mate_in_one = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
    for (int mirrored = 0; mirrored < 2; mirrored++) {
        start(fen, mirrored);
        reversible_history(100);
        EXPECT_EQ(scout(1, 4), 0);
        EXPECT_EQ(pv(-32760, 32760, 2), 0);
        EXPECT_EQ(local_nodes, 0u);
        // One less: the node is searched, and its moves, which reach 100,
        // score 0.
        start(fen, mirrored);
        reversible_history(99);
        EXPECT_EQ(pv(-32760, 32760, 4), 0);
        EXPECT_GT(local_nodes, 0u);
        start(fen, mirrored);
        reversible_history(99);
        EXPECT_GE(scout(1, 4), 1);
        // A mate by the hundredth ply counts.
        start(mate_in_one, mirrored);
        reversible_history(99);
        EXPECT_EQ(pv(-32760, 32760, 4), 32759);
        EXPECT_EQ(move_name((Move)cur_state->best_move), colour_move("a1a8", mirrored));
        // One ply later it comes too late.
        start(mate_in_one, mirrored);
        reversible_history(100);
        EXPECT_EQ(pv(-32760, 32760, 4), 0);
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
    int upper_depth = 0;  // when not 0, a move-less upper bound of beta - 50 stored before
};

const NullCase null_cases[] = {
    {quiet_opening, 11, -150, false, CHILD_FLAGS, NULL_STORED, "depth 11 stores the null move's bound"},
    {quiet_opening, 12, -150, false, CHILD_FLAGS, NULL_UNSTORED, "depth 12, after internal deepening: no store"},
    {quiet_opening, 12, -150, false, CHILD_FLAGS, NULL_REFUSED,
     "depth 12 without a lower bound (a stored upper bound spares the internal deepening)", 4},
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
            if (c.upper_depth) hash_store_upper(beta - 50, c.upper_depth);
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

TEST(ScoutInCheck, HashMoveThatIgnoresTheCheckIsTakenBack) {
    // The rook move fits the men but leaves the king in check: the node
    // makes it, finds the king attacked, takes it back and searches on as
    // without it (one move more made).
    const char* fen = "4k3/8/8/8/8/8/8/r3K2R w K - 0 1";
    for (int mirrored = 0; mirrored < 2; mirrored++) {
        const int32_t eval = eval_of(fen, mirrored);
        // The same entry, without bounds, once without and once with the move.
        start(fen, mirrored);
        hash_store_upper(32000, 0);
        const int32_t clean = scout(eval, 6);
        const uint64_t clean_nodes = local_nodes;
        start(fen, mirrored);
        const Move ignoring = parse_move(colour_move("h1h5", mirrored));
        ASSERT_EQ(stored_valid_for_side_to_move(ignoring), 1);
        hash_store_upper(32000, 0);
        hash_probe(cur_state->key)->move = ignoring;
        const PositionImage before;
        EXPECT_EQ(scout(eval, 6), clean);
        EXPECT_EQ(local_nodes, clean_nodes + 1);
        EXPECT_EQ(before.changes(), "");
    }
}

TEST(ScoutHash, BoundsFromTheTablesComeBackAsStored) {
    for (int mirrored = 0; mirrored < 2; mirrored++) {
        const int32_t eval = eval_of(quiet_opening, mirrored);
        const int32_t beta = eval + 20;
        const Move bishop_move = parse_move(colour_move("f1c4", mirrored));
        // Deep enough bounds end the node unclamped, even from depth 10 on.
        start(quiet_opening, mirrored);
        hash_store_upper(beta - 77, 12);
        EXPECT_EQ(scout(beta, 12), beta - 77);
        EXPECT_EQ(local_nodes, 0u);
        start(quiet_opening, mirrored);
        hash_store_lower(bishop_move, beta + 66, 12);
        EXPECT_EQ(scout(beta, 12), beta + 66);
        EXPECT_EQ(cur_state->best_move, bishop_move);
        EXPECT_EQ(local_nodes, 0u);
        // The PV hash is asked beyond depth 19 only, and copied into the main hash.
        start(quiet_opening, mirrored);
        pv_hash_store(bishop_move, beta + 5, 30, 0, 0);
        EXPECT_EQ(scout(beta, 20, CHILD_FLAGS | EXPECT_FAIL_LOW), beta + 5);
        EXPECT_EQ(local_nodes, 0u);
        const HashEntry e = entry_here();
        EXPECT_EQ(e.lower_bound, beta + 5);
        EXPECT_EQ(e.lower_depth, 30);
        EXPECT_EQ(e.upper_bound, beta + 5);
        EXPECT_EQ(e.upper_depth, 30);
        start(quiet_opening, mirrored);
        pv_hash_store(bishop_move, beta + 5, 30, 0, 0);
        scout(beta, 19, CHILD_FLAGS | EXPECT_FAIL_LOW);
        EXPECT_GT(local_nodes, 0u);
    }
}

TEST(ScoutInCheck, SingleEvasionIsExtended) {
    // The rook's check leaves only Kh2, searched at the node's own depth.
    const char* fen = "k7/8/8/8/8/8/6P1/r6K w - - 0 1";
    for (int mirrored = 0; mirrored < 2; mirrored++) {
        const int32_t eval = eval_of(fen, mirrored);
        const Move reply = parse_move(colour_move("h1h2", mirrored));
        start(fen, mirrored);
        scout(eval, 8);
        EXPECT_EQ(deepest(entry_after(reply)), 8) << colour_fen(fen, mirrored);
        start(fen, mirrored);
        pv(-32760, 32760, 8);
        EXPECT_EQ(deepest(entry_after(reply)), 8) << colour_fen(fen, mirrored);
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

// ------------------------------------------------------ exclusion search ---

int32_t exclusion(int32_t beta, int32_t depth, Move skipped) {
    return white_to_move() ? exclusion_search_white(beta, depth, skipped) : exclusion_search_black(beta, depth, skipped);
}

TEST(ExclusionSearch, SkippedMoveReversalAndFutilityMode) {
    for (int mirrored = 0; mirrored < 2; mirrored++) {
        // The reversal position: taking the king back to g8 is the only move.
        std::vector<std::string> moves;
        for (const std::string& m : reversal_moves) moves.push_back(colour_move(m, mirrored));
        const Move back = parse_move(colour_move("h8g8", mirrored));
        const struct {
            int32_t beta;
            Move skipped;
            bool searched;
            const char* why;
        } cases[] = {
            {-400, back, false, "no move but the skipped one"},
            {1, 0, false, "the reversal move is counted, not searched"},
            {0, 0, true, "with beta 0 the reversal rule is off"},
        };
        for (const auto& c : cases) {
            start(reversal_fen, mirrored);
            play(moves);
            evaluate_position();
            local_nodes = 0;
            const int32_t v = exclusion(c.beta, 20, c.skipped);
            EXPECT_EQ(local_nodes > 0, c.searched) << c.why;
            if (!c.searched) {
                EXPECT_EQ(v, c.beta - 1) << c.why;
            }
        }
        // Futility mode at depth 8 (fv = eval + 166): in a position without
        // captures or checks nothing is searched and beta - 1 comes back.
        const char* quiet = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";
        const int32_t eval = eval_of(quiet, mirrored);
        start(quiet, mirrored);
        evaluate_position();
        EXPECT_EQ(exclusion(eval + 167, 8, 0), eval + 166);
        EXPECT_EQ(local_nodes, 0u);
        start(quiet, mirrored);
        evaluate_position();
        exclusion(eval + 166, 8, 0);
        EXPECT_GT(local_nodes, 0u);
    }
}

// ------------------------------------------------------------ PV search ---

TEST(PvSearchResults, FailLowGivesAlphaAndACutOffItsValue) {
    for (int mirrored = 0; mirrored < 2; mirrored++) {
        start(italian, mirrored);
        const int32_t value = pv(-32760, 32760, 8);
        // Far above the value: alpha itself, stored as an upper bound.
        start(italian, mirrored);
        EXPECT_EQ(pv(value + 300, value + 400, 8), value + 300);
        HashEntry e = entry_here();
        EXPECT_EQ(e.upper_depth, 8);
        EXPECT_EQ(e.upper_bound, value + 300);
        PvHashEntry p;
        EXPECT_FALSE(pv_entry_here(p));
        // Far below: the value that reached beta, a lower bound with its move.
        start(italian, mirrored);
        const int32_t v = pv(value - 400, value - 300, 8);
        EXPECT_GE(v, value - 300);
        e = entry_here();
        EXPECT_EQ(e.lower_depth, 8);
        EXPECT_EQ(e.lower_bound, v);
        EXPECT_EQ(e.move, cur_state->best_move);
        EXPECT_NE(e.move, 0);
    }
}

TEST(PvSearchHash, PvEntryAnswersOnlyWithThePvHashOption) {
    for (int mirrored = 0; mirrored < 2; mirrored++) {
        const Move castle = parse_move(colour_move("e1g1", mirrored));
        // Deep enough: the node ends at once with the entry's value and move.
        start(italian, mirrored);
        pv_hash_store(castle, 123, 10, 0, 0);
        EXPECT_EQ(pv(-32760, 32760, 10), 123);
        EXPECT_EQ(local_nodes, 0u);
        EXPECT_EQ(cur_state->best_move, castle);
        HashEntry e = entry_here();  // copied into the main hash
        EXPECT_EQ(e.move, castle);
        EXPECT_EQ(e.lower_bound, 123);
        EXPECT_EQ(e.upper_bound, 123);
        EXPECT_EQ(e.lower_depth, 10);
        EXPECT_EQ(e.upper_depth, 10);
        // Also without a move.
        start(italian, mirrored);
        pv_hash_store(0, 77, 11, 0, 0);
        EXPECT_EQ(pv(-32760, 32760, 10), 77);
        EXPECT_EQ(cur_state->best_move, 0);
        // Too shallow: searched.
        start(italian, mirrored);
        pv_hash_store(castle, 123, 9, 0, 0);
        EXPECT_NE(pv(-32760, 32760, 10), 123);
        EXPECT_GT(local_nodes, 0u);

        // With the option off the node is searched, and the entry still
        // reaches the main hash, where the shallower stores of the search
        // leave it.
        start(italian, mirrored);
        pv_hash_option = 0;
        pv_hash_store(castle, 123, 12, 0, 0);
        EXPECT_NE(pv(-32760, 32760, 10), 123);
        EXPECT_GT(local_nodes, 0u);
        pv_hash_option = 1;
        e = entry_here();
        EXPECT_EQ(e.lower_bound, 123);
        EXPECT_EQ(e.lower_depth, 12);
        EXPECT_EQ(e.upper_bound, 123);
        EXPECT_EQ(e.upper_depth, 12);
    }
}

TEST(PvSearchHash, MainHashNeverEndsAPvNode) {
    for (int mirrored = 0; mirrored < 2; mirrored++) {
        start(italian, mirrored);
        hash_store_lower(parse_move(colour_move("e1g1", mirrored)), 555, 200);
        hash_store_upper(555, 200);
        EXPECT_NE(pv(-32760, 32760, 8), 555);
        EXPECT_GT(local_nodes, 0u);
    }
}

// The knight check wins the queen; the hash entry promises far more than
// any other move can reach, so the singular test succeeds whenever it runs.
const char* const fork_fen = "q3k3/8/8/1N6/8/8/PPP5/4K3 w - - 0 1";

struct SingularCase {
    const char* hash_move;
    int flags_extension;  // of the move that led to the node
    int child_depth;      // depth the hash move is searched at from depth 12
    const char* why;
    bool true_value = false;  // the entry holds the node's value at the singular depth instead of a promise
};

const SingularCase singular_cases[] = {
    {"b5c7", 0, 13, "a check (ext 2) skips the first level and gets 3 from the second"},
    {"b5c7", 1, 12, "after an extended move a check is not tested"},
    {"c2c3", 0, 13, "a quiet move passes both levels"},
    {"c2c3", 1, 12, "after an extended move the levels give 1 and 2"},
    {"c2c3", 2, 11, "after a doubly extended move both give 1"},
    {"b5c7", 0, 13, "only the skipped move reaches the bound", true},
};

TEST(PvSearchSingular, TwoLevelsAndTheExtensionTheyGive) {
    const int32_t promise = 20000;
    for (const SingularCase& c : singular_cases) {
        for (int mirrored = 0; mirrored < 2; mirrored++) {
            start(fork_fen, mirrored);
            const Move hash_move = parse_move(colour_move(c.hash_move, mirrored));
            const int32_t g = c.true_value ? pv(-32760, 32760, 6) : promise;
            start(fork_fen, mirrored);
            // Deep enough for the test (the singular depth is 6), not deep
            // enough to end the node, and no internal deepening.
            pv_hash_store(hash_move, g, 11, 0, 0);
            pv(-32760, 32760, 12, c.flags_extension << 16);
            const std::string what = std::string(c.why) + ": " + colour_fen(fork_fen, mirrored);
            EXPECT_EQ(deepest(entry_after(hash_move)), c.child_depth) << what;
            if (std::string(c.hash_move) == "b5c7") {
                PvHashEntry p;
                ASSERT_TRUE(pv_entry_here(p));
                EXPECT_EQ(p.move, hash_move) << what;
                EXPECT_EQ(p.singular_depth, c.child_depth == 13 ? 6 : 0) << what;
                if (c.child_depth == 13) {
                    EXPECT_EQ(p.singular_bound, g - 12 - 1) << what;
                }
            }
        }
    }
}

TEST(PvSearchReductions, LateQuietMovesByTheirNumber) {
    // With the hash move first and no internal deepening, the quiet moves
    // come in the picker's order; at depth 12 a quiet move's new depth is 10.
    const char* fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    for (int mirrored = 0; mirrored < 2; mirrored++) {
        start(fen, mirrored);
        const Move hash_move = parse_move(colour_move("e2e4", mirrored));
        std::vector<Move> order = {hash_move};
        for (const auto& p : picker_output(STAGE_CAPTURES)) {
            ASSERT_EQ(p.second, STAGE_QUIET);
            if (p.first != hash_move) order.push_back(p.first);
        }
        ASSERT_EQ(order.size(), 20u);
        start(fen, mirrored);
        pv_hash_store(hash_move, 0, 4, 0, 0);
        pv(-32760, 32760, 12);
        const struct {
            size_t n;
            int depth;
        } expected[] = {{2, 10}, {3, 10}, {4, 9}, {7, 9}, {8, 8}, {15, 8}, {16, 7}, {20, 7}};
        for (const auto& x : expected)
            EXPECT_EQ(deepest(entry_after(order[x.n - 1])), x.depth)
                << "move " << x.n << " " << move_name(order[x.n - 1]) << " in " << colour_fen(fen, mirrored);
    }
}

// ------------------------------------------------- the last ply records ---

// Knights out and back from the start position until the current record
// is the target, with a null move whenever the reversible plies grow long.
void advance_to(int target) {
    while (current_ply() < target) {
        evaluate_position();
        if (cur_state->reversible_plies >= 40) {
            apply_null_move();
            continue;
        }
        const bool white = white_to_move();
        const bool home = board.square_piece[square_of(white ? "g1" : "g8")] != 0;
        make_for_side_to_move(parse_move(white ? (home ? "g1f3" : "f3g1") : (home ? "g8f6" : "f6g8")));
    }
    evaluate_position();
}

// The same with null moves only, from any position not in check.
void pass_to(int target) {
    while (current_ply() < target) {
        evaluate_position();
        apply_null_move();
    }
    evaluate_position();
}

struct ChainCase {
    const char* fen;
    bool knights;  // reach the records by knight moves (else by null moves)
    int first_record, record_step;
    std::vector<int> depths;
    int beta_step;
};

TEST(SearchPlyLimit, NullMoveChainsAtTheLastRecordsStayInside) {
    // Around the static evaluation both sides may pass in turn: each pass
    // costs 8 half-plies, so these depths give chains of up to five passes
    // that run into the last records. The tactical positions bring checks,
    // evasions and singular tests to those records as well.
    const ChainCase cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", true, 118, 1, {4, 9, 12, 13, 16, 20, 28, 44}, 1},
        {"r3k2r/pp1q1ppp/2n5/3pP3/1b1P4/2N2N2/PP1Q1PPP/R3K2R w KQkq - 0 1", false, 121, 2, {9, 13, 20, 44}, 2},
        {"3k4/r6p/3b4/2Qb4/1P6/8/P4P1P/4R1K1 w - - 0 36", false, 121, 2, {9, 13, 20, 44}, 2},
    };
    const SearchFlags flag_sets[] = {PROBE_HASH_IN_QUIESCENCE, PROBE_HASH_IN_QUIESCENCE | EVALUATE_ON_ENTRY,
                                     CHILD_FLAGS};
    for (const ChainCase& c : cases) {
        for (int record = c.first_record; record <= 127; record += c.record_step) {
            start(c.fen);
            if (c.knights) advance_to(record);
            else pass_to(record);
            const int32_t eval = cur_state->eval_score;
            for (int depth : c.depths) {
                const std::string what = std::string(c.fen) + " at record " + std::to_string(record) + ", depth " +
                                         std::to_string(depth);
                for (SearchFlags flags : flag_sets) {
                    for (int32_t beta = eval - 2; beta <= eval + 3; beta += c.beta_step) {
                        const PositionImage before;
                        const int32_t v = scout(beta, depth, flags);
                        EXPECT_EQ(before.changes(), "") << "scout: " << what;
                        EXPECT_LE(v, 32760);
                        EXPECT_GE(v, -32760);
                        evaluate_position();
                    }
                }
                const PositionImage before;
                const int32_t v = pv(eval - 50, eval + 50, depth);
                EXPECT_EQ(before.changes(), "") << "PV: " << what;
                EXPECT_LE(v, 32760);
                EXPECT_GE(v, -32760);
            }
        }
    }
}

// ------------------------------------------------- hash moves that lie ---

// The keys of the position and of those one and two plies below it.
std::vector<ZobristKey> keys_below(int plies) {
    std::vector<ZobristKey> keys = {cur_state->key};
    if (plies == 0) return keys;
    for (const auto& p : picker_output(side_to_move_in_check() ? STAGE_EVASIONS : STAGE_CAPTURES)) {
        if (!legal_for_side_to_move(p.first)) continue;
        evaluate_position();
        make_for_side_to_move(p.first);
        for (ZobristKey k : keys_below(plies - 1)) keys.push_back(k);
        unmake_for_side_that_moved(p.first);
    }
    return keys;
}

// A move that cannot be played in most positions: any 16 bits.
Move lying_move(TestRandom& random) {
    Move m = (Move)random.next();
    return m ? m : (Move)1;
}

// Writes a main-hash entry for the key: only a move (no bound), or with
// shallow bounds as well, into its bucket's first free place.
void plant_entry(ZobristKey key, Move move, bool with_bounds, TestRandom& random) {
    HashEntry* e = hash_probe(key);
    if (!e) {
        e = hash_bucket(key);
        for (int i = 0; i < HASH_BUCKET_ENTRIES && e->key_low; i++) e++;
        if (e->key_low) return;
    }
    memset(e, 0, sizeof *e);
    e->key_low = (uint32_t)key;
    e->move = move;
    if (with_bounds) {
        e->lower_bound = (int16_t)((int)(random.next() % 600) - 300);
        e->lower_depth = (uint8_t)(1 + random.next() % 6);
        e->upper_bound = (int16_t)(e->lower_bound + (int)(random.next() % 300));
        e->upper_depth = (uint8_t)(random.next() % 6);
    }
}

void plant_pv_entry(ZobristKey key, Move move, TestRandom& random) {
    PvHashEntry* e = pv_hash_bucket(key);
    memset(e, 0, sizeof *e);
    e->key_low = (uint32_t)key;
    e->move = move;
    e->value = (int16_t)((int)(random.next() % 600) - 300);
    e->depth = (uint8_t)(1 + random.next() % 5);
    e->singular_depth = (uint8_t)(random.next() % 8);
    e->singular_bound = (int16_t)(e->value - 20);
}

std::vector<std::string> lying_hash_positions() {
    std::vector<std::string> fens = {
        "4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1",          // a pinned knight
        "4k3/8/8/8/8/8/8/r3K2R w K - 0 1",           // in check, castling right kept
        "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",      // castling both ways
        "8/8/8/KPp4r/8/8/8/7k w - c6 0 1",           // en passant along a pinned rank
        "4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1",         // promotions
    };
    const std::vector<std::string> games = read_data_lines("game_positions.txt");
    for (size_t i = 0; i < games.size() && fens.size() < 25; i += 23) fens.push_back(games[i]);
    return fens;
}

struct Lie {
    ZobristKey key;
    Move move;
};

// Whether a stored move may not be played here: it does not fit the men, or
// (out of check) it leaves the own king attacked. In check the search makes
// a fitting move to find out whether it answers the check, so only moves
// that do not fit are lies there.
bool unplayable(Move m) {
    if (!stored_valid_for_side_to_move(m)) return true;
    return !side_to_move_in_check() && !legal_for_side_to_move(m);
}

// For the position and those up to `plies` below it, one move of the pool
// (taken in turn) that may not be played there.
void collect_lies(int plies, const std::vector<Move>& pool, size_t& next, std::vector<Lie>& out) {
    evaluate_position();
    for (size_t tries = 0; tries < pool.size(); tries++) {
        const Move m = pool[next++ % pool.size()];
        if (unplayable(m)) {
            out.push_back({cur_state->key, m});
            break;
        }
    }
    if (plies == 0) return;
    for (const auto& p : picker_output(side_to_move_in_check() ? STAGE_EVASIONS : STAGE_CAPTURES)) {
        if (!legal_for_side_to_move(p.first)) continue;
        evaluate_position();
        make_for_side_to_move(p.first);
        collect_lies(plies - 1, pool, next, out);
        unmake_for_side_that_moved(p.first);
    }
}

TEST(SearchHashMoves, MovesFromEntriesThatDoNotFitAreNeverPlayed) {
    // A torn or colliding entry whose key matches but whose move may not be
    // played in the position: the null-window search must search exactly as
    // if the entry had no move.
    TestRandom random(0x5c0417);
    for (const std::string& fen : lying_hash_positions()) {
        for (int mirrored = 0; mirrored < 2; mirrored++) {
            start(fen, mirrored);
            evaluate_position();
            // Moves of the root that leave the king attacked, moves of the
            // other side, and random words.
            std::vector<Move> pool;
            for (const auto& p : picker_output(side_to_move_in_check() ? STAGE_EVASIONS : STAGE_CAPTURES))
                if (!legal_for_side_to_move(p.first)) pool.push_back(p.first);
            apply_null_move();
            for (const auto& p : picker_output(STAGE_CAPTURES)) pool.push_back(p.first);
            cur_state--;
            key_history_top--;
            for (int i = 0; i < 16; i++) pool.push_back(lying_move(random));
            std::vector<Lie> lies;
            size_t next = 0;
            collect_lies(2, pool, next, lies);
            ASSERT_FALSE(lies.empty());

            // Expected to fail low, the root tries no null move and comes to
            // its hash move at once; then the usual node.
            const int32_t eval = static_eval();
            const struct {
                int32_t beta;
                SearchFlags flags;
            } calls[] = {{eval + 1, CHILD_FLAGS | EXPECT_FAIL_LOW}, {eval - 30, CHILD_FLAGS}};
            for (const auto& call : calls) {
                uint64_t nodes[2];
                int32_t values[2];
                for (int lying = 0; lying < 2; lying++) {
                    start(fen, mirrored);
                    for (const Lie& l : lies) plant_entry(l.key, lying ? l.move : 0, false, random);
                    const PositionImage before;
                    values[lying] = scout(call.beta, 8, call.flags);
                    nodes[lying] = local_nodes;
                    EXPECT_EQ(before.changes(), "") << colour_fen(fen, mirrored);
                }
                EXPECT_EQ(values[1], values[0]) << colour_fen(fen, mirrored);
                EXPECT_EQ(nodes[1], nodes[0]) << colour_fen(fen, mirrored);
            }
        }
    }
}

TEST(SearchHashMoves, LyingEntriesAndKillersNeverCorruptThePosition) {
    // Entries with bounds and PV entries with moves that do not fit, and
    // killers that do not fit either: the searches may come to any value,
    // but the board, the keys and the records come back as they were.
    TestRandom random(0x70a5);
    for (const std::string& fen : lying_hash_positions()) {
        for (int mirrored = 0; mirrored < 2; mirrored++) {
            for (int round = 0; round < 2; round++) {
                start(fen, mirrored);
                evaluate_position();
                for (ZobristKey k : keys_below(2)) {
                    plant_entry(k, lying_move(random), true, random);
                    plant_pv_entry(k, lying_move(random), random);
                }
                for (int r = 1; r < MAX_PLY; r++) {
                    ply_states[r].killer1 = lying_move(random);
                    ply_states[r].killer2 = lying_move(random);
                }
                const PositionImage before;
                const int32_t v = round ? pv(-32760, 32760, 8) : scout(cur_state->eval_score, 10);
                const std::string what = colour_fen(fen, mirrored) + (round ? " (PV)" : " (scout)");
                EXPECT_EQ(before.changes(), "") << what;
                EXPECT_LE(v, 32760) << what;
                EXPECT_GE(v, -32760) << what;
            }
        }
    }
}

}  // namespace
