// Passed-pawn terms, the special-endgame step and its scale functions. Every
// case is told for white and checked again on the colour-mirrored board
// with the black twin, which must give the same answer.
#include <gtest/gtest.h>

#include "board/position.h"
#include "eval/endgame.h"
#include "eval/evaluate.h"
#include "eval/evaluate_terms.h"
#include "eval/material.h"
#include "eval/passed_pawns.h"
#include "eval/score.h"
#include "support/engine_env.h"

namespace {

struct TestCount {
    static int count(SquareSet x) { return popcount_soft(x); }
};
typedef Evaluation<TestCount> Eval;

std::string show(PackedScore v) {
    return "(" + std::to_string(end_game_half(v)) + ", " + std::to_string(middle_game_half(v)) + ")";
}

SquareSet squares(const std::string& names) {
    SquareSet set = 0;
    for (const std::string& name : split_words(names)) set |= square_bit((name[0] - 'a') + 8 * (name[1] - '1'));
    return set;
}

// Sets up the position and evaluates it, so that the summaries the terms
// read (attacks, passed pawns, the pawn entry) are in place.
void evaluated(const std::string& fen) {
    setup_or_fail(fen);
    cur_state->eval_key = ~cur_state->key;
    evaluate_position();
}

// ---- passed pawns ----

TEST(PassedPawns, TermsByCase) {
    const struct {
        const char* fen;
        PackedScore expected;  // white's passers, white's view
        const char* passers;
    } cases[] = {
        // Second or third rank: only recorded.
        {"4k3/8/8/8/8/P7/8/4K3 w - - 0 1", 0, "a3"},
        // Free and safe path at the sixth: stop, no own, no enemy, safe.
        {"4k3/8/P7/8/8/8/8/4K3 w - - 0 1", packed(60, 31), "a6"},
        // The enemy king covers the path: no safe-path bonus.
        {"1k6/8/P7/8/8/8/4K3/8 w - - 0 1", packed(40, 21), "a6"},
        // An enemy rook behind, no free neighbour: nothing.
        {"4k3/8/P7/8/8/8/4K3/r7 w - - 0 1", 0, "a6"},
        // An own rook between them: unopposed and supported, so the path
        // counts as safe although the king covers it.
        {"1k6/8/P7/8/8/R7/4K3/r7 w - - 0 1", packed(60, 31), "a6"},
        // Of two heavy pieces behind, the nearer one decides: an own rook
        // supports (the king covers the path), an enemy rook opposes.
        {"1k6/8/P7/8/8/R7/4K3/Q7 w - - 0 1", packed(60, 31), "a6"},
        {"1k6/8/P7/8/r7/8/4K3/r7 w - - 0 1", 0, "a6"},
        // Own rook on the queening square of a seventh-rank pawn.
        {"R7/P5k1/8/8/8/8/8/4K3 w - - 0 1", packed(-10, -55), "a7"},
        // Own king in front with an enemy rook on the file: -(2^(3-1), 0).
        {"k7/8/4K3/8/4P3/8/8/4r3 w - - 0 1", packed(-4, 0), "e4"},
        // A free neighbour lets d5 score though a rook attacks it from
        // behind; e4 is unopposed but the king stands on its path.
        {"4k3/8/8/3P4/4P3/8/8/3rK3 w - - 0 1", packed(15, 8), "d5 e4"},
        // An enemy pawn behind the neighbour leaves it free; one ahead of
        // it does not.
        {"4k3/8/8/3P4/4P3/5p2/7K/3r4 w - - 0 1", packed(15, 8), "d5 e4 f3"},
        {"4k3/8/8/3P1p2/4P3/8/7K/3r4 w - - 0 1", 0, "d5"},
        // Two free neighbours make the covered path of d5 safe.
        {"4k3/8/8/3P4/2P1P3/8/7K/3r4 w - - 0 1", packed(27, 14), "d5 c4 e4"},
        // Queen ending at the sixth.
        {"4k3/8/P7/7q/8/8/8/1Q2K3 w - - 0 1", packed(80, 51), "a6"},
        // Own queen in front of a seventh-rank pawn.
        {"Q7/P5k1/8/8/8/8/8/4K3 w - - 0 1", packed(120, 75), "a7"},
        // A black rook: no queen-ending bonus.
        {"4k3/8/P7/7r/8/8/8/1Q2K3 w - - 0 1", packed(60, 31), "a6"},
    };
    for (const auto& t : cases) {
        evaluated(t.fen);
        EXPECT_EQ(cur_state->passed_pawns, squares(t.passers)) << t.fen;
        PackedScore v = PassedPawnTerms<TestCount>::score<WHITE>(cur_state);
        EXPECT_EQ(v, t.expected) << t.fen << " " << show(v);

        const std::string mirrored = mirror_fen(t.fen);
        evaluated(mirrored);
        EXPECT_EQ(cur_state->passed_pawns, __builtin_bswap64(squares(t.passers))) << mirrored;
        v = PassedPawnTerms<TestCount>::score<BLACK>(cur_state);
        EXPECT_EQ(v, t.expected) << mirrored << " " << show(v);
    }
}

// Both colours' passers land in one set.
TEST(PassedPawns, BothColoursRecorded) {
    evaluated("4k3/1p6/8/8/6P1/8/8/4K3 w - - 0 1");
    EXPECT_EQ(cur_state->passed_pawns, squares("b7 g4"));
    // Of doubled passers the front one.
    evaluated("4k3/8/8/8/6P1/6P1/8/4K3 w - - 0 1");
    EXPECT_EQ(cur_state->passed_pawns, squares("g4"));
    evaluated(mirror_fen("4k3/8/8/8/6P1/6P1/8/4K3 w - - 0 1"));
    EXPECT_EQ(cur_state->passed_pawns, squares("g5"));
}

// ---- scale functions ----

struct ScaleCase {
    const char* fen;
    int (*white)();
    int (*black)();
    int expected;
};

#define TWINS(name) name##_white, name##_black

void check_scale_cases(const ScaleCase* cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
        const ScaleCase& t = cases[i];
        evaluated(t.fen);
        EXPECT_EQ(t.white(), t.expected) << t.fen;
        const std::string mirrored = mirror_fen(t.fen);
        evaluated(mirrored);
        EXPECT_EQ(t.black(), t.expected) << mirrored;
    }
}

TEST(ScaleFunctions, KingAndPawn) {
    const ScaleCase cases[] = {
        {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", TWINS(scale_kpk), 15},
        {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", TWINS(scale_kpk), 15},
        // Not won with the pawn's side to move, won with the defender to move.
        {"8/8/4k3/8/4K3/4P3/8/8 w - - 0 1", TWINS(scale_kpk), 0},
        {"8/8/4k3/8/4K3/4P3/8/8 b - - 0 1", TWINS(scale_kpk), 15},
        // Not won and the defender has more than its king.
        {"8/8/4k3/8/4K3/4P3/8/n7 w - - 0 1", TWINS(scale_kpk), 1},
        {"k7/8/8/P7/8/8/8/4K3 w - - 0 1", TWINS(scale_kpk), 0},
    };
    check_scale_cases(cases, sizeof cases / sizeof cases[0]);
}

TEST(ScaleFunctions, BishopAndPawns) {
    const ScaleCase cases[] = {
        // Opposite bishops (white on light, black on dark squares).
        {"4k3/8/8/4P3/8/8/8/3BK1b1 w - - 0 1", TWINS(scale_kbp_vs_kb), 0},  // pawn on the fifth
        {"4k3/8/4P3/8/8/8/8/3BK1b1 w - - 0 1", TWINS(scale_kbp_vs_kb), 0},  // king in front of the sixth
        {"k7/8/4P3/8/1b6/8/8/3BK3 w - - 0 1", TWINS(scale_kbp_vs_kb), 0},   // low bishop covers the path
        {"k4b2/8/4P3/8/8/8/8/3BK3 w - - 0 1", TWINS(scale_kbp_vs_kb), 15},  // high bishop on the path
        {"k4b2/8/3P4/8/8/8/8/3BK3 b - - 0 1", TWINS(scale_kbp_vs_kb), 0},   // can take the pawn
        {"k4b2/8/3P4/8/8/8/8/3BK3 w - - 0 1", TWINS(scale_kbp_vs_kb), 15},  // ... but white moves
        // Bishops of one colour: a king in front on the other colour holds.
        {"8/4k3/8/4P3/8/7b/8/3BK3 w - - 0 1", TWINS(scale_kbp_vs_kb), 0},
        {"8/8/4k3/4P3/8/7b/8/3BK3 w - - 0 1", TWINS(scale_kbp_vs_kb), 15},

        // Against a knight.
        {"8/8/4k3/4P3/8/8/8/2B1K1n1 w - - 0 1", TWINS(scale_kbp_vs_kn), 0},
        {"8/2k5/8/4P3/8/B4n2/8/7K w - - 0 1", TWINS(scale_kbp_vs_kn), 15},
        {"8/2k5/8/4P3/8/B4n2/8/7K b - - 0 1", TWINS(scale_kbp_vs_kn), 0},
        {"8/8/3k4/4P3/8/8/8/2B1K1n1 b - - 0 1", TWINS(scale_kbp_vs_kn), 15},

        // Two pawns against opposite bishops.
        {"8/4k3/8/4P3/4P3/8/8/2B1K1b1 w - - 0 1", TWINS(scale_kbpp_vs_kb), 15},  // bishops of one colour
        {"8/4k3/8/4P3/4P3/8/8/2B1K2b w - - 0 1", TWINS(scale_kbpp_vs_kb), 0},   // king in front of e5
        {"8/4k3/8/8/4P3/4P3/8/2B1K2b w - - 0 1", TWINS(scale_kbpp_vs_kb), 0},   // front pawn on the fourth
        {"4k3/8/4P3/4P3/8/8/8/2B1K2b w - - 0 1", TWINS(scale_kbpp_vs_kb), 0},   // king in front of e6
        {"k7/8/4P3/4P3/8/8/8/2B1K2b w - - 0 1", TWINS(scale_kbpp_vs_kb), 15},
        {"4k3/4P3/4P3/8/8/8/8/2B1K2b w - - 0 1", TWINS(scale_kbpp_vs_kb), 15},  // seventh: king in front no matter
        {"8/4k3/8/2P1P3/8/8/8/2B1K2b w - - 0 1", TWINS(scale_kbpp_vs_kb), 15},  // files apart
        {"8/8/4k3/4P3/3P4/1b6/8/2B3K1 w - - 0 1", TWINS(scale_kbpp_vs_kb), 0},  // e6 and d5 held
        {"8/4k3/8/4P3/3P4/1b6/8/2B3K1 w - - 0 1", TWINS(scale_kbpp_vs_kb), 15}, // king on the bishop's colour
        {"8/8/4k3/4P3/3P4/8/8/2B3Kb w - - 0 1", TWINS(scale_kbpp_vs_kb), 15},   // e6 not held
        {"6b1/8/4k3/4P3/3P4/8/8/2B3K1 w - - 0 1", TWINS(scale_kbpp_vs_kb), 15}, // d5 not held
    };
    check_scale_cases(cases, sizeof cases / sizeof cases[0]);
}

TEST(ScaleFunctions, QueenOrRookAgainstPawn) {
    const ScaleCase cases[] = {
        {"7K/8/8/8/3Q4/8/2p5/1k6 w - - 0 1", TWINS(scale_kq_vs_kp), 2},
        {"7K/8/8/8/3Q4/8/p7/1k6 w - - 0 1", TWINS(scale_kq_vs_kp), 1},
        {"7K/8/8/8/8/8/2p5/1kQ5 b - - 0 1", TWINS(scale_kq_vs_kp), 15},  // queen in front of the pawn
        {"7K/8/8/8/3Q4/8/3p4/2k5 w - - 0 1", TWINS(scale_kq_vs_kp), 15},  // centre pawn
        {"7K/8/8/8/3Q4/8/2p3k1/8 w - - 0 1", TWINS(scale_kq_vs_kp), 15},  // king away from it

        {"7R/8/6K1/8/8/2k5/1p6/8 w - - 0 1", TWINS(scale_kr_vs_kp), 0},
        {"7R/8/8/8/8/2k5/1p6/1K6 w - - 0 1", TWINS(scale_kr_vs_kp), 15},  // king in front of the pawn
        {"7R/8/6K1/8/8/1pk5/8/8 w - - 0 1", TWINS(scale_kr_vs_kp), 15},   // pawn on the third
    };
    check_scale_cases(cases, sizeof cases / sizeof cases[0]);
}

TEST(ScaleFunctions, RookAndPawnAgainstRook) {
    const ScaleCase cases[] = {
        // Another black man beside the pawn: no verdict.
        {"4k3/8/8/8/4P3/3n4/8/r3K2R w - - 0 1", TWINS(scale_krp_vs_kr), 15},
        // King in front of a pawn on the fourth: a draw, or 4 with more men.
        {"4k3/8/8/8/4P3/8/8/r3K2R w - - 0 1", TWINS(scale_krp_vs_kr), 0},
        {"4k3/p7/8/8/4P3/8/8/r3K2R w - - 0 1", TWINS(scale_krp_vs_kr), 4},
        {"4k3/3n4/8/8/4P3/8/8/r3K2R w - - 0 1", TWINS(scale_krp_vs_kr), 4},  // beside but ahead
        // Pawn on the fifth, king in front, rook on the sixth.
        {"4k3/8/K7/4P3/8/8/8/r6R w - - 0 1", TWINS(scale_krp_vs_kr), 15},  // white king on the sixth
        {"4k3/8/r7/4P3/8/8/8/4K2R b - - 0 1", TWINS(scale_krp_vs_kr), 0},
        {"4k3/8/r7/4P3/8/8/8/4K2R w - - 0 1", TWINS(scale_krp_vs_kr), 0},
        {"4k3/8/r7/4P3/8/8/8/4KR2 w - - 0 1", TWINS(scale_krp_vs_kr), 15},  // rook covers f6
        {"8/4k3/r7/4P3/8/8/8/4K2R b - - 0 1", TWINS(scale_krp_vs_kr), 0},   // king on the seventh
        // Pawn on the sixth, king in front.
        {"4k3/8/4P3/8/8/r7/8/4K2R w - - 0 1", TWINS(scale_krp_vs_kr), 15},  // rook not on the first ranks
        {"4k3/8/4P3/3K4/8/8/8/r6R w - - 0 1", TWINS(scale_krp_vs_kr), 15},
        {"4k3/8/4P3/3K4/8/8/8/r6R b - - 0 1", TWINS(scale_krp_vs_kr), 0},
        {"4k3/8/4P3/8/8/1K6/8/r6R w - - 0 1", TWINS(scale_krp_vs_kr), 0},   // king away from the pawn
        {"4k3/8/4P3/8/8/8/8/r3K2R w - - 0 1", TWINS(scale_krp_vs_kr), 0},   // king in check
        {"4k3/8/4P3/3K4/8/8/8/3r3R w - - 0 1", TWINS(scale_krp_vs_kr), 0},  // in check beside the pawn
        // Short-side king, rook checking along the last rank from the far side.
        {"1k5r/8/8/1P6/8/8/8/4K2R w - - 0 1", TWINS(scale_krp_vs_kr), 0},
        {"Rk5r/8/8/1P6/8/8/8/4K3 b - - 0 1", TWINS(scale_krp_vs_kr), 15},
        // King beside the queening square.
        {"5k2/8/r7/4P3/8/8/8/4K2R w - - 0 1", TWINS(scale_krp_vs_kr), 0},
        {"5k2/8/r7/3KP3/8/8/8/7R w - - 0 1", TWINS(scale_krp_vs_kr), 0},
        {"5k2/8/8/4P3/8/8/r7/4K2R w - - 0 1", TWINS(scale_krp_vs_kr), 0},
        {"5k2/8/8/4P3/4K3/8/r7/7R w - - 0 1", TWINS(scale_krp_vs_kr), 15},
        {"5k2/8/8/4P3/r3K3/8/8/7R w - - 0 1", TWINS(scale_krp_vs_kr), 0},  // ... but in check
        {"5k2/8/4P3/8/8/8/r7/4K2R b - - 0 1", TWINS(scale_krp_vs_kr), 0},
        {"5k2/8/3KP3/8/8/8/r7/7R w - - 0 1", TWINS(scale_krp_vs_kr), 15},
        {"8/8/8/4P2k/8/8/r7/4K1R1 w - - 0 1", TWINS(scale_krp_vs_kr), 15},
        // Rook pawn on the seventh, its rook in front, their rook behind.
        {"R7/P5k1/8/8/8/8/r7/4K3 w - - 0 1", TWINS(scale_krp_vs_kr), 0},
        {"R7/P4k2/8/8/8/8/r7/4K3 w - - 0 1", TWINS(scale_krp_vs_kr), 15},
    };
    check_scale_cases(cases, sizeof cases / sizeof cases[0]);
}

TEST(ScaleFunctions, RookAndPawnsAgainstRookAndPawns) {
    const ScaleCase cases[] = {
        {"4k3/p7/8/4P3/4P3/8/8/r3K2R w - - 0 1", TWINS(scale_krpp_vs_kr), 15},  // black pawn up the board
        {"4k3/8/8/4P3/4P3/8/8/r3K2R w - - 0 1", TWINS(scale_krpp_vs_kr), 8},
        {"k7/8/8/4P3/4P3/8/8/r3K2R w - - 0 1", TWINS(scale_krpp_vs_kr), 15},
        {"8/1k5r/1P6/P7/8/8/8/4K2R w - - 0 1", TWINS(scale_krpp_vs_kr), 5},
        {"7r/1k6/1P6/P7/8/8/8/4K2R w - - 0 1", TWINS(scale_krpp_vs_kr), 15},
        {"8/2k4r/2P5/1P6/8/8/8/4K2R w - - 0 1", TWINS(scale_krpp_vs_kr), 15},  // no rook pawn
        {"4k3/8/8/3PP3/8/8/8/r3K2R w - - 0 1", TWINS(scale_krpp_vs_kr), 15},

        {"r7/6k1/7p/7P/6P1/8/8/R3K3 w - - 0 1", TWINS(scale_krpp_vs_krp), 1},
        {"r7/6k1/7p/7P/4P3/8/8/R3K3 w - - 0 1", TWINS(scale_krpp_vs_krp), 15},  // e4 is passed
        {"r4k2/8/7p/7P/6P1/8/8/R3K3 w - - 0 1", TWINS(scale_krpp_vs_krp), 15},  // h5 outside the zone

        {"r7/6k1/6pp/5PPP/8/8/8/R3K3 w - - 0 1", TWINS(scale_krppp_vs_krpp), 2},
        {"r7/p5k1/6p1/5PPP/8/8/8/R3K3 w - - 0 1", TWINS(scale_krppp_vs_krpp), 15},  // black pawns apart
        {"r7/6k1/6pp/6PP/2P5/8/8/R3K3 w - - 0 1", TWINS(scale_krppp_vs_krpp), 15},  // c4 is passed
    };
    check_scale_cases(cases, sizeof cases / sizeof cases[0]);
}

// ---- the special-endgame step ----

// Runs the step for the side the given score favours, on white's view of
// the score and the scale it starts from; checks the outcome and the same
// for black on the mirrored board.
struct Step : public ::testing::Test {
    void expect(const char* fen, int score, int scale, int expected_score, int expected_scale) {
        for (int colour = WHITE; colour <= BLACK; colour++) {
            const std::string position = colour == WHITE ? std::string(fen) : mirror_fen(fen);
            evaluated(position);
            const MaterialEntry me = material_table[cur_state->material_index];
            const int sign = colour == WHITE ? 1 : -1;
            cur_state->eval_score = (int16_t)(sign * score);
            int b = scale;
            if (colour == WHITE) SpecialEndgames<TestCount>::apply<WHITE>(cur_state, me, b);
            else SpecialEndgames<TestCount>::apply<BLACK>(cur_state, me, b);
            EXPECT_EQ(cur_state->eval_score, sign * expected_score) << position;
            EXPECT_EQ(b, expected_scale) << position;
        }
    }
};

TEST_F(Step, WrongBishopAndRookPawns) {
    // a8 is light: a dark bishop cannot drive the king out; halved toward zero.
    expect("k7/8/P7/8/8/8/8/2B1K3 w - - 0 1", 301, 15, 150, 0);
    expect("k7/8/P7/8/8/8/8/3BK3 w - - 0 1", 301, 15, 301, 15);
    expect("7k/8/7P/8/8/8/8/3BK3 w - - 0 1", 301, 15, 150, 0);
    expect("7k/8/7P/8/8/8/8/2B1K3 w - - 0 1", 301, 15, 301, 15);
    // Pawns on both rook files: neither corner holds.
    expect("k7/8/P6P/8/8/8/8/2B1K3 w - - 0 1", 301, 15, 301, 15);
    // A bishop alone.
    expect("k7/8/8/8/8/8/8/2B1K3 w - - 0 1", 301, 15, 150, 0);
    // An enemy pawn beside the rear pawn leaves scale 1, unless it is one
    // pawn against one.
    expect("k7/1p6/P7/P7/8/8/8/2B1K3 w - - 0 1", 301, 15, 150, 1);
    expect("k7/1p6/P7/8/8/8/8/2B1K3 w - - 0 1", 301, 15, 150, 0);
    expect("k7/2p5/P7/P7/8/8/8/2B1K3 w - - 0 1", 301, 15, 150, 0);
    // The king away from the corner.
    expect("2k5/8/P7/8/8/8/8/2B1K3 w - - 0 1", 301, 15, 301, 15);
    // A blocked pawn on the sixth and the king near the corner.
    expect("2k5/p7/P7/8/8/8/8/2B1K3 w - - 0 1", 301, 15, 301, 1);
    expect("5k2/p7/P7/8/8/8/8/2B1K3 w - - 0 1", 301, 15, 301, 15);
    // A knight: the step does not apply.
    expect("k7/8/P7/8/8/8/8/2N1K3 w - - 0 1", 301, 15, 301, 15);
    // The scale is only lowered.
    expect("2k5/p7/P7/8/8/8/8/2B1K3 w - - 0 1", 301, 0, 301, 0);
}

TEST_F(Step, KingAndPawn) {
    // Won: the scale stays; 500 more only when it is 15.
    expect("4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", 301, 13, 301, 13);
    expect("4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", 301, 15, 801, 15);
    expect("8/8/4k3/8/4K3/4P3/8/8 w - - 0 1", 301, 13, 301, 0);
    expect("8/8/4k3/8/4K3/4P3/8/8 b - - 0 1", 301, 15, 801, 15);
    // Against more than a king: never the 500.
    expect("8/8/4k3/8/4K3/4P3/p7/8 b - - 0 1", 301, 15, 301, 15);
    expect("8/8/4k3/8/4K3/4P3/p7/8 w - - 0 1", 301, 15, 301, 1);
}

TEST_F(Step, ScaleFunctionsByMaterial) {
    // King, rook and pawn against rook, king in front.
    expect("4k3/8/8/8/4P3/8/8/r3K2R w - - 0 1", 301, 15, 301, 0);
    // The same with a white bishop: no call.
    expect("4k3/8/8/8/4P3/8/8/r1B1K2R w - - 0 1", 301, 15, 301, 15);
    // Two rooks: no call.
    expect("4k3/8/8/8/4P3/8/8/r2RK2R w - - 0 1", 301, 15, 301, 15);
    // Queen against pawn.
    expect("7K/8/8/8/3Q4/8/2p5/1k6 w - - 0 1", 301, 15, 301, 2);
    // Two queens count as queens only.
    expect("7K/8/8/8/3Q3Q/8/2p5/1k6 w - - 0 1", 301, 15, 301, 2);
    // Queen against pawn and knight: no call.
    expect("7K/8/8/8/3Q4/8/2p5/1k5n w - - 0 1", 301, 15, 301, 15);
    // Queen against two pawns: no call.
    expect("7K/8/8/8/3Q4/8/2p4p/1k6 w - - 0 1", 301, 15, 301, 15);
    // Rook against pawn.
    expect("7R/8/6K1/8/8/2k5/1p6/8 w - - 0 1", 301, 15, 301, 0);
    // Bishop and pawn against bishop, against knight.
    expect("4k3/8/8/4P3/8/8/8/3BK1b1 w - - 0 1", 301, 15, 301, 0);
    expect("8/8/4k3/4P3/8/8/8/2B1K1n1 w - - 0 1", 301, 15, 301, 0);
    expect("8/4k3/8/4P3/4P3/8/8/2B1K2b w - - 0 1", 301, 15, 301, 0);
    // Two rook-ending functions in a row: krpp_vs_kr says 15, krpp_vs_krp 1.
    expect("r7/6k1/7p/7P/6P1/8/8/R3K3 w - - 0 1", 301, 15, 301, 1);
    expect("r7/6k1/6pp/5PPP/8/8/8/R3K3 w - - 0 1", 301, 15, 301, 2);
    // Three pawns against one: no call.
    expect("r7/6k1/7p/5PPP/8/8/8/R3K3 w - - 0 1", 301, 15, 301, 15);
}

// ---- the whole evaluation ----

int score_of(const std::string& fen) {
    evaluated(fen);
    return cur_state->eval_score;
}

TEST(EndgameEvaluation, DrawsAndScales) {
    // Wrong bishop with a rook pawn, the king in the corner.
    EXPECT_EQ(score_of("k7/8/P7/8/8/8/8/2B1K3 w - - 0 1"), 0);
    EXPECT_GT(score_of("k7/8/P7/8/8/8/8/3BK3 w - - 0 1"), 100);
    // Two pawns on the e-file against opposite bishops, the king in front.
    EXPECT_EQ(score_of("8/4k3/8/4P3/4P3/8/8/2B1K2b w - - 0 1"), 0);
    // King and pawn: the material scale 13 is kept when won, 0 otherwise.
    setup_or_fail("4k3/8/4K3/4P3/8/8/8/8 w - - 0 1");
    EXPECT_EQ(material_white_scale(material_table[cur_state->material_index]), 13);
    EXPECT_GT(score_of("4k3/8/4K3/4P3/8/8/8/8 w - - 0 1"), 100);
    EXPECT_EQ(score_of("8/8/4k3/8/4K3/4P3/8/8 w - - 0 1"), 0);
    EXPECT_LT(score_of("8/8/4k3/8/4K3/4P3/8/8 b - - 0 1"), -100);
}

}  // namespace
