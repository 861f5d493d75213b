// The open-window search of the principal variation: the hash move first with
// the full window, every other move with a null window and again with the full
// one when it beats alpha.
#include "board/legal.h"
#include "board/make.h"
#include "board/move_tests.h"
#include "board/movegen.h"
#include "board/picker.h"
#include "eval/evaluate.h"
#include "search/driver.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/parallel.h"
#include "search/threats.h"

namespace {

// Moves are gathered before the first is searched and the picker's stage moves on meanwhile, so
// each move keeps its own for the reduction test and the split entry.
struct CollectedMove {
    Move move;
    uint8_t stage;  // picker stage when the picker returned it
};

const int PV_MOVES = 256;

}  // namespace

// Each move costs 2 of depth, less what its extension gives back. A cut-off may return more than
// beta, and the best move stays in the record, where the deepening call below finds it.
template <int Us>
int32_t pv_search(int32_t alpha, int32_t beta, int32_t depth, SearchFlags flags) {
    const int Them = Us ^ 1;
    if (depth <= 1) return quiescence_search<Us>(alpha, beta, 1, CHILD_FLAGS);
    PlyState* const st = cur_state;
    const int32_t ply = current_ply();
    // Scores from here are bounded: at search ply 10 mated is -32750, so a beta at or below that,
    // or an alpha at or above 32750, settles the node.
    const int32_t mated = search_ply() - 32760;
    if (beta <= mated) return beta;
    if (alpha >= -mated) return alpha;
    if (ply >= PLY_LIMIT) {
        evaluate_position();
        return st->eval_score;
    }
    const int32_t ruled = score_by_rule<Us>();
    if (ruled != NOT_ENDED) return ruled;

    st->best_move = 0;
    Move hash_move = 0;
    // Value and depth known for hash_move. Starting h at -1 lets a main-hash move of depth 0 count
    // as well, though its value is not taken.
    int32_t g = -32760, h = -1;
    PvHashHit p;
    if (pv_hash_hit(p)) {
        if (p.depth >= depth && pv_hash_option) {
            if (p.move) st->best_move = p.move;
            return p.value;
        }
        if (p.move) {
            hash_move = p.move;
            st->best_move = p.move;
            g = p.value;
            h = p.depth;
        }
    }
    HashHit e;
    if (hash_hit(st->key, true, e) && e.move && e.lower_depth > h) {
        hash_move = e.move;
        st->best_move = e.move;
        h = e.lower_depth;
        if (h) g = e.lower;
    }
    // Must precede the check test and the evasion list, which read the attack sets it leaves.
    evaluate_position();

    // Without a usable hash move a shallower search finds one: depth 10 searches 8 first, or 6
    // when a move is known but its value or depth falls short. The call works in this same record,
    // so it has to finish before the picker is set up.
    if (depth > 5 && !(hash_move && g >= alpha && h >= depth - 8)) {
        const int32_t d = hash_move ? depth - 4 : depth - 2;
        g = pv_search<Us>(alpha, beta, d, 0);
        h = d;
        if (st->best_move) hash_move = (Move)st->best_move;
    }

    int32_t a = alpha;
    int32_t single_reply = 0;
    const bool in_check = side_in_check<Us>(st);
    if (in_check) {
        st->capture_targets = ALL_SQUARES;
        const MoveListEntry* end = list_evasions<Us>(st->move_list);
        if (end == st->move_list) return mated;
        if (end - st->move_list == 1) single_reply = 2;
        // A side in check can do no worse than be mated here, so the bound starts no lower.
        if (mated > a) a = mated;
        st->picker_stage = STAGE_EVASIONS;
    } else {
        st->picker_flags = 0;
        st->picker_stage = STAGE_CAPTURES;
    }

    CollectedMove moves[PV_MOVES];
    int count = 0;
    for (Move m; (m = next_staged_move<Us>());)
        if (count < PV_MOVES) moves[count++] = {m, st->picker_stage};
    // Moves the hash move to the front and keeps the others in order: A B H C becomes H A B C.
    for (int i = 0; i < count; i++)
        if (moves[i].move == hash_move) {
            const CollectedMove first = moves[i];
            for (int k = i; k > 0; k--) moves[k] = moves[k - 1];
            moves[0] = first;
            break;
        }
    SplitNode* split = nullptr;
    // Entries are only queued during the move loop; split_loop opens the node to workers
    // afterwards. The index is the ply, as for the resume point that split_loop sets.
    if (depth >= 12 && process_count > 1) {
        // Other processes may help with the moves after the first.
        split = &own_process_block().split_nodes[ply];
        split_lock_take(&split->split_lock);
        split_node_init(split);
        split->pv_node = 1;
        split->alpha = a;
        split->beta = beta;
        split->depth = depth;
        split->singular_level = 0;
        split_lock_release(&split->split_lock);
    }

    // The extension of the move that led here limits the singular ones: after 0 the levels are 2
    // and 3, after 1 they are 1 and 2, after more both are 1.
    const int32_t extension = flags_extension(flags);
    const int32_t first_level = extension == 0 ? 2 : 1;
    const int32_t top_level = extension == 0 ? 3 : extension == 1 ? 2 : 1;
    const int32_t sd = depth - (depth / 2 < 12 ? depth / 2 : 12);
    const int32_t m1 = g - (depth / 2 < 16 ? depth / 2 : 16);
    const bool deep_enough = h >= sd;
    int32_t singular_depth = 0, singular_bound = 0;
    const Move reversal = reversal_move();
    int32_t n = 0;
    for (int i = 0; i < count; i++) {
        const Move m = moves[i].move;
        if (!move_is_legal<Us>(m)) continue;
        // Counted before the reversal is skipped, so that a node whose only legal move is skipped
        // does not pass for stalemate.
        n++;
        if (a >= 0 && m == reversal) continue;
        const int check = move_checks<Us>(m);
        int32_t ext = 2;
        if (!check) {
            ext = passed_push_extension_pv(m, depth);
            if (single_reply > ext) ext = single_reply;
        }
        // Tests whether the other moves fall clearly short of the hash move. With depth 20, g 50
        // and no earlier extension, a result below 40 at depth 10 gives ext 2, and then one below
        // 30 gives ext 3.
        if (m == hash_move && depth >= 12 && ext < top_level && g > a && deep_enough) {
            bool second;
            if (ext < first_level) {
                const int32_t r =
                    in_check ? exclusion_search_evasion<Us>(m1, sd, hash_move) : exclusion_search<Us>(m1, sd, hash_move);
                second = r < m1;
                if (second) {
                    singular_depth = sd;
                    singular_bound = m1 - 1;
                    ext = first_level;
                }
            } else {
                second = m1 >= -32759;
            }
            if (second) {
                const int32_t m2 = g - (depth < 32 ? depth : 32);
                const int32_t r =
                    in_check ? exclusion_search_evasion<Us>(m2, sd, hash_move) : exclusion_search<Us>(m2, sd, hash_move);
                if (r < m2) {
                    singular_depth = sd;
                    if (top_level > ext) ext = top_level;
                    singular_bound = m2 - 1;
                }
            }
        }
        const int32_t nd = depth - 2 + ext;
        int32_t r = nd;
        // Late quiet moves lose depth by the logarithm of their number: with nd 10 the 20th move
        // gets 10 + 1 - 4 = 7, and the result never drops below 3.
        if (!check && moves[i].stage == STAGE_QUIET && n > 3 && depth > 5 && ext == 0) {
            const int32_t log = floor_log2(n);
            r = nd - log > 2 ? nd + 1 - log : 3;
        }
        if (split && m != hash_move && n != 1) {
            split_lock_take(&split->split_lock);
            split_node_append(split, m, r, nd, moves[i].stage);
            split_lock_release(&split->split_lock);
            continue;
        }
        apply_move<Us>(m);
        int32_t v;
        // At depth 1 or less the child goes straight to quiescence, so a null window first would
        // save nothing.
        if (r <= 1 || m == hash_move) {
            v = -pv_search<Them>(-beta, -a, r, ext << 16);
        } else {
            v = -scout_search<Them>(-a, r, CHILD_FLAGS | ext << 16);
            // The repeat uses nd, not r, so a reduced move must prove itself at its unreduced
            // depth.
            if (v > a && r > 1) v = -pv_search<Them>(-beta, -a, nd, ext << 16);
        }
        revert_move<Us>(m);
        if (v > a) {
            // Keeps the node's bound in step, because split_loop reads its window from there.
            if (split) shared_store(&split->alpha, v);
            st->best_move = m;
            if (v >= beta) {
                hash_store_lower(m, v, depth);
                return v;
            }
            a = v;
        }
    }

    // Stalemate holds at any depth, so it is stored at 127 as both bounds and as an exact value.
    if (n == 0 && !in_check) {
        hash_store_upper(0, 127);
        hash_store_lower(0, 0, 127);
        pv_hash_store(0, 0, 127, 0, 0);
        return 0;
    }
    if (split) {
        // split_loop expects the lock held and releases it itself. When it is done, a and the
        // record's best move already include the workers' results.
        split_lock_take(&split->split_lock);
        Move move;
        int32_t value;
        const SplitResult result = split_loop<Us, true>(split, beta, depth, a, move, value);
        if (result != SPLIT_DONE) {
            if (result == SPLIT_CUT_OFF) st->best_move = move;
            hash_store_lower(move, value, depth);
            return value;
        }
    }
    // If a never rose it is only an upper bound; if it did, the value is exact and both bounds are
    // stored. The singular depth goes along only while the hash move is still best.
    hash_store_upper(a, depth);
    if (a > alpha) {
        hash_store_lower(st->best_move, a, depth);
        pv_hash_store(st->best_move, a, depth, singular_bound, st->best_move == hash_move ? singular_depth : 0);
    }
    return a;
}

template int32_t pv_search<WHITE>(int32_t, int32_t, int32_t, SearchFlags);
template int32_t pv_search<BLACK>(int32_t, int32_t, int32_t, SearchFlags);
