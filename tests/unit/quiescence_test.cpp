// The quiescence searches, rule by rule, each case for white and, on the
// colour-mirrored board, for black.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "board/picker.h"
#include "board/position.h"
#include "board/setup.h"
#include "eval/evaluate.h"
#include "search/hash.h"
#include "search/search.h"
#include "support/engine_env.h"
#include "support/move_lists.h"
#include "support/perft_walk.h"

namespace {

const int32_t INF = 32760;

class Quiescence : public ::testing::TestWithParam<bool> {
protected:
    int32_t eval = 0;

    void SetUp() override { fresh_tables(); }
    void TearDown() override {
        fresh_tables();
        setup_or_fail(start_fen);
    }
    bool mirrored() const { return GetParam(); }
    // Children evaluate and so write the gain table; runs that are compared
    // start from the same tables.
    void fresh_tables() {
        clear_hash_tables();
        memset(gain_table, 0, sizeof gain_table);
    }
    std::string text(const char* move) const { return mirrored() ? mirror_move_text(move) : std::string(move); }
    Move move(const char* t) const { return parse_move(text(t)); }

    // The position (mirrored for black) after the given moves, evaluated.
    void position(const char* fen, const std::vector<const char*>& moves = {}) {
        setup_or_fail(mirrored() ? mirror_fen(fen) : std::string(fen));
        for (const char* t : moves) {
            const Move m = move(t);
            ASSERT_NE(m, 0) << t;
            make_for_side_to_move(m);
        }
        evaluate_position();
        eval = cur_state->eval_score;
    }
    void gain(const char* t, int16_t value) {
        const Move m = move(t);
        gain_table[board.square_piece[move_from(m)]][m & 0xFFF] = value;
    }
    bool white() const { return cur_state->side_to_move == WHITE; }
    // The record after this one shows what was searched: cleared first.
    void start() {
        local_nodes = 0;
        if (current_ply() + 1 < MAX_PLY) cur_state[1].last_move = 0;
    }
    int32_t search(int32_t alpha, int32_t beta, int32_t qdepth, SearchFlags flags) {
        start();
        return white() ? quiescence_search_white(alpha, beta, qdepth, flags)
                       : quiescence_search_black(alpha, beta, qdepth, flags);
    }
    int32_t evasion(int32_t alpha, int32_t beta, int32_t qdepth, SearchFlags flags) {
        start();
        return white() ? quiescence_search_evasion_white(alpha, beta, qdepth, flags)
                       : quiescence_search_evasion_black(alpha, beta, qdepth, flags);
    }
    const HashEntry* stored() const { return hash_probe(cur_state->key); }
    // The last move the search made from this record (the record after it
    // keeps it).
    std::string last_searched() const { return move_name(cur_state[1].last_move); }
    // Writes a main-hash entry for the current position.
    HashEntry& entry(Move m, int lower, int lower_depth, int upper, int upper_depth) {
        HashEntry& e = *hash_bucket(cur_state->key);
        e.key_low = (uint32_t)cur_state->key;
        e.age = 77;
        e.move = m;
        e.lower_bound = (int16_t)lower;
        e.lower_depth = (uint8_t)lower_depth;
        e.upper_bound = (int16_t)upper;
        e.upper_depth = (uint8_t)upper_depth;
        e.reserved = 0;
        return e;
    }
};

INSTANTIATE_TEST_SUITE_P(BothColours, Quiescence, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Black" : "White"; });

// Nothing to search in the start position: the stand pat decides.
TEST_P(Quiescence, StandPatAtOrAboveBetaReturnsEvalPlusThreeAndStoresNothing) {
    position(start_fen);
    for (int32_t beta : {eval + 3, eval + 2, eval - 100}) {
        SCOPED_TRACE(beta - eval);
        EXPECT_EQ(search(beta - 50, beta, 1, CHILD_FLAGS), eval + 3);
        EXPECT_EQ(stored(), nullptr);
        EXPECT_EQ(local_nodes, 0u);
    }
    EXPECT_EQ(search(eval - 10, eval + 4, 1, CHILD_FLAGS), eval + 3);
    const HashEntry* e = stored();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->upper_bound, eval + 3);
    EXPECT_EQ(e->upper_depth, 1);
    EXPECT_EQ(e->lower_depth, 0);
}

struct MarginCase {
    const char* fen;
    int32_t threshold;  // alpha above eval + threshold takes the victim's kind off the targets
    int32_t best;       // and the node is then worth eval + best
    const char* victim;
};

const MarginCase margin_cases[] = {
    {"k7/3p4/8/8/8/8/8/3Q2K1 w - - 0 1", 199, 200, "pawn"},
    {"k7/3n4/8/8/8/8/8/3Q2K1 w - - 0 1", 499, 500, "knight"},
    {"k7/3b4/8/8/8/8/8/3Q2K1 w - - 0 1", 499, 500, "bishop on a light square"},
    {"k7/2b5/8/8/8/8/8/2Q3K1 w - - 0 1", 499, 500, "bishop on a dark square"},
    {"k7/3r4/8/8/8/8/8/3Q2K1 w - - 0 1", 699, 700, "rook"},
    {"k7/3q4/8/8/8/8/8/3Q2K1 w - - 0 1", 1399, 1400, "queen"},
};

// At qdepth -3 only captures are tried: the capture of the lone victim is
// made up to its margin and not above it, where the node is worth the margin.
TEST_P(Quiescence, CaptureMarginsTakeWholeKindsOffTheTargets) {
    for (const MarginCase& c : margin_cases) {
        SCOPED_TRACE(c.victim);
        fresh_tables();
        position(c.fen);
        const int32_t alpha = eval + c.threshold;
        search(alpha, alpha + 1, -3, 0);
        EXPECT_GT(local_nodes, 0u);
        fresh_tables();
        EXPECT_EQ(search(alpha + 1, alpha + 2, -3, 0), eval + c.best);
        EXPECT_EQ(local_nodes, 0u);
        const HashEntry* e = stored();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->upper_bound, eval + c.best);
        EXPECT_EQ(e->upper_depth, 1);
    }
}

// A promotion is no capture of a target: it is tried above every margin.
TEST_P(Quiescence, PromotionsAreTriedAboveEveryMargin) {
    position("k7/8/8/8/8/8/4P3/6K1 w - - 0 1");
    search(eval + 1400, eval + 1401, -3, 0);
    EXPECT_EQ(local_nodes, 0u);
    position("k7/4P3/8/8/8/8/8/6K1 w - - 0 1");
    search(eval + 1400, eval + 1401, -3, 0);
    EXPECT_GT(local_nodes, 0u);
}

// No capture, no check, no quiet move with a gain: only a hash move can be
// made. The rook's move to c6 loses it to the pawn.
const char* const lone_rook = "8/3p3k/8/8/8/8/8/2R3K1 w - - 0 1";

TEST_P(Quiescence, QuietHashMoveEndsANullWindowAndIsSearchedInAWideOne) {
    position(lone_rook);
    search(-INF, INF, 1, CHILD_FLAGS);
    EXPECT_EQ(local_nodes, 0u);

    fresh_tables();
    const Move m = move("c1c6");
    HashEntry& e = entry(m, eval - 100, 3, 0, 0);
    const HashEntry before = e;
    EXPECT_EQ(search(eval + 20, eval + 21, 1, CHILD_FLAGS), eval + 20);
    EXPECT_EQ(local_nodes, 0u);
    EXPECT_EQ(memcmp(&e, &before, sizeof e), 0) << "the entry was changed";

    // No exchange test for the hash move: it is made though it loses the rook.
    search(-INF, INF, 1, CHILD_FLAGS);
    EXPECT_GT(local_nodes, 0u);
    EXPECT_EQ(last_searched(), text("c1c6"));
}

// A hash move is taken only from an entry with a lower bound.
TEST_P(Quiescence, HashMoveNeedsALowerBound) {
    position(lone_rook);
    entry(move("c1c6"), 0, 0, eval + 500, 2);
    search(-INF, INF, 1, CHILD_FLAGS);
    EXPECT_EQ(local_nodes, 0u);
}

// A hash move that does not fit the position (another position's entry with
// the same low key half) is not made.
TEST_P(Quiescence, HashMoveThatDoesNotFitIsNotMade) {
    for (const char* t : {"a1a5", "c1h1", "g1g3", "c1c8q"}) {
        SCOPED_TRACE(t);
        fresh_tables();
        position(lone_rook);
        entry(move(t), eval - 100, 3, 0, 0);
        search(-INF, INF, 1, CHILD_FLAGS);
        EXPECT_EQ(local_nodes, 0u);
    }
}

struct BoundCase {
    int lower, lower_depth, upper, upper_depth;  // relative to eval
    int32_t alpha, beta;                          // relative to eval
    SearchFlags flags;
    int32_t expected;  // relative to eval
    const char* why;
};

const BoundCase bound_cases[] = {
    {50, 1, 0, 0, -20, 10, PROBE_HASH_IN_QUIESCENCE, 50, "a lower bound at beta or above, at any depth"},
    {10, 9, 0, 0, -20, 10, PROBE_HASH_IN_QUIESCENCE, 10, "a lower bound equal to beta"},
    {9, 9, 0, 0, -20, 10, PROBE_HASH_IN_QUIESCENCE, 3, "a lower bound below beta"},
    {50, 0, 0, 0, -20, 10, PROBE_HASH_IN_QUIESCENCE, 3, "a lower bound of depth 0 is absent"},
    {0, 0, -30, 1, -20, 10, PROBE_HASH_IN_QUIESCENCE, -30, "an upper bound at alpha or below"},
    {0, 0, 2, 1, -20, 10, PROBE_HASH_IN_QUIESCENCE, 2, "below alpha as the stand pat raised it"},
    {0, 0, 4, 1, -20, 10, PROBE_HASH_IN_QUIESCENCE, 3, "above the raised alpha"},
    {0, 0, -30, 0, -20, 10, PROBE_HASH_IN_QUIESCENCE, 3, "an upper bound of depth 0 is absent"},
    {50, 1, -30, 1, -20, 10, 0, 3, "no probe without the flag"},
    {50, 1, -30, 1, -20, 10, CHECK_DRAWS | EVALUATE_ON_ENTRY, 3, "nor with the other flags alone"},
    {5, 1, -30, 1, -20, 10, PROBE_HASH_IN_QUIESCENCE, -30, "the lower bound first, then the upper"},
};

// The probe ends the node on a bound that decides it; it leaves the entry's
// age alone.
TEST_P(Quiescence, HashBoundsEndTheNode) {
    for (const BoundCase& c : bound_cases) {
        SCOPED_TRACE(c.why);
        fresh_tables();
        position(start_fen);
        HashEntry& e = entry(0, eval + c.lower, c.lower_depth, eval + c.upper, c.upper_depth);
        EXPECT_EQ(search(eval + c.alpha, eval + c.beta, 1, c.flags), eval + c.expected);
        // A node the probe ends leaves the entry as it was; the others store.
        if (c.expected != 3) EXPECT_EQ(e.age, 77);
        else EXPECT_EQ(e.age, hash_age);
    }
}

struct CheckDepthCase {
    int32_t qdepth;
    int32_t alpha;  // relative to eval
    bool tried;
};

const CheckDepthCase check_depth_cases[] = {
    {1, -20, true},  {0, -20, true},  {0, 51, true},   {-1, -20, true}, {-1, 50, true},
    {-1, 51, false}, {-2, 50, true},  {-2, 51, false}, {-3, -20, false}, {-3, 51, false},
    {-7, -20, false},
};

// The only move besides quiet ones is the check Ra8+.
TEST_P(Quiescence, QuietChecksOnlyNearTheHorizon) {
    for (const CheckDepthCase& c : check_depth_cases) {
        SCOPED_TRACE(::testing::Message() << "qdepth " << c.qdepth << ", alpha eval + " << c.alpha);
        fresh_tables();
        position("7k/8/8/8/8/8/8/R5K1 w - - 0 1");
        search(eval + c.alpha, INF, c.qdepth, 0);
        EXPECT_EQ(local_nodes > 0, c.tried);
        if (c.tried) {
            EXPECT_EQ(last_searched(), text("a1a8"));
        }
    }
}

// exd5 wins a knight by value but loses the queen on e1 through the open
// file: it fails low, yet the quiet king move is not tried after it.
TEST_P(Quiescence, WinningCaptureSuppressesTheQuietMoves) {
    position("k3r3/pp6/8/7n/4P3/8/8/4Q1K1 w - - 0 1");
    gain("g1h1", 50);
    EXPECT_EQ(search(-INF, INF, 1, CHILD_FLAGS), eval + 3);
    EXPECT_EQ(last_searched(), text("g1h1"));

    fresh_tables();
    position("k3r3/pp6/8/3n4/4P3/8/8/4Q1K1 w - - 0 1");
    gain("g1h1", 50);
    EXPECT_EQ(search(-INF, INF, 1, CHILD_FLAGS), eval + 3);
    EXPECT_EQ(last_searched(), text("e4d5"));
}

// Knight moves to c3, f3, a3 and h3 have gains, and the one to d2, which the
// exchange test rejects, the highest.
const char* const knights = "k7/8/8/8/8/4p3/8/1N2K1N1 w - - 0 1";

TEST_P(Quiescence, AtMostThreeQuietMovesAndOnlySearchedOnesCount) {
    position(knights);
    gain("b1d2", 70);
    gain("b1c3", 60);
    gain("g1f3", 50);
    gain("b1a3", 40);
    gain("g1h3", 30);
    search(-INF, INF, 1, CHILD_FLAGS);
    EXPECT_EQ(last_searched(), text("b1a3"));
}

// A quiet move needs a gain of alpha - eval + 6.
TEST_P(Quiescence, QuietMovesNeedTheirGain) {
    for (int32_t alpha : {3, 30}) {
        SCOPED_TRACE(alpha);
        fresh_tables();
        position(knights);
        gain("b1c3", (int16_t)(alpha + 6));
        gain("g1f3", (int16_t)(alpha + 5));
        search(eval + alpha, INF, 1, CHILD_FLAGS);
        EXPECT_EQ(cur_state->min_quiet_gain, alpha + 6);
        EXPECT_EQ(last_searched(), text("b1c3"));
    }
}

struct GateCase {
    const char* fen;
    int32_t alpha;  // relative to eval
    bool open;
    const char* why;
};

const GateCase gate_cases[] = {
    {"k7/8/8/8/8/8/8/4K1N1 w - - 0 1", 30, true, "eval + 30 at alpha"},
    {"k7/8/8/8/8/8/8/4K1N1 w - - 0 1", 31, false, "eval + 30 below alpha"},
    {"k7/8/8/8/8/8/p7/N3K1N1 w - - 0 1", 3, true, "a black pawn on the second rank, blocked"},
    {"k7/8/8/8/8/8/p7/4K1N1 w - - 0 1", 3, false, "a black pawn on the second rank, free to promote"},
    {"k7/8/8/8/8/8/b7/1N2K1N1 w - - 0 1", 3, false, "a white man attacked and not defended"},
    {"k3r3/8/8/4b3/8/8/8/4K1N1 w - - 0 1", 3, false, "a black piece can uncover check"},
    {"k3r3/8/8/4p3/8/8/8/4K1N1 w - - 0 1", 3, true, "a black pawn can uncover check"},
};

TEST_P(Quiescence, QuietMovesOnlyInAQuietPosition) {
    for (const GateCase& c : gate_cases) {
        SCOPED_TRACE(c.why);
        fresh_tables();
        position(c.fen);
        gain("g1f3", 100);
        search(eval + c.alpha, INF, 1, CHILD_FLAGS);
        EXPECT_EQ(last_searched() == text("g1f3"), c.open) << last_searched();
    }
}

// The side to move would take back its own last move: not searched when
// alpha is 0 or more. The same position set up afresh has no last move.
TEST_P(Quiescence, ReversalIsSkipped) {
    position(knights, {"g1f3", "a8b8"});
    ASSERT_GE(eval + 3, 0);
    gain("b1c3", 60);
    gain("f3g1", 30);
    search(-INF, INF, 1, CHILD_FLAGS);
    EXPECT_EQ(last_searched(), text("b1c3"));

    fresh_tables();
    position("1k6/8/8/8/8/4pN2/8/1N2K3 w - - 0 1");
    gain("b1c3", 60);
    gain("f3g1", 30);
    search(-INF, INF, 1, CHILD_FLAGS);
    EXPECT_EQ(last_searched(), text("f3g1"));
}

// The knights are back: the start position repeats, whatever the window and
// the flags.
TEST_P(Quiescence, RepetitionScoresZero) {
    position(start_fen, {"g1f3", "g8f6", "f3g1"});
    EXPECT_NE(search(-INF, INF, 1, 0), 0);
    position(start_fen, {"g1f3", "g8f6", "f3g1", "f6g8"});
    ASSERT_NE(eval + 3, 0);
    for (SearchFlags flags : {0, CHILD_FLAGS}) {
        EXPECT_EQ(search(-INF, INF, 1, flags), 0);
        EXPECT_EQ(search(eval + 10, eval + 11, -3, flags), 0);
    }
}

// Fool's mate: white is mated at ply 4.
TEST_P(Quiescence, MatedInCheckScoresThePly) {
    position(start_fen, {"f2f3", "e7e5", "g2g4", "d8h4"});
    ASSERT_EQ(current_ply(), 4);
    EXPECT_EQ(search(-INF, INF, 1, 0), 4 - INF);
    EXPECT_EQ(search(eval - 11, INF, 1, 0), 4 - INF);
    EXPECT_EQ(evasion(eval - 11, INF, 1, PROBE_HASH_IN_QUIESCENCE), 4 - INF);
    // From eval - 10 on only captures evade, and there are none.
    EXPECT_EQ(evasion(eval - 10, INF, 1, 0), eval - 10);
    EXPECT_EQ(evasion(eval + 200, INF, 1, 0), eval + 200);
    EXPECT_EQ(evasion(eval + 1400, INF, 1, 0), eval + 1400);
    EXPECT_EQ(stored(), nullptr);
}

// Kh2 is white's only move: the reply is searched at the same qdepth, which
// at -2 still lets black try its check Ng4+ and at -3 does not.
TEST_P(Quiescence, SingleEvasionKeepsTheDepth) {
    const char* fen = "4k3/8/8/4n3/8/8/6P1/r6K w - - 0 1";
    uint64_t child_nodes[2];
    int32_t child_value = 0;
    for (int i = 0; i < 2; i++) {
        fresh_tables();
        position(fen, {"h1h2"});
        const int32_t v = search(-INF, INF, -2 - i, CHILD_FLAGS);
        child_nodes[i] = local_nodes;
        if (i == 0) child_value = v;
    }
    ASSERT_NE(child_nodes[0], child_nodes[1]);
    fresh_tables();
    position(fen);
    EXPECT_EQ(evasion(-INF, INF, -2, 0), -child_value);
    EXPECT_EQ(local_nodes, child_nodes[0] + 1);
}

// A fail-high in check returns at once and stores nothing.
TEST_P(Quiescence, EvasionFailHighStoresNothing) {
    position("4k3/8/8/8/8/8/3q4/R3K3 w - - 0 1");
    const int32_t v = evasion(-INF, INF, 1, CHILD_FLAGS);
    EXPECT_GT(v, 0);
    EXPECT_EQ(stored(), nullptr);
    fresh_tables();
    position("4k3/8/8/8/8/8/3q4/R3K3 w - - 0 1");
    EXPECT_GE(evasion(v - 1, v, 1, CHILD_FLAGS), v);
    EXPECT_EQ(stored(), nullptr);
}

// In check, the hash move's entry goes first when it captures: both captures
// of the checking knight reach beta, so the first one searched ends the node.
TEST_P(Quiescence, EvasionSearchesACapturingHashMoveFirst) {
    const char* fen = "4k3/8/8/8/8/3n4/2P5/4KB2 w - - 0 1";
    position(fen);
    evasion(-INF, -INF + 2, 1, PROBE_HASH_IN_QUIESCENCE);
    EXPECT_EQ(last_searched(), text("c2d3"));
    fresh_tables();
    position(fen);
    entry(move("f1d3"), -INF, 1, 0, 0);
    evasion(-INF, -INF + 2, 1, PROBE_HASH_IN_QUIESCENCE);
    EXPECT_EQ(last_searched(), text("f1d3"));
}

// Six king moves evade the rook's check, ordered by their move bits (the
// history ties): from the fourth on only those that check are searched.
// Children at qdepth -4 have nothing to search but for the checked king.
TEST_P(Quiescence, EvasionSearchesThreeQuietMovesThenOnlyChecks) {
    reset_quiet_history();
    position("7k/8/8/8/r2K4/8/8/8 w - - 0 1");
    evasion(-INF, INF, -3, 0);
    EXPECT_EQ(local_nodes, 3u);
    // White picks e5 d5 c5 e3 d3 c3, black (mirrored) e6 d6 c6 e4 d4 c4; the
    // king leaving the d-file uncovers the rook's check.
    fresh_tables();
    position("3k4/8/8/8/r2K4/8/8/3R4 w - - 0 1");
    evasion(-INF, INF, -3, 0);
    EXPECT_EQ(last_searched(), mirrored() ? "d5c4" : "d4c3");
}

// A quiet evasion whose estimate (eval + gain + 10) does not beat alpha is
// skipped, and the estimate becomes the node's value.
TEST_P(Quiescence, EvasionEstimatesStandInForSkippedQuietMoves) {
    position("7k/8/8/8/r2K4/8/8/8 w - - 0 1");
    for (const char* t : {"d4c3", "d4c5", "d4d3", "d4d5", "d4e3", "d4e5"}) gain(t, -50);
    // One of the two is among the first three picked for either colour.
    gain("d4d5", -40);
    gain("d4d3", -40);
    EXPECT_EQ(evasion(eval - 20, INF, 1, 0), eval - 30);
    EXPECT_EQ(local_nodes, 0u);
}

// In check, taking back the own last move is not searched but counts as a
// draw: the other king moves are skipped on their poor estimates.
TEST_P(Quiescence, EvasionCountsTheReversalAsADraw) {
    position("k7/8/8/8/4n3/8/8/3Q2K1 w - - 0 1", {"g1h1", "e4g3"});
    ASSERT_GT(eval - 10, 0);
    gain("h1h2", -2000);
    gain("h1g2", -2000);
    EXPECT_EQ(evasion(0, INF, 1, 0), 0);
    EXPECT_EQ(local_nodes, 0u);
    // Below alpha 0 it is searched like any other.
    EXPECT_GT(evasion(-1, INF, 1, 0), 0);
    EXPECT_EQ(last_searched(), text("h1g1"));
}

// Searched from the last records a game can reach, quiescence keeps to
// the 128 records: the last one stays as it was.
TEST_P(Quiescence, StaysWithinTheRecordsNearTheLimit) {
    int searched = 0;
    for (const std::string& line : read_data_lines("games.txt")) {
        const std::vector<std::string> moves = split_words(line);
        if (moves.size() < (size_t)PLY_LIMIT) continue;
        for (int plies = 118; plies < PLY_LIMIT; plies++) {
            SCOPED_TRACE(::testing::Message() << "ply " << plies);
            fresh_tables();
            setup_or_fail(mirrored() ? mirror_fen(start_fen) : std::string(start_fen));
            for (int i = 0; i < plies; i++) make_for_side_to_move(move(moves[i].c_str()));
            ASSERT_EQ(current_ply(), plies);
            memset(&ply_states[MAX_PLY - 1], 0xA5, sizeof(PlyState));
            const PlyState last = ply_states[MAX_PLY - 1];
            evaluate_position();
            const int32_t v = search(-INF, INF, 1, CHILD_FLAGS);
            EXPECT_GE(v, -INF);
            EXPECT_LE(v, INF);
            EXPECT_EQ(current_ply(), plies);
            EXPECT_EQ(memcmp(&last, &ply_states[MAX_PLY - 1], sizeof last), 0);
            searched += local_nodes > 0;
        }
    }
    EXPECT_GT(searched, 0);
    memset(&ply_states[MAX_PLY - 1], 0, sizeof(PlyState));
}

}  // namespace

namespace {

// The main hash cut down to its first entries, cleared before each search, so
// that many searches can start alike without clearing the whole table.
struct SmallHash {
    static const int32_t ENTRIES = 1 << 14;
    int32_t saved_mask = hash_mask;
    SmallHash() { hash_mask = ENTRIES - 4; }
    ~SmallHash() {
        hash_mask = saved_mask;
        clear_hash_tables();
        memset(gain_table, 0, sizeof gain_table);
        setup_or_fail(start_fen);
    }
    static void clear() { memset(hash_table, 0, ENTRIES * sizeof(HashEntry)); }
};

bool is_quiet(Move m) { return !board.square_piece[move_to(m)] && !(m & 0xE000); }

// With a gain for every move, the quiet list of a node is every quiet move
// (castling, pushes, piece and king moves to empty squares) but for moves
// that the legality filter drops later, compared with the legal moves.
TEST(QuiescenceQuietList, HoldsEveryLegalQuietMove) {
    SmallHash small;
    int compared = 0;
    std::vector<std::string> fens = read_data_lines("game_positions.txt");
    // A pawn on the seventh whose promotion fails the exchange test, castling
    // both ways, castling through attacked squares.
    for (const char* hand : {"7k/1P1n4/8/8/8/8/8/4K1N1 w - - 0 1", "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1",
                             "4k3/8/8/8/8/4n3/8/R3K2R w KQ - 0 1"})
        fens.push_back(hand);
    for (bool mirrored : {false, true}) {
        for (const std::string& line : fens) {
            const std::string fen = mirrored ? mirror_fen(line) : line;
            SCOPED_TRACE(fen);
            setup_or_fail(fen);
            std::vector<Move> expected;
            for (Move m : picked_legal_moves())
                if (is_quiet(m)) expected.push_back(m);
            setup_or_fail(fen);
            evaluate_position();
            const bool white = cur_state->side_to_move == WHITE;
            if (white ? side_in_check<WHITE>(cur_state) : side_in_check<BLACK>(cur_state)) continue;
            SmallHash::clear();
            for (auto& row : gain_table)
                for (int16_t& g : row) g = 100;
            cur_state->min_quiet_gain = -99999;
            const Board before = board;
            const ZobristKey key = cur_state->key;
            const int32_t history_top = key_history_top;
            if (white) quiescence_search_white(-INF, INF, 1, 0);
            else quiescence_search_black(-INF, INF, 1, 0);
            // The search leaves the position as it found it.
            ASSERT_EQ(memcmp(&before, &board, sizeof before), 0);
            ASSERT_EQ(cur_state, ply_states);
            ASSERT_EQ(cur_state->key, key);
            ASSERT_EQ(key_history_top, history_top);
            if (cur_state->min_quiet_gain == -99999) continue;  // no quiet moves in this position
            compared++;
            std::vector<Move> listed;
            for (const MoveListEntry* e = cur_state->move_list; *e; e++) listed.push_back((Move)*e);
            std::vector<Move> legal_listed;
            for (Move m : listed) {
                EXPECT_EQ(std::count(listed.begin(), listed.end(), m), 1) << move_name(m) << " twice";
                EXPECT_TRUE(is_quiet(m)) << move_name(m);
                if (legal_for_side_to_move(m)) legal_listed.push_back(m);
            }
            std::sort(legal_listed.begin(), legal_listed.end());
            std::sort(expected.begin(), expected.end());
            std::string missing, extra;
            for (Move m : expected)
                if (!std::binary_search(legal_listed.begin(), legal_listed.end(), m)) missing += " " + move_name(m);
            for (Move m : legal_listed)
                if (!std::binary_search(expected.begin(), expected.end(), m)) extra += " " + move_name(m);
            EXPECT_EQ(missing, "");
            EXPECT_EQ(extra, "");
        }
    }
    EXPECT_GT(compared, 100);
}

}  // namespace
