#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "board/position.h"
#include "control/time_control.h"
#include "eval/evaluate.h"
#include "search/driver.h"
#include "search/hash.h"
#include "search/output.h"
#include "search/root.h"
#include "support/engine_env.h"
#include "support/move_lists.h"
#include "support/stockfish.h"

namespace {

// Sets up the position as "go" leaves it: evaluated, no searchmoves, empty hashes.
void prepare_root(const std::string& fen) {
    setup_or_fail(fen);
    // A hash move left by an earlier case would be moved to the front of the new list, so both
    // hashes have to be empty before the list is built.
    clear_hash_tables();
    searchmoves_given = 0;
    searchmoves_count = 0;
    evaluate_position();
}

void build_for_side_to_move() {
    if (cur_state->side_to_move == WHITE)
        build_root_moves_white();
    else
        build_root_moves_black();
}

// Walks to the entry with move 0 instead of trusting root_move_count, so that the count can itself
// be checked against the result.
std::vector<std::string> root_list() {
    std::vector<std::string> names;
    for (int i = 0; root_moves[i].move; i++) names.push_back(move_name((Move)root_moves[i].move));
    return names;
}

// Each test gets its own Stockfish process object; the fatal assertion in SetUp keeps the test
// body from running without the engine.
class RootMovesAgainstStockfish : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sf.running()) << "stockfish is needed (Debian package stockfish)"; }
    Stockfish sf;
};

TEST_F(RootMovesAgainstStockfish, ListsExactlyTheLegalMoves) {
    for (const std::string& fen : sample_positions(500)) {
        SCOPED_TRACE(fen);
        const std::map<std::string, uint64_t> theirs = sf.divide(fen, 1);
        prepare_root(fen);
        // Killers left from another position must not add or repeat moves.
        cur_state->killer1 = parse_move("e2e4");
        cur_state->killer2 = parse_move("g8f6");
        build_for_side_to_move();
        const std::vector<std::string> ours = root_list();
        const std::set<std::string> distinct(ours.begin(), ours.end());
        EXPECT_EQ(distinct.size(), ours.size()) << "a move listed twice";
        // Promotions: every queen promotion, no rook or bishop one.
        for (const std::string& m : ours) {
            EXPECT_TRUE(theirs.count(m)) << m << " is not legal";
            EXPECT_TRUE(m.size() == 4 || m[4] == 'q' || m[4] == 'n') << m;
        }
        for (const auto& t : theirs) {
            if (t.first.size() == 4 || t.first[4] == 'q') {
                EXPECT_TRUE(distinct.count(t.first)) << t.first << " missing";
            }
        }
        EXPECT_EQ(root_move_count, (int32_t)ours.size());
        EXPECT_EQ(root_legal_move_count, (int32_t)ours.size());
        int i = 0;
        for (; root_moves[i].move; i++) {
            EXPECT_EQ(cur_state->move_list[i], root_moves[i].move);
            EXPECT_EQ(root_moves[i].order_key, 0);
        }
        EXPECT_EQ(cur_state->move_list[i], 0);
    }
}

TEST(RootMoves, SearchmovesRestrictTheList) {
    struct Case {
        std::vector<std::string> given;
        int count;  // entries of the list that count
        std::string expected;
    };
    const Case cases[] = {
        {{"g1f3", "e2e4", "e7e5"}, 3, "e2e4 g1f3"},  // list order kept, the move of the other side ignored
        {{"g1f3", "e2e4"}, 1, "g1f3"},
        {{"e2e4"}, 0, ""},
        {{"e2e4"}, -1, ""},
        {{"e2e5", "a1a2"}, 2, ""},
    };
    for (const Case& c : cases) {
        prepare_root("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        searchmoves_given = 1;
        for (size_t i = 0; i < c.given.size(); i++) searchmoves_list[i] = parse_move(c.given[i]);
        searchmoves_count = c.count;
        build_root_moves_white();
        EXPECT_EQ(join_words(root_list()), c.expected) << join_words(c.given) << " count " << c.count;
        // The position's own moves are still counted.
        EXPECT_EQ(root_legal_move_count, 20);
        output_enabled = 0;
        if (c.expected.empty()) {
            EXPECT_EQ(root_search_white(-32760, 32760, 2), 0);
        }
        output_enabled = 1;
    }
    searchmoves_given = 0;
}

// The hash move leads the list; the moves before it keep their order behind it.
TEST(RootMoves, HashMoveGoesToTheFront) {
    const std::string fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    struct Case {
        const char* main_move;  // stored as a lower bound at main_depth ("" for none)
        int main_depth;
        const char* pv_move;  // stored in the PV hash at pv_depth
        int pv_depth;
        const char* expected_first;  // "" when the list keeps its order
        const char* why;
    };
    const Case cases[] = {
        {"a2a3", 10, "", 0, "a2a3", "main-hash move"},
        {"a2a3", 10, "g2g3", 12, "g2g3", "a deeper PV-hash move wins"},
        {"a2a3", 10, "g2g3", 10, "a2a3", "a PV-hash move of equal depth does not"},
        {"", 0, "g2g3", 1, "g2g3", "a PV-hash move alone"},
        {"e1e2", 10, "", 0, "", "a hash move onto an own man is ignored"},
        {"d5d4", 10, "", 0, "", "a stored move that no man here can make"},
        {"a2a3", 10, "d5d4", 12, "", "a deeper PV-hash move that does not fit hides the main move"},
    };
    prepare_root(fen);
    build_root_moves_white();
    const std::vector<std::string> plain = root_list();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        prepare_root(fen);
        if (*c.main_move) hash_store_lower(parse_move(c.main_move), 0, c.main_depth);
        if (*c.pv_move) pv_hash_store(parse_move(c.pv_move), 0, c.pv_depth, 0, 0);
        build_root_moves_white();
        std::vector<std::string> expected = plain;
        if (*c.expected_first) {
            auto it = std::find(expected.begin(), expected.end(), std::string(c.expected_first));
            ASSERT_NE(it, expected.end());
            expected.erase(it);
            expected.insert(expected.begin(), c.expected_first);
        }
        EXPECT_EQ(join_words(root_list()), join_words(expected));
    }
}

// Keys: the entries sort by key, highest first and stable; then every key is
// 0 but the leader's, which is 2. A call with beta below every score returns
// right after the sort.
TEST(RootSearch, SortsByOrderKeysStably) {
    prepare_root("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    build_root_moves_white();
    const int keys[] = {0, 5, 1, 5, 2, 0, 7, 1};
    // order[i] is the old index of the entry expected at place i. Key 7 at index 6 comes first,
    // then the two 5s at 1 and 3 in their old order, then 2 at index 4, the 1s at 2 and 7, and the
    // 0s at 0 and 5.
    const int order[] = {6, 1, 3, 4, 2, 7, 0, 5};
    const int n = sizeof keys / sizeof keys[0];
    int32_t moves[n];
    for (int i = 0; i < n; i++) {
        moves[i] = root_moves[i].move;
        root_moves[i].order_key = keys[i];
        // Nonzero values in these two fields show that the search call itself resets them.
        root_moves[i].stage = 9;
        root_moves[i].reserved = 9;
    }
    // The remaining moves tie with the 0s at indices 0 and 5 and come later in the list, so a
    // stable sort leaves them behind the first eight places.
    for (int i = n; root_moves[i].move; i++) root_moves[i].order_key = 0;
    output_enabled = 0;
    EXPECT_EQ(root_search_white(-32760, -32760, 2), -32760);
    output_enabled = 1;
    for (int i = 0; i < n; i++) {
        EXPECT_EQ(root_moves[i].move, moves[order[i]]) << "place " << i;
        EXPECT_EQ(root_moves[i].order_key, i == 0 ? 2 : 0);
        EXPECT_EQ(root_moves[i].stage, 0);
        EXPECT_EQ(root_moves[i].reserved, 0);
    }
}

}  // namespace

namespace {

int index_of(const char* text) {
    const Move m = parse_move(text);
    for (int i = 0; root_moves[i].move; i++)
        if (root_moves[i].move == m) return i;
    // The callers rely on -1 for a missing move: it fails their comparisons with a place in the
    // list.
    return -1;
}

// The mate is found late in the list: it becomes the best move, gets its
// place in the search plus 3 as key and leads the next call.
TEST(RootSearch, NewBestMoveLeadsTheNextCall) {
    for (int mirrored = 0; mirrored < 2; mirrored++) {
        const std::string fen = "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1";
        prepare_root(mirrored ? mirror_fen(fen) : fen);
        const std::string mate = mirrored ? mirror_move_text("a1a8") : "a1a8";
        build_for_side_to_move();
        // n is the one-based place of the mate. A mate missing from the list gives -1 + 1 = 0 and
        // fails the assertion below.
        const int n = index_of(mate.c_str()) + 1;
        ASSERT_GT(n, 2) << "the case needs the mate behind the first moves";
        const int32_t first = root_moves[0].move;
        last_iteration_score = -32760;
        best_move_changed = 0;
        output_enabled = 0;
        const int32_t v = cur_state->side_to_move == WHITE ? root_search_white(-32760, 32760, 2)
                                                           : root_search_black(-32760, 32760, 2);
        // A side mated at ply p scores p - 32760. Black is mated at ply 1, which is -32759 for it
        // and 32759 for the root.
        EXPECT_EQ(v, 32759);
        EXPECT_EQ(root_best_move, parse_move(mate));
        EXPECT_EQ(root_best_score, 32759);
        EXPECT_EQ(best_move_changed, 1);
        EXPECT_EQ(first_move_failed_low, 0);
        EXPECT_EQ(root_moves[n - 1].order_key, n + 3);
        EXPECT_EQ(root_moves[0].order_key, 2);
        // No key may exceed the mate's, or the sort at the start of the next call would put
        // another move in front of it.
        for (int i = 1; root_moves[i].move; i++) EXPECT_LE(root_moves[i].order_key, root_moves[n - 1].order_key);
        const HashEntry* e = hash_probe(cur_state->key);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->move, parse_move(mate));
        EXPECT_EQ(e->lower_bound, 32759);
        const PvHashEntry* p = pv_hash_probe(cur_state->key);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->move, parse_move(mate));
        EXPECT_EQ(p->value, 32759);
        EXPECT_EQ(p->depth, 2);

        // A call that stops at once only sorts.
        if (cur_state->side_to_move == WHITE)
            root_search_white(-32760, -32760, 2);
        else
            root_search_black(-32760, -32760, 2);
        output_enabled = 1;
        EXPECT_EQ(index_of(mate.c_str()), 0);
        // The old leader follows the moves that became best.
        int at = -1;
        for (int i = 0; root_moves[i].move; i++)
            if (root_moves[i].move == first) at = i;
        // Place 0 belongs to the mate now; -1 would mean that the sort lost the old leader.
        EXPECT_GT(at, 0);
    }
}

TEST(RootSearch, SearchmovesKeepTheHashesFreeOfRootResults) {
    prepare_root("6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1");
    searchmoves_given = 1;
    searchmoves_list[0] = parse_move("g1f1");
    searchmoves_list[1] = parse_move("h2h3");
    searchmoves_count = 2;
    build_root_moves_white();
    output_enabled = 0;
    last_iteration_score = -32760;
    const int32_t v = root_search_white(-32760, 32760, 4);
    output_enabled = 1;
    searchmoves_given = 0;
    // Ra8 mates at once and would score 32759, so a lower value shows that the move left out was
    // not searched.
    EXPECT_LT(v, 30000);
    EXPECT_TRUE(root_best_move == parse_move("g1f1") || root_best_move == parse_move("h2h3"));
    EXPECT_EQ(pv_hash_probe(cur_state->key), nullptr);
    const HashEntry* e = hash_probe(cur_state->key);
    ASSERT_NE(e, nullptr);
    // A score from some of the moves is no upper bound for the position, since an omitted move may
    // be better, but it still holds as a lower bound. Depth 0 marks the upper bound as absent.
    EXPECT_EQ(e->upper_depth, 0);
    EXPECT_EQ(e->lower_depth, 4);
}

// A root that repeats a position of the game, even for the third time, or
// comes after 100 or more reversible plies, is searched as any other. Inside
// the search the game still counts: from the hundredth reversible ply on
// every move but a pawn move draws, unless it mates.
TEST(RootSearch, RootIsSearchedWhateverItsHistory) {
    enum Result { MATE, PAWN_MOVE, DRAW };
    struct Case {
        const char* fen;
        int mirrored;
        int shuffles;          // times the kings step aside and back before the root
        int reversible_plies;  // forced onto the root record; 0 keeps the game's count
        std::vector<std::string> searchmoves;
        Result result;
    };
    const char* const mate = "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1";  // a1a8 mates
    const char* const luft = "6k1/5pp1/7p/8/8/8/5PPP/R5K1 w - - 0 1";  // a rook up, no mate in reach
    const Case cases[] = {
        {mate, 0, 1, 0, {}, MATE},
        {mate, 1, 1, 0, {}, MATE},
        {mate, 0, 2, 0, {}, MATE},  // the root's third occurrence
        {mate, 1, 2, 0, {}, MATE},
        {mate, 0, 1, 99, {}, MATE},  // a mate by the hundredth ply
        {mate, 1, 1, 120, {}, MATE},
        {luft, 0, 1, 100, {}, PAWN_MOVE},
        {luft, 1, 1, 101, {}, PAWN_MOVE},
        {luft, 0, 1, 100, {"g1f1", "a1a8"}, DRAW},  // a check that does not mate draws too
        {luft, 1, 1, 101, {"g1f1", "a1a8"}, DRAW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.fen << ", mirrored " << c.mirrored << ", shuffles " << c.shuffles
                                          << ", reversible " << c.reversible_plies << ", searchmoves "
                                          << join_words(c.searchmoves));
        prepare_root(c.mirrored ? mirror_fen(c.fen) : c.fen);
        for (int i = 0; i < c.shuffles; i++)
            for (const char* m : {"g1f1", "g8f8", "f1g1", "f8g8"}) {
                evaluate_position();
                make_for_side_to_move(parse_move(c.mirrored ? mirror_move_text(m) : m));
            }
        memcpy(&ply_states[0], cur_state, sizeof(PlyState));
        cur_state = &ply_states[0];
        if (c.reversible_plies) cur_state->reversible_plies = (uint8_t)c.reversible_plies;
        evaluate_position();
        for (const std::string& m : c.searchmoves)
            searchmoves_list[searchmoves_count++] = parse_move(c.mirrored ? mirror_move_text(m) : m);
        searchmoves_given = !c.searchmoves.empty();
        build_for_side_to_move();
        output_enabled = 0;
        last_iteration_score = -32760;
        local_nodes = 0;
        const int32_t v = c.mirrored ? root_search_black(-32760, 32760, 6) : root_search_white(-32760, 32760, 6);
        output_enabled = 1;
        searchmoves_given = 0;
        searchmoves_count = 0;
        EXPECT_GT(local_nodes, 0u);
        EXPECT_NE(hash_probe(cur_state->key), nullptr);
        const std::string best = move_name((Move)root_best_move);
        switch (c.result) {
        case MATE:
            EXPECT_EQ(v, 32759);
            EXPECT_EQ(best, c.mirrored ? mirror_move_text("a1a8") : "a1a8");
            break;
        case PAWN_MOVE:
            EXPECT_GT(v, 0);
            EXPECT_LT(v, 30000);
            EXPECT_EQ(board.square_piece[move_from((Move)root_best_move)], c.mirrored ? BLACK_PAWN : WHITE_PAWN)
                << best;
            break;
        case DRAW:
            EXPECT_EQ(v, 0) << best;
            break;
        }
    }
}

// The king must take the queen: the singular test passes at both margins,
// and the PV entry records it. Without a last score above alpha, or at depth
// 11 and less, no test runs and the easy-move level keeps its value.
TEST(RootSearch, SingularFirstMove) {
    struct Case {
        int depth;
        bool after_search;  // last_iteration_score from a search (else -32760)
        int easy_level;
    };
    // The first case meets both conditions; the second lacks the earlier score and the third the
    // depth, so each condition is tested alone.
    const Case cases[] = {{12, true, 2}, {12, false, 7}, {10, true, 7}};
    for (const Case& c : cases) {
        for (int mirrored = 0; mirrored < 2; mirrored++) {
            SCOPED_TRACE("depth " + std::to_string(c.depth) + (mirrored ? " (mirrored)" : ""));
            const std::string fen = "4k3/8/8/8/8/8/3q4/4K2R w K - 0 1";
            prepare_root(mirrored ? mirror_fen(fen) : fen);
            const Move take = parse_move(mirrored ? mirror_move_text("e1d2") : "e1d2");
            const bool white = cur_state->side_to_move == WHITE;
            build_for_side_to_move();
            output_enabled = 0;
            last_iteration_score = -32760;
            const int32_t v = white ? root_search_white(-32760, 32760, c.depth - 2)
                                    : root_search_black(-32760, 32760, c.depth - 2);
            // The shallower search has left the capture in front, where the singular test looks.
            // The other legal move, Kf1, leaves the queen on the board and is far worse.
            ASSERT_EQ(root_moves[0].move, take);
            if (c.after_search) last_iteration_score = v;
            // 7 is a marker: finding it unchanged afterwards shows that no singular test wrote the
            // level.
            easy_move_level = 7;
            white ? root_search_white(-32760, 32760, c.depth) : root_search_black(-32760, 32760, c.depth);
            output_enabled = 1;
            EXPECT_EQ(root_best_move, take);
            EXPECT_EQ(easy_move_level, c.easy_level);
            const PvHashEntry* p = pv_hash_probe(cur_state->key);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->depth, c.depth);
            if (c.easy_level == 2) {
                EXPECT_EQ(p->singular_depth, c.depth - c.depth / 2);
                // At depth 12 the entry holds singular depth 12 - 6 = 6 and the bound v - 13,
                // where v is the score of the depth 10 search, used as last_iteration_score.
                EXPECT_EQ(p->singular_bound, v - c.depth - 1);
            } else {
                EXPECT_EQ(p->singular_depth, 0);
            }
        }
    }
}

}  // namespace
