// The king-and-pawn bitbase against the Gaviota 3-men tablebase: every legal
// position of king and pawn against king, with either side to move and a
// pawn of either colour, must agree on whether the pawn's side wins. The
// bitbase takes a promotion with the new queen safe as a win without looking
// for stalemate; in no legal position does that change the answer, so there
// are no exceptions.
#include <gtest/gtest.h>

#include <gtb-probe.h>

#include <string>
#include <vector>

#include "board/tables.h"
#include "eval/kpk.h"

namespace {

std::string square_name(int s) { return std::string(1, (char)('a' + (s & 7))) + (char)('1' + (s >> 3)); }

struct Oracle {
    bool ready = false;
    Oracle() {
        static const char* paths[] = {VESK_GAVIOTA_DIR, nullptr};
        tb_init(0, tb_CP4, paths);
        tbcache_init(16 << 20, 96);
        ready = (tb_availability() & 3) == 3;
    }
    ~Oracle() {
        tbcache_done();
        tb_done();
    }
    // 1 when the pawn's side (white when pawn_colour is 0) wins; -1 when the
    // tablebase has no answer.
    int pawn_side_wins(int pawn_colour, int pawn, int pawn_king, int lone_king, int side_to_move) {
        unsigned pawn_side_squares[] = {(unsigned)pawn_king, (unsigned)pawn, tb_NOSQUARE};
        unsigned char pawn_side_pieces[] = {tb_KING, tb_PAWN, tb_NOPIECE};
        unsigned lone_squares[] = {(unsigned)lone_king, tb_NOSQUARE};
        unsigned char lone_pieces[] = {tb_KING, tb_NOPIECE};
        const bool white_pawn = pawn_colour == 0;
        unsigned info = tb_UNKNOWN;
        int ok = tb_probe_WDL_hard(side_to_move == 0 ? tb_WHITE_TO_MOVE : tb_BLACK_TO_MOVE, tb_NOSQUARE,
                                   tb_NOCASTLE, white_pawn ? pawn_side_squares : lone_squares,
                                   white_pawn ? lone_squares : pawn_side_squares,
                                   white_pawn ? pawn_side_pieces : lone_pieces,
                                   white_pawn ? lone_pieces : pawn_side_pieces, &info);
        if (!ok) return -1;
        return info == (white_pawn ? (unsigned)tb_WMATE : (unsigned)tb_BMATE);
    }
};

class KpkOracle : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        init_board_tables();
        build_kpk_bitbase();
    }
};

bool kings_apart(int a, int b) { return a != b && !(king_attacks[a] & square_bit(b)); }

// Every legal position of one pawn colour where the bitbase and the tablebase
// differ, written as "pawn colour, pawn, pawn side's king, lone king, side to move".
std::vector<std::string> disagreements(Oracle& oracle, int pawn_colour, int* positions, int* won) {
    std::vector<std::string> found;
    *positions = 0;
    *won = 0;
    for (int pawn = 8; pawn < 56; pawn++)
        for (int own = 0; own < 64; own++)
            for (int lone = 0; lone < 64; lone++) {
                if (own == pawn || lone == pawn || !kings_apart(own, lone)) continue;
                for (int stm = 0; stm < 2; stm++) {
                    // The side not to move may not be in check: only the pawn can give it.
                    if (stm == pawn_colour && (pawn_attacks[pawn_colour][pawn] & square_bit(lone))) continue;
                    ++*positions;
                    const int expected = oracle.pawn_side_wins(pawn_colour, pawn, own, lone, stm);
                    *won += expected == 1;
                    const int got = pawn_colour == 0 ? kpk_probe_white(pawn, own, lone, stm)
                                                     : kpk_probe_black(pawn, own, lone, stm);
                    if (expected != got)
                        found.push_back(std::string(pawn_colour ? "black" : "white") + " pawn " +
                                        square_name(pawn) + ", its king " + square_name(own) +
                                        ", lone king " + square_name(lone) + ", " +
                                        (stm ? "black" : "white") + " to move: bitbase " +
                                        (got ? "won" : "not won") +
                                        (expected < 0 ? ", no tablebase answer" : ""));
                }
            }
    return found;
}

TEST_F(KpkOracle, EveryLegalPositionAgreesWithTheTablebase) {
    Oracle oracle;
    ASSERT_TRUE(oracle.ready) << "no 3-men tablebase under " VESK_GAVIOTA_DIR;
    for (int colour = 0; colour < 2; colour++) {
        int positions = 0, won = 0;
        std::vector<std::string> found = disagreements(oracle, colour, &positions, &won);
        // Pawns on ranks 2 to 7, kings apart, either side to move.
        EXPECT_EQ(positions, 331352);
        EXPECT_GT(won, 200000) << "the tablebase answers look wrong";
        std::string text;
        for (const std::string& line : found) text += line + "\n";
        EXPECT_TRUE(found.empty()) << found.size() << " of " << positions << " positions differ:\n" << text;
    }
}

}  // namespace
