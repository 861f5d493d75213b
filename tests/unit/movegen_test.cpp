#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/bits.h"
#include "board/movegen.h"
#include "board/picker.h"
#include "board/position.h"
#include "board/setup.h"
#include "support/engine_env.h"
#include "support/move_lists.h"
#include "support/node_summary.h"

namespace {

SquareSet enemy_men() { return board.piece_bits[cur_state->side_to_move ^ 1]; }

TEST(CaptureOrderKey, ClassesOfMoverAndVictim) {
    EXPECT_EQ(capture_order_key[WHITE_PAWN][BLACK_QUEEN], 0x26 << 24);
    EXPECT_EQ(capture_order_key[BLACK_QUEEN][WHITE_PAWN], 0x0A << 24);
    EXPECT_EQ(capture_order_key[WHITE_KING][0], 0x07 << 24);
    EXPECT_EQ(capture_order_key[BLACK_PAWN][WHITE_PAWN], 0x0E << 24);
    EXPECT_EQ(capture_order_key[0][BLACK_ROOK], 24 << 24);
    EXPECT_EQ(capture_order_key[1][WHITE_LIGHT_BISHOP], capture_order_key[0][BLACK_DARK_BISHOP]);
    for (int m = 0; m < 16; m++)
        for (int v = 0; v < 16; v++) EXPECT_EQ(capture_order_key[m][v] & 0xFFFFFF, 0);
}

TEST(Generators, StartPositionHasNoCapturesAndNoChecks) {
    setup_or_fail(start_fen);
    EXPECT_TRUE(generate(CAPTURES, enemy_men()).empty());
    EXPECT_TRUE(generate(CHECKS, enemy_men()).empty());
    setup_or_fail("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_TRUE(generate(CAPTURES, enemy_men()).empty());
    EXPECT_TRUE(generate(CHECKS, enemy_men()).empty());
}

// The exact lists, in generation order, with the top byte of each key.
enum { ENEMY, ALL, NONE };

struct ListCase {
    const char* fen;
    Generator which;
    int mask;  // the enemy men, all squares or none
    const char* expected;
};

const ListCase list_cases[] = {
    // A push promotion whatever the mask; a knight promotion only with check,
    // right behind its queen promotion.
    {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", CAPTURES, ENEMY, "b7b8q@21"},
    {"8/1P1k4/8/8/8/8/8/4K3 w - - 0 1", CAPTURES, ENEMY, "b7b8q@21 b7b8n@00"},
    // Capture promotions toward the higher file first; a queen victim keys
    // like a plain promotion.
    {"r1n5/1P6/3k4/8/8/8/8/4K3 w - - 0 1", CAPTURES, ENEMY, "b7b8q@21 b7c8q@31 b7c8n@16 b7a8q@39"},
    {"qr6/1P6/8/8/8/8/8/k3K3 w - - 0 1", CAPTURES, ENEMY, "b7a8q@21"},
    {"4k3/8/8/8/8/8/1p6/QR2K3 b - - 0 1", CAPTURES, ENEMY, "b2a1q@21"},
    {"4k3/8/8/8/8/3K4/1p6/R1N5 b - - 0 1", CAPTURES, ENEMY, "b2b1q@21 b2c1q@31 b2c1n@16 b2a1q@39"},
    // Pawns by direction, then king, knights, sliders by square.
    {"3k4/8/8/R1p1p2Q/1P1P4/8/8/4K3 w - - 0 1", CAPTURES, ENEMY,
     "b4c5@0E d4e5@0E d4c5@0E a5c5@0B h5e5@0A"},
    {"4k3/8/8/1p1p4/r1P1P2q/8/8/3K4 b - - 0 1", CAPTURES, ENEMY,
     "b5c4@0E d5e4@0E d5c4@0E a4c4@0B h4e4@0A"},
    // En passant regardless of the mask.
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", CAPTURES, ALL, "e5d6@0E"},
    // Double check: king steps only.
    {"4r1k1/8/8/8/8/3n4/8/4K3 w - - 0 1", EVASIONS, ALL, "e1d1@07 e1f1@07 e1d2@07"},
    // The step along either checking line away from its slider is left out.
    {"4r1k1/8/8/8/4K3/8/2b5/8 w - - 0 1", EVASIONS, ALL, "e4f3@07 e4d4@07 e4f4@07 e4d5@07"},
    // A single check by a bishop: king steps, then blocks by pushes, double
    // pushes, pieces.
    {"4k3/8/8/b7/8/8/NPP5/4K3 w - - 0 1", EVASIONS, ALL,
     "e1d1@07 e1f1@07 e1e2@07 e1f2@07 c2c3@00 b2b4@00 a2c3@05 a2b4@05"},
    {"4k3/8/8/b7/8/8/1PP5/4K3 w - - 0 1", EVASIONS, ALL,
     "e1d1@07 e1f1@07 e1e2@07 e1f2@07 c2c3@00 b2b4@00"},
    // Under a mask: only captures of masked men and promotions.
    {"4k3/8/8/b7/8/8/1PP5/4K3 w - - 0 1", EVASIONS, ENEMY, ""},
    {"K6r/2P5/8/8/8/8/8/6k1 w - - 0 1", EVASIONS, ENEMY, "c7c8q@21"},
    {"K6r/2P5/8/8/8/8/8/6k1 w - - 0 1", EVASIONS, ALL, "a8a7@07 a8b7@07 c7c8q@21"},
    // A pawn that gave check by a double step is taken en passant first.
    {"8/8/8/3pP3/4K3/8/8/7k w - d6 0 1", EVASIONS, ALL, "e5d6@0E e4d3@07 e4e3@07 e4f3@07 e4d4@07 e4f4@07 e4d5@0F e4f5@07"},
    // Discovered checks first, each with the discovery key; then knight,
    // pawn and slider checks.
    {"4k3/8/8/1N6/4N3/8/3P4/2Q1RK2 w - - 0 1", CHECKS, ENEMY,
     "e4f2@40 e4c3@40 e4g3@40 e4c5@40 e4g5@40 e4d6@40 e4f6@40 b5d6@05 b5c7@05 c1c6@02 c1c8@02"},
    // Checking captures only of men outside the mask.
    {"4k3/3n4/2PP1P2/8/8/8/8/4K3 w - - 0 1", CHECKS, ENEMY, "f6f7@00"},
    {"4k3/3n4/2PP1P2/8/8/8/8/4K3 w - - 0 1", CHECKS, NONE, "c6d7@16 f6f7@00"},
    // A pawn on its seventh rank gives no check here, not even by discovery.
    {"8/R3P2k/8/8/8/8/8/4K3 w - - 0 1", CHECKS, NONE, ""},
};

TEST(Generators, ListsInGenerationOrder) {
    for (const ListCase& c : list_cases) {
        setup_or_fail(c.fen);
        prepare_node();
        const SquareSet mask = c.mask == ENEMY ? enemy_men() : c.mask == ALL ? ALL_SQUARES : 0;
        EXPECT_EQ(entry_names(generate(c.which, mask)), c.expected) << c.fen;
    }
}

TEST(Generators, DiscoveredChecksOutrankDirectOnes) {
    setup_or_fail("4k3/8/8/1N6/4N3/8/3P4/2Q1RK2 w - - 0 1");
    const std::vector<MoveListEntry> checks = generate(CHECKS, enemy_men());
    int32_t lowest_discovered = 0x7FFFFFFF, highest_direct = 0;
    for (MoveListEntry e : checks) {
        if ((e >> 24) >= 0x40) lowest_discovered = std::min(lowest_discovered, e);
        else highest_direct = std::max(highest_direct, e);
    }
    EXPECT_GT(lowest_discovered, highest_direct);
    EXPECT_GE(lowest_discovered >> 24, 0x40);
    EXPECT_LE(highest_direct >> 24, 0x2F);
}

// Every generator of the black twin gives the mirrored entries of the white
// one, keys included.
TEST(Generators, BlackTwinsMirrorTheWhiteOnes) {
    std::vector<std::string> fens = read_data_lines("game_positions.txt");
    fens.resize(std::min<size_t>(fens.size(), 120));
    for (const std::string& line : read_data_lines("perft_positions.txt")) fens.push_back(line.substr(line.find(' ') + 1));
    for (const std::string& fen : fens) {
        std::vector<std::vector<MoveListEntry>> lists[2];
        for (int side = 0; side < 2; side++) {
            setup_or_fail(side == 0 ? fen : mirror_fen(fen));
            prepare_node();
            const SquareSet masks[3] = {enemy_men(), enemy_men() & ~board.piece_bits[2 + (cur_state->side_to_move ^ 1)], 0};
            for (SquareSet mask : masks) {
                lists[side].push_back(generate(CAPTURES, mask));
                lists[side].push_back(generate(CHECKS, mask));
            }
            const int us = cur_state->side_to_move;
            if (board.piece_bits[14 + us] & (us == WHITE ? cur_state->black_attacks : cur_state->white_attacks)) {
                lists[side].push_back(generate(EVASIONS, ALL_SQUARES));
                lists[side].push_back(generate(EVASIONS, masks[0]));
            }
        }
        ASSERT_EQ(lists[0].size(), lists[1].size()) << fen;
        for (size_t i = 0; i < lists[0].size(); i++) {
            std::vector<MoveListEntry> mirrored;
            for (MoveListEntry e : lists[1][i]) mirrored.push_back((MoveListEntry)((e & 0xFFFF0000) | mirror_move((Move)e)));
            std::vector<MoveListEntry> a = lists[0][i];
            std::sort(a.begin(), a.end());
            std::sort(mirrored.begin(), mirrored.end());
            EXPECT_EQ(entry_names(a), entry_names(mirrored)) << fen << " list " << i;
        }
    }
}

// Fifteen queens with more moves than a list holds: the list still ends
// inside the record.
TEST(Generators, AnOverfullPositionStaysInsideTheList) {
    const std::string white = "1Q4QK/4Q3/Q1Q4Q/Q4Q2/3Q4/QQ4Q1/pp2Q3/knQ4Q w - - 0 1";
    for (const std::string& fen : {white, mirror_fen(white)}) {
        setup_or_fail(fen);
        prepare_node();
        int moves_on_board = 0;
        for (int s = 0; s < 64; s++)
            if (board.square_piece[s] >= WHITE_QUEEN && board.square_piece[s] <= BLACK_QUEEN)
                moves_on_board += popcount(cur_state->slider_attacks[s] & ~board.piece_bits[cur_state->side_to_move]);
        EXPECT_GT(moves_on_board, MOVE_LIST_SIZE) << fen;
        PlyState& next = ply_states[1];
        const SquareSet canary = 0x5A5A5A5A5A5A5A5AULL;
        next.slider_attacks[0] = canary;
        const std::vector<std::pair<Move, int>> picked = picker_output(0);
        // The good captures were handed out before the quiet moves took
        // their place in the list.
        EXPECT_GE(picked.size(), (size_t)MOVE_LIST_SIZE - 1) << fen;
        EXPECT_EQ(next.slider_attacks[0], canary) << fen;
        std::vector<Move> moves;
        for (const auto& p : picked) moves.push_back(p.first);
        std::sort(moves.begin(), moves.end());
        EXPECT_TRUE(std::adjacent_find(moves.begin(), moves.end()) == moves.end()) << fen;
        const SquareSet mask = enemy_men();
        EXPECT_LE(generate(CHECKS, mask).size(), (size_t)MOVE_LIST_SIZE - 1);
        EXPECT_LE(generate(CAPTURES, mask).size(), (size_t)MOVE_LIST_SIZE - 1);
    }
}

}  // namespace
