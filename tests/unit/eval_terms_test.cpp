// Single evaluation terms on positions small enough to work out by hand.
#include <gtest/gtest.h>

#include <cstddef>

#include "board/position.h"
#include "eval/evaluate.h"
#include "eval/evaluate_terms.h"
#include "eval/pawns.h"
#include "eval/score.h"
#include "support/engine_env.h"

namespace {

struct TestCount {
    static int count(SquareSet x) { return popcount_soft(x); }
};
typedef Evaluation<TestCount> Eval;

int sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }
SquareSet bit(const char* name) { return (SquareSet)1 << sq(name); }

std::string show(PackedScore v) {
    return "(" + std::to_string(end_game_half(v)) + ", " + std::to_string(middle_game_half(v)) + ")";
}

struct Terms : public ::testing::Test {
    EvalContext c;
    // Sets up the position with the evaluation's set-up done and a zero
    // running score.
    void prepare(const std::string& fen) {
        setup_or_fail(fen);
        c.st = cur_state;
        Eval::prepare(c);
        c.score = 0;
    }
    // Everything up to the blend, then a zero running score.
    void run_all(const std::string& fen) {
        setup_or_fail(fen);
        c.st = cur_state;
        Eval::running_score(c);
        c.score = 0;
    }
};

TEST(PackedScores, HalvesReadBackWithTheBorrow) {
    const int values[] = {-32000, -1000, -3, -1, 0, 1, 3, 1000, 32000};
    for (int e : values)
        for (int m : values) {
            PackedScore v = packed(e, m);
            EXPECT_EQ(middle_game_half(v), m);
            EXPECT_EQ(end_game_half(v), e);
        }
    EXPECT_EQ(packed(10, 3), 0xA0003);
    EXPECT_EQ((uint32_t)packed(-10, -3), 0xFFF5FFFDu);
    EXPECT_EQ(end_game_half(packed(10, 3) - packed(4, 7)), 6);
    EXPECT_EQ(middle_game_half(packed(10, 3) - packed(4, 7)), -4);
    EXPECT_EQ(end_game_half(packed(5, 0) + 200), 5);
}

TEST(EvalTables, BlackRowsExchangeTheColoursOfTheWhiteRows) {
    const PackedScore(*tables[])[16] = {bishop_xray_bonus, rook_xray_bonus, queen_xray_orth_bonus,
                                        queen_xray_diag_bonus};
    for (auto t : tables)
        for (int code = 0; code < 16; code++) EXPECT_EQ(t[1][code], t[0][code ^ 1]) << code;
    EXPECT_EQ(bishop_xray_bonus[0][BLACK_ROOK], packed(25, 15));
    EXPECT_EQ(rook_xray_bonus[0][BLACK_QUEEN], packed(20, 10));
    EXPECT_EQ(king_attack_scale[7], 49);
    EXPECT_EQ(king_attack_scale[15], 50);
}

TEST(EvalTables, PawnEntryLayout) {
    EXPECT_EQ(offsetof(PawnHashEntry, pawn_key), 0u);
    EXPECT_EQ(offsetof(PawnHashEntry, white_pawn_files), 8u);
    EXPECT_EQ(offsetof(PawnHashEntry, pawn_files), 11u);
    EXPECT_EQ(offsetof(PawnHashEntry, white_king_danger), 12u);
    EXPECT_EQ(offsetof(PawnHashEntry, black_king_danger), 16u);
    EXPECT_EQ(offsetof(PawnHashEntry, white_light_pawns), 20u);
    EXPECT_EQ(offsetof(PawnHashEntry, black_dark_pawns), 23u);
    EXPECT_EQ(offsetof(PawnHashEntry, white_passer_files), 24u);
    EXPECT_EQ(offsetof(PawnHashEntry, black_draw_factor), 27u);
    EXPECT_EQ(offsetof(PawnHashEntry, score), 28u);
    EXPECT_EQ(sizeof pawn_hash_table, (size_t)32 << 20);
}

TEST(EvalTables, Masks) {
    const SquareSet a = file_mask[0], b = file_mask[1], c = file_mask[2], d = file_mask[3], e = file_mask[4],
                    f = file_mask[5], g = file_mask[6], h = file_mask[7];
    const SquareSet outer[8] = {a, a, b, c, f, g, h, h};
    const SquareSet middle[8] = {b, b, c, d, e, f, g, g};
    const SquareSet inner[8] = {c, c, d, e, d, e, f, f};
    for (int k = 0; k < 8; k++) {
        EXPECT_EQ(shelter_file_outer[k], outer[k]) << k;
        EXPECT_EQ(shelter_file_middle[k], middle[k]) << k;
        EXPECT_EQ(shelter_file_inner[k], inner[k]) << k;
    }
    EXPECT_EQ(adjacent_files[0], b);
    EXPECT_EQ(adjacent_files[4], d | f);
    EXPECT_EQ(adjacent_files[7], g);
    EXPECT_EQ(ranks_above[7], 0u);
    EXPECT_EQ(ranks_above[5], rank_mask[6] | rank_mask[7]);
    EXPECT_EQ(ranks_below[0], 0u);
    EXPECT_EQ(ranks_below[2], rank_mask[0] | rank_mask[1]);
    EXPECT_EQ(files_left[0], 0u);
    EXPECT_EQ(files_left[2], a | b);
    EXPECT_EQ(files_right[7], 0u);
    EXPECT_EQ(files_right[5], g | h);
}

// ---- frame set-up ----

TEST_F(Terms, BlockedPawnsAndKingTouch) {
    prepare("4k3/8/8/8/4p3/4P3/8/4K3 w - - 0 1");
    Eval::side_setup<WHITE>(c);
    EXPECT_EQ(c.score, -packed(10, 3));
    c.score = 0;
    Eval::side_setup<BLACK>(c);
    EXPECT_EQ(c.score, packed(10, 3));
    // A loose enemy pawn beside the king; a defended one gains nothing.
    prepare("4k3/8/8/8/8/8/4p3/4K3 w - - 0 1");
    Eval::side_setup<WHITE>(c);
    EXPECT_EQ(c.score, packed(5, 0));
    prepare("4k3/8/8/8/8/5p2/4p3/4K3 w - - 0 1");
    Eval::side_setup<WHITE>(c);
    EXPECT_EQ(c.score, 0);
}

// ---- x-rays ----

TEST_F(Terms, XrayThroughOneMan) {
    const struct {
        const char* fen;
        const char* slider;
        int colour, kind;
        SquareSet blocker;
        PackedScore bonus;  // white's view
    } cases[] = {
        // A rook pinning a knight to the king.
        {"4k3/8/8/4n3/8/8/8/3KR3 w - - 0 1", "e1", WHITE, ROOK, bit("e5"), packed(5, 2)},
        // Two men between: nothing.
        {"4k3/4p3/8/4n3/8/8/8/3KR3 w - - 0 1", "e1", WHITE, ROOK, 0, 0},
        // The king right next to the rook: nothing.
        {"4k3/4R3/8/8/8/8/8/3K4 b - - 0 1", "e7", WHITE, ROOK, 0, 0},
        // A black bishop with a white rook between it and the white king.
        {"4k3/8/8/b7/8/2R5/8/4K3 w - - 0 1", "a5", BLACK, LIGHT_BISHOP, bit("c3"), -packed(25, 15)},
        // A queen: a man on its file takes the straight table...
        {"3k4/8/8/8/3B4/8/8/3QK3 w - - 0 1", "d1", WHITE, QUEEN, bit("d4"), packed(4, 2)},
        // ...one on its diagonal the diagonal table.
        {"4k3/8/2P5/8/Q7/8/8/4K3 w - - 0 1", "a4", WHITE, QUEEN, bit("c6"), packed(2, 1)},
        // A black queen with a black rook between it and the white king.
        {"4k3/4q3/8/8/4r3/8/8/4K3 w - - 0 1", "e7", BLACK, QUEEN, bit("e4"), 0},
    };
    for (const auto& t : cases) {
        prepare(t.fen);
        int s = sq(t.slider);
        if (t.colour == WHITE) {
            if (t.kind == ROOK) Eval::xray<WHITE, ROOK>(c, s);
            else if (t.kind == QUEEN) Eval::xray<WHITE, QUEEN>(c, s);
            else Eval::xray<WHITE, LIGHT_BISHOP>(c, s);
        } else {
            if (t.kind == ROOK) Eval::xray<BLACK, ROOK>(c, s);
            else if (t.kind == QUEEN) Eval::xray<BLACK, QUEEN>(c, s);
            else Eval::xray<BLACK, LIGHT_BISHOP>(c, s);
        }
        SquareSet blockers = t.colour == WHITE ? c.st->white_slider_blockers : c.st->black_slider_blockers;
        EXPECT_EQ(blockers, t.blocker) << t.fen;
        EXPECT_EQ(c.score, t.bonus) << t.fen << " " << show(c.score);
    }
}

// A rook on the same diagonal as the king is no x-ray, though men stand between.
TEST_F(Terms, RookOffItsLinesHasNoXray) {
    setup_or_fail("4k3/8/2n5/8/R7/8/8/4K3 w - - 0 1");
    evaluate_position();
    EXPECT_EQ(cur_state->white_slider_blockers, 0u);
}

// ---- piece features ----

TEST_F(Terms, RookOnFileAhead) {
    const struct {
        const char* fen;
        PackedScore expected;
    } cases[] = {
        // Open file with the king ahead.
        {"4k3/8/8/8/8/8/8/3KR3 b - - 0 1", packed(16, 38)},
        {"3k4/8/8/8/8/8/8/3KR3 w - - 0 1", packed(16, 23)},
        // Own pawn ahead.
        {"4k3/8/8/8/4P3/8/8/3KR3 w - - 0 1", 0},
        // Enemy pawn that another pawn can come to defend, or cannot.
        {"3k4/3p4/4p3/8/8/8/8/3KR3 w - - 0 1", packed(6, 3)},
        {"3k4/8/4p3/3p4/8/8/8/3KR3 w - - 0 1", packed(11, 8)},
        // Enemy knight guarded by a pawn: a pawn of ours can drive it away, or not.
        {"3k4/8/3p4/4n3/3P4/8/8/3KR3 w - - 0 1", packed(11, 18)},
        {"3k4/8/3p4/4n3/8/8/8/3KR3 w - - 0 1", packed(6, 13)},
    };
    for (const auto& t : cases) {
        prepare(t.fen);
        PackedScore v = Eval::rook_file<WHITE>(c, sq("e1"));
        EXPECT_EQ(v, t.expected) << t.fen << " " << show(v);
        // And the black rook of the mirrored position.
        prepare(mirror_fen(t.fen));
        v = Eval::rook_file<BLACK>(c, sq("e8"));
        EXPECT_EQ(v, t.expected) << mirror_fen(t.fen) << " " << show(v);
    }
}

TEST_F(Terms, KnightOutposts) {
    const struct {
        const char* fen;
        const char* knight;
        PackedScore expected;
    } cases[] = {
        // Defended, out of reach of enemy pawns, attacking a black piece.
        {"4k3/2r5/8/3N4/2P5/8/8/4K3 w - - 0 1", "d5", packed(16, 14)},
        {"4k3/4r3/2N5/1P6/8/8/8/4K3 w - - 0 1", "c6", packed(11, 9)},
        // Defended with nothing to attack.
        {"7k/8/8/3N4/2P5/8/8/4K3 w - - 0 1", "d5", packed(6, 4)},
        // Undefended.
        {"4k3/2r5/8/3N4/8/8/8/4K3 w - - 0 1", "d5", packed(3, 2)},
        // A black pawn can chase it.
        {"4k3/2r1p3/8/3N4/2P5/8/8/4K3 w - - 0 1", "d5", 0},
        // Outside the band.
        {"4k3/2r5/8/8/8/2N5/3P4/4K3 w - - 0 1", "c3", 0},
    };
    for (const auto& t : cases) {
        prepare(t.fen);
        int s = sq(t.knight);
        PackedScore v = Eval::knight_outpost<WHITE>(c, s, knight_attacks[s]);
        EXPECT_EQ(v, t.expected) << t.fen << " " << show(v);
        prepare(mirror_fen(t.fen));
        v = Eval::knight_outpost<BLACK>(c, s ^ 56, knight_attacks[s ^ 56]);
        EXPECT_EQ(v, t.expected) << mirror_fen(t.fen) << " " << show(v);
    }
}

TEST_F(Terms, BishopAndRookOutposts) {
    prepare("4k3/8/3r4/8/3B4/2P5/8/4K3 w - - 0 1");
    EXPECT_EQ(Eval::bishop_outpost<WHITE>(c, sq("d4"), c.st->slider_attacks[sq("d4")]), packed(2, 1));
    prepare("4k3/1r6/8/3B4/2P5/8/8/4K3 w - - 0 1");
    EXPECT_EQ(Eval::bishop_outpost<WHITE>(c, sq("d5"), c.st->slider_attacks[sq("d5")]), packed(6, 4));
    prepare("4k3/8/8/3B4/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(Eval::bishop_outpost<WHITE>(c, sq("d5"), c.st->slider_attacks[sq("d5")]), 0);
    // A rook outpost attacks along its rank only.
    prepare("4k3/8/8/1n1R4/2P5/8/8/4K3 w - - 0 1");
    EXPECT_EQ(Eval::rook_outpost<WHITE>(c, sq("d5"), c.st->slider_attacks[sq("d5")]), packed(6, 4));
    prepare("4k3/3n4/8/3R4/2P5/8/8/4K3 w - - 0 1");
    EXPECT_EQ(Eval::rook_outpost<WHITE>(c, sq("d5"), c.st->slider_attacks[sq("d5")]), packed(2, 1));
}

// ---- king safety, threats, heavy pieces ----

TEST_F(Terms, KingAttackOfAKnightAndAPawnWithoutQueen) {
    run_all("6k1/5ppp/4P3/6N1/8/8/8/6K1 w - - 0 1");
    EXPECT_EQ(c.st->white_king_attackers, 2);
    EXPECT_EQ(c.tally[WHITE], 2 + (15 << 16));
    const int danger = current_pawn_entry->black_king_danger;
    EXPECT_EQ(Eval::king_attack<WHITE>(c), ((15 * 4 >> 3) + danger) * 1 >> 3);
    // With a queen the count of pieces does not divide it.
    run_all("6k1/5ppp/4P3/6N1/8/8/Q7/6K1 w - - 0 1");
    EXPECT_EQ(Eval::king_attack<WHITE>(c), (15 * 4 >> 3) + current_pawn_entry->black_king_danger);
}

TEST_F(Terms, ThreatenedMen) {
    const struct {
        const char* fen;
        PackedScore expected;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
        {"4k3/8/8/2p5/3N4/8/8/4K3 w - - 0 1", -packed(5, 5)},
        {"4k3/8/8/4p3/3N1N2/8/8/4K3 w - - 0 1", -packed(35, 25)},
        {"4k3/3B4/8/4p3/3N1N2/8/8/4K3 b - - 0 1", -packed(40, 30)},
        // A queen attacked by a knight, though defended.
        {"4k3/8/8/8/1n6/8/2Q5/3K4 w - - 0 1", -packed(5, 5)},
        // A king in check from a rook, its square covered by nobody else.
        {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", -packed(5, 5)},
        // The same check with a white rook covering the king's square.
        {"4k3/8/8/8/8/8/8/r3K2R w - - 0 1", 0},
    };
    for (const auto& t : cases) {
        run_all(t.fen);
        Eval::threats<WHITE>(c);
        EXPECT_EQ(c.score, t.expected) << t.fen << " " << show(c.score);
        run_all(mirror_fen(t.fen));
        Eval::threats<BLACK>(c);
        EXPECT_EQ(c.score, -t.expected) << mirror_fen(t.fen) << " " << show(c.score);
    }
}

TEST_F(Terms, HeavyPiecesOnTheKingsFile) {
    const struct {
        const char* fen;
        PackedScore expected;
    } cases[] = {
        {"4k3/8/8/8/8/8/4R3/4QK2 b - - 0 1", packed(20, 5)},
        {"4k3/4p3/8/8/8/8/4R3/4QK2 w - - 0 1", packed(5, 0)},
        {"4k3/8/8/8/8/8/3R4/3QK3 w - - 0 1", 0},
    };
    for (const auto& t : cases) {
        prepare(t.fen);
        Eval::heavy_on_king_file<WHITE>(c);
        EXPECT_EQ(c.score, t.expected) << t.fen;
    }
}

// ---- pawn entry ----

struct PawnEntry : public ::testing::Test {
    PawnHashEntry e;
    void fill(const std::string& fen) {
        setup_or_fail(fen);
        EvalContext c;
        c.st = cur_state;
        Eval::prepare(c);
        Eval::fill_pawn_entry(&e, c);
    }
};

TEST_F(PawnEntry, NoPawns) {
    fill("r3k2r/8/8/8/8/8/8/R3K2R w KQk - 0 1");
    EXPECT_EQ(e.pawn_key, cur_state->pawn_key);
    EXPECT_EQ(e.white_pawn_files, 0);
    EXPECT_EQ(e.black_pawn_files, 0);
    EXPECT_EQ(e.empty_files, 8);
    EXPECT_EQ(e.pawn_files, 0);
    EXPECT_EQ(e.white_passer_files, 0);
    EXPECT_EQ(e.black_passer_files, 0);
    EXPECT_EQ(e.white_draw_factor, 36);
    EXPECT_EQ(e.black_draw_factor, 36);
    // Castling rights alone: two white, one black.
    EXPECT_EQ(e.score, packed(0, 5));
    EXPECT_EQ(e.white_king_danger, 30 + 55 + 30 + 5 + 10 + 10 + 4);
    EXPECT_EQ(e.black_king_danger, 30 + 55 + 30 + 5 + 10 + 10 + 4);
    fill("8/8/8/8/8/8/8/K6k w - - 0 1");
    EXPECT_EQ(e.white_king_danger, 30 + 55 + 30 + 5 + 10 + 10 + 10);
}

TEST_F(PawnEntry, ShelterOfACastledKing) {
    fill("4k3/8/8/8/8/8/5PPP/6K1 w - - 0 1");
    EXPECT_EQ(e.white_king_danger, 25);
    // A pawn storm right in front of the g-pawn counts half.
    fill("4k3/8/8/8/8/6p1/5PPP/6K1 w - - 0 1");
    EXPECT_EQ(e.white_king_danger, 5 + 25 + 10);
    // The black twin.
    fill("6k1/5ppp/6P1/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(e.black_king_danger, 5 + 25 + 10);
}

TEST_F(PawnEntry, LoneIsolatedPasser) {
    // Islands (3, 0), isolated (20, 15), base (10, 10), king distances
    // 2 * 9 - 1 * 24 = -6 at the stop square, proximity 12 - 18 = -6.
    fill("4k3/8/8/8/4P3/8/8/4K3 w - - 0 1");
    EXPECT_EQ(e.score, packed(-25, -5)) << show(e.score);
    EXPECT_EQ(e.white_passer_files, 0x10);
    EXPECT_EQ(e.white_pawn_files, 1);
    EXPECT_EQ(e.empty_files, 7);
    EXPECT_EQ(e.white_draw_factor, 25);
    EXPECT_EQ(e.black_draw_factor, 36);
    EXPECT_EQ(e.white_dark_pawns, 0);
    EXPECT_EQ(e.white_light_pawns, 5);
    fill(mirror_fen("4k3/8/8/8/4P3/8/8/4K3 w - - 0 1"));
    EXPECT_EQ(e.score, -packed(-25, -5)) << show(e.score);
    EXPECT_EQ(e.black_passer_files, 0x10);
    EXPECT_EQ(e.black_dark_pawns, 5);
}

TEST_F(PawnEntry, DoubledIsolatedPawns) {
    // Front pawn e3: (18, 10) + (20, 15), passed with nothing to gain at its
    // rank; rear pawn e2: (8, 4) + (8, 5); islands (3, 0); proximity 24 - 18.
    fill("k7/8/8/8/8/4P3/4P3/7K w - - 0 1");
    EXPECT_EQ(e.score, packed(-51, -34)) << show(e.score);
    EXPECT_EQ(e.white_passer_files, 0x10);
}

TEST_F(PawnEntry, ConnectedPassersCountOnce) {
    // Each: base (25, 20) and clear sides (5, 2); e5 adds the connected
    // bonus for both ranks (20, 10); king distances 36 and 12; islands
    // (3, 0); proximity 18 - 24.
    fill("7k/8/8/3PP3/8/8/8/K7 w - - 0 1");
    EXPECT_EQ(e.score, packed(119, 54)) << show(e.score);
    EXPECT_EQ(e.white_passer_files, 0x18);
}

TEST_F(PawnEntry, PassedCandidateAndBackward) {
    // One sentry on the pawn's path squares against one defender: passed.
    fill("4k3/8/3p4/4P3/3P4/8/8/4K3 w - - 0 1");
    EXPECT_EQ(e.white_passer_files, 0x10);
    // Without the defender, or with two sentries, a candidate.
    fill("4k3/8/3p4/4P3/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(e.white_passer_files, 0);
    fill("4k3/8/3p1p2/4P3/3P4/8/8/4K3 w - - 0 1");
    EXPECT_EQ(e.white_passer_files, 0);
    // A sentry further up a neighbouring file.
    fill("4k3/5p2/8/4P3/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(e.white_passer_files, 0);

    // b2 with its neighbour c4 ahead: the square b4 it must reach is
    // covered by a5.
    setup_or_fail("4k3/8/8/p7/2P5/8/1P6/4K3 w - - 0 1");
    EXPECT_TRUE(Eval::backward<WHITE>(sq("b2")));
    setup_or_fail("4k3/8/8/8/2P5/8/1P6/4K3 w - - 0 1");
    EXPECT_FALSE(Eval::backward<WHITE>(sq("b2")));
    setup_or_fail("4k3/8/8/p7/2P5/8/PP6/4K3 w - - 0 1");
    EXPECT_FALSE(Eval::backward<WHITE>(sq("b2")));
    setup_or_fail(mirror_fen("4k3/8/8/p7/2P5/8/1P6/4K3 w - - 0 1"));
    EXPECT_TRUE(Eval::backward<BLACK>(sq("b7")));
}

TEST(PawnHash, ProbeKeepsAndReplaces) {
    setup_or_fail("4k3/8/8/8/4P3/8/8/4K3 w - - 0 1");
    evaluate_position();
    PawnHashEntry* slot = &pawn_hash_table[cur_state->pawn_key & PAWN_HASH_MASK];
    EXPECT_EQ(current_pawn_entry, slot);
    EXPECT_EQ(slot->pawn_key, cur_state->pawn_key);
    // A hit takes the stored score as it is.
    PackedScore stored = slot->score;
    slot->score = stored + packed(64, 0);
    int before = cur_state->eval_score;
    cur_state->eval_key = 0;
    evaluate_position();
    EXPECT_NE(cur_state->eval_score, before);
    slot->score = stored;
    // A different key in the slot: computed afresh.
    slot->pawn_key ^= 1;
    cur_state->eval_key = 0;
    evaluate_position();
    EXPECT_EQ(slot->pawn_key, cur_state->pawn_key);
    EXPECT_EQ(cur_state->eval_score, before);
}

}  // namespace
