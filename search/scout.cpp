// The null-window search of the nodes off the principal variation, and its
// node for a side in check.
#include "board/exchange.h"
#include "board/legal.h"
#include "board/make.h"
#include "board/move_tests.h"
#include "board/movegen.h"
#include "board/picker.h"
#include "eval/evaluate.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/move_loop.h"
#include "search/parallel.h"
#include "search/threats.h"

namespace {

// The singular test's two levels for the hash move: the extension it earns
// when every other move stays below the lowered bounds. It runs only for a
// hash move that can still gain and whose hash bound (bound, at bound_depth)
// reaches beta deep enough.
template <int Us, bool InCheck>
int32_t singular_extension(int32_t beta, int32_t depth, SearchFlags flags, Move hash_move, int32_t ext,
                           int32_t bound, int32_t bound_depth) {
    const int32_t level = flags_extension(flags);
    // The more this node was already extended, the less it can add: level 0 gives 2 and then 3,
    // level 1 gives 1 and then 2, and above that 1 is the end.
    const int32_t top = level == 0 ? 3 : level == 1 ? 2 : 1;
    const int32_t first = level == 0 ? 2 : 1;
    const int32_t sd = depth - (depth / 2 < 12 ? depth / 2 : 12);
    if (ext >= top || bound_depth < sd || bound < beta) return ext;
    // At depth 40 and beta 100, sd is 28, m1 is 84 and m2 is 68, so the stored bound must be at
    // least 100 from depth 28 or more.
    const int32_t m1 = beta - (depth / 2 < 16 ? depth / 2 : 16);
    const int32_t m2 = beta - (depth < 32 ? depth : 32);
    bool second;
    if (ext < first) {
        const int32_t r = InCheck ? exclusion_search_evasion<Us>(m1, sd, hash_move) : exclusion_search<Us>(m1, sd, hash_move);
        if (r >= m1) return ext;
        ext = first;
        second = true;
    } else {
        // The move already has the first level's extension by other means, so the m1 search is
        // saved and m2 alone decides.
        second = m1 > -32760;
    }
    if (second) {
        const int32_t r = InCheck ? exclusion_search_evasion<Us>(m2, sd, hash_move) : exclusion_search<Us>(m2, sd, hash_move);
        if (r < m2) ext = top;
    }
    return ext;
}

}  // namespace

// Answers one question: does the side to move reach beta? alpha is implied as beta - 1. Exits
// without a move loop come first (draws, hash, static margins, null move), then the hash move,
// then the staged moves, searched here or shared through a split node. flags also carries a move
// hint and the extension this node was given.
template <int Us>
int32_t scout_search(int32_t beta, int32_t depth, SearchFlags flags) {
    const int Them = Us ^ 1;
    node_count_step();
    if (depth < 2) return quiescence_search<Us>(beta - 1, beta, 1, flags);
    PlyState* const st = cur_state;
    const int32_t ply = current_ply();
    const int32_t mated = search_ply() - 32760;
    // A side can score no worse than being mated now and no better than the mirror of that: at
    // search ply 10 a beta of 32751 fails low with 32750.
    if (flags & CHECK_DRAWS) {
        if (beta <= mated) return beta;
        if (beta > -mated) return beta - 1;
    }
    if (ply >= PLY_LIMIT) {
        evaluate_position();
        return st->eval_score;
    }
    if (flags & CHECK_DRAWS) {
        const int32_t ruled = score_by_rule<Us>();
        if (ruled != NOT_ENDED) return ruled;
    }

    Move H = (Move)(flags & FLAGS_MOVE);
    st->best_move = H;
    int32_t L = -32760, LD = 0, U = 32760, UD = 0;
    HashHit e;
    if (hash_hit(st->key, true, e)) {
        if (e.upper_depth) {
            U = e.upper;
            UD = e.upper_depth;
            if (e.upper < beta && e.upper_depth >= depth) return e.upper;
        }
        if (e.move) {
            H = e.move;
            st->best_move = H;
            LD = e.lower_depth;
            if (LD) L = e.lower;
        }
        if (e.lower >= beta && e.lower_depth >= depth) return e.lower;
    }
    PvHashHit p;
    if (depth > 19 && pv_hash_hit(p)) {
        if (p.depth >= depth) {
            if (p.move) st->best_move = p.move;
            return p.value;
        }
        if (p.move && p.depth > LD) {
            H = p.move;
            st->best_move = H;
            L = p.value;
            LD = p.depth;
        }
    }
    // E decides the flag of the hash move's child: that child gets EXPECT_FAIL_LOW only while E is
    // clear. Once that move is searched, E is set for the rest.
    SearchFlags E = L >= beta ? EXPECT_FAIL_LOW : (flags & EXPECT_FAIL_LOW);
    // Done after the hash returns, so a hit that ends the node costs no evaluation here. The
    // margins below and the evasion node, which gets no EVALUATE_ON_ENTRY, read the result.
    if (flags & EVALUATE_ON_ENTRY) evaluate_position();
    const int32_t eval = st->eval_score;
    if (side_in_check<Us>(st)) return scout_search_evasion<Us>(beta, depth, (flags & FLAGS_EXTENSION) + H + E);

    const SquareSet* pb = board.piece_bits;
    const SquareSet their_promoting_pawns = pb[2 + Them] & rank_mask[Us == WHITE ? 1 : 6];
    // At depth 8 the margin is 90 + 128 = 218, so eval must beat beta by that much, and the
    // lowered score is returned. An enemy pawn one step from promoting forbids it.
    if (eval - 90 - 16 * depth >= beta && depth <= 13 && !their_promoting_pawns) return eval - 90 - 16 * depth;
    if (eval + 50 < beta && depth <= 3) {
        const int32_t v = quiescence_search<Us>(beta - 1, beta, 1, PROBE_HASH_IN_QUIESCENCE);
        return v > eval + 50 ? v : eval + 50;
    }
    if (depth > 11 && (H == 0 || L < beta || LD < depth - 8) && (U >= beta || UD < depth - 8) &&
        !(flags & EXPECT_FAIL_LOW)) {
        // Runs on this same ply record to find a move, which is why st->best_move can be read
        // afterwards. EXPECT_FAIL_LOW keeps the inner call from deepening again or trying a null
        // move.
        const int32_t v = scout_search<Us>(beta, depth - 8, INTERNAL_DEEPENING | EXPECT_FAIL_LOW | PROBE_HASH_IN_QUIESCENCE);
        if (v >= beta) {
            LD = depth - 8;
            L = beta;
            if (st->best_move) H = (Move)st->best_move;
        }
    }

    SquareSet T = 0;
    const SquareSet empty = ~(pb[0] | pb[1]);
    // Shifting the empty squares by a rank puts each on the pawn that faces it: with White to
    // move, a black pawn on a2 stays in the set when a1 is free.
    const SquareSet blocked_promotion = Us == WHITE ? their_promoting_pawns & (empty << 8)
                                                    : their_promoting_pawns & (empty >> 8);
    if (depth > 3 && eval + 3 >= beta && !(flags & EXPECT_FAIL_LOW) && (depth > 9 || !blocked_promotion) &&
        (depth <= 11 || L >= beta) && beta >= -29999 && has_pieces<Us>()) {
        apply_null_move();
        const int32_t v = -scout_search<Them>(1 - beta, depth - 8, PROBE_HASH_IN_QUIESCENCE);
        // The null move is undone by hand; both steps are needed, or the ply record and the key
        // history stay one entry ahead of the board.
        cur_state--;
        key_history_top--;
        if (v >= beta) {
            if (depth <= 11) hash_store_lower(0, v, depth);
            return v;
        }
        // The child's record still holds its best reply. If that reply takes a man, T marks the
        // man's square, and staged_move_skipped gets T when it judges which moves to leave out.
        const Move refutation = (Move)st[1].best_move;
        if (refutation && board.square_piece[move_to(refutation)]) T = square_bit(move_to(refutation));
    }

    int32_t j = 0;
    int32_t best = mated;
    int32_t singular_level = 0;
    SplitNode* split = nullptr;
    int32_t v;
    Move m;
    if (H && stored_move_valid<Us>(H) && move_is_legal<Us>(H)) {
        int32_t ext = move_checks<Us>(H) ? 1 : passed_push_extension(H, depth);
        // From depth 16 the singular test can raise the extension; below that, a capture on the
        // square the last move went to is extended by 2.
        if (depth >= 16) {
            const int32_t singular = singular_extension<Us, false>(beta, depth, flags, H, ext, L, LD);
            if (singular != ext) singular_level = ext = singular;
        } else if (board.square_piece[move_to(H)] && move_to(H) == move_to(st->last_move) && ext < 2) {
            ext = 2;
        }
        j = 1;
        apply_move<Us>(H);
        v = -scout_search<Them>(1 - beta, depth - 2 + ext, CHILD_FLAGS + ext * 65536 + (E ? 0 : EXPECT_FAIL_LOW));
        revert_move<Us>(H);
        E = EXPECT_FAIL_LOW;
        if (v > best) {
            best = v;
            if (v >= beta) {
                m = H;
                goto cutoff;
            }
        }
    }

    {
        st->picker_stage = STAGE_CAPTURES;
        st->picker_flags = 0;
        // A draw score of 0 stays below beta only when beta is at least 1; for a lower beta the
        // move is searched like the others.
        const Move reversal = beta >= 1 ? reversal_move() : 0;
        const int32_t fv = futility_value(eval, depth);
        const bool futile = enter_futility_mode<Us>(eval, depth, beta, fv, best);
        if (depth > 11 && process_count > 1) {
            // Other processes may help: the moves go to this ply's split
            // node, under its lock until the split loop opens it.
            split = &own_process_block().split_nodes[ply];
            split_lock_take(&split->split_lock);
            split_node_init(split);
            split->pv_node = 0;
            split->alpha = beta - 1;
            split->beta = beta;
            split->depth = depth;
            split->singular_level = singular_level;
        }

        while ((m = next_staged_move<Us>())) {
            if (m == H || !move_is_legal<Us>(m)) continue;
            j++;
            if (m == reversal) {
                if (best < 0) best = 0;
                continue;
            }
            const int check = st->picker_stage == STAGE_QUIET_CHECK_PICKS ? 1 : move_checks<Us>(m);
            const int32_t ext = check ? 1 : passed_push_extension(m, depth);
            int32_t rd;
            if (staged_move_skipped<Us>(m, st->picker_stage, check, ext, depth, beta, eval, fv, j, T, rd, best))
                continue;
            // With a split node this loop searches nothing: it filters and queues the moves, and
            // split_loop does the searching afterwards.
            if (split) {
                split_node_append(split, m, rd, depth - 2 + ext, st->picker_stage);
                continue;
            }
            v = search_null_window_move<Us>(m, beta, rd, depth - 2 + ext, ext, E);
            if (v > best) {
                best = v;
                if (v >= beta) goto cutoff;
            }
        }

        // No legal move outside check is stalemate, stored as 0 from both sides at depth 127. In
        // futility mode moves may have been left out, so j == 0 proves nothing. The lock must be
        // released here because split_loop is not reached.
        if (j == 0 && !futile) {
            if (split) split_lock_release(&split->split_lock);
            hash_store_upper(0, 127);
            hash_store_lower(0, 0, 127);
            return 0;
        }
        if (split) {
            int32_t unused_alpha = beta - 1;
            if (split_loop<Us, false>(split, beta, depth, unused_alpha, m, v) != SPLIT_DONE) goto cutoff;
        }
        // Deep nodes keep their scores next to the window: with beta 50 a best of 20 becomes 49,
        // and at the cutoff 80 becomes 50.
        if (depth > 9 && best < beta - 1) best = beta - 1;
        hash_store_upper(best, depth);
        return best;
    }

cutoff:
    // Both m and v must be set on arrival, whether by the hash move, the loop or split_loop.
    st->best_move = m;
    if (depth > 9 && v > beta) v = beta;
    hash_store_lower(m, v, depth);
    if (move_is_quiet(m)) quiet_cutoff_update(m, flags, !split && m != H && st->picker_stage == STAGE_QUIET);
    return v;
}

// Expects st->eval_score to be filled and the draw rules to be checked, as scout_search does
// before handing over.
template <int Us>
int32_t scout_search_evasion(int32_t beta, int32_t depth, SearchFlags flags) {
    const int Them = Us ^ 1;
    PlyState* const st = cur_state;
    const int32_t ply = current_ply();
    if (ply >= PLY_LIMIT) {
        evaluate_position();
        return st->eval_score;
    }
    Move H = (Move)(flags & FLAGS_MOVE);
    int32_t dv = -32760, e_depth = 0;
    int32_t best = search_ply() - 32760;
    const int32_t eval = st->eval_score;
    st->best_move = H;
    HashHit e;
    if (hash_hit(st->key, true, e)) {
        if (e.upper < beta && e.upper_depth >= depth) return e.upper;
        if (e.move) {
            H = e.move;
            st->best_move = H;
            e_depth = e.lower_depth;
        }
        if (e.lower >= beta && e.lower_depth >= depth) return e.lower;
        if (e.lower_depth >= depth - 8 && e.lower > -32760) dv = e.lower;
    }
    PvHashHit p;
    if (depth > 19 && pv_hash_hit(p)) {
        if (p.depth >= depth) {
            if (p.move) st->best_move = p.move;
            return p.value;
        }
        if (p.move && p.depth > e_depth) {
            H = p.move;
            st->best_move = H;
            dv = p.value;
            e_depth = p.depth;
        }
    }
    SearchFlags E = dv >= beta ? EXPECT_FAIL_LOW : (flags & EXPECT_FAIL_LOW);
    // A deep enough stored bound raises best, but no higher than beta - 1: 60 with beta 50 gives
    // 49, so this score alone cannot pass for a cutoff.
    if (dv >= -29999 && e_depth >= depth) {
        if (dv > best) best = dv;
        if (best > beta - 1) best = beta - 1;
    }

    st->capture_targets = ALL_SQUARES;
    if (depth <= 3 && eval - 10 < beta) {
        // Close to the horizon and far below beta only captures of men
        // worth the gap are searched.
        best = eval - 10;
        const SquareSet targets = capture_targets_for_gap<Us>(beta - eval, eval, best);
        st->capture_targets = targets;
    }

    MoveListEntry* const list = st->move_list;
    const MoveListEntry* end = list_evasions<Us>(list);
    if (end == list) return best;
    // A lone reply is extended by 2, which makes up for the 2 that a move costs, so a forced reply
    // keeps the depth.
    const int32_t single = end - list == 1 ? 2 : 0;
    int32_t j = 0;
    int32_t v;
    if (H && stored_move_valid<Us>(H) && move_is_legal<Us>(H)) {
        int32_t ext = 1;
        if (!move_checks<Us>(H)) {
            ext = passed_push_extension(H, depth);
            if (single > ext) ext = single;
        }
        if (depth >= 16) ext = singular_extension<Us, true>(beta, depth, flags, H, ext, dv, e_depth);
        apply_move<Us>(H);
        // The new record needs its own evaluation before the check test. Since that is then done,
        // the child's flags are written out without EVALUATE_ON_ENTRY, in place of CHILD_FLAGS.
        evaluate_position();
        if (side_in_check<Us>(cur_state)) {
            // The stored move does not answer the check.
            revert_move<Us>(H);
        } else {
            v = -scout_search<Them>(1 - beta, depth - 2 + ext,
                                    PROBE_HASH_IN_QUIESCENCE + CHECK_DRAWS + ext * 65536 + (E ? 0 : EXPECT_FAIL_LOW));
            revert_move<Us>(H);
            j = 1;
            E = EXPECT_FAIL_LOW;
            if (v > best) {
                if (v >= beta) {
                    st->best_move = H;
                    hash_store_lower(H, v, depth);
                    return v;
                }
                best = v;
            }
        }
    }

    set_quiet_order_keys(list);
    st->pick_cursor = 0;
    const Move reversal = beta >= 1 ? reversal_move() : 0;
    Move m;
    while ((m = take_best_move())) {
        if (m == H || !move_is_legal<Us>(m)) continue;
        j++;
        if (m == reversal) {
            if (best < 0) best = 0;
            continue;
        }
        const int check = move_checks<Us>(m);
        int32_t ext = 1;
        if (!check) {
            ext = passed_push_extension(m, depth);
            if (single > ext) ext = single;
        }
        int32_t rd;
        if (evasion_skipped(m, check, depth - 2 + ext, ext, depth, beta, eval, j, rd, best)) continue;
        v = search_null_window_move<Us>(m, beta, rd, depth - 2 + ext, ext, E);
        if (v > best) {
            if (v >= beta) {
                st->best_move = m;
                hash_store_lower(m, v, depth);
                return v;
            }
            best = v;
        }
    }
    // Unlike in scout_search, nothing is clipped to the window after the loop, and a quiet cutoff
    // above does not call quiet_cutoff_update.
    hash_store_upper(best, depth);
    return best;
}

template int32_t scout_search<WHITE>(int32_t, int32_t, SearchFlags);
template int32_t scout_search<BLACK>(int32_t, int32_t, SearchFlags);
template int32_t scout_search_evasion<WHITE>(int32_t, int32_t, SearchFlags);
template int32_t scout_search_evasion<BLACK>(int32_t, int32_t, SearchFlags);
