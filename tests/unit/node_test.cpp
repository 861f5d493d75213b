// What every search node shares: the node-count step, the draw tests, the
// reversal rule, the killer and history update, and the ply limit of every
// kind of node.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/picker.h"
#include "board/position.h"
#include "board/setup.h"
#include "control/process.h"
#include "eval/evaluate.h"
#include "search/hash.h"
#include "search/node.h"
#include "search/search.h"
#include "search/shared_block.h"
#include "support/engine_env.h"
#include "support/move_lists.h"

namespace {

// Sets up the position, or its colour mirror, and plays the moves (mirrored
// with it).
void play(const std::string& fen, const std::vector<std::string>& moves, bool mirrored) {
    setup_or_fail(mirrored ? mirror_fen(fen) : fen);
    for (const std::string& m : moves) {
        const Move move = parse_move(mirrored ? mirror_move_text(m) : m);
        ASSERT_NE(move, 0) << m;
        make_for_side_to_move(move);
    }
}

struct CounterGuard {
    uint64_t local = local_nodes, flushed = nodes_flushed, polled = nodes_at_last_poll;
    uint64_t total = shared_block->total_nodes;
    int32_t parent = is_parent;
    ~CounterGuard() {
        local_nodes = local;
        nodes_flushed = flushed;
        nodes_at_last_poll = polled;
        shared_block->total_nodes = total;
        is_parent = parent;
    }
};

// The shared total grows by the gathered nodes in one addition once sixteen
// have gathered, not before. (A child, so that the parent's input poll stays
// out of the test.)
TEST(NodeCountStep, FlushesSixteenOrMoreAtOnce) {
    CounterGuard guard;
    is_parent = 0;
    shared_block->total_nodes = 0xFFFFFFF0ULL;  // the addition carries into the high word
    nodes_flushed = 1000;
    local_nodes = 1015;
    node_count_step();
    EXPECT_EQ(shared_block->total_nodes, 0xFFFFFFF0ULL);
    EXPECT_EQ(nodes_flushed, 1000u);
    local_nodes = 1016;
    node_count_step();
    EXPECT_EQ(shared_block->total_nodes, 0x100000000ULL);
    EXPECT_EQ(nodes_flushed, 1016u);
    local_nodes = 1016 + 40;
    node_count_step();
    EXPECT_EQ(shared_block->total_nodes, 0x100000000ULL + 40);
    EXPECT_EQ(nodes_flushed, 1056u);
}

// The key history below the current position: the search's path (the root
// and the plies after it) and, further down, the game before the root.
struct RepetitionCase {
    int reversible;
    int path;                  // plies from the root to the current position
    std::vector<int> repeats;  // distances back of the earlier occurrences
    bool drawn;
};

const RepetitionCase repetition_cases[] = {
    {4, 4, {4}, true},        // back at the root
    {4, 3, {4}, false},       // once before the root: the opponent need not repeat
    {4, 0, {4}, false},       //
    {8, 2, {4, 8}, true},     // twice before the root: the third time
    {8, 4, {4, 8}, true},     //
    {8, 2, {8}, false},       //
    {10, 6, {6}, true},       // a position of the path
    {10, 5, {6}, false},      //
    {10, 10, {10}, true},     // at the last reversible ply
    {10, 12, {12}, false},    // past it
    {10, 12, {5}, false},     // the other side to move
    {3, 4, {4}, false},       // too few reversible plies
    {2, 2, {2}, false},       // distance 2 is never compared
    {99, 0, {50, 98}, true},  // far back, twice
    {99, 0, {50, 100}, false},
};

TEST(RepetitionDraw, PathRepeatsAndThirdOccurrences) {
    setup_or_fail(start_fen);
    const int top = 120;
    for (const RepetitionCase& c : repetition_cases) {
        SCOPED_TRACE(::testing::Message() << "reversible " << c.reversible << ", path " << c.path);
        // The path is either records of this process or, as in a worker,
        // plies before its record 0.
        for (bool in_records : {true, false}) {
            for (int i = 0; i <= top; i++) key_history[i] = 0x9E3779B97F4A7C15ULL * (ZobristKey)(i + 1);
            key_history_top = top;
            ply_states[c.path] = ply_states[0];
            cur_state = in_records ? &ply_states[c.path] : &ply_states[0];
            record0_ply = in_records ? 0 : c.path;
            key_history[top] = cur_state->key;
            for (int d : c.repeats) key_history[top - d] = cur_state->key;
            cur_state->reversible_plies = (uint8_t)c.reversible;
            EXPECT_EQ(repetition_draw(), c.drawn) << (in_records ? "in records" : "before record 0");
            cur_state = &ply_states[0];
            record0_ply = 0;
        }
    }
    setup_or_fail(start_fen);
}

template <int Us> int32_t rule_score() { return score_by_rule<Us>(); }

struct FiftyMoveCase {
    const char* fen;
    int reversible;
    int32_t score;  // at ply 3 from the root
};

const int32_t MATED_AT_3 = 3 - 32760;
const FiftyMoveCase fifty_move_cases[] = {
    {"4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", 99, NOT_ENDED},
    {"4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", 100, 0},
    {"4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", 255, 0},
    {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 100, MATED_AT_3},     // the hundredth ply mated
    {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 99, NOT_ENDED},       // the search finds that mate itself
    {"R5k1/5pp1/8/8/8/8/8/6K1 b - - 0 1", 100, 0},              // check, with a way out
    {"k6r/8/8/8/4b3/8/6N1/r6K w - - 0 1", 100, MATED_AT_3},     // the knight is pinned
    {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 100, 0},                 // stalemate
};

TEST(FiftyMoveRule, DrawFromTheHundredthPlyUnlessItMated) {
    for (const FiftyMoveCase& c : fifty_move_cases)
        for (bool mirrored : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.fen << " at " << c.reversible << (mirrored ? ", mirrored" : ""));
            setup_or_fail(mirrored ? mirror_fen(c.fen) : c.fen);
            record0_ply = 3;
            cur_state->reversible_plies = (uint8_t)c.reversible;
            for (int i = 0; i < 255; i++) key_history[i] = 0x9E3779B97F4A7C15ULL * (ZobristKey)(i + 1);
            key_history_top = 255;
            key_history[255] = cur_state->key;
            const int32_t score = cur_state->side_to_move == WHITE ? rule_score<WHITE>() : rule_score<BLACK>();
            EXPECT_EQ(score, c.score);
            record0_ply = 0;
        }
    setup_or_fail(start_fen);
}

TEST(RepetitionDraw, KnightsBackHomeRepeatTheStart) {
    for (bool mirrored : {false, true}) {
        play(start_fen, {"g1f3", "g8f6", "f3g1"}, mirrored);
        EXPECT_FALSE(repetition_draw());
        make_for_side_to_move(parse_move(mirrored ? "f3g1" : "f6g8"));
        EXPECT_EQ(cur_state->reversible_plies, 4);
        // The moves are the search's path: back at its root.
        EXPECT_TRUE(repetition_draw());
    }
}

struct ReversalCase {
    const char* fen;
    std::vector<std::string> moves;
    const char* reversal;  // "" when there is none
    const char* why;
};

const char* const rooks = "4k3/8/8/8/3R3r/8/8/4K3 w - - 0 1";
const char* const castling = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";

const std::vector<ReversalCase> reversal_cases = {
    {start_fen, {"g1f3", "g8f6"}, "f3g1", "the own knight goes back"},
    {start_fen, {"g1f3", "g8f6", "b1c3", "f6g8"}, "c3b1", "only the last own move counts"},
    {start_fen, {"g1f3"}, "", "one reversible ply"},
    {start_fen, {"g1f3", "e7e5"}, "", "the opponent's pawn move reset the count"},
    {start_fen, {}, "", "the set-up record has none before it"},
    {rooks, {"d4d5", "h4d4"}, "", "the origin is occupied again"},
    {rooks, {"d4d5", "h4h5"}, "d5d4", "the origin is free"},
    {castling, {"e1g1", "e8g8"}, "", "castling is not taken back"},
    {castling, {"a1b1", "h8g8"}, "b1a1", "a rook move is, even after the rights went"},
};

TEST(ReversalMove, TakesBackTheOwnNormalMoveToAFreeOrigin) {
    for (bool mirrored : {false, true}) {
        for (const ReversalCase& c : reversal_cases) {
            SCOPED_TRACE(::testing::Message() << c.why << (mirrored ? " (mirrored)" : ""));
            play(c.fen, c.moves, mirrored);
            const Move expected = *c.reversal ? parse_move(mirrored ? mirror_move_text(c.reversal) : c.reversal) : 0;
            const Move found = reversal_move();
            EXPECT_EQ(found, expected) << move_name(found);
        }
    }
}

struct HistoryGuard {
    ~HistoryGuard() { reset_quiet_history(); }
};

// "a"/"b": the killers before; the cut-off move; internal deepening or not.
struct KillerCase {
    const char* killer1;
    const char* killer2;
    const char* move;
    bool internal_deepening;
    const char* after1;
    const char* after2;
};

const KillerCase killer_cases[] = {
    {"b1c3", "a2a3", "g1f3", false, "g1f3", "b1c3"},  // a new killer pushes the first down
    {"b1c3", "a2a3", "b1c3", false, "b1c3", "a2a3"},  // the first killer stays as it is
    {"b1c3", "a2a3", "a2a3", false, "a2a3", "b1c3"},  // the second swaps with the first
    {"b1c3", "a2a3", "g1f3", true, "b1c3", "a2a3"},   // internal deepening keeps them
    {"b1c3", "a2a3", "a2a3", true, "b1c3", "a2a3"},
};

TEST(QuietCutoffUpdate, KillersAndTheMovesHistory) {
    HistoryGuard guard;
    for (const KillerCase& c : killer_cases) {
        SCOPED_TRACE(::testing::Message() << c.move << (c.internal_deepening ? " in internal deepening" : ""));
        setup_or_fail(start_fen);
        reset_quiet_history();
        cur_state->killer1 = parse_move(c.killer1);
        cur_state->killer2 = parse_move(c.killer2);
        const Move m = parse_move(c.move);
        uint16_t& entry = quiet_history[board.square_piece[move_from(m)]][move_to(m)];
        entry = 0x40FF;  // 64 cut-offs of 255 tries: halves to 0x207F first
        quiet_cutoff_update(m, c.internal_deepening ? INTERNAL_DEEPENING | CHECK_DRAWS : CHECK_DRAWS, false);
        EXPECT_EQ(move_name(cur_state->killer1), c.after1);
        EXPECT_EQ(move_name(cur_state->killer2), c.after2);
        EXPECT_EQ(entry, 0x2180);
        quiet_cutoff_update(m, 0, false);
        EXPECT_EQ(entry, 0x2281);
    }
}

TEST(QuietCutoffUpdate, HistoryBytesHalveBeforeTheTriesOverflow) {
    EXPECT_EQ(history_with_try(0x40FF, 0), 0x207F);
    EXPECT_EQ(history_with_try(0x40FF, 0x0101), 0x2180);
    EXPECT_EQ(history_with_try(0x0001, 0x0101), 0x0102);
    EXPECT_EQ(history_with_try(0xFEFF, 1), 0x7F80);
    EXPECT_EQ(history_with_try(0x01FF, 1), 0x0080);
    EXPECT_EQ(history_with_try(0x00FE, 1), 0x00FF);
}

// The quiet moves picked before the cut-off move, from the start of the
// quiet list, each get one try; the others keep their entries.
TEST(QuietCutoffUpdate, EarlierQuietMovesGetATry) {
    HistoryGuard guard;
    for (bool count : {false, true}) {
        setup_or_fail(start_fen);
        reset_quiet_history();
        const char* const names[] = {"e2e4", "b1c3", "a2a3", "h2h3", "g1f3", "d2d4"};
        MoveListEntry* list = cur_state->move_list;
        for (int i = 0; i < 6; i++) list[i] = parse_move(names[i]);
        list[6] = 0;
        cur_state->quiet_list_start = 1;
        cur_state->pick_cursor = 5;  // g1f3, at index 4, was picked last
        quiet_history[WHITE_PAWN][square_of("a3")] = 0x01FF;
        quiet_cutoff_update(parse_move("g1f3"), 0, count);
        EXPECT_EQ(quiet_history[WHITE_KNIGHT][square_of("f3")], 0x0102);
        EXPECT_EQ(quiet_history[WHITE_PAWN][square_of("e4")], 0x0001);  // before the quiet list
        EXPECT_EQ(quiet_history[WHITE_PAWN][square_of("d4")], 0x0001);  // after the cut-off move
        EXPECT_EQ(quiet_history[WHITE_KNIGHT][square_of("c3")], count ? 0x0002 : 0x0001);
        EXPECT_EQ(quiet_history[WHITE_PAWN][square_of("a3")], count ? 0x0080 : 0x01FF);
        EXPECT_EQ(quiet_history[WHITE_PAWN][square_of("h3")], count ? 0x0002 : 0x0001);
    }
}

// Plays the first plies of a long real game: the record of the last one is
// ply_states[plies].
std::vector<std::string> game_moves(size_t plies) {
    for (const std::string& line : read_data_lines("games.txt")) {
        std::vector<std::string> moves = split_words(line);
        if (moves.size() >= plies) {
            moves.resize(plies);
            return moves;
        }
    }
    return {};
}

// Every kind of node for the side to move returns the evaluation.
template <int Us>
void expect_static_evaluation(int32_t eval, SearchFlags flags) {
    EXPECT_EQ(scout_search<Us>(eval + 1, 12, flags), eval);
    EXPECT_EQ(scout_search_evasion<Us>(eval + 1, 12, flags), eval);
    EXPECT_EQ(pv_search<Us>(-32760, 32760, 12, flags), eval);
    EXPECT_EQ(exclusion_search<Us>(eval + 1, 12, 0), eval);
    EXPECT_EQ(exclusion_search_evasion<Us>(eval + 1, 12, 0), eval);
    EXPECT_EQ(quiescence_search<Us>(-32760, 32760, 1, flags), eval);
    EXPECT_EQ(quiescence_search_evasion<Us>(-32760, 32760, 1, flags), eval);
}

// However it is reached and whatever its flags, a node at the ply limit
// returns its static evaluation and makes no move.
TEST(PlyLimit, EveryNodeKindStopsAtTheLimit) {
    const std::vector<std::string> moves = game_moves(PLY_LIMIT);
    ASSERT_EQ(moves.size(), (size_t)PLY_LIMIT);
    for (bool mirrored : {false, true}) {
        play(start_fen, moves, mirrored);
        ASSERT_EQ(current_ply(), PLY_LIMIT);
        // The last record is not touched.
        memset(&ply_states[MAX_PLY - 1], 0xA5, sizeof(PlyState));
        const PlyState last = ply_states[MAX_PLY - 1];
        const bool white = cur_state->side_to_move == WHITE;
        EXPECT_EQ(white, !mirrored);
        evaluate_position();
        const int32_t eval = cur_state->eval_score;
        const SearchFlags flag_words[] = {0, CHECK_DRAWS, CHILD_FLAGS, EXPECT_FAIL_LOW | PROBE_HASH_IN_QUIESCENCE};
        for (SearchFlags flags : flag_words) {
            SCOPED_TRACE(::testing::Message() << "flags " << std::hex << flags);
            const uint64_t nodes = local_nodes;
            if (white) expect_static_evaluation<WHITE>(eval, flags);
            else expect_static_evaluation<BLACK>(eval, flags);
            EXPECT_EQ(local_nodes, nodes);
            EXPECT_EQ(current_ply(), PLY_LIMIT);
        }
        EXPECT_EQ(memcmp(&last, &ply_states[MAX_PLY - 1], sizeof last), 0);
    }
    memset(&ply_states[MAX_PLY - 1], 0, sizeof(PlyState));
    setup_or_fail(start_fen);
}

}  // namespace
