/*
 * Exercises making and undoing moves on the global board, the stack of ply records at cur_state
 * and the key history. Making a move pushes one record and one key, and undoing it must bring back
 * the board bytes and both positions exactly. What the records carry forward incrementally is
 * compared with a fresh set-up of the same position, first over whole games and then in small
 * positions for single rules. Because the state is global, each test begins with a set-up of its
 * own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/bits.h"
#include "board/make.h"
#include "board/position.h"
#include "board/setup.h"
#include "support/engine_env.h"

namespace {

int sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

// What make keeps incrementally, read from the current record.
struct Incremental {
    ZobristKey key, pawn_key;
    int32_t material_index;
    PackedScore pst_sum;
    int castling, en_passant, side;
    std::vector<std::pair<int, SquareSet>> sliders;

    static Incremental capture() {
        Incremental s;
        s.key = cur_state->key;
        s.pawn_key = cur_state->pawn_key;
        s.material_index = cur_state->material_index;
        s.pst_sum = cur_state->pst_sum;
        s.castling = cur_state->castling_rights;
        s.en_passant = cur_state->en_passant_square;
        s.side = cur_state->side_to_move;
        // Only squares that hold a slider are captured, so leftover sets on other squares cannot
        // cause a difference. The rising square order makes two captures of one position
        // comparable element by element.
        for (int x = 0; x < 64; x++)
            if (is_slider(board.square_piece[x])) s.sliders.push_back({x, cur_state->slider_attacks[x]});
        return s;
    }
};

void expect_equal(const Incremental& a, const Incremental& b, const std::string& where) {
    EXPECT_EQ(a.key, b.key) << where;
    EXPECT_EQ(a.pawn_key, b.pawn_key) << where;
    EXPECT_EQ(a.material_index, b.material_index) << where;
    EXPECT_EQ(a.pst_sum, b.pst_sum) << where;
    EXPECT_EQ(a.castling, b.castling) << where;
    EXPECT_EQ(a.en_passant, b.en_passant) << where;
    EXPECT_EQ(a.side, b.side) << where;
    EXPECT_EQ(a.sliders, b.sliders) << where;
}

// Plays each game from the start, checking every position reached against the
// same position set up afresh, and every undo against the position before.
TEST(MakeUndo, GamesAgreeWithFreshSetUp) {
    std::vector<std::string> games = read_data_lines("games.txt");
    // Without this a short or empty data file would let the loops below pass having checked little
    // or nothing.
    ASSERT_GE(games.size(), 5u);
    for (size_t g = 0; g < games.size(); g++) {
        setup_or_fail(start_fen);
        // The test's own count of plies since the last irreversible move, held against the count
        // in the record.
        int reversible = 0;
        for (const std::string& text : split_words(games[g])) {
            const std::string where = "game " + std::to_string(g + 1) + " move " + text;
            Board board_before = board;
            PlyState* state_before = cur_state;
            int32_t top_before = key_history_top;
            Move move = parse_move(text);
            ASSERT_NE(move, 0) << where;
            // The mover and the target square have to be read before the move is made, while the
            // board still shows them.
            int mover = board.square_piece[move_from(move)];
            // Captures, pawn moves and castling reset the count. En passant has an empty target
            // square but is caught as a pawn move, since both pawn codes are at most BLACK_PAWN.
            bool irreversible = board.square_piece[move_to(move)] != 0 || mover <= BLACK_PAWN ||
                                move_kind(move) == MOVE_CASTLING;

            make_for_side_to_move(move);
            ASSERT_EQ(cur_state, state_before + 1);
            ASSERT_EQ(key_history_top, top_before + 1);
            EXPECT_EQ(key_history[key_history_top], cur_state->key);
            EXPECT_EQ(cur_state->last_move, move);
            EXPECT_EQ(cur_state->moved_piece, mover);
            reversible = irreversible ? 0 : reversible + 1;
            EXPECT_EQ(cur_state->reversible_plies, reversible) << where;
            Incremental made = Incremental::capture();

            // Undo restores the board and the two globals exactly, then redo.
            unmake_for_side_that_moved(move);
            // A bytewise comparison covers the whole Board, including fields that no other check
            // here names.
            ASSERT_EQ(memcmp(&board, &board_before, sizeof board), 0) << where;
            ASSERT_EQ(cur_state, state_before);
            ASSERT_EQ(key_history_top, top_before);
            make_for_side_to_move(move);

            // The made position against the same position set up from text.
            const std::string fen = position_to_fen();
            // Setting up the FEN replaces the board, the record and the key history, so all of
            // them are copied out first. A FEN holds no earlier positions, and going on from the
            // fresh set-up would lose the game's repetition history.
            PlyState kept = *cur_state;
            Board kept_board = board;
            int32_t kept_top = key_history_top;
            std::vector<ZobristKey> kept_history(key_history, key_history + key_history_top + 1);
            setup_or_fail(fen);
            expect_equal(made, Incremental::capture(), where + " (" + fen + ")");

            // Continue the game from the made position, history included.
            board = kept_board;
            // The record goes back to the bottom of the stack, so the stack depth stays at one
            // move however long the game is.
            ply_states[0] = kept;
            cur_state = &ply_states[0];
            key_history_top = kept_top;
            std::copy(kept_history.begin(), kept_history.end(), key_history);
            compact_key_history();
        }
    }
}

TEST(MakeUndo, EnPassantSquareOnlyWhenAPawnCanTake) {
    setup_or_fail(start_fen);
    apply_move_white(parse_move("e2e4"));
    // No black pawn stands on d4 or f4, so the double step records no square. Zero can serve as
    // none because a1 is never an en passant square.
    EXPECT_EQ(cur_state->en_passant_square, 0);
    ZobristKey without = cur_state->key;
    setup_or_fail("rnbqkbnr/ppp1pppp/8/8/3p4/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    apply_move_white(parse_move("e2e4"));
    EXPECT_EQ(cur_state->en_passant_square, sq("e3"));
    setup_or_fail("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    EXPECT_EQ(cur_state->en_passant_square, sq("e3"));
    (void)without;
    // The file term leaves the key again with the next move.
    setup_or_fail("4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1");
    apply_move_white(parse_move("e2e4"));
    ZobristKey with_ep = cur_state->key;
    setup_or_fail("4k3/8/8/8/3pP3/8/8/4K3 b - - 0 1");
    // Both keys describe the same men, side and rights, so XOR cancels all their common terms.
    // What is left is the term of the en passant file, index 4 for the e-file.
    EXPECT_EQ(with_ep ^ cur_state->key, zobrist_en_passant[4]);
}

TEST(MakeUndo, CastlingRightsAndCastling) {
    setup_or_fail("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    apply_move_white(parse_move("e1e2"));
    // The king's step takes both white rights, bits 1 and 4, and leaves black's 2 and 8.
    EXPECT_EQ(cur_state->castling_rights, 2 | 8);
    setup_or_fail("r3k2r/8/8/8/8/8/6b1/R3K2R b KQkq - 0 1");
    apply_move_black(parse_move("g2h1"));
    // Rights also fall when a rook is captured at home: the bishop takes on h1, and only bit 1,
    // White's king side, is lost.
    EXPECT_EQ(cur_state->castling_rights, 4 | 2 | 8);

    setup_or_fail("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 1");
    Board before = board;
    apply_move_white(parse_move("e1g1"));
    EXPECT_EQ(board.square_piece[sq("f1")], WHITE_ROOK);
    EXPECT_EQ(board.square_piece[sq("h1")], 0);
    EXPECT_EQ(cur_state->reversible_plies, 0);
    EXPECT_EQ(cur_state->slider_attacks[sq("f1")], rook_attacks(sq("f1"), occupied_squares()));
    // The literal is the encoded form of the e1g1 made above. Undoing it must bring the rook back
    // from f1 to h1 as well as the king to e1.
    revert_move_white(0x1106);
    EXPECT_EQ(memcmp(&board, &before, sizeof board), 0);
    EXPECT_EQ(board.square_piece[sq("h1")], WHITE_ROOK);
}

TEST(MakeUndo, EnPassantCapture) {
    setup_or_fail("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    int32_t material = cur_state->material_index;
    Board before = board;
    Move move = parse_move("e5d6");
    apply_move_white(move);
    // The target square d6 was empty, so captured_piece stays 0 and the undo cannot learn from it
    // that a pawn belongs back on d5.
    EXPECT_EQ(cur_state->captured_piece, 0);
    // 104976 is the weight of one black pawn in the material index.
    EXPECT_EQ(cur_state->material_index, material - 104976);
    EXPECT_EQ(board.square_piece[sq("d5")], 0);
    revert_move_white(move);
    EXPECT_EQ(memcmp(&board, &before, sizeof board), 0);
    EXPECT_EQ(board.square_piece[sq("d5")], BLACK_PAWN);
}

// The index has room for two queens a side and one bishop of each square colour a side. Beyond
// that the flag is set, and whether a capture may clear it depends on all the counts, not just on
// that of the captured piece.
TEST(MakeUndo, MaterialOverflowFollowsTheCounts) {
    // A third queen sets the flag.
    setup_or_fail("4k3/P7/8/8/8/8/8/QQ2K3 w - - 0 1");
    EXPECT_FALSE(cur_state->material_index & MATERIAL_OVERFLOW);
    apply_move_white(parse_move("a7a8q"));
    EXPECT_TRUE(cur_state->material_index & MATERIAL_OVERFLOW);
    // Taking one of three queens clears it when every other count fits.
    setup_or_fail("4k3/8/8/8/8/2n5/8/QQ1QK3 b - - 0 1");
    int32_t before = cur_state->material_index;
    EXPECT_TRUE(before & MATERIAL_OVERFLOW);
    apply_move_black(parse_move("c3b1"));
    // A white queen weighs 1 in the index, so the capture lowers it by 1 besides clearing the
    // flag.
    EXPECT_EQ(cur_state->material_index, (before & ~MATERIAL_OVERFLOW) - 1);
    // With two dark-square bishops on the board it stays set.
    setup_or_fail("4k3/8/8/8/8/2n1B3/8/QQBQK3 b - - 0 1");
    apply_move_black(parse_move("c3b1"));
    EXPECT_TRUE(cur_state->material_index & MATERIAL_OVERFLOW);
    // A second bishop of one square colour by promotion sets it.
    setup_or_fail("4k3/1P6/8/8/8/8/8/2B1K3 w - - 0 1");
    apply_move_white(parse_move("b7b8b"));
    EXPECT_EQ(board.square_piece[sq("b8")], WHITE_DARK_BISHOP);
    EXPECT_TRUE(cur_state->material_index & MATERIAL_OVERFLOW);
}

TEST(MakeUndo, SliderSetsAreCopiedUnlessAChangedSquareIsOnThem) {
    setup_or_fail("4k3/8/8/8/8/8/P7/RN2K1N1 w - - 0 1");
    // Plant a marker: a copied set keeps it, a fresh lookup does not.
    SquareSet fresh = cur_state->slider_attacks[sq("a1")];
    // A rook on a1 can never reach h8, so a fresh lookup cannot produce this bit by chance. The
    // set itself holds a2 and b1, the first men met on each ray.
    cur_state->slider_attacks[sq("a1")] = fresh | square_bit(sq("h8"));
    apply_move_white(parse_move("g1f3"));
    // Neither g1 nor f3 is in the rook's set, so the knight's move cannot alter it and the marked
    // set is carried over.
    EXPECT_EQ(cur_state->slider_attacks[sq("a1")], fresh | square_bit(sq("h8")));
    revert_move_white(parse_move("g1f3"));
    // The undo has stepped back to the marked record, so the marker is in place again. This time
    // the knight leaves b1, which is in the set, and the lookup that follows drops the marker;
    // a2a4 does the same through a2.
    apply_move_white(parse_move("b1c3"));
    EXPECT_EQ(cur_state->slider_attacks[sq("a1")], rook_attacks(sq("a1"), occupied_squares()));
    revert_move_white(parse_move("b1c3"));
    apply_move_white(parse_move("a2a4"));
    EXPECT_EQ(cur_state->slider_attacks[sq("a1")], rook_attacks(sq("a1"), occupied_squares()));

    // A queen whose diagonal opens gets a fresh diagonal half; the rank and
    // file half is copied.
    setup_or_fail("4k3/8/8/8/8/8/4P3/3QK3 w - - 0 1");
    SquareSet queen = cur_state->slider_attacks[sq("d1")];
    SquareSet marker = square_bit(sq("d8"));  // on the queen's file
    cur_state->slider_attacks[sq("d1")] = queen | marker;
    apply_move_white(parse_move("e2e4"));
    SquareSet after = cur_state->slider_attacks[sq("d1")];
    // Masking with the lines through d1 splits the queen's set into its two halves. The pawn
    // leaves e2, so the diagonal now runs on to h5.
    EXPECT_EQ(after & bishop_lines[sq("d1")], bishop_attacks(sq("d1"), occupied_squares()));
    EXPECT_EQ(after & rook_lines[sq("d1")], (queen | marker) & rook_lines[sq("d1")]);
}

TEST(MakeUndo, NullMove) {
    setup_or_fail("4k3/8/8/3pP3/8/8/8/4K2R w K d6 3 1");
    // Made-up values that no set-up would yield by itself, to show below which fields a null move
    // copies, negates or clears.
    cur_state->white_attacks = 0x1234;
    cur_state->eval_score = 57;
    Board before = board;
    PlyState* state = cur_state;
    int32_t top = key_history_top;
    apply_null_move();
    EXPECT_EQ(cur_state, state + 1);
    // The side term enters the key and the term of the d-file, index 3, leaves it, as the right to
    // take on d6 lapses when White passes.
    EXPECT_EQ(cur_state->key, state->key ^ zobrist_black_to_move ^ zobrist_en_passant[3]);
    EXPECT_EQ(cur_state->side_to_move, BLACK);
    EXPECT_EQ(cur_state->en_passant_square, 0);
    // The count restarts at 0 although no man has moved, so a look back bounded by it stops at the
    // null move.
    EXPECT_EQ(cur_state->reversible_plies, 0);
    EXPECT_EQ(cur_state->last_move, 0);
    EXPECT_EQ(cur_state->eval_key, 0u);
    // The score is seen from the side to move, so passing the turn turns 57 into -57.
    EXPECT_EQ(cur_state->eval_score, -57);
    EXPECT_EQ(cur_state->white_attacks, 0x1234u);
    EXPECT_EQ(cur_state->castling_rights, 1);
    EXPECT_EQ(cur_state->slider_attacks[sq("h1")], state->slider_attacks[sq("h1")]);
    EXPECT_EQ(key_history[key_history_top], cur_state->key);
    // A null move changes nothing on the board, so stepping back these two globals is the whole
    // undo.
    key_history_top--;
    cur_state--;
    EXPECT_EQ(memcmp(&board, &before, sizeof board), 0);
    EXPECT_EQ(cur_state, state);
    EXPECT_EQ(key_history_top, top);
}

TEST(MakeUndo, SameMoveTwiceGivesTheSameRecord) {
    setup_or_fail("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    apply_move_white(0x1106);
    PlyState first = *cur_state;
    revert_move_white(0x1106);
    // The second make writes over the record left by the first, so a value built on leftovers
    // there instead of on the record before would differ.
    apply_move_white(0x1106);
    EXPECT_EQ(cur_state->key, first.key);
    EXPECT_EQ(cur_state->pawn_key, first.pawn_key);
    EXPECT_EQ(cur_state->material_index, first.material_index);
    EXPECT_EQ(cur_state->pst_sum, first.pst_sum);
}

TEST(MakeUndo, PawnKeyFollowsPawnsKingsAndRights) {
    setup_or_fail("r3k2r/8/8/8/8/8/4P3/R3K1NR w KQkq - 0 1");
    ZobristKey start = cur_state->pawn_key;
    apply_move_white(parse_move("g1f3"));
    EXPECT_EQ(cur_state->pawn_key, start);
    revert_move_white(parse_move("g1f3"));
    apply_move_white(parse_move("e1f1"));
    // The king's step changes its own square and also loses both white rights.
    EXPECT_NE(cur_state->pawn_key, start);
    revert_move_white(parse_move("e1f1"));
    apply_move_white(parse_move("h1h2"));
    // A rook is not part of the pawn key, but leaving h1 takes the rights from 15 to 14, and just
    // those two terms change.
    EXPECT_EQ(cur_state->pawn_key, start ^ zobrist_castling[15] ^ zobrist_castling[14]);
}

// A long game keeps its key history within bounds and the keys that the
// repetition test can still reach.
TEST(KeyHistory, LongGamesAreCompacted) {
    setup_or_fail("4k3/8/8/8/8/8/8/N3K2n w - - 0 1");
    const char* cycle[] = {"a1b3", "h1g3", "b3a1", "g3h1"};
    for (int ply = 0; ply < 5000; ply++) {
        Move move = parse_move(cycle[ply % 4]);
        make_for_side_to_move(move);
        // Moves the record to the bottom of the stack after each ply, as a played game does, so
        // that 5000 plies do not pile up records.
        ply_states[0] = *cur_state;
        cur_state = &ply_states[0];
        compact_key_history();
        // Compaction must leave at least MAX_PLY entries free above the top for the moves of a
        // search.
        ASSERT_LT(key_history_top, KEY_HISTORY_SIZE - MAX_PLY);
        ASSERT_EQ(key_history[key_history_top], cur_state->key);
        int reach = cur_state->reversible_plies;
        // The keys of all reversible plies must still be present, or a look back by that count
        // would run below the start of the array.
        ASSERT_LE(reach, key_history_top);
        // Four plies back is the same position.
        if (reach >= 4) {
            // The two knights go out and home in four plies, so from the fourth ply on each
            // position repeats the one four keys earlier, with the same side to move.
            ASSERT_EQ(key_history[key_history_top - 4], cur_state->key);
        }
    }
    EXPECT_EQ(cur_state->reversible_plies, 255);  // saturated, not wrapped
}

}  // namespace
