// Endgames that the material signature misjudges. The scale functions look
// at the exact placement of the men and answer a scale 0..15 for the side Us
// that has the extra material (15: nothing to say); the caller keeps the
// minimum, so they never raise a scale. Each reads board and cur_state and
// expects the material that the special-endgame step calls it with (named
// after the function: kbp_vs_kb is Us with king, bishop and pawn against a
// bishop). They count no bits, so one compiled copy serves both variants of
// the evaluation.
#pragma once

#include "board/bits.h"
#include "board/position.h"
#include "board/types.h"
#include "eval/material.h"
#include "eval/side_sets.h"

template <int Us> int scale_kpk();
template <int Us> int scale_kbp_vs_kb();
template <int Us> int scale_kbp_vs_kn();
template <int Us> int scale_kbpp_vs_kb();
template <int Us> int scale_kq_vs_kp();
template <int Us> int scale_kr_vs_kp();
template <int Us> int scale_krp_vs_kr();
template <int Us> int scale_krpp_vs_kr();
template <int Us> int scale_krpp_vs_krp();
template <int Us> int scale_krppp_vs_krpp();

inline int scale_kpk_white() { return scale_kpk<WHITE>(); }
inline int scale_kpk_black() { return scale_kpk<BLACK>(); }
inline int scale_kbp_vs_kb_white() { return scale_kbp_vs_kb<WHITE>(); }
inline int scale_kbp_vs_kb_black() { return scale_kbp_vs_kb<BLACK>(); }
inline int scale_kbp_vs_kn_white() { return scale_kbp_vs_kn<WHITE>(); }
inline int scale_kbp_vs_kn_black() { return scale_kbp_vs_kn<BLACK>(); }
inline int scale_kbpp_vs_kb_white() { return scale_kbpp_vs_kb<WHITE>(); }
inline int scale_kbpp_vs_kb_black() { return scale_kbpp_vs_kb<BLACK>(); }
inline int scale_kq_vs_kp_white() { return scale_kq_vs_kp<WHITE>(); }
inline int scale_kq_vs_kp_black() { return scale_kq_vs_kp<BLACK>(); }
inline int scale_kr_vs_kp_white() { return scale_kr_vs_kp<WHITE>(); }
inline int scale_kr_vs_kp_black() { return scale_kr_vs_kp<BLACK>(); }
inline int scale_krp_vs_kr_white() { return scale_krp_vs_kr<WHITE>(); }
inline int scale_krp_vs_kr_black() { return scale_krp_vs_kr<BLACK>(); }
inline int scale_krpp_vs_kr_white() { return scale_krpp_vs_kr<WHITE>(); }
inline int scale_krpp_vs_kr_black() { return scale_krpp_vs_kr<BLACK>(); }
inline int scale_krpp_vs_krp_white() { return scale_krpp_vs_krp<WHITE>(); }
inline int scale_krpp_vs_krp_black() { return scale_krpp_vs_krp<BLACK>(); }
inline int scale_krppp_vs_krpp_white() { return scale_krppp_vs_krpp<WHITE>(); }
inline int scale_krppp_vs_krpp_black() { return scale_krppp_vs_krpp<BLACK>(); }

const SquareSet ROOK_PAWN_FILES = 0x8181818181818181ULL;

// The special-endgame step of the evaluation for the side Us that the score
// favours: may halve PlyState.eval_score or add 500 for Us, and lowers scale.
template <class Count>
struct SpecialEndgames {
    static void lower(int& scale, int answer) {
        if (answer < scale) scale = answer;
    }

    template <int Us> static void apply(PlyState* st, MaterialEntry me, int& scale) {
        const int Them = Us ^ 1;
        typedef SideSets<Us> S;
        const SquareSet* pb = board.piece_bits;
        const SquareSet pawns = pb[2 + Us], bishops = pb[6 + Us] | pb[8 + Us];
        const SquareSet queens = pb[12 + Us], rooks = pb[10 + Us], knights = pb[4 + Us];
        const SquareSet their_pawns = pb[2 + Them];
        const bool bare_enemy = pb[Them] == pb[14 + Them];
        int score = st->eval_score;

        if (Us == WHITE ? material_white_special(me) : material_black_special(me)) {
            const SquareSet their_king = pb[14 + Them];
            // Rook pawns whose queening corner the bishop does not cover.
            if (!(pawns & ~ROOK_PAWN_FILES)) {
                const SquareSet a_file = file_mask[0], h_file = file_mask[7];
                // The a-pawn queens on a light square for white, a dark one for black.
                const SquareSet a_corner_bishop = pb[Us == WHITE ? 6 + Us : 8 + Us];
                const SquareSet h_corner_bishop = pb[Us == WHITE ? 8 + Us : 6 + Us];
                bool corner = false;
                if (!(pawns & h_file) && !a_corner_bishop && (their_king & S::relative(0x0303000000000000ULL)))
                    corner = true;
                else if (!(pawns & a_file) && !h_corner_bishop && (their_king & S::relative(0xC0C0000000000000ULL)))
                    corner = true;
                if (corner) {
                    score /= 2;
                    lower(scale, 1);
                    // Only an enemy pawn beside the rear pawn offers winning chances,
                    // and a lone one against a lone pawn not even that.
                    if (!pawns || !(their_pawns & S::neighbours_not_behind(S::first(pawns))) ||
                        (Count::count(pawns) == 1 && Count::count(their_pawns) == 1))
                        scale = 0;
                }
                // A rook pawn on the sixth blocked by an enemy pawn.
                if (Side<Us>::shift_up(pawns & S::rank(5)) & pb[2 + Them]) {
                    if (!(pawns & h_file) && (their_king & S::relative(0x0707000000000000ULL))) lower(scale, 1);
                    if (!(pawns & a_file) && (their_king & S::relative(0xE0E0000000000000ULL))) lower(scale, 1);
                }
            }
            if (!bishops && Count::count(pawns) == 1) {
                lower(scale, scale_kpk<Us>());
                if (scale == 15 && bare_enemy) score += Us == WHITE ? 500 : -500;
            }
        }

        const SquareSet their_bishops = pb[6 + Them] | pb[8 + Them];
        if (!(queens | rooks | knights) && Count::count(bishops) == 1) {
            const int pawn_count = Count::count(pawns);
            if (pawn_count == 1) {
                if (their_bishops) lower(scale, scale_kbp_vs_kb<Us>());
                else if (pb[4 + Them]) lower(scale, scale_kbp_vs_kn<Us>());
            } else if (pawn_count == 2 && their_bishops) {
                lower(scale, scale_kbpp_vs_kb<Us>());
            }
        } else if ((queens | rooks) && !(bishops | knights)) {
            if (!pawns) {
                if (!rooks) {
                    if (pb[Them] == (pb[14 + Them] | their_pawns) && Count::count(their_pawns) == 1)
                        lower(scale, scale_kq_vs_kp<Us>());
                } else if (!queens && Count::count(rooks) == 1 && their_pawns) {
                    lower(scale, scale_kr_vs_kp<Us>());
                }
            } else if (!queens && Count::count(rooks) == 1 && pb[10 + Them]) {
                const int pawn_count = Count::count(pawns);
                if (pawn_count == 1) {
                    lower(scale, scale_krp_vs_kr<Us>());
                } else if (pawn_count == 2) {
                    lower(scale, scale_krpp_vs_kr<Us>());
                    if (their_pawns) lower(scale, scale_krpp_vs_krp<Us>());
                } else if (pawn_count == 3 && Count::count(their_pawns) >= 2) {
                    lower(scale, scale_krppp_vs_krpp<Us>());
                }
            }
        }
        st->eval_score = (int16_t)score;
    }
};
