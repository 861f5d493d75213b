/*
 * Checks the text the search prints about its progress, and the variation that text carries. Tests
 * set the engine's global state directly, call report_pv or report_multipv while output is
 * captured, and compare the captured line with a pattern or an exact move list. The first move
 * comes from the root data, and later ones are read back from the hash table, so tests plant a
 * line there first. Following that line plays moves on the real board, which is why several tests
 * also check that the root position is restored.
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
#include "support/control_state.h"
#include "support/output_lines.h"
#include "support/engine_env.h"
#include "support/move_lists.h"

namespace {

const char* const start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Every value reported here is global, so each test starts from the start position with an empty
// hash table and no root moves. A variation can then hold only what the test itself has stored.
class SearchOutput : public ::testing::Test {
protected:
    void SetUp() override {
        setup_or_fail(start);
        clear_hash_tables();
        // Clearing begins at record 1 because record 0 holds the root position that setup_or_fail
        // has just built.
        memset(&ply_states[1], 0, sizeof(PlyState) * (MAX_PLY - 1));
        memset(root_moves, 0, sizeof root_moves);
        output_enabled = 1;
        search_start_time = tick_count();
    }
    void TearDown() override {
        root_best_move = 0;
        output_enabled = 1;
    }
};

// Stores each move as the hash move of the position it is played in, then
// takes them all back.
void store_line(const std::vector<std::string>& line) {
    std::vector<Move> made;
    for (const std::string& text : line) {
        // Evaluation comes before the move is parsed, stored and made, in the same order for each
        // position of the line.
        evaluate_position();
        const Move m = parse_move(text);
        ASSERT_TRUE(m) << text;
        hash_store_lower(m, 0, 10);
        make_for_side_to_move(m);
        made.push_back(m);
    }
    // Moves are undone last first. Testing i before decrementing it lets the unsigned index run
    // down to 0 and stop without wrapping.
    for (size_t i = made.size(); i-- > 0;) unmake_for_side_that_moved(made[i]);
}

// The line word by word against a pattern in which "#" stands for a number.
bool fits(const std::string& line, const std::string& pattern) {
    const std::vector<std::string> words = split_words(line), want = split_words(pattern);
    // The trailing space is tested on the raw line because splitting into words would hide it. The
    // empty test must precede back().
    if (words.size() != want.size() || line.empty() || line.back() == ' ') return false;
    for (size_t i = 0; i < words.size(); i++) {
        if (want[i] != "#") {
            if (words[i] != want[i]) return false;
            continue;
        }
        const std::string& w = words[i];
        const size_t digits = w[0] == '-' ? 1 : 0;
        if (w.size() == digits || w.find_first_not_of("0123456789", digits) != std::string::npos) return false;
    }
    return true;
}

std::string pv_of(const std::string& line) {
    // The space before "pv" keeps the search from matching inside "multipv". The result runs to
    // the end of the text, so a captured newline stays in it and the expected strings include
    // "\n".
    const size_t at = line.find(" pv ");
    return at == std::string::npos ? "" : line.substr(at + 4);
}

TEST_F(SearchOutput, ScoreWordsAndBounds) {
    // Mate scores count moves, not plies: (32760 - |value| + 1) / 2, so 32759 gives 1, 32757 gives
    // 2 and 30001 gives 2760 / 2 = 1380. Values up to 30000 either way remain centipawns. A value
    // equal to beta is already a lower bound and one equal to alpha an upper bound; only values
    // strictly between them print no bound word.
    struct Case {
        int value, alpha, beta;
        const char* score;
    };
    const Case cases[] = {
        {35, -32760, 32760, "score cp 35 nodes"},
        {32759, -32760, 32760, "score mate 1 nodes"},
        {-32758, -32760, 32760, "score mate -1 nodes"},
        {32757, -32760, 32760, "score mate 2 nodes"},
        {30000, -32760, 32760, "score cp 30000 nodes"},
        {-30000, -32760, 32760, "score cp -30000 nodes"},
        {30001, -32760, 32760, "score mate 1380 nodes"},
        {-30001, -32760, 32760, "score mate -1380 nodes"},
        {20, 0, 20, "score cp 20 lowerbound nodes"},
        {0, 0, 20, "score cp 0 upperbound nodes"},
        {-5, 0, 20, "score cp -5 upperbound nodes"},
        {1, 0, 20, "score cp 1 nodes"},
    };
    root_best_move = parse_move("e2e4");
    for (const Case& c : cases) {
        const std::string out = capture_output([&] { report_pv(7, c.alpha, c.beta, c.value); });
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), '\n');
        EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line";
        // Each score string ends in "nodes", so a bound word that is missing or unexpected changes
        // the word count and fails the match. The variation is e2e4 alone because no reply is in
        // the hash table.
        EXPECT_TRUE(fits(out.substr(0, out.size() - 1), std::string("info depth 7 seldepth # ") + c.score +
                                                            " # nps # pv e2e4"))
            << out;
    }
}

TEST_F(SearchOutput, NothingWithOutputDisabledOrWithoutAMove) {
    root_best_move = parse_move("e2e4");
    output_enabled = 0;
    EXPECT_EQ(capture_output([] { report_pv(3, -32760, 32760, 0); }), "");
    output_enabled = 1;
    root_best_move = 0;
    EXPECT_EQ(capture_output([] { report_pv(3, -32760, 32760, 0); }), "");
    // With root_best_move still 0, the first entry of root_moves supplies the move instead.
    root_moves[0].move = parse_move("d2d4");
    EXPECT_EQ(pv_of(capture_output([] { report_pv(3, -32760, 32760, 0); })), "d2d4\n");
}

TEST_F(SearchOutput, SeldepthCountsTheRecordsASearchReached) {
    struct Case {
        int reached;  // records 1..reached hold attack sets
        int seldepth;
    };
    // The last case marks 127 records yet expects 126, which pins the upper limit of the reported
    // figure.
    const Case cases[] = {{0, 0}, {1, 1}, {9, 9}, {125, 125}, {126, 126}, {127, 126}};
    root_best_move = parse_move("e2e4");
    for (const Case& c : cases) {
        memset(&ply_states[1], 0, sizeof(PlyState) * (MAX_PLY - 1));
        for (int i = 1; i <= c.reached; i++) ply_states[i].white_attacks = 1;
        const std::string out = capture_output([] { report_pv(1, -32760, 32760, 0); });
        EXPECT_NE(out.find(" seldepth " + std::to_string(c.seldepth) + " "), std::string::npos) << out;
    }
}

// The line ends at the first position that the search counts as drawn: one
// that repeats a position of the line itself, the root included, or comes
// for the third time counting the game. A position seen once before the
// root does not end it.
TEST_F(SearchOutput, VariationEndsWhereTheSearchCountsADraw) {
    struct Case {
        std::vector<std::string> game;  // played before the root
        std::vector<std::string> line;  // stored from the root
        const char* pv;
    };
    // In the first case f6g8 restores the root, so it is the last move shown although g1f3 is
    // stored again. In the second, f6g8 reaches the start position, seen once before the root, and
    // the line goes on until f3g1 repeats the root. In the third, f6g8 brings the start position
    // for the third time, counting the game, and ends the line without repeating the root.
    const Case cases[] = {
        {{}, {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3"}, "g1f3 g8f6 f3g1 f6g8"},
        {{"g1f3", "g8f6", "f3g1"}, {"f6g8", "g1f3", "g8f6", "f3g1", "f6g8"}, "f6g8 g1f3 g8f6 f3g1"},
        {{"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6"}, {"f3g1", "f6g8", "g1f3"}, "f3g1 f6g8"},
    };
    for (const Case& c : cases)
        for (int mirrored = 0; mirrored < 2; mirrored++) {
            const auto side = [&](const std::string& m) { return mirrored ? mirror_move_text(m) : m; };
            std::vector<std::string> line, pv;
            for (const std::string& m : c.line) line.push_back(side(m));
            for (const std::string& m : split_words(c.pv)) pv.push_back(side(m));
            SCOPED_TRACE(join_words(c.game) + (mirrored ? " (mirrored)" : ""));
            setup_or_fail(mirrored ? mirror_fen(start) : start);
            for (const std::string& m : c.game) {
                evaluate_position();
                make_for_side_to_move(parse_move(side(m)));
            }
            memcpy(&ply_states[0], cur_state, sizeof(PlyState));
            // The game moves are not taken back: the root is the position they led to, now held in
            // record 0.
            cur_state = &ply_states[0];
            store_line(line);
            root_best_move = parse_move(line[0]);
            // Building the variation makes and unmakes moves, so the state pointer, the key and
            // the height of the key history must all come back unchanged.
            const ZobristKey key = cur_state->key;
            const int32_t top = key_history_top;
            const std::string out = capture_output([] { report_pv(2, -32760, 32760, 0); });
            EXPECT_EQ(pv_of(out), join_words(pv) + "\n");
            EXPECT_EQ(cur_state, &ply_states[0]);
            EXPECT_EQ(cur_state->key, key);
            EXPECT_EQ(key_history_top, top);
        }
}

TEST_F(SearchOutput, VariationStopsAtSixtyFourMoves) {
    // A rook snaking over ranks 2 to 6 while the black king steps h8-h7 and
    // back: 68 plies without a repeated position.
    setup_or_fail("7k/8/8/8/8/8/R7/7K w - - 0 1");
    clear_hash_tables();
    std::vector<std::string> squares;
    // Even ranks run from a to g and odd ranks from g to a, so each step moves the rook one
    // square: g2 is followed by g3, then f3. It keeps off the h-file and ranks 7 and 8, so it
    // never checks the king. The 35 squares give 34 rook moves, each answered by the king, hence
    // 68 plies.
    for (int rank = 2; rank <= 6; rank++)
        for (int i = 0; i < 7; i++) {
            const char file = (char)(rank % 2 == 0 ? 'a' + i : 'g' - i);
            squares.push_back(std::string(1, file) + (char)('0' + rank));
        }
    std::vector<std::string> line;
    for (size_t i = 0; i + 1 < squares.size(); i++) {
        line.push_back(squares[i] + squares[i + 1]);
        line.push_back(i % 2 ? "h7h8" : "h8h7");
    }
    store_line(line);
    root_best_move = parse_move(line[0]);
    const std::string pv = pv_of(capture_output([] { report_pv(2, -32760, 32760, 0); }));
    const std::vector<std::string> moves = split_words(pv);
    // Four stored plies remain beyond the 64 shown, so it is the length limit that ends the line
    // and not a lack of hash moves.
    ASSERT_EQ(moves.size(), 64u) << pv;
    for (size_t i = 0; i < moves.size(); i++) EXPECT_EQ(moves[i], line[i]);
    EXPECT_EQ(cur_state, &ply_states[0]);
}

// A stored move that does not fit the position, or leaves the own king in
// check, ends the line; the same for both sides.
TEST_F(SearchOutput, StoredMovesThatDoNotFitAreNotMade) {
    struct Case {
        const char* fen;
        const char* stored;
        const char* ponder;  // "" when nothing may be played
        const char* why;
    };
    const Case cases[] = {
        {"4r2k/8/8/8/8/8/4K3/8 w - - 0 1", "e2e1", "", "the king retreats along the checking line"},
        {"4r2k/8/8/8/8/8/4K3/8 w - - 0 1", "e2d2", "e2d2", "a legal king step"},
        {"4r2k/8/8/8/8/8/4K3/8 w - - 0 1", "a1a2", "", "no man on the origin"},
        {"4r2k/8/8/8/8/8/4B3/4K3 w - - 0 1", "e2d3", "", "a pinned bishop leaves the line"},
        {"k7/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "e1g1", "castling"},
        {"k7/8/8/8/8/8/8/4K2R w - - 0 1", "e1g1", "", "castling without the right"},
    };
    for (const Case& c : cases) {
        for (int mirrored = 0; mirrored < 2; mirrored++) {
            SCOPED_TRACE(std::string(c.why) + (mirrored ? " (mirrored)" : ""));
            setup_or_fail(mirrored ? mirror_fen(c.fen) : c.fen);
            clear_hash_tables();
            const std::string stored = mirrored ? mirror_move_text(c.stored) : c.stored;
            const std::string ponder = mirrored ? mirror_move_text(c.ponder) : c.ponder;
            evaluate_position();
            // Written straight into the entry, as a colliding position would leave it.
            HashEntry* e = hash_bucket(cur_state->key);
            // The entry is matched by the low 32 bits of the key, so writing them makes the
            // planted move look like one stored for this position.
            e->key_low = (uint32_t)cur_state->key;
            e->move = parse_move(stored);
            e->lower_depth = 10;
            const ZobristKey key = cur_state->key;
            // Room for one move keeps the result to the planted move: the length is 1 if it was
            // accepted and 0 if it was refused.
            pv_capacity = 1;
            pv_length = 0;
            extend_pv_from_hash();
            // The test does not clear pv_line itself, so a refused move must leave 0 in the first
            // slot as well as a length of 0.
            EXPECT_EQ(pv_line[0] ? move_name(pv_line[0]) : std::string(), ponder);
            EXPECT_EQ(pv_length, ponder.empty() ? 0 : 1);
            EXPECT_EQ(cur_state, &ply_states[0]);
            EXPECT_EQ(cur_state->key, key);
        }
    }
}

TEST_F(SearchOutput, MultipvLinesRankTheMoves) {
    multipv_count = 3;
    memset(multipv_list, 0, sizeof multipv_list);
    const int scores[] = {40, -3, 32759, 0};
    const char* moves[] = {"e2e4", "d2d4", "g1f3", "c2c4"};
    // Each entry packs the score into the upper 16 bits and the move into the lower 16. Narrowing
    // to uint16_t first drops the sign extension, so -3 becomes 0xFFFD and leaves the move bits
    // untouched.
    for (int i = 0; i < 4; i++)
        multipv_list[i] = (int32_t)(((uint32_t)(uint16_t)scores[i] << 16) | parse_move(moves[i]));
    // Only e2e4 gets a stored reply, so the first line shows two moves and the others one.
    store_line({"e2e4", "e7e5"});
    const std::vector<std::string> lines =
        output_lines(capture_output([] { report_multipv(5, 1); }));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(fits(lines[0], "info multipv 1 depth 5 score cp 40 nodes # nps # pv e2e4 e7e5"))
        << lines[0];
    EXPECT_TRUE(fits(lines[1], "info multipv 2 depth 5 score cp -3 nodes # nps # pv d2d4"))
        << lines[1];
    // Not searched yet in this iteration: the depth before.
    EXPECT_TRUE(fits(lines[2], "info multipv 3 depth 4 score mate 1 nodes # nps # pv g1f3"))
        << lines[2];
    multipv_count = 1;
}

}  // namespace
