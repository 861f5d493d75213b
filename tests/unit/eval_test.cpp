// The evaluation as a whole: colour symmetry, the two variants, the summaries
// against a plain reference, the frame's steps and the gain table.
#include <gtest/gtest.h>

#include <cstring>

#include "board/make.h"
#include "board/position.h"
#include "board/setup.h"
#include "control/process.h"
#include "eval/evaluate.h"
#include "eval/evaluate_terms.h"
#include "eval/pawns.h"
#include "eval/score.h"
#include "support/engine_env.h"
#include "support/reference_summary.h"

namespace {

struct TestCount {
    static int count(SquareSet x) { return popcount_soft(x); }
};
typedef Evaluation<TestCount> Eval;

std::vector<std::string> all_positions() {
    std::vector<std::string> fens = read_data_lines("eval_positions.txt");
    for (const std::string& f : read_data_lines("eval_hand_positions.txt")) fens.push_back(f);
    return fens;
}

// The evaluation of the position as set up, computed afresh.
int score_of(const std::string& fen) {
    setup_or_fail(fen);
    cur_state->eval_key = ~cur_state->key;
    evaluate_position();
    return cur_state->eval_score;
}

bool only_king_and_pawns(int colour) {
    return board.piece_bits[colour] == (board.piece_bits[WHITE_KING + colour] | board.piece_bits[WHITE_PAWN + colour]);
}

std::string with_other_side_to_move(const std::string& fen) {
    std::vector<std::string> f = split_words(fen);
    std::string out = f[0] + (f[1] == "w" ? " b " : " w ") + f[2] + " - 0 1";
    return out;
}

TEST(Evaluation, PositionsCoverEveryKind) {
    std::vector<std::string> fens = all_positions();
    ASSERT_GE(fens.size(), 300u);
    int outside_table = 0, castled = 0, rights = 0, pawn_endings = 0, bare = 0, en_passant = 0;
    for (const std::string& fen : fens) {
        setup_or_fail(fen);
        const SquareSet* pb = board.piece_bits;
        if (cur_state->material_index & MATERIAL_OVERFLOW) outside_table++;
        if ((pb[WHITE_KING] & 0x44) || (pb[BLACK_KING] & 0x4400000000000000ULL)) castled++;
        if (cur_state->castling_rights) rights++;
        if (only_king_and_pawns(WHITE) && only_king_and_pawns(BLACK)) pawn_endings++;
        if ((pb[0] | pb[1]) == (pb[WHITE_KING] | pb[BLACK_KING])) bare++;
        if (cur_state->en_passant_square) en_passant++;
    }
    EXPECT_GE(outside_table, 10);
    EXPECT_GE(castled, 30);
    EXPECT_GE(rights, 30);
    EXPECT_GE(pawn_endings, 10);
    EXPECT_GE(bare, 1);
    EXPECT_GE(en_passant, 2);
}

// The colour-mirrored position scores the same for the side to move; the
// same placement with the other side to move scores the negation, unless the
// stalemate rule may apply.
TEST(Evaluation, ColourMirrorScoresTheSame) {
    for (const std::string& fen : all_positions()) {
        int score = score_of(fen);
        EXPECT_EQ(score_of(mirror_fen(fen)), score) << fen;
        std::string other = with_other_side_to_move(fen);
        if (!setup_from_fen(other.c_str())) continue;
        if (only_king_and_pawns(WHITE) || only_king_and_pawns(BLACK)) continue;
        EXPECT_EQ(score_of(other), -score) << other;
    }
}

struct Snapshot {
    int16_t score;
    SquareSet sets[9];
    uint8_t attackers[2];
    PawnHashEntry pawns;
};

Snapshot take_snapshot() {
    PlyState* st = cur_state;
    Snapshot s;
    memset(&s, 0, sizeof s);
    s.score = st->eval_score;
    SquareSet sets[9] = {st->white_attacks, st->black_attacks, st->white_pawn_attacks,
                         st->black_pawn_attacks, st->passed_pawns, st->white_slider_blockers,
                         st->black_slider_blockers, st->threatened_men, 0};
    memcpy(s.sets, sets, sizeof sets);
    s.attackers[0] = st->white_king_attackers;
    s.attackers[1] = st->black_king_attackers;
    s.pawns = *current_pawn_entry;
    return s;
}

// Evaluates the current position with the given variant, its pawn entry
// computed afresh.
Snapshot evaluate_with(void (*variant)()) {
    pawn_hash_table[cur_state->pawn_key & PAWN_HASH_MASK].pawn_key = ~cur_state->pawn_key;
    cur_state->eval_key = ~cur_state->key;
    variant();
    return take_snapshot();
}

void software_variant() {
    int32_t saved = has_popcnt;
    has_popcnt = 0;
    evaluate_position();
    has_popcnt = saved;
}

void instruction_variant() { evaluate_position_popcnt(); }

TEST(Evaluation, VariantsAgree) {
    if (!has_popcnt) GTEST_SKIP() << "the processor has no population-count instruction";
    for (const std::string& fen : all_positions()) {
        setup_or_fail(fen);
        Snapshot soft = evaluate_with(software_variant);
        Snapshot hard = evaluate_with(instruction_variant);
        EXPECT_EQ(memcmp(&soft, &hard, sizeof soft), 0) << fen;
        EXPECT_EQ(soft.score, hard.score) << fen;
    }
}

void expect_summaries_match(const std::string& where) {
    ReferenceSummary r = reference_summary();
    PlyState* st = cur_state;
    EXPECT_EQ(st->white_attacks, r.white_attacks) << where;
    EXPECT_EQ(st->black_attacks, r.black_attacks) << where;
    EXPECT_EQ(st->white_pawn_attacks, r.white_pawn_attacks) << where;
    EXPECT_EQ(st->black_pawn_attacks, r.black_pawn_attacks) << where;
    EXPECT_EQ(st->white_slider_blockers, r.white_slider_blockers) << where;
    EXPECT_EQ(st->black_slider_blockers, r.black_slider_blockers) << where;
    EXPECT_EQ(st->threatened_men, r.threatened_men) << where;
    EXPECT_EQ(st->white_king_attackers, r.white_king_attackers) << where;
    EXPECT_EQ(st->black_king_attackers, r.black_king_attackers) << where;
    // Filled by the passed-pawn terms, which are not in yet.
    EXPECT_EQ(st->passed_pawns, 0u) << where;
}

TEST(Evaluation, SummariesMatchThePlainReference) {
    for (const std::string& fen : all_positions()) {
        setup_or_fail(fen);
        evaluate_position();
        expect_summaries_match(fen);
    }
    // Positions reached by make, whose slider sets are kept incrementally.
    for (const std::string& game : read_data_lines("games.txt")) {
        setup_or_fail(start_fen);
        std::vector<std::string> moves = split_words(game);
        for (size_t i = 0; i < moves.size() && i + 1 < (size_t)MAX_PLY; i++) {
            make_for_side_to_move(parse_move(moves[i]));
            evaluate_position();
            expect_summaries_match(game.substr(0, 40) + " ply " + std::to_string(i + 1));
        }
    }
}

// ---- the frame's steps on a chosen running score ----

struct Frame : public ::testing::Test {
    EvalContext c;
    PawnHashEntry pawns;
    // Sets up the position and runs everything before the blend.
    void prepare(const std::string& fen) {
        setup_or_fail(fen);
        c.st = cur_state;
        pawns = *Eval::running_score(c);
    }
    int result(PackedScore running) {
        c.score = running;
        Eval::table_result(c, &pawns);
        return c.st->eval_score;
    }
};

// The start position: phase 32, material 0, both scales 15, no damping.
const char* const start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST_F(Frame, FiftyMoveFactor) {
    prepare(start);
    ASSERT_EQ(pawns.white_draw_factor, 0);
    const struct {
        int plies, running, expected;
    } cases[] = {
        {0, 640, 640},    {50, 640, 640},  {51, 640, 630},   {100, 640, 140}, {114, 640, 0},
        {115, 640, 0},    {255, 640, 0},   {51, -641, -630},  // truncation toward zero
        {100, -641, -140},
    };
    for (const auto& t : cases) {
        c.st->reversible_plies = (uint8_t)t.plies;
        EXPECT_EQ(result(packed(0, t.running)), t.expected) << t.plies << " " << t.running;
    }
}

TEST_F(Frame, BlendByPhaseWithTheBorrowOfTheMiddleGameHalf) {
    // Rook against rook: phase 6, material 0, both scales 10; no pawns, so
    // both draw factors are 36.
    prepare("4k3/8/8/8/8/8/8/R3K2r w - - 0 1");
    ASSERT_EQ(material_phase(material_table[c.st->material_index]), 6);
    ASSERT_EQ(pawns.white_draw_factor, 36);
    // The end-game half of (205, -3) is 205, not 204:
    // (-3 * 6 + 205 * 26) / 32 = 166; 166 - (100 * 36 >> 6) = 110; 10 * 110 / 15 = 73.
    EXPECT_EQ(result(packed(205, -3)), 73);
    // (3 * 6 - 205 * 26) / 32 = -166; -166 + 56 = -110; black scale 10: -73 toward zero.
    EXPECT_EQ(result(packed(-205, 3)), -73);
    // (-18 + 5174) / 32 = 161.1: 161 - 56 = 105, 70.
    EXPECT_EQ(result(packed(199, -3)), 70);
}

TEST_F(Frame, DampingAndScaleByBranch) {
    prepare(start);
    pawns.white_draw_factor = 36;
    pawns.black_draw_factor = 16;
    // White branch: 300 - (100 * 36 >> 6) = 244; 40 - (40 * 36 >> 6) = 18.
    EXPECT_EQ(result(packed(0, 300)), 244);
    EXPECT_EQ(result(packed(0, 40)), 18);
    // Black branch: -300 + (100 * 16 >> 6) = -275.
    EXPECT_EQ(result(packed(0, -300)), -275);
    // Zero takes the black branch and stays zero.
    EXPECT_EQ(result(0), 0);
    // The side to move's view.
    c.st->side_to_move = BLACK;
    EXPECT_EQ(result(packed(0, 300)), -244);
    EXPECT_EQ(result(packed(0, -300)), 275);
}

TEST_F(Frame, ScaleTruncatesTowardZero) {
    // King and queen against king: white scale 15, black scale 0.
    prepare("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
    MaterialEntry me = material_table[c.st->material_index];
    ASSERT_EQ(material_white_scale(me), 15);
    ASSERT_EQ(material_black_scale(me), 0);
    // Far behind despite the queen: the black branch and its scale 0.
    EXPECT_EQ(result(packed(-3000, -3000)), 0);
    // Rook against rook with a white pawn: white scale 11.
    prepare("4k3/8/8/8/8/8/P7/R3K2r w - - 0 1");
    me = material_table[c.st->material_index];
    ASSERT_EQ(material_white_scale(me), 11);
    int blended = material_score(me) + (7 * material_phase(me) + 7 * (32 - material_phase(me))) / 32;
    int damped = blended - ((blended < 100 ? blended : 100) * pawns.white_draw_factor >> 6);
    EXPECT_EQ(result(packed(7, 7)), 11 * damped / 15);
}

TEST(Evaluation, StalemateOfTheDefender) {
    // Black to move with king and pawn, hemmed in and blocked: a draw
    // however far white is ahead.
    EXPECT_EQ(score_of("k7/2Q4p/7P/8/8/8/8/7K b - - 0 1"), 0);
    // The same with a pawn that can advance, or a pawn that can capture.
    EXPECT_LT(score_of("k7/2Q4p/8/7P/8/8/8/7K b - - 0 1"), -500);
    EXPECT_LT(score_of("k7/2Q4p/6P1/8/8/8/8/7K b - - 0 1"), -500);
    // White to move is not black's stalemate.
    EXPECT_GT(score_of("k7/2Q4p/7P/8/8/8/8/7K w - - 0 1"), 500);
    // A black knight: the test does not apply.
    EXPECT_LT(score_of("k7/2Q4p/7P/8/8/8/8/n6K b - - 0 1"), -300);
    // A flight square: not stalemate.
    EXPECT_LT(score_of("k7/3Q3p/7P/8/8/8/8/7K b - - 0 1"), -500);
    // The black branch tests white the same way.
    EXPECT_EQ(score_of("7k/7p/8/8/8/7p/2q4P/K7 w - - 0 1"), 0);
    EXPECT_EQ(score_of(mirror_fen("k7/2Q4p/7P/8/8/8/8/7K b - - 0 1")), 0);
}

TEST(Evaluation, FallbackForMaterialOutsideTheTable) {
    // Three white knights against queen and rook, no positional score:
    // material (-695, -410), phase 3 + 2 + 4 = 9,
    // (-410 * 9 - 695 * 15) / 24 = -588.125, truncated toward zero.
    setup_or_fail("2q1k2r/8/8/8/8/8/8/NNN1K3 w - - 0 1");
    ASSERT_TRUE(cur_state->material_index & MATERIAL_OVERFLOW);
    EvalContext c;
    c.st = cur_state;
    Eval::running_score(c);
    c.score = 0;
    Eval::fallback_result(c);
    EXPECT_EQ(cur_state->eval_score, -588);
    cur_state->side_to_move = BLACK;
    Eval::fallback_result(c);
    EXPECT_EQ(cur_state->eval_score, 588);
    // The whole evaluation takes this path: no scale or damping applies, so
    // the sign follows the side to move exactly.
    int white = score_of("2q1k2r/8/8/8/8/8/8/NNN1K3 w - - 0 1");
    EXPECT_LT(white, 0);
    EXPECT_EQ(score_of("2q1k2r/8/8/8/8/8/8/NNN1K3 b - - 0 1"), -white);
}

// ---- cache and gain table ----

TEST(Evaluation, SecondCallReturnsAtOnce) {
    setup_or_fail(start_fen);
    make_for_side_to_move(parse_move("g1f3"));
    evaluate_position();
    int16_t& entry = gain_table[WHITE_KNIGHT][parse_move("g1f3") & 0xFFF];
    int16_t gain = entry;
    cur_state->eval_score = 12345;
    cur_state->white_attacks = 0;
    entry = 77;
    evaluate_position();
    EXPECT_EQ(cur_state->eval_score, 12345);
    EXPECT_EQ(cur_state->white_attacks, 0u);
    EXPECT_EQ(entry, 77);
    entry = gain;
    // A changed key evaluates afresh.
    cur_state->eval_key = 0;
    evaluate_position();
    EXPECT_NE(cur_state->white_attacks, 0u);
}

struct Gain : public ::testing::Test {
    void SetUp() override { memset(gain_table, 0, sizeof gain_table); }
    // Evaluates the position, makes the move, evaluates again; the gain of
    // the move for the side that made it.
    int play(const std::string& text) {
        evaluate_position();
        int before = cur_state->eval_score;
        make_for_side_to_move(parse_move(text));
        evaluate_position();
        return -cur_state->eval_score - before;
    }
    int16_t& entry(int piece, const std::string& text) { return gain_table[piece][parse_move(text) & 0xFFF]; }
};

TEST_F(Gain, QuietMovesRecordTheirGain) {
    setup_or_fail(start_fen);
    Move m = parse_move("g1f3");
    int gain = play("g1f3");
    EXPECT_NE(gain, 0);
    EXPECT_EQ(gain_table[WHITE_KNIGHT][m & 0xFFF], gain);
    // Black's reply is recorded under its own piece.
    Move reply = parse_move("b8c6");
    int reply_gain = play("b8c6");
    EXPECT_EQ(gain_table[BLACK_KNIGHT][reply & 0xFFF], reply_gain);
}

TEST_F(Gain, LargerReplacesEqualReplacesSmallerDecaysByOne) {
    setup_or_fail(start_fen);
    const int gain = play("g1f3");
    int16_t& e = entry(WHITE_KNIGHT, "g1f3");
    const struct {
        int stored, expected;
    } cases[] = {{-30000, gain}, {gain - 1, gain}, {gain, gain}, {gain + 1, gain}, {gain + 5, gain + 4},
                 {30000, 29999}};
    for (const auto& t : cases) {
        e = (int16_t)t.stored;
        cur_state->eval_key = 0;
        evaluate_position();
        EXPECT_EQ(e, t.expected) << t.stored;
    }
}

TEST_F(Gain, CapturesPromotionsNullMovesAndTheFirstRecordLeaveItAlone) {
    // A capture.
    setup_or_fail("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
    entry(WHITE_PAWN, "e4d5") = 7;
    play("e4d5");
    EXPECT_EQ(entry(WHITE_PAWN, "e4d5"), 7);
    // En passant.
    setup_or_fail("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    entry(WHITE_PAWN, "e5d6") = 7;
    play("e5d6");
    EXPECT_EQ(entry(WHITE_PAWN, "e5d6"), 7);
    // A promotion without capture.
    setup_or_fail("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    entry(WHITE_PAWN, "b7b8q") = 7;
    play("b7b8q");
    EXPECT_EQ(entry(WHITE_PAWN, "b7b8q"), 7);
    // A null move.
    setup_or_fail(start_fen);
    evaluate_position();
    memset(gain_table, 0, sizeof gain_table);
    apply_null_move();
    evaluate_position();
    for (int p = 0; p < 16; p++)
        for (int i = 0; i < 4096; i++) ASSERT_EQ(gain_table[p][i], 0);
    // Record 0, even with a quiet last move and a previous score at hand.
    setup_or_fail(start_fen);
    cur_state->last_move = parse_move("g1f3");
    cur_state->moved_piece = WHITE_KNIGHT;
    evaluate_position();
    EXPECT_EQ(entry(WHITE_KNIGHT, "g1f3"), 0);
}

TEST_F(Gain, CastlingAndPawnPushesCount) {
    setup_or_fail("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1");
    Move castle = parse_move("e1g1");
    ASSERT_EQ(move_kind(castle), MOVE_CASTLING);
    entry(WHITE_KING, "e1g1") = -30000;
    int gain = play("e1g1");
    EXPECT_EQ(gain_table[WHITE_KING][castle & 0xFFF], gain);
    entry(BLACK_PAWN, "a7a5") = -30000;
    gain = play("a7a5");
    EXPECT_EQ(entry(BLACK_PAWN, "a7a5"), gain);
}

TEST(Evaluation, NewGameClearsTheGainTable) {
    gain_table[3][100] = 5;
    reset_for_new_game(0);
    EXPECT_EQ(gain_table[3][100], 0);
}

}  // namespace
