/*
 * Checks how position text becomes board state: set-up fills the global board and cur_state, and
 * the tests compare keys, castling rights, en-passant square, material index and hash age with
 * values worked out here. Refused text must leave that state as it was. Further tests cover moves
 * as text and the piece-square table. The state is global, so a value needed after another set-up
 * is copied first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/bits.h"
#include "board/position.h"
#include "board/setup.h"
#include "eval/pst.h"
#include "search/hash.h"
#include "support/engine_env.h"

namespace {

// Squares count along the ranks from a1 = 0 to h8 = 63: "e4" gives 4 + 8 * 3 = 28. The name is not
// checked.
int sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

// The key tests below compare table entries with each other and would pass for other table
// contents too. These literals pin the values, so a changed generator or fill order shows up.
TEST(PositionKeys, FirstDrawsFromSeedOne) {
    EXPECT_EQ(zobrist_black_to_move, 0x6FAC86B3E19955CDULL);
    EXPECT_EQ(zobrist_en_passant[0], 0x76B481E6B53451EDULL);
}

TEST(PositionKeys, SideToMoveAndCastlingTerms) {
    setup_or_fail("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    ZobristKey white_key = cur_state->key;
    setup_or_fail("4k3/8/8/8/8/8/8/4K3 b - - 0 1");
    EXPECT_EQ(white_key ^ cur_state->key, zobrist_black_to_move);
    // The key includes zobrist_piece_square[0][0] and the castling entry for no rights, although
    // no man or right stands behind them. The pawn key holds the kings and the castling entry too,
    // but neither the side to move nor the [0][0] term.
    ZobristKey expected = zobrist_piece_square[0][0] ^ zobrist_castling[0] ^ zobrist_black_to_move ^
                          zobrist_piece_square[WHITE_KING][sq("e1")] ^ zobrist_piece_square[BLACK_KING][sq("e8")];
    EXPECT_EQ(cur_state->key, expected);
    EXPECT_EQ(cur_state->pawn_key, zobrist_castling[0] ^ zobrist_piece_square[WHITE_KING][sq("e1")] ^
                                       zobrist_piece_square[BLACK_KING][sq("e8")]);
}

TEST(Setup, BishopCodesFollowTheSquareColour) {
    // A square is dark when file plus rank, both counted from 0, is even: c1 gives 2 + 0 and f8
    // gives 5 + 7 = 12, while f1 gives 5 and c8 gives 2 + 7 = 9, both light.
    setup_or_fail("4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1");
    EXPECT_EQ(board.square_piece[sq("c1")], WHITE_DARK_BISHOP);
    EXPECT_EQ(board.square_piece[sq("f1")], WHITE_LIGHT_BISHOP);
    setup_or_fail("2b1kb2/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(board.square_piece[sq("c8")], BLACK_LIGHT_BISHOP);
    EXPECT_EQ(board.square_piece[sq("f8")], BLACK_DARK_BISHOP);
}

TEST(Setup, StartPosition) {
    setup_or_fail(start_fen);
    EXPECT_EQ(cur_state, &ply_states[0]);
    EXPECT_EQ(cur_state->castling_rights, 15);
    EXPECT_EQ(cur_state->pst_sum, 0);
    // The index has one digit per kind of man and side, and each place value is the one before
    // times the largest count plus one: 3 for queens, rooks and knights, 2 for each bishop code, 9
    // for pawns. The sum here is 944779; a second queen for both sides adds 1 + 3 and reaches the
    // maximum, 944783.
    EXPECT_EQ(cur_state->material_index,
              8 * 11664 + 8 * 104976 + 2 * 1296 + 2 * 3888 + 81 + 162 + 324 + 648 + 2 * 9 + 2 * 27 + 1 + 3);
    EXPECT_EQ(key_history_top, 0);
    EXPECT_EQ(key_history[0], cur_state->key);
    EXPECT_EQ(cur_state->eval_key, 0u);
    EXPECT_EQ(popcount_soft(board.piece_bits[0]), 16);
    EXPECT_EQ(board.piece_bits[0] & board.piece_bits[1], 0u);
    // Slider attacks run up to and including the first man met, even an own one: the rook on a1
    // reaches a2 and b1.
    EXPECT_EQ(cur_state->slider_attacks[sq("a1")], square_bit(sq("a2")) | square_bit(sq("b1")));
    EXPECT_EQ(cur_state->slider_attacks[sq("d1")], square_bit(sq("c1")) | square_bit(sq("e1")) |
                                                       square_bit(sq("c2")) | square_bit(sq("d2")) |
                                                       square_bit(sq("e2")));
}

TEST(Setup, CastlingField) {
    const std::string placement = "r3k2r/8/8/8/8/8/8/R3K2R w ";
    // Rights are bits: K is 1, k is 2, Q is 4 and q is 8, so "Kq" gives 1 + 8 = 9. The order of
    // the letters does not matter.
    struct Case { const char* field; int rights; } cases[] = {
        {"KQkq", 15}, {"Kq", 9}, {"-", 0}, {"qK", 9}, {"k", 2}, {"Q", 4},
    };
    for (const auto& c : cases) {
        setup_or_fail(placement + c.field + " - 0 1");
        EXPECT_EQ(cur_state->castling_rights, c.rights) << c.field;
    }
    // The castling key enters the key and the pawn key, entry 0 included.
    setup_or_fail(placement + "- - 0 1");
    ZobristKey none = cur_state->key, none_pawn = cur_state->pawn_key;
    setup_or_fail(placement + "Kq - 0 1");
    EXPECT_EQ(none ^ cur_state->key, zobrist_castling[0] ^ zobrist_castling[9]);
    EXPECT_EQ(none_pawn ^ cur_state->pawn_key, zobrist_castling[0] ^ zobrist_castling[9]);
}

// A right survives only with its king on e1 or e8 and its rook in the corner; otherwise it is
// dropped and the text is still accepted. In the first case the rook stands on g1, so K (1) goes
// and 4 + 2 + 8 = 14 remain. A king on f1 or d8 costs its side both rights.
TEST(Setup, CastlingRightsWithoutKingOrRookAreDropped) {
    struct Case { const char* fen; int rights; } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K1R1 w KQkq - 0 1", 4 | 2 | 8},
        {"r3k2r/8/8/8/8/8/8/1R2K2R w KQkq - 0 1", 1 | 2 | 8},
        {"r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1", 2 | 8},
        {"1r2k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 1 | 4 | 2},
        {"r3k1r1/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 1 | 4 | 8},
        {"r2k3r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 1 | 4},
        {"n3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 1 | 4 | 2},
    };
    for (const auto& c : cases) {
        setup_or_fail(c.fen);
        EXPECT_EQ(cur_state->castling_rights, c.rights) << c.fen;
    }
}

// A square that fails one of these conditions is ignored, and the set-up still succeeds. The a6
// case guards the board edge: the black pawn on a5 is on square 32 and the white pawn on h4 on 31,
// neighbours by number but not on the board.
TEST(Setup, EnPassantAcceptance) {
    struct Case { const char* fen; const char* accepted; } cases[] = {
        // white pawn beside the black pawn that just advanced
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "d6"},
        {"4k3/8/8/2Pp4/8/8/8/4K3 w - d6 0 1", "d6"},
        // no white pawn beside it
        {"4k3/8/8/3p4/8/8/8/4K3 w - d6 0 1", nullptr},
        {"4k3/8/8/p7/7P/8/8/4K3 w - a6 0 1", nullptr},
        // no black pawn behind the square
        {"4k3/8/8/4P3/8/8/8/4K3 w - d6 0 1", nullptr},
        // the square itself occupied
        {"4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 1", nullptr},
        // black to move
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", "d3"},
        {"4k3/8/8/8/Pp6/8/8/4K3 b - a3 0 1", "a3"},
        {"4k3/8/8/8/P6p/8/8/4K3 b - a3 0 1", nullptr},
        // off its rank: ignored
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d3 0 1", nullptr},
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d6 0 1", nullptr},
        {"4k3/8/8/8/8/8/8/4K3 w - e4 0 1", nullptr},
    };
    for (const auto& c : cases) {
        setup_or_fail(c.fen);
        // 0 can stand for no square because it is a1, which is never an en-passant square.
        int expected = c.accepted ? sq(c.accepted) : 0;
        EXPECT_EQ(cur_state->en_passant_square, expected) << c.fen;
        // The key holds the file term exactly when the square was accepted.
        std::string without(c.fen);
        // All these texts have "-" for castling, so the first " - " surrounds that field and the
        // en-passant square starts 3 characters on. Replacing its two characters leaves the rest
        // of the position alone.
        size_t field = without.find(" - ") + 3;
        without.replace(field, 2, "-");
        ZobristKey with_key = cur_state->key;
        setup_or_fail(without);
        ZobristKey difference = with_key ^ cur_state->key;
        EXPECT_EQ(difference, expected ? zobrist_en_passant[expected & 7] : 0) << c.fen;
    }
}

TEST(Setup, CountersAreNotRead) {
    setup_or_fail("4k3/8/8/8/8/8/8/4K2R w K - 45 80");
    // The text gives 45, yet the count starts at 0. The next two set-ups show that the counters
    // may be absent or replaced by other text.
    EXPECT_EQ(cur_state->reversible_plies, 0);
    setup_or_fail("4k3/8/8/8/8/8/8/4K2R w K -");
    setup_or_fail("4k3/8/8/8/8/8/8/4K2R w K - bm Rh8+; id \"x\";");
}

// The flag is set when a count does not fit its digit of the index: more than two knights, rooks
// or queens, or two bishops on one square colour. Bishops on a1 and c1 share a colour, those on a1
// and b1 do not.
TEST(Setup, MaterialOverflowFlag) {
    struct Case { const char* fen; bool overflow; } cases[] = {
        {"4k3/8/8/8/8/8/8/NNN1K3 w - - 0 1", true},
        {"4k3/8/8/8/8/8/8/NN2K3 w - - 0 1", false},
        {"4k3/8/8/8/8/8/8/B1B1K3 w - - 0 1", true},   // two dark-square bishops
        {"4k3/8/8/8/8/8/8/BB2K3 w - - 0 1", false},   // one of each colour
        {"qqq1k3/8/8/8/8/8/8/4K3 w - - 0 1", true},
        {"4k3/8/8/8/8/8/8/RRR1K3 w - - 0 1", true},
    };
    for (const auto& c : cases) {
        setup_or_fail(c.fen);
        EXPECT_EQ((cur_state->material_index & MATERIAL_OVERFLOW) != 0, c.overflow) << c.fen;
    }
}

TEST(Setup, HashAgeAdvancesAndWraps) {
    hash_age = 0x7FFF;
    setup_or_fail(start_fen);
    EXPECT_EQ(hash_age, 0x8000);
    static HashEntry entries[64];
    static PvHashEntry pv_entries[PV_HASH_ENTRIES];
    // The three globals belong together, since the count must match the table it describes. They
    // are put back at the end so that later code does not keep using these 64 entries.
    HashEntry* saved_table = hash_table;
    PvHashEntry* saved_pv = pv_hash_table;
    int32_t saved_count = hash_entry_count;
    hash_table = entries;
    pv_hash_table = pv_entries;
    hash_entry_count = 64;
    for (auto& e : entries) e.age = 0x7000;
    for (int i = 0; i < PV_HASH_ENTRIES; i++) pv_entries[i].age = 0x7123;
    setup_or_fail(start_fen);
    // Set-up from 0x8000 wraps: the age restarts at 2 and stored entries get age 1, whatever they
    // held. Without that rewrite, ages such as 0x7000 would be larger than the current one.
    EXPECT_EQ(hash_age, 2);
    for (auto& e : entries) EXPECT_EQ(e.age, 1);
    EXPECT_EQ(pv_entries[0].age, 1);
    EXPECT_EQ(pv_entries[PV_HASH_ENTRIES - 1].age, 1);
    // A new game in the parent clears both tables; the set-up then gives age 2.
    for (auto& e : entries) e.move = 77;
    reset_for_new_game(1);
    EXPECT_EQ(hash_age, 2);
    for (auto& e : entries) EXPECT_EQ(e.move, 0);
    EXPECT_EQ(pv_entries[5].age, 0);
    hash_table = saved_table;
    pv_hash_table = saved_pv;
    hash_entry_count = saved_count;
}

// Text that is not a usable position is refused and the previous position stays.
TEST(Setup, MalformedTextIsRefused) {
    // Broken text comes first: missing fields, ranks of the wrong length or number, wrong
    // separators, bad letters. Then come positions that can be read but break a rule on kings,
    // pawns or men; 8 + 8 knights and the king make seventeen. In the last four the side to move
    // could take the enemy king.
    const char* cases[] = {
        "",
        " ",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRR w KQkq - 0 1",
        "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/ w KQkq - 0 1",
        "rnbqkbnr pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR_w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq-0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR wKQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkx - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KKkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w AHah - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq i3 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e9 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e3x 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -- 0 1",
        "rnbqkbnr/ppppxppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "8/8/8/8/8/8/8/8 w - - 0 1",                      // no kings
        "4k3/8/8/8/8/8/8/8 w - - 0 1",                    // no white king
        "4k3/8/8/8/8/8/8/3KK3 w - - 0 1",                 // two white kings
        "4k2k/8/8/8/8/8/8/4K3 w - - 0 1",                 // two black kings
        "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",                 // pawn on the last rank
        "4k3/8/8/8/8/8/8/p3K3 w - - 0 1",                 // pawn on the first rank
        "4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1",          // nine black pawns
        "4k3/8/8/8/8/PPPPPPPP/P7/4K3 w - - 0 1",          // nine white pawns
        "4k3/8/8/8/8/NNNNNNNN/NNNNNNNN/4K3 w - - 0 1",    // seventeen white men
        "4k3/8/8/8/8/8/8/4K2r b - - 0 1",                 // black to move could take the king
        "4k2R/8/8/8/8/8/8/4K3 w - - 0 1",                 // white to move could take the king
        "4k3/3P4/8/8/8/8/8/4K3 w - - 0 1",                // a pawn checks the side not to move
        "4k3/8/8/8/8/3n4/8/4K3 b - - 0 1",                // a knight checks the side not to move
    };
    // This position differs from the start position that many cases are built on, so a partly
    // applied text would change the FEN or the key.
    setup_or_fail("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    const std::string before = position_to_fen();
    const ZobristKey key = cur_state->key;
    uint16_t age = hash_age;
    for (const char* text : cases) {
        EXPECT_EQ(setup_from_fen(text), 0) << "'" << text << "'";
        EXPECT_EQ(position_to_fen(), before) << text;
        EXPECT_EQ(cur_state->key, key) << text;
        // An accepted text advances the age, so a refusal must leave this counter alone as well.
        EXPECT_EQ(hash_age, age) << text;
    }
    EXPECT_EQ(setup_from_fen(nullptr), 0);
}

// The set-up reads no further than the end of its text, whatever is cut off.
TEST(Setup, EveryTruncationIsSafe) {
    const std::string full = "r3k2r/pp1n1ppp/2p1pn2/q7/1bPP4/2N1PN2/PP1B1PPP/R2QKB1R w KQkq - 2 9";
    for (size_t length = 0; length <= full.size(); length++) {
        // An exactly sized heap copy, so that the sanitizer sees any overread.
        char* text = new char[length + 1];
        memcpy(text, full.data(), length);
        text[length] = 0;
        // The result varies and is not checked: a cut inside the board is refused, while a cut
        // just after the en-passant field leaves a usable position.
        setup_from_fen(text);
        delete[] text;
    }
    setup_or_fail(full);
}

TEST(MoveText, Write) {
    char buffer[8];
    // Castling is written as the king's move. In 0x1106 the low six bits are 6 (g1), the next six
    // 4 (e1) and the top four 1; 0x1F3A splits into 58 (c8), 60 (e8) and 1. Both bishop promotions
    // give the letter b.
    struct Case { Move move; const char* text; } cases[] = {
        {make_move(sq("e2"), sq("e4")), "e2e4"},
        {make_move(sq("e7"), sq("e8"), MOVE_PROMOTE_QUEEN), "e7e8q"},
        {make_move(sq("e7"), sq("e8"), MOVE_PROMOTE_ROOK), "e7e8r"},
        {make_move(sq("e7"), sq("e8"), MOVE_PROMOTE_LIGHT_BISHOP), "e7e8b"},
        {make_move(sq("d7"), sq("d8"), MOVE_PROMOTE_DARK_BISHOP), "d7d8b"},
        {make_move(sq("b2"), sq("a1"), MOVE_PROMOTE_KNIGHT), "b2a1n"},
        {0x1106, "e1g1"},
        {0x1F3A, "e8c8"},
        {make_move(sq("e5"), sq("d6"), MOVE_EN_PASSANT), "e5d6"},
    };
    for (const auto& c : cases) {
        // The fill makes a missing terminator or an unwritten character show in the comparison.
        memset(buffer, 'x', sizeof buffer);
        move_text_write(c.move, buffer);
        EXPECT_STREQ(buffer, c.text);
    }
}

TEST(MoveText, Read) {
    setup_or_fail("r3k2r/1P6/8/3pP3/8/8/6p1/R3K2R w KQkq d6 0 1");
    // The board decides the kind of move: a king going two files castles, and a promotion to b
    // takes its bishop code from the target square, dark for b8 (1 + 7 = 8, even) and light for a8
    // (0 + 7 = 7, odd). An unknown suffix leaves a plain move.
    struct Case { const char* text; Move move; } cases[] = {
        {"e1g1", 0x1106},
        {"e1c1", 0x1102},
        {"e1e2", make_move(sq("e1"), sq("e2"))},
        {"a1a8", make_move(sq("a1"), sq("a8"))},
        {"e5d6", make_move(sq("e5"), sq("d6"), MOVE_EN_PASSANT)},
        {"b7b8q", make_move(sq("b7"), sq("b8"), MOVE_PROMOTE_QUEEN)},
        {"b7b8b", make_move(sq("b7"), sq("b8"), MOVE_PROMOTE_DARK_BISHOP)},
        {"b7a8b", make_move(sq("b7"), sq("a8"), MOVE_PROMOTE_LIGHT_BISHOP)},
        {"b7b8n", make_move(sq("b7"), sq("b8"), MOVE_PROMOTE_KNIGHT)},
        {"b7b8r", make_move(sq("b7"), sq("b8"), MOVE_PROMOTE_ROOK)},
        {"b7b8x", make_move(sq("b7"), sq("b8"))},
        // not squares: no move
        {"", 0}, {"e", 0}, {"e2", 0}, {"e2e", 0}, {"i2e4", 0}, {"e0e4", 0}, {"e2e9", 0},
        {"E2E4", 0}, {"\xff\xff\xff\xff", 0}, {"0000", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_move(c.text), c.move) << c.text;
    // A rook on e1 going two squares is no castling; a knight onto the
    // en-passant square is no en-passant capture.
    setup_or_fail("4k3/8/8/3pP3/8/2N5/8/4RK2 w - d6 0 1");
    // The path is not checked: the king on f1 stands in the way, and the text still gives a move.
    EXPECT_EQ(parse_move("e1g1"), make_move(sq("e1"), sq("g1")));
    setup_or_fail("4k3/8/8/2NpP3/8/8/8/4K3 w - d6 0 1");
    EXPECT_EQ(parse_move("c5d7"), make_move(sq("c5"), sq("d7")));
    EXPECT_EQ(cur_state->en_passant_square, sq("d6"));
    EXPECT_EQ(move_kind(parse_move("e5d6")), MOVE_EN_PASSANT);
}

TEST(PieceSquareTable, TellingEntries) {
    struct Case { int code; const char* square; int eg, mg; } cases[] = {
        {WHITE_PAWN, "e2", -13, 2},          {WHITE_PAWN, "e4", -12, 4},
        {WHITE_PAWN, "e7", -8, 8},           {WHITE_KNIGHT, "a1", -22, -58},
        {WHITE_KNIGHT, "d4", 8, 20},         {WHITE_KNIGHT, "e5", 10, 26},
        {WHITE_KNIGHT, "a8", -15, -137},     {WHITE_KNIGHT, "h8", -15, -137},
        {WHITE_LIGHT_BISHOP, "a1", 0, -7},   {WHITE_DARK_BISHOP, "c1", -2, -11},
        {WHITE_DARK_BISHOP, "d4", 5, 15},    {WHITE_ROOK, "a1", 0, -4},
        {WHITE_ROOK, "d1", 0, 8},            {WHITE_ROOK, "a7", 1, -4},
        {WHITE_QUEEN, "d1", -7, -7},         {WHITE_QUEEN, "d4", 5, 9},
        {WHITE_KING, "e1", -28, -1},         {WHITE_KING, "g1", -50, 49},
        {WHITE_KING, "d4", 22, -10},         {BLACK_KING, "g8", 50, -49},
        {BLACK_KNIGHT, "a1", 15, 137},
    };
    for (const auto& c : cases) {
        // The two values are added, not joined bit by bit. The pawn on e2 gives -13 * 65536 + 2 =
        // -851966. A negative mg borrows from the upper half: the knight on a1 gives -22 * 65536 -
        // 58 = -1441850, whose upper 16 bits read -23.
        PackedScore v = piece_square_table[c.code][sq(c.square)];
        EXPECT_EQ(v, (PackedScore)((uint32_t)c.eg * 65536u + (uint32_t)c.mg)) << c.code << " " << c.square;
    }
}

TEST(PieceSquareTable, Symmetries) {
    for (int s = 0; s < 64; s++) {
        EXPECT_EQ(piece_square_table[0][s], 0);
        EXPECT_EQ(piece_square_table[1][s], 0);
        EXPECT_EQ(piece_square_table[WHITE_LIGHT_BISHOP][s], piece_square_table[WHITE_DARK_BISHOP][s]);
        EXPECT_EQ(piece_square_table[BLACK_LIGHT_BISHOP][s], piece_square_table[BLACK_DARK_BISHOP][s]);
        // White codes are two apart, each followed by its black one. For e2 = 12 the squares
        // compared are 51 (d7), 11 (d2) and 52 (e7). Negating the packed integer negates both
        // halves, so one comparison covers them.
        for (int c = WHITE_PAWN; c <= WHITE_KING; c += 2) {
            EXPECT_EQ(piece_square_table[c + 1][s], -piece_square_table[c][63 - s]);
            EXPECT_EQ(piece_square_table[c][s], piece_square_table[c][s ^ 7]);  // file mirror
            EXPECT_EQ(piece_square_table[c + 1][s], -piece_square_table[c][s ^ 56]);
        }
    }
}

}  // namespace
