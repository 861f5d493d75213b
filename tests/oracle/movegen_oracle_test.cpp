// The engine's move generation against stockfish's: for each position the
// leaf counts per root move of a tree walked the way the searches walk it,
// with the rook, bishop and knight promotions the engine leaves out added
// beside each queen promotion, must equal stockfish's "go perft" counts. A
// difference is followed down the tree to the first node whose move set
// differs.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "board/move_tests.h"
#include "board/position.h"
#include "board/setup.h"
#include "support/engine_env.h"
#include "support/perft_walk.h"
#include "support/sanitizer.h"
#include "support/stockfish.h"

namespace {

std::string text_of(Move m) {
    char t[8];
    move_text_write(m, t);
    return t;
}

// Checks that need no oracle, made at every node of the walk.
struct NodeChecks {
    int failures = 0;
    std::string first;
};

void check_node(const Move* moves, int count, void* context) {
    NodeChecks& checks = *static_cast<NodeChecks*>(context);
    std::string fault;
    std::set<Move> seen;
    for (int i = 0; i < count; i++) {
        if (!seen.insert(moves[i]).second) fault += " repeated " + text_of(moves[i]);
        const int valid = cur_state->side_to_move == WHITE ? stored_move_valid_white(moves[i])
                                                           : stored_move_valid_black(moves[i]);
        if (!valid) fault += " refused by the stored-move test: " + text_of(moves[i]);
    }
    if (!fault.empty() && checks.failures++ == 0) checks.first = position_to_fen() + ":" + fault;
}

WalkOptions full_walk(NodeChecks* checks) {
    WalkOptions o;
    o.add_underpromotions = true;
    o.killers_from_siblings = true;
    o.visit = check_node;
    o.context = checks;
    return o;
}

std::map<std::string, uint64_t> our_divide(const std::string& fen, int depth, NodeChecks* checks) {
    std::map<std::string, uint64_t> counts;
    setup_from_fen(fen.c_str());
    for (const DivideLine& line : perft_divide(depth, full_walk(checks))) counts[text_of(line.move)] += line.nodes;
    return counts;
}

std::string describe_sets(const std::map<std::string, uint64_t>& ours, const std::map<std::string, uint64_t>& theirs) {
    std::string s;
    for (const auto& t : theirs)
        if (!ours.count(t.first)) s += " missing " + t.first;
    for (const auto& o : ours)
        if (!theirs.count(o.first)) s += " extra " + o.first;
    return s;
}

// Follows a count difference down to the node whose moves differ.
std::string locate_difference(Stockfish& sf, const std::string& fen, int depth, const std::string& path) {
    NodeChecks checks;
    const std::map<std::string, uint64_t> ours = our_divide(fen, depth, &checks);
    const std::map<std::string, uint64_t> theirs = sf.divide(fen, depth);
    const std::string sets = describe_sets(ours, theirs);
    if (!sets.empty()) return "after [" + path + "] in " + fen + ":" + sets;
    for (const auto& t : theirs) {
        if (ours.at(t.first) == t.second) continue;
        setup_from_fen(fen.c_str());
        make_for_side_to_move(parse_move(t.first));
        const std::string child = position_to_fen();
        return locate_difference(sf, child, depth - 1, path + " " + t.first);
    }
    return "no difference found again in " + fen;
}

// The rule for the engine's own moves at the root: every move but the
// promotions as stockfish has them; promotions a subset that holds every
// legal queen promotion.
void expect_root_moves_fit(const std::string& fen, const std::map<std::string, uint64_t>& theirs) {
    setup_or_fail(fen);
    std::set<std::string> ours;
    for (Move m : picked_legal_moves()) ours.insert(text_of(m));
    for (const std::string& m : ours) EXPECT_TRUE(theirs.count(m)) << fen << ": " << m << " is not legal";
    for (const auto& t : theirs) {
        const bool promotion = t.first.size() == 5;
        if (!promotion || t.first[4] == 'q') {
            EXPECT_TRUE(ours.count(t.first)) << fen << ": " << t.first << " missing";
        }
    }
}

void compare_with_stockfish(Stockfish& sf, const std::string& fen, int depth) {
    SCOPED_TRACE(fen + " depth " + std::to_string(depth));
    const std::map<std::string, uint64_t> theirs = sf.divide(fen, depth);
    ASSERT_FALSE(theirs.empty() && sf.running()) << "stockfish gave no moves";
    NodeChecks checks;
    const std::map<std::string, uint64_t> ours = our_divide(fen, depth, &checks);
    EXPECT_EQ(checks.failures, 0) << checks.first;
    if (ours != theirs) ADD_FAILURE() << locate_difference(sf, fen, depth, "");
    expect_root_moves_fit(fen, sf.divide(fen, 1));
}

class AgainstStockfish : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sf.running()) << "stockfish is needed (Debian package stockfish)"; }
    Stockfish sf;
};

TEST_F(AgainstStockfish, CommonPerftPositions) {
    for (const std::string& line : read_data_lines("perft_positions.txt")) {
        const size_t space = line.find(' ');
        int depth = std::stoi(line.substr(0, space));
        if (sanitized_build) depth = std::min(depth, 4);
        compare_with_stockfish(sf, line.substr(space + 1), depth);
    }
}

TEST_F(AgainstStockfish, PositionsFromGames) {
    const std::vector<std::string> positions = read_data_lines("game_positions.txt");
    ASSERT_GE(positions.size(), 300u);
    // Every position at depth 3; under the sanitizers every second one.
    for (size_t i = 0; i < positions.size(); i += sanitized_build ? 2 : 1) compare_with_stockfish(sf, positions[i], 3);
}

}  // namespace
