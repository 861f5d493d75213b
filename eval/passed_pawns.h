// The passed-pawn terms that depend on more than pawns and kings, scored on
// every evaluation; the pawn entry has already scored the rest. Included by
// evaluate_terms.h once the evaluation context is defined.
#pragma once

#include "board/position.h"
#include "eval/pawns.h"
#include "eval/score.h"
#include "eval/side_sets.h"

// Bonuses by relative rank of the passer.
extern const PackedScore passer_stop_empty_bonus[8];
extern const PackedScore passer_no_own_on_path_bonus[8];
extern const PackedScore passer_no_enemy_on_path_bonus[8];
extern const PackedScore passer_safe_path_bonus[8];
extern const PackedScore passer_queen_ending_bonus[8];

template <class Count>
struct PassedPawnTerms {
    // Adds Us's passers to PlyState.passed_pawns; their value from Us's view.
    template <int Us> static PackedScore score(PlyState* st) {
        const int Them = Us ^ 1;
        typedef SideSets<Us> S;
        const PawnHashEntry* e = current_pawn_entry;
        unsigned files = Us == WHITE ? e->white_passer_files : e->black_passer_files;
        if (!files) return 0;
        const SquareSet* pb = board.piece_bits;
        const SquareSet occupied = pb[0] | pb[1];
        const SquareSet own_pawns = pb[2 + Us], their_pawns = pb[2 + Them];
        const SquareSet own_heavy = pb[10 + Us] | pb[12 + Us], their_heavy = pb[10 + Them] | pb[12 + Them];
        const SquareSet own_minors = pb[4 + Us] | pb[6 + Us] | pb[8 + Us];
        const SquareSet their_minors = pb[4 + Them] | pb[6 + Them] | pb[8 + Them];
        // Rook and pawn endings; queen endings.
        const bool rook_ending = !(pb[12 + Us] | own_minors);
        const bool queen_ending = pb[12 + Us] && !(pb[10 + Us] | own_minors);
        const SquareSet unsafe = (Us == WHITE ? st->black_attacks : st->white_attacks) &
                                 ~(Us == WHITE ? st->white_attacks : st->black_attacks);
        PackedScore v = 0;
        for (; files; files &= files - 1) {
            const int f = __builtin_ctz(files);
            const SquareSet on_file = own_pawns & file_mask[f];
            const int s = S::last(on_file);
            st->passed_pawns |= square_bit(s);
            const int r = Side<Us>::relative_rank(s);
            if (r <= 2) continue;
            const SquareSet path = S::front_span(s), behind = S::rear_span(s);

            if (rook_ending) {
                if (r == 6 && (pb[10 + Us] & path)) v -= packed(100, 100);
                if ((pb[14 + Us] & path) && (pb[10 + Them] & file_mask[f])) v -= packed(1 << (r - 1), 0);
            }

            // The nearest enemy heavy piece behind the pawn on its file, if
            // its line reaches the pawn; neighbouring pawns that no enemy pawn
            // can stop or capture make up for it.
            const SquareSet their_behind = behind & their_heavy;
            const bool unopposed = !their_behind || !(st->slider_attacks[S::last(their_behind)] & square_bit(s));
            int free_neighbours = 0;
            for (SquareSet n = own_pawns & king_attacks[s] & ~file_mask[f]; n; n &= n - 1) {
                const int m = lowest_square(n);
                if (!(their_pawns & (S::neighbours_not_behind(m) | S::front_span(m)))) free_neighbours++;
            }
            if (free_neighbours > 0 || unopposed) {
                if (!(occupied & square_bit(S::stop_square(s)))) v += passer_stop_empty_bonus[r];
                if (!(pb[Us] & path)) v += passer_no_own_on_path_bonus[r];
                if (!(pb[Them] & path)) {
                    v += passer_no_enemy_on_path_bonus[r];
                    // Safe when no square ahead is the enemy's alone, or an own
                    // heavy piece behind backs the pawn up.
                    const SquareSet own_behind = behind & own_heavy;
                    if (!(path & unsafe) || free_neighbours > 1 ||
                        (own_behind && (st->slider_attacks[S::last(own_behind)] & square_bit(s))))
                        v += passer_safe_path_bonus[r];
                }
            }
            if (queen_ending) {
                if (r == 6 && (pb[12 + Us] & path)) v -= packed(10, 10);
                if (!(pb[10 + Them] | their_minors)) v += passer_queen_ending_bonus[r];
            }
        }
        return v;
    }
};
