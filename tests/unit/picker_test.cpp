/*
 * Tests the order in which moves are handed out one by one, from picking the highest entry of a
 * zero-terminated list up to whole runs through the stages. An entry carries its order key from
 * bit 16 upwards and the move below it. The tests work on global state: they set up a position,
 * write killers and history, then draw moves until the picker returns 0. The history table
 * outlives a test, so one that changes it has to put it back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/exchange.h"
#include "board/move_tests.h"
#include "board/movegen.h"
#include "board/picker.h"
#include "board/position.h"
#include "board/setup.h"
#include "support/engine_env.h"
#include "support/move_lists.h"
#include "support/node_summary.h"
#include "support/perft_walk.h"

namespace {

// Joins the moves with spaces in the order they were handed out; a negative stage keeps them all,
// otherwise just those recorded with that stage.
std::string names(const std::vector<std::pair<Move, int>>& picked, int stage = -1) {
    std::string s;
    for (const auto& p : picked)
        if (stage < 0 || p.second == stage) s += (s.empty() ? "" : " ") + move_name(p.first);
    return s;
}

// Restores the history after a test that changed it.
struct HistoryGuard {
    // A destructor also runs when a failed ASSERT leaves the test early, so changed history cannot
    // leak into the next test.
    ~HistoryGuard() { reset_quiet_history(); }
};

// Entries compare as whole signed 32-bit values, so among equal keys the
// move's own bits decide.
TEST(TakeBestMove, HighestWholeEntryFirst) {
    setup_or_fail(start_fen);
    MoveListEntry* list = cur_state->move_list;
    // Move 105 has a negative key and so comes last, yet it is still handed out: only the closing
    // 0 ends the list, not a low key. Moves 102 and 103 share key 3, and the larger move wins.
    const MoveListEntry entries[] = {(1 << 16) | 101, (3 << 16) | 102, (3 << 16) | 103, (2 << 16) | 104, (int32_t)0xFFFB0000 | 105, 0};
    std::copy(std::begin(entries), std::end(entries), list);
    cur_state->pick_cursor = 0;
    std::vector<int> order;
    while (const Move m = take_best_move()) order.push_back(m);
    EXPECT_EQ(order, (std::vector<int>{103, 102, 104, 101, 105}));
    EXPECT_EQ(take_best_move(), 0);
    // Five moves were taken, and the calls that returned 0 did not push the cursor past the end
    // mark.
    EXPECT_EQ(cur_state->pick_cursor, 5);
}

TEST(QuietOrderKeys, KillersThenHistoryOnQuietEntriesOnly) {
    HistoryGuard guard;
    setup_or_fail("4k3/p7/8/3pP3/8/8/6N1/R3K3 w - d6 0 1");
    prepare_node();
    const Move killer1 = parse_move("g2f4"), killer2 = parse_move("a1a5"), quiet = parse_move("g2h4");
    const Move capture = parse_move("a1a7"), en_passant = parse_move("e5d6"), king_step = parse_move("e1d1");
    cur_state->killer1 = killer1;
    cur_state->killer2 = killer2;
    // The high byte is divided by the low byte in units of 1/256: 3 * 256 / 4 = 192, and 1 * 256 /
    // 1 = 256 for the king below.
    quiet_history[WHITE_KNIGHT][square_of("h4")] = 0x0304;  // 3 of 4: 192
    quiet_history[WHITE_KING][square_of("d1")] = 0x0101;    // 256
    MoveListEntry* list = cur_state->move_list;
    const MoveListEntry knight_key = capture_order_key[WHITE_KNIGHT][0];
    // The knight entry arrives with key bits already set, which the killer key must join and not
    // replace. The en passant entry goes to the empty square d6, but has to stay untouched like
    // the rook's capture.
    const MoveListEntry entries[] = {knight_key | killer1, killer2, quiet, capture_order_key[WHITE_ROOK][BLACK_PAWN] | capture,
                                     0x0E000000 | en_passant, king_step, 0};
    std::copy(std::begin(entries), std::end(entries), list);
    set_quiet_order_keys(list);
    EXPECT_EQ(list[0], knight_key | (0xFF << 16) | killer1);
    EXPECT_EQ(list[1], (0xFE << 16) | killer2);
    EXPECT_EQ(list[2], (192 << 16) | quiet);
    EXPECT_EQ(list[3], entries[3]);
    EXPECT_EQ(list[4], entries[4]);
    // A ratio of 256 ranks above both killers of the same mover class.
    EXPECT_EQ(list[5], (256 << 16) | king_step);
    EXPECT_GT(list[5], list[1]);
}

// Captures that lose material come after the killers and the quiet moves.
TEST(StagedPicker, LosingCapturesComeLast) {
    setup_or_fail("4k3/3p4/8/8/8/8/8/3QK3 w - - 0 1");
    cur_state->killer1 = parse_move("d1d5");
    cur_state->killer2 = parse_move("e1f2");
    const std::vector<std::pair<Move, int>> picked = picker_output(STAGE_CAPTURES);
    ASSERT_GE(picked.size(), 4u);
    EXPECT_EQ(names(picked, STAGE_GOOD_CAPTURES), "");
    EXPECT_EQ(move_name(picked[0].first), "d1d5");
    // The recorded stage is already the one that follows: the first killer appears under
    // STAGE_KILLER2, the second under STAGE_QUIET_GENERATION.
    EXPECT_EQ(picked[0].second, STAGE_KILLER2);
    EXPECT_EQ(move_name(picked[1].first), "e1f2");
    EXPECT_EQ(picked[1].second, STAGE_QUIET_GENERATION);
    EXPECT_EQ(move_name(picked.back().first), "d1d7");
    EXPECT_EQ(picked.back().second, STAGE_BAD_CAPTURES);
    // Every move once: the killers are not repeated among the quiet moves.
    std::vector<Move> moves;
    for (const auto& p : picked) moves.push_back(p.first);
    std::sort(moves.begin(), moves.end());
    EXPECT_TRUE(std::adjacent_find(moves.begin(), moves.end()) == moves.end());
    // The queen has 6 moves up the file, 3 along the rank and 3 + 4 on the diagonals; the king has
    // d2, e2, f2 and f1.
    EXPECT_EQ(picked.size(), 20u);  // queen 16 with the capture, king 4
}

TEST(StagedPicker, KillersThatDoNotFitAreNotHandedOut) {
    const char* fen = "n3k3/1P6/8/3pP3/8/8/8/R3K2N w Q d6 0 1";
    const char* killers[][2] = {
        {"a1a8", "e5d6"},  // a capture, en passant
        {"b7b8q", "h1f3"},  // a promotion, a move from a knight that cannot make it
        {"e1c1", "e1g1"},  // castling that fits, castling without the right
    };
    const char* expected_killers[] = {"", "", "e1c1"};
    for (int i = 0; i < 3; i++) {
        setup_or_fail(fen);
        cur_state->killer1 = parse_move(killers[i][0]);
        cur_state->killer2 = parse_move(killers[i][1]);
        const std::vector<std::pair<Move, int>> picked = picker_output(STAGE_CAPTURES);
        // Killers are recognised by the stage recorded with them, the first under STAGE_KILLER2
        // and the second under STAGE_QUIET_GENERATION, so both lists are joined before the
        // comparison.
        std::string handed = names(picked, STAGE_KILLER2);
        const std::string second = names(picked, STAGE_QUIET_GENERATION);
        if (!second.empty()) handed += (handed.empty() ? "" : " ") + second;
        EXPECT_EQ(handed, expected_killers[i]) << killers[i][0] << " " << killers[i][1];
        std::vector<Move> moves;
        for (const auto& p : picked) moves.push_back(p.first);
        std::sort(moves.begin(), moves.end());
        // Sorting puts equal moves side by side. Here it shows that e1c1, handed out as a killer,
        // does not return among the quiet moves.
        EXPECT_TRUE(std::adjacent_find(moves.begin(), moves.end()) == moves.end());
    }
}

// With every history entry at its start value all quiet keys are 0: the
// quiet moves come by the value of the move itself, castling (its kind bit)
// first.
TEST(StagedPicker, QuietMovesWithoutHistory) {
    setup_or_fail("4k3/8/8/8/8/8/P7/1N2K2R w K - 0 1");
    // The origin square weighs more than the target, both counted from a1 = 0 along the ranks: a2
    // (8) precedes h1 (7), e1 (4) and b1 (1), and e1f2 (13) precedes e1f1 (5).
    EXPECT_EQ(names(picker_output(STAGE_CAPTURES), STAGE_QUIET),
              "e1g1 a2a4 a2a3 h1h8 h1h7 h1h6 h1h5 h1h4 h1h3 h1h2 h1g1 h1f1 e1f2 e1e2 e1d2 e1f1 e1d1 b1c3 b1a3 b1d2");
    // Squares are counted from the same corner for black, so this order is not the mirror image of
    // the one above: h8 (63) now leads and a7 (48) comes last.
    setup_or_fail(mirror_fen("4k3/8/8/8/8/8/P7/1N2K2R w K - 0 1"));
    EXPECT_EQ(names(picker_output(STAGE_CAPTURES), STAGE_QUIET),
              "e8g8 h8g8 h8f8 h8h7 h8h6 h8h5 h8h4 h8h3 h8h2 h8h1 e8f8 e8d8 e8f7 e8e7 e8d7 b8d7 b8c6 b8a6 a7a6 a7a5");
}

// The unsorted flag set in the middle of the quiet moves: the rest come in
// list order, killers still skipped, and the losing captures follow sorted.
TEST(StagedPicker, UnsortedTailAfterTheFlag) {
    HistoryGuard guard;
    setup_or_fail("r3k3/8/2p1p3/3p4/8/2N5/PP3P2/R2QK2R w KQq - 0 1");
    // Gives pawn moves ratios of 0, 32, 64, 96 or 128 by target square, so that sorted order and
    // list order can be told apart.
    for (int s = 0; s < 64; s++) quiet_history[WHITE_PAWN][s] = (uint16_t)(((s % 5) << 8) | 8);
    cur_state->killer1 = parse_move("d1d4");
    cur_state->killer2 = parse_move("c3b5");
    prepare_node();
    // The picker is driven by hand here because the flag has to change in the middle of a run.
    cur_state->picker_stage = STAGE_CAPTURES;
    cur_state->picker_flags = 0;
    std::vector<Move> before;
    Move m;
    while ((m = next_staged_move_white()) && cur_state->picker_stage != STAGE_QUIET) before.push_back(m);
    ASSERT_EQ(cur_state->picker_stage, STAGE_QUIET);
    std::vector<Move> expected;
    // Reads the remaining entries in place up to the closing 0; the cast strips the order key and
    // leaves the bare move.
    for (const MoveListEntry* e = cur_state->move_list + cur_state->pick_cursor; *e; e++)
        if ((Move)*e != cur_state->killer1 && (Move)*e != cur_state->killer2) expected.push_back((Move)*e);
    cur_state->picker_flags = PICK_UNSORTED;
    std::vector<Move> tail;
    std::vector<int32_t> bad_keys;
    while ((m = next_staged_move_white())) {
        // The cursor has moved past the entry just handed out, so its key is found one place back.
        if (cur_state->picker_stage == STAGE_QUIET) tail.push_back(m);
        else bad_keys.push_back(cur_state->move_list[cur_state->pick_cursor - 1]);
    }
    EXPECT_EQ(tail, expected);
    ASSERT_GE(bad_keys.size(), 2u);
    for (size_t i = 1; i < bad_keys.size(); i++) EXPECT_GE(bad_keys[i - 1], bad_keys[i]);
}

TEST(StagedPicker, EvasionBlockByHistoryBeforeKillerBlock) {
    HistoryGuard guard;
    setup_or_fail("4k3/8/8/b7/8/8/1PP5/4K3 w - - 0 1");
    // The bishop on a5 checks along b4, c3 and d2, and a pawn can block on b4 or c3. This entry
    // gives c2c3 the ratio 256, above the killer keys 0xFF and 0xFE.
    quiet_history[WHITE_PAWN][square_of("c3")] = 0x0101;
    cur_state->killer1 = parse_move("b2b4");
    const std::string order = names(picker_output(STAGE_EVASIONS));
    EXPECT_LT(order.find("c2c3"), order.find("b2b4")) << order;
    // Nine characters are two move names and a space: the blocks close the list, after the king's
    // steps.
    EXPECT_EQ(order.substr(order.size() - 9), "c2c3 b2b4");
}

TEST(StagedPicker, FinalStagesKeepAnsweringNothing) {
    setup_or_fail("4k3/3p4/8/8/8/8/8/3QK3 w - - 0 1");
    // Start and final stage pair up by index. White is not in check here, but the evasion run must
    // still end and stay in its last stage.
    const int starts[] = {STAGE_CAPTURES, STAGE_EVASIONS, STAGE_FUTILITY_CAPTURES};
    const int finals[] = {STAGE_BAD_CAPTURES, STAGE_EVASION_PICKS, STAGE_QUIET_CHECK_PICKS};
    for (int i = 0; i < 3; i++) {
        picker_output(starts[i]);
        EXPECT_EQ(cur_state->picker_stage, finals[i]);
        EXPECT_EQ(next_staged_move_white(), 0);
        EXPECT_EQ(next_staged_move_white(), 0);
        EXPECT_EQ(cur_state->picker_stage, finals[i]);
    }
    cur_state->picker_stage = 14;
    EXPECT_EQ(next_staged_move_white(), 0);
}

// Good captures pass the exchange test, losing ones fail it; the futility
// stages give captures of the masked men, then quiet checks.
TEST(StagedPicker, StagesHoldWhatTheirNamesSay) {
    std::vector<std::string> fens = read_data_lines("game_positions.txt");
    // The data file needs at least 80 lines, since resize would fill a shorter list with empty
    // strings.
    fens.resize(80);
    for (const std::string& fen : fens) {
        setup_or_fail(fen);
        const int us = cur_state->side_to_move;
        if (side_to_move_in_check()) continue;
        for (const auto& p : picker_output(STAGE_CAPTURES)) {
            const int ok = us == WHITE ? exchange_ok_white(p.first, 0) : exchange_ok_black(p.first, 0);
            if (p.second == STAGE_GOOD_CAPTURES || p.second == STAGE_BAD_CAPTURES) {
                EXPECT_EQ(ok, p.second == STAGE_GOOD_CAPTURES ? 1 : 0) << fen << " " << move_name(p.first);
            }
        }
        prepare_node();
        const SquareSet pieces = board.piece_bits[us ^ 1] & ~board.piece_bits[2 + (us ^ 1)];
        cur_state->capture_targets = pieces;
        cur_state->picker_stage = STAGE_FUTILITY_CAPTURES;
        while (const Move m = us == WHITE ? next_staged_move_white() : next_staged_move_black()) {
            // The stage is read after the draw, because drawing a move can advance it.
            const int stage = cur_state->picker_stage;
            ASSERT_TRUE(stage == STAGE_FUTILITY_CAPTURE_PICKS || stage == STAGE_QUIET_CHECK_PICKS);
            const bool onto_piece = (pieces & ((SquareSet)1 << move_to(m))) != 0;
            if (stage == STAGE_FUTILITY_CAPTURE_PICKS) {
                // En passant lands on an empty square and a promotion may do so too, so neither
                // has to hit the mask.
                EXPECT_TRUE(onto_piece || move_is_promotion(m) || move_kind(m) == MOVE_EN_PASSANT) << fen << " " << move_name(m);
            } else {
                EXPECT_TRUE(!onto_piece && gives_check_for_side_to_move(m)) << fen << " " << move_name(m);
            }
        }
    }
}

TEST(QuietHistory, NewGameResetsEveryEntry) {
    quiet_history[WHITE_QUEEN][17] = 0x4080;
    reset_for_new_game(0);
    // The start value has high byte 0 and low byte 1: the ratio is 0 and the divisor is not zero.
    for (int c = 0; c < 16; c++)
        for (int s = 0; s < 64; s++) ASSERT_EQ(quiet_history[c][s], 0x0001);
    EXPECT_EQ(history_ratio(WHITE_QUEEN, 17), 0);
    quiet_history[WHITE_QUEEN][17] = 0x0203;
    // 2 * 256 / 3 is 170.67, and the fraction is cut off.
    EXPECT_EQ(history_ratio(WHITE_QUEEN, 17), 170);
    reset_quiet_history();
}

}  // namespace
