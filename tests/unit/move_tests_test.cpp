/*
 * These tests hold the two shortcut move tests, one for "does this move give check" and one for
 * "does this stored 16-bit move fit the position", against slower answers taken from the board
 * itself. Each has a broad comparison over sample positions and a table of single cases for what
 * such a comparison leaves out or cannot explain. All of them work on the global board, so a
 * position has to be set up before a move is built from text or a predicate is asked. The
 * stored-move sweep also makes and unmakes each accepted move, which ties the predicate to what
 * make can handle.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "board/bits.h"
#include "board/make.h"
#include "board/move_tests.h"
#include "board/picker.h"
#include "board/position.h"
#include "support/engine_env.h"
#include "support/move_lists.h"
#include "support/node_summary.h"
#include "support/perft_walk.h"

namespace {

// Callback for the position walk: context carries the Mismatches that the calling test reads
// afterwards, so a disagreement is collected here and does not stop the walk.
void compare_checks(const Move* moves, int n, void* context) {
    Mismatches& bad = *static_cast<Mismatches*>(context);
    for (int i = 0; i < n; i++) {
        const Move m = moves[i];
        // Judged by their own rules, tested apart below.
        if (move_kind(m) == MOVE_CASTLING || move_is_promotion(m)) continue;
        // The cast makes this an exact comparison: a nonzero answer other than 1 would count as a
        // mismatch too.
        if (gives_check_for_side_to_move(m) != (int)king_attacked_after(m, false))
            bad.add(position_to_fen() + " " + move_name(m));
    }
}

TEST(MoveChecks, AgreesWithTheBoardAfterTheMove) {
    Mismatches bad;
    check_in_walks(sample_positions(150), 2, compare_checks, bad);
    EXPECT_EQ(bad.count, 0) << bad.first;
}

// Expected values are the predicate's answers, not always the truth on the board. A knight on d8
// does not attack e8, yet c7d8n expects 1 because the path along the rank is empty; a knight on b8
// does attack d7, yet b7b8n expects 0. Likewise e1g1 expects 0 although the rook lands on the open
// f-file facing the king on f8.
const MoveCase check_cases[] = {
    {"3rk3/2P5/8/8/8/8/8/4K3 w - - 0 1", "c7d8q", 1, "a promotion on the king's rank, path empty"},
    {"3rk3/2P5/8/8/8/8/8/4K3 w - - 0 1", "c7d8n", 1, "the same for a knight: the kind is not looked at"},
    {"3rk3/2P5/8/8/8/8/8/4K3 w - - 0 1", "c7c8q", 0, "a man between the promotion square and the king"},
    {"8/1P1k4/8/8/8/8/8/4K3 w - - 0 1", "b7b8n", 0, "a knight promotion checking from a knight's distance"},
    {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 0, "castling judged by the king alone"},
    {"4k3/8/2p5/8/8/8/8/Q3K3 w - - 0 1", "a1a4", 0, "a man on the queen's new diagonal to the king"},
    {"4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", "a1a4", 1, "the queen's new diagonal to the king is empty"},
    {"8/5k2/8/2Pp4/2B5/1K6/8/8 w - d6 0 1", "c5d6", 1, "en passant uncovers the bishop through the captured pawn"},
    {"8/8/8/R2pP2k/8/8/8/4K3 w - d6 0 1", "e5d6", 1, "en passant clears the rank for the rook"},
    {"8/8/8/3pP3/8/8/8/k3K3 w - d6 0 1", "e5d6", 0, "en passant without check"},
    {"8/8/2k5/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 0, "the pawn on d6 attacks c7 and e7 only"},
    {"8/8/4k3/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 0, "nor d7"},
    {"8/8/8/2k5/3pP3/8/8/4K3 w - d6 0 1", "e5d6", 0, "nor c5"},
};

TEST(MoveChecks, CasesForBothColours) {
    for (const MoveCase& c : check_cases) {
        for (int mirrored = 0; mirrored < 2; mirrored++) {
            // setup_case has to run first: it puts the position on the board that the predicate
            // then reads.
            const Move m = setup_case(c.fen, c.move, mirrored);
            EXPECT_EQ(gives_check_for_side_to_move(m), c.expected) << c.why << ": " << c.fen << " " << c.move
                                                                    << (mirrored ? " (mirrored)" : "");
        }
    }
}

// What make can play here: the picker's moves with every promotion kind.
std::set<Move> playable_moves() {
    // A set, because the loop below inserts again the promotion kind that the picker already gave.
    std::set<Move> moves;
    for (const auto& p : picker_output(STAGE_CAPTURES)) {
        const Move m = p.first;
        moves.insert(m);
        if (move_is_promotion(m)) {
            const int to = move_to(m);
            // Only the bishop kind matching the target square's colour is playable, so each
            // promotion yields four kinds. The low 12 bits of the move, its squares, are kept and
            // the kind replaces the top four.
            for (int kind : {MOVE_PROMOTE_KNIGHT, MOVE_PROMOTE_ROOK, MOVE_PROMOTE_QUEEN,
                             square_is_light(to) ? MOVE_PROMOTE_LIGHT_BISHOP : MOVE_PROMOTE_DARK_BISHOP})
                moves.insert((Move)((m & 0x0FFF) | (kind << 12)));
        }
    }
    return moves;
}

// Checks that the two board representations agree. Piece codes 2 to 15 carry their colour in the
// lowest bit, and entries 0 and 1 of piece_bits hold all men of each side.
bool board_is_consistent() {
    SquareSet sides[2] = {0, 0};
    for (int c = 2; c < 16; c++) {
        // Two piece codes of one side may not claim the same square.
        if (board.piece_bits[c] & sides[c & 1]) return false;
        sides[c & 1] |= board.piece_bits[c];
    }
    if (sides[0] != board.piece_bits[0] || sides[1] != board.piece_bits[1] || (sides[0] & sides[1])) return false;
    for (int s = 0; s < 64; s++) {
        const int c = board.square_piece[s];
        // An occupied square needs the bit of its own code, an empty one no bit at all. With the
        // sets already known to be disjoint, this rules out a leftover bit under another code.
        if (c ? !(board.piece_bits[c] & square_bit(s)) : ((sides[0] | sides[1]) & square_bit(s))) return false;
        // Bishop codes below WHITE_DARK_BISHOP belong on light squares, the rest of the range on
        // dark ones.
        if (c >= WHITE_LIGHT_BISHOP && c <= BLACK_DARK_BISHOP && (c < WHITE_DARK_BISHOP) != square_is_light(s)) return false;
    }
    return popcount(board.piece_bits[WHITE_KING]) == 1 && popcount(board.piece_bits[BLACK_KING]) == 1;
}

// Every 16-bit value is asked; exactly the moves that fit are accepted, and
// each of them can be made and taken back.
TEST(StoredMoveValid, AcceptsExactlyWhatFitsForEveryValue) {
    std::vector<std::string> fens = sample_positions(60);
    fens.push_back("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    fens.push_back("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
    // The queen on f3 attacks both d1 and f1, so neither castling move may be accepted despite the
    // full rights.
    fens.push_back("r3k2r/8/8/8/8/5q2/8/R3K2R w KQkq - 0 1");
    fens.push_back("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 1");
    for (const std::string& fen : fens) {
        setup_or_fail(fen);
        const std::set<Move> expected = playable_moves();
        prepare_node();
        // Taken after prepare_node, so that the comparison below sees only what make and unmake
        // changed.
        const Board before = board;
        std::set<Move> accepted;
        // The counter is an int because a 16-bit one would wrap to 0 after 65535 and never end the
        // loop.
        for (int value = 0; value < 65536; value++) {
            const Move m = (Move)value;
            if (!stored_valid_for_side_to_move(m)) continue;
            accepted.insert(m);
            make_for_side_to_move(m);
            // Judged while the move is on the board but asserted only after unmake, so a failure
            // is reported with the position restored.
            const bool consistent = board_is_consistent();
            unmake_for_side_that_moved(m);
            ASSERT_TRUE(consistent) << fen << " " << move_name(m) << " kind " << move_kind(m);
            ASSERT_EQ(memcmp(&board, &before, sizeof board), 0) << fen << " " << move_name(m);
        }
        // Differences are gathered in both directions, so one failure names all the wrong moves of
        // a position.
        std::string missing, extra;
        for (Move m : expected)
            if (!accepted.count(m)) missing += " " + move_name(m);
        for (Move m : accepted)
            if (!expected.count(m)) extra += " " + move_name(m) + "(kind " + std::to_string(move_kind(m)) + ")";
        EXPECT_EQ(missing, "") << fen;
        EXPECT_EQ(extra, "") << fen;
    }
}

// The move is stored encoded, not as text, so that a row can pair squares with a kind that does
// not belong to them.
struct StoredCase {
    const char* fen;
    Move move;
    int expected;
    const char* why;
};

// Rows that leave out the kind get 0, which is right for plain moves and deliberately wrong for
// b7b8.
Move mv(const char* from, const char* to, int kind = 0) { return make_move(square_of(from), square_of(to), kind); }

// One position for many rows: b7 can push to b8 or capture on a8, e5 can take en passant on d6,
// the a-file is open between the rooks, and both castling paths are free.
const char* const board_a = "r3k2r/1P6/8/3pP3/8/8/4P3/R3K2R w KQkq d6 0 1";
// The pawns on a2 and c2 share the board with a real en-passant square, d6, that neither attacks.
const char* const board_b = "4k3/8/8/3pP3/8/8/P1P5/4K3 w - d6 0 1";

// White is to move in every row; black is covered by the sweep above. In the castling rows the
// knight on h3 attacks g1 but neither d1 nor c1, so only the king side is refused, while the queen
// on f3 attacks d1, which the king must cross to reach c1.
const StoredCase stored_cases[] = {
    {board_a, 0, 0, "no move"},
    {board_a, mv("a1", "a8"), 1, "a rook capture"},
    {board_a, mv("a1", "e1"), 0, "onto an own man"},
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", mv("h1", "h8"), 1, "capture along an open file"},
    {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", mv("a1", "a8"), 1, "to an empty square"},
    {board_a, mv("b7", "b8"), 0, "a push to the last rank without a promotion kind"},
    {board_a, mv("b7", "b8", MOVE_PROMOTE_QUEEN), 1, "the same as a queen promotion"},
    {board_a, mv("b7", "a8", MOVE_PROMOTE_KNIGHT), 1, "a knight promotion capture"},
    {board_a, mv("b7", "b8", MOVE_PROMOTE_DARK_BISHOP), 1, "a bishop promotion on a dark square"},
    {board_a, mv("b7", "b8", MOVE_PROMOTE_LIGHT_BISHOP), 0, "a light-square bishop kind on a dark square"},
    {board_a, mv("b7", "b8", 14), 0, "kind 14 would make a king"},
    {board_a, mv("e2", "e3", MOVE_PROMOTE_QUEEN), 0, "a promotion kind short of the last rank"},
    {board_a, mv("e2", "e4", MOVE_PROMOTE_QUEEN), 0, "a double push with a promotion kind"},
    {board_a, mv("e2", "e4"), 1, "a double push"},
    {board_a, mv("e5", "d6", MOVE_EN_PASSANT), 1, "en passant"},
    {board_b, mv("a2", "d6", MOVE_EN_PASSANT), 0, "en passant from a pawn that does not attack the square"},
    {board_b, mv("c2", "d6", MOVE_EN_PASSANT), 0, "en passant from a far pawn"},
    {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", mv("a2", "a1", MOVE_EN_PASSANT), 0, "en passant without an en-passant square"},
    {board_a, mv("e1", "g1", MOVE_CASTLING), 1, "castling"},
    {board_a, mv("e1", "c1", MOVE_CASTLING), 1, "queen-side castling"},
    {board_a, mv("e1", "g1", 3), 0, "castling with a stray bit"},
    {board_a, mv("e1", "d1", MOVE_CASTLING), 0, "a king step carrying the castling kind"},
    {"r3k2r/8/8/8/8/7n/8/R3K2R w KQkq - 0 1", mv("e1", "g1", MOVE_CASTLING), 0, "castling onto an attacked square"},
    {"r3k2r/8/8/8/8/7n/8/R3K2R w KQkq - 0 1", mv("e1", "c1", MOVE_CASTLING), 1, "the other side is free"},
    {"r3k2r/8/8/8/8/5q2/8/R3K2R w KQkq - 0 1", mv("e1", "c1", MOVE_CASTLING), 0, "castling through an attacked square"},
    {board_a, mv("e1", "e2"), 0, "a king step onto an own man"},
    {board_a, mv("a1", "a8", MOVE_CASTLING), 0, "a rook move carrying the castling kind"},
};

TEST(StoredMoveValid, Cases) {
    for (const StoredCase& c : stored_cases) {
        setup_or_fail(c.fen);
        // Run for each row before the question, in the same order as in the sweep.
        prepare_node();
        EXPECT_EQ(stored_valid_for_side_to_move(c.move), c.expected) << c.why << ": " << c.fen;
    }
}

}  // namespace
