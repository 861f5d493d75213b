// Quiescence: stand pat, captures within a margin that pass the exchange
// test, quiet checks near the horizon and at most three quiet moves whose
// recent gain promises to lift the score; evasions when in check.
#include "board/exchange.h"
#include "board/legal.h"
#include "board/make.h"
#include "board/move_tests.h"
#include "board/movegen.h"
#include "board/picker.h"
#include "eval/evaluate.h"
#include "search/hash.h"
#include "search/search.h"

namespace {

// Men the capture generators may take at this distance below alpha, and the
// score the node is worth when none of them is taken.
template <int Us>
SquareSet capture_margin_targets(int32_t alpha, int32_t eval, int32_t& best) {
    // The gap is what a capture has to bring to pass alpha: with alpha 100 and eval 20 it is 81.
    // best goes in by reference, so the caller's fallback score can change here.
    return capture_targets_for_gap<Us>(alpha - eval + 1, eval, best);
}

// The main-hash probe of both functions (the age is left alone): true with
// the value when a bound ends the node.
inline bool quiescence_hash_probe(int32_t alpha, int32_t beta, Move& hash_move, int32_t& value) {
    HashHit e;
    if (!hash_hit(cur_state->key, false, e)) return false;
    if (e.lower_depth) {
        if (e.lower >= beta) {
            value = e.lower;
            return true;
        }
        hash_move = e.move;
    }
    if (e.upper_depth && e.upper <= alpha) {
        value = e.upper;
        return true;
    }
    return false;
}

inline void add_quiet_gain_move(MoveListWriter& w, int from, int to, int kind, int32_t min_gain) {
    const Move m = make_move(from, to, kind);
    const int32_t gain = gain_table[board.square_piece[from]][m & 0xFFF];
    // The bias of 0x4000 keeps the keys of negative gains positive: a gain of -16 gives 0x3FF0 in
    // the upper half, above the 16 bits of the move.
    if (gain >= min_gain) w.add((gain + 0x4000) << 16, m);
}

inline void add_quiet_gain_targets(MoveListWriter& w, int from, SquareSet targets, int32_t min_gain) {
    for (; targets; targets &= targets - 1) add_quiet_gain_move(w, from, lowest_square(targets), MOVE_NORMAL, min_gain);
}

// Quiet moves whose recorded gain reaches min_gain, keyed by it: castling,
// pawn pushes, knight, slider and king moves to empty squares.
template <int Us>
void list_gain_moves(int32_t min_gain) {
    typedef Side<Us> S;
    typedef PawnSteps<Us> P;
    const PlyState* st = cur_state;
    const SquareSet* pb = board.piece_bits;
    MoveListWriter w(cur_state->move_list);
    const SquareSet empty = ~(pb[0] | pb[1]);
    const SquareSet their_attacks = opponent_attacks<Us>(st);
    const int e1 = S::relative(4);
    if ((st->castling_rights & (Us == WHITE ? WHITE_KING_SIDE : BLACK_KING_SIDE)) &&
        !(castling_path_squares<Us>(true) & ~empty) && !(castling_king_squares<Us>(true) & their_attacks))
        add_quiet_gain_move(w, e1, e1 + 2, MOVE_CASTLING, min_gain);
    if ((st->castling_rights & (Us == WHITE ? WHITE_QUEEN_SIDE : BLACK_QUEEN_SIDE)) &&
        !(castling_path_squares<Us>(false) & ~empty) && !(castling_king_squares<Us>(false) & their_attacks))
        add_quiet_gain_move(w, e1, e1 - 2, MOVE_CASTLING, min_gain);
    for (SquareSet b = P::shift(pb[S::pawn], P::up) & empty & ~P::rank(7); b; b &= b - 1) {
        const int to = lowest_square(b), from = to - P::up;
        // A first step that lands on the third rank started from the pawn's home square. That step
        // is known to be free, so the double push tests just the second square.
        if ((square_bit(to) & P::rank(2)) && (square_bit(to + P::up) & empty))
            add_quiet_gain_move(w, from, to + P::up, MOVE_NORMAL, min_gain);
        add_quiet_gain_move(w, from, to, MOVE_NORMAL, min_gain);
    }
    for (SquareSet b = pb[S::knight]; b; b &= b - 1) {
        const int from = lowest_square(b);
        add_quiet_gain_targets(w, from, knight_attacks[from] & empty, min_gain);
    }
    for (SquareSet b = pb[6 + Us] | pb[8 + Us] | pb[10 + Us] | pb[12 + Us]; b; b &= b - 1) {
        const int from = lowest_square(b);
        add_quiet_gain_targets(w, from, st->slider_attacks[from] & empty, min_gain);
    }
    const int king = lowest_square(pb[S::king]);
    add_quiet_gain_targets(w, king, king_attacks[king] & empty & ~their_attacks, min_gain);
    w.finish();
}

}  // namespace

// The score is seen from the side to move, so a child gets the window negated and swapped, and its
// result is negated. qdepth falls by one per move searched here and limits the checks and quiet
// moves; captures ignore it.
template <int Us>
int32_t quiescence_search(int32_t alpha, int32_t beta, int32_t qdepth, SearchFlags flags) {
    const int Them = Us ^ 1;
    PlyState* const st = cur_state;
    if (current_ply() >= PLY_LIMIT) {
        evaluate_position();
        return st->eval_score;
    }
    const int32_t ruled = score_by_rule<Us>();
    if (ruled != NOT_ENDED) return ruled;
    if (flags & EVALUATE_ON_ENTRY) evaluate_position();
    // The evaluation is already done, so the evasion node is called without EVALUATE_ON_ENTRY; it
    // reads st->eval_score from this same record.
    if (side_in_check<Us>(st)) return quiescence_search_evasion<Us>(alpha, beta, qdepth, PROBE_HASH_IN_QUIESCENCE);

    const int32_t eval = st->eval_score;
    int32_t best = eval + 3;
    // Stand pat: with eval 40, alpha 30 and beta 100 the node is worth 43 at once and alpha
    // becomes 43; with beta 43 or less it returns. After this step alpha is at least eval + 3.
    if (eval + 3 > alpha) {
        if (eval + 3 >= beta) return eval + 3;
        alpha = eval + 3;
    }

    Move hash_move = 0;
    if (flags & PROBE_HASH_IN_QUIESCENCE) {
        int32_t value;
        if (quiescence_hash_probe(alpha, beta, hash_move, value)) return value;
    }
    st->capture_targets = capture_margin_targets<Us>(alpha, eval, best);

    int32_t v;
    Move m;
    // Counts searched captures of a man worth more than the capturer. One is enough to cancel the
    // quiet moves at the end.
    int wins = 0;
    // A searched move's result: raise best and alpha, or end the node.
#define QUIESCENCE_UPDATE(move)                   \
    if (v > best) {                               \
        best = v;                                 \
        if (v > alpha) {                          \
            if (v >= beta) {                      \
                hash_store_lower((move), v, 1);   \
                return v;                         \
            }                                     \
            alpha = v;                            \
        }                                         \
    }

    if (hash_move) {
        // In a null window, say alpha 50 and beta 51, a stored move that lies outside the capture
        // targets and has its top three bits clear ends the node with 50, unsearched and without a
        // hash store.
        if (!(st->capture_targets & square_bit(move_to(hash_move))) && !(hash_move & 0xE000) && alpha >= beta - 1)
            return beta - 1;
        // The stored move did not come from this node's generators, so it is matched with the
        // board before the legality test sees it.
        if (stored_move_valid<Us>(hash_move) && move_is_legal<Us>(hash_move)) {
            wins = exchange_value[board.square_piece[move_to(hash_move)]] >
                   exchange_value[board.square_piece[move_from(hash_move)]];
            apply_move<Us>(hash_move);
            v = -quiescence_search<Them>(-beta, -alpha, qdepth - 1, CHILD_FLAGS);
            revert_move<Us>(hash_move);
            QUIESCENCE_UPDATE(hash_move)
        }
    }

    list_captures<Us>(st->move_list);
    st->pick_cursor = 0;
    while ((m = take_best_move())) {
        if (m == hash_move || !move_is_legal<Us>(m) || !exchange_ok<Us>(m, -50)) continue;
        if (exchange_value[board.square_piece[move_to(m)]] > exchange_value[board.square_piece[move_from(m)]]) wins++;
        apply_move<Us>(m);
        v = -quiescence_search<Them>(-beta, -alpha, qdepth - 1, CHILD_FLAGS);
        revert_move<Us>(m);
        QUIESCENCE_UPDATE(m)
    }

    // scout_search enters with qdepth 1. At 1 and 0 checks are tried freely, at -1 and -2 only
    // when eval + 50 reaches alpha, and below that not at all. The braces below let this goto pass
    // the initialised locals.
    if (qdepth < -2 || (qdepth < 0 && eval + 50 < alpha)) goto finish;
    {
        const Move reversal = reversal_move();
        // The captures are used up by now, so the same list can be overwritten; the cursor has to
        // go back to 0 with it.
        list_checks<Us>(st->move_list);
        st->pick_cursor = 0;
        while ((m = take_best_move())) {
            // With alpha at 0 or more the reversal move is left out: counted as a draw score of 0,
            // it could not raise alpha.
            if (!move_is_legal<Us>(m) || (alpha >= 0 && m == reversal) || !exchange_ok<Us>(m, -50)) continue;
            apply_move<Us>(m);
            v = -quiescence_search_evasion<Them>(-beta, -alpha, qdepth - 1, CHILD_FLAGS);
            revert_move<Us>(m);
            QUIESCENCE_UPDATE(m)
        }

        const SquareSet* pb = board.piece_bits;
        const SquareSet empty = ~(pb[0] | pb[1]);
        const SquareSet blockers = Us == WHITE ? st->black_slider_blockers : st->white_slider_blockers;
        // Their pawns one step from promoting, with the square in front free.
        const SquareSet promoting = Us == WHITE ? pb[BLACK_PAWN] & rank_mask[1] & (empty << 8)
                                                : pb[WHITE_PAWN] & rank_mask[6] & (empty >> 8);
        // Quiet moves get a turn only in a calm position near alpha: no winning capture searched,
        // none of our men threatened, no enemy man other than a pawn among the blockers and no
        // pawn about to promote.
        if (wins || eval + 30 < alpha || (st->threatened_men & pb[Us]) || (blockers & pb[Them] & ~pb[2 + Them]) ||
            promoting)
            goto finish;
        // The recorded gain must lift eval to 6 above alpha: alpha 60 and eval 40 ask for 26. The
        // stand-pat step and the test above keep this between 9 and 36.
        st->min_quiet_gain = alpha - eval + 6;
        list_gain_moves<Us>(st->min_quiet_gain);
        st->pick_cursor = 0;
        int searched = 0;
        while ((m = take_best_move())) {
            if (!move_is_legal<Us>(m) || (alpha >= 0 && m == reversal) || !exchange_ok<Us>(m, -50)) continue;
            apply_move<Us>(m);
            v = -quiescence_search<Them>(-beta, -alpha, qdepth - 1, CHILD_FLAGS);
            revert_move<Us>(m);
            QUIESCENCE_UPDATE(m)
            if (++searched == 3) break;
        }
    }
#undef QUIESCENCE_UPDATE
finish:
    // Cutoffs have returned before this point, so best is an upper bound even if a move raised
    // alpha. Depth 1 is nonzero, which is what the probe asks for.
    hash_store_upper(best, 1);
    return best;
}

template <int Us>
int32_t quiescence_search_evasion(int32_t alpha, int32_t beta, int32_t qdepth, SearchFlags flags) {
    const int Them = Us ^ 1;
    PlyState* const st = cur_state;
    if (current_ply() >= PLY_LIMIT) {
        evaluate_position();
        return st->eval_score;
    }
    const int32_t ruled = score_by_rule<Us>();
    if (ruled != NOT_ENDED) return ruled;
    Move hash_move = 0;
    if (flags & PROBE_HASH_IN_QUIESCENCE) {
        int32_t value;
        if (quiescence_hash_probe(alpha, beta, hash_move, value)) return value;
    }
    if (flags & EVALUATE_ON_ENTRY) evaluate_position();

    const int32_t eval = st->eval_score;
    int32_t best = eval - 10;
    // When eval beats alpha by more than 10, best starts at the mate score: at search ply 5 that
    // is -32755, so a later mate costs less. Otherwise the targets are narrowed to the gap and
    // best starts from eval - 10.
    if (alpha < eval - 10) {
        st->capture_targets = ALL_SQUARES;
        best = search_ply() - 32760;
    } else {
        st->capture_targets = capture_margin_targets<Us>(alpha, eval, best);
    }

    MoveListEntry* const list = st->move_list;
    const MoveListEntry* end = list_evasions<Us>(list);
    if (end == list) return best;
    int32_t reply_qdepth = qdepth;
    // A single listed evasion keeps qdepth, so a forced reply does not bring the horizon closer;
    // with a choice each reply costs one.
    if (end - list > 1) {
        reply_qdepth = qdepth - 1;
        set_quiet_order_keys(list);
        if (hash_move &&
            ((st->capture_targets & square_bit(move_to(hash_move))) || (hash_move & 0xE000))) {
            // The hash move is moved up only if the generator listed it too, so a stale one has no
            // effect. 0x7FFF is the largest positive key, which makes take_best_move hand it out
            // first.
            for (MoveListEntry* e = list; *e; e++)
                if ((Move)*e == hash_move) {
                    *e = (0x7FFF << 16) | hash_move;
                    break;
                }
        }
    }
    st->pick_cursor = 0;
    if (best > alpha) alpha = best;
    const Move reversal = reversal_move();
    int32_t n = 0;
    Move m;
    while ((m = take_best_move())) {
        if (!move_is_legal<Us>(m)) continue;
        n++;
        if (alpha >= 0 && m == reversal) {
            if (best < 0) best = 0;
            continue;
        }
        if (!move_is_tactical(m)) {
            if (n > 3 && !move_checks<Us>(m)) continue;
            // With eval 20 and a recorded gain of 15 the estimate is 45. If alpha is 50 the move
            // is skipped, but best still rises to 45, so the returned score allows for it.
            const int32_t estimate = eval + gain_table[board.square_piece[move_from(m)]][m & 0xFFF] + 10;
            if (alpha >= estimate) {
                if (estimate > best) best = estimate;
                continue;
            }
        }
        apply_move<Us>(m);
        const int32_t v = -quiescence_search<Them>(-beta, -alpha, reply_qdepth, CHILD_FLAGS);
        revert_move<Us>(m);
        if (v > best) {
            best = v;
            if (v > alpha) {
                if (v >= beta) return v;
                alpha = v;
            }
        }
    }
    // If no move was legal, best is still its starting value, which is the mate score when the
    // targets were not narrowed.
    return best;
}

template int32_t quiescence_search<WHITE>(int32_t, int32_t, int32_t, SearchFlags);
template int32_t quiescence_search<BLACK>(int32_t, int32_t, int32_t, SearchFlags);
template int32_t quiescence_search_evasion<WHITE>(int32_t, int32_t, int32_t, SearchFlags);
template int32_t quiescence_search_evasion<BLACK>(int32_t, int32_t, int32_t, SearchFlags);
