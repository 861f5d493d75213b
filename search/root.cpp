/*
 * Lists the legal moves of the root position, hash move first, and searches them at one fixed
 * depth per call. build_root_moves must run before root_search, which returns 0 on an empty list.
 * Each call sorts root_moves by the keys the previous call left, searches the first move with the
 * full window and as a rule tests later ones against alpha with a null window, repeating those
 * that beat it. The best move, its score and the flags about how stable it is go to globals, and
 * the results are stored in both hashes.
 */
#include "search/root.h"

#include <stdio.h>
#include <string.h>

#include "board/legal.h"
#include "board/make.h"
#include "board/move_tests.h"
#include "board/picker.h"
#include "board/setup.h"
#include "control/process.h"
#include "control/time_control.h"
#include "eval/evaluate.h"
#include "search/driver.h"
#include "search/hash.h"
#include "search/output.h"
#include "search/search.h"
#include "search/threats.h"

RootMoveEntry root_moves[ROOT_MOVES];
int32_t root_move_count;
int32_t root_legal_move_count;
int32_t root_best_move;
int32_t root_best_score;
int32_t root_best_depth;
int32_t root_best_seldepth;
int32_t best_move_changed;
// root_search only clears this, as soon as a later move beats alpha in its null-window search.
int32_t best_move_unchallenged;
int32_t first_move_failed_low;
int32_t aspiration_failed_high;
// Becomes 1 or 2 when the first move passes one or both singular margins, and goes back to 0 when
// that move fails low.
int32_t easy_move_level;
char deferred_info_line[1024];

namespace {

bool searchmoves_allow(Move move) {
    if (!searchmoves_given) return true;
    const int32_t count = searchmoves_count < 256 ? searchmoves_count : 256;
    for (int32_t i = 0; i < count; i++)
        if (searchmoves_list[i] == move) return true;
    return false;
}

// The move of the first matching entry of the main hash, unless the PV hash
// holds one stored deeper than its lower bound.
Move root_hash_move() {
    const ZobristKey key = cur_state->key;
    Move move = 0;
    // Low enough that a PV entry wins when the main hash has no move; at equal depth the main hash
    // keeps its choice.
    int32_t depth_to_beat = -256;
    if (const HashEntry* e = hash_probe(key)) {
        move = e->move;
        if (move) depth_to_beat = e->lower_depth;
    }
    if (const PvHashEntry* p = pv_hash_probe(key))
        if (p->depth > depth_to_beat && p->move) move = p->move;
    return move;
}

// Stable selection by key, highest first; then the keys start again, with
// the leader marked.
void sort_root_moves() {
    RootMoveEntry* list = root_moves;
    int32_t end = 0;
    while (end < ROOT_MOVES - 1 && list[end].move) end++;
    for (int32_t i = 0; i + 1 < end; i++) {
        int32_t best = i;
        // The strict comparison leaves equal keys in their old order, and the memmove shifts the
        // moves in between down by one: keys 2, 0, 5, 0 become 5, 2, 0, 0.
        for (int32_t j = i + 1; j < end; j++)
            if (list[j].order_key > list[best].order_key) best = j;
        if (best == i) continue;
        const RootMoveEntry moved = list[best];
        memmove(list + i + 1, list + i, (size_t)(best - i) * sizeof(RootMoveEntry));
        list[i] = moved;
    }
    for (int32_t i = 0; i < end; i++) {
        list[i].order_key = 0;
        list[i].stage = 0;
        list[i].reserved = 0;
    }
    // With 2 the old leader stays ahead of a challenger whose re-search failed (key 1) but falls
    // behind a new best move, whose key is n + 3 and so at least 5. Of several new best moves the
    // latest has the largest key.
    list[0].order_key = 2;
}

}  // namespace

void clear_search_records() { memset(&ply_states[1], 0, sizeof(PlyState) * (MAX_PLY - 1)); }

template <int Us> void build_root_moves() {
    PlyState* st = cur_state;
    const Move hash_move = root_hash_move();
    st->picker_flags = 0;
    st->picker_stage = side_in_check<Us>(cur_state) ? STAGE_EVASIONS : STAGE_CAPTURES;

    Move list[ROOT_MOVES];
    int32_t count = 0;
    int32_t hash_index = -1;
    int32_t legal = 0;
    for (Move move; (move = next_staged_move<Us>()) != 0;) {
        if (!move_is_legal<Us>(move)) continue;
        // Counted before the searchmoves filter, so root_legal_move_count can exceed
        // root_move_count.
        legal++;
        if (!searchmoves_allow(move)) continue;
        if (count == ROOT_MOVES - 1) break;  // no position has that many moves
        if (move == hash_move && hash_index < 0) hash_index = count;
        list[count++] = move;
    }
    // The moves ahead of the hash move slide back one place and keep their order; at index 0 or -1
    // nothing needs to move.
    if (hash_index > 0) {
        memmove(list + 1, list, (size_t)hash_index * sizeof(Move));
        list[0] = hash_move;
    }

    const int32_t kept = count < MOVE_LIST_SIZE - 1 ? count : MOVE_LIST_SIZE - 1;
    for (int32_t i = 0; i < kept; i++) st->move_list[i] = list[i];
    st->move_list[kept] = 0;
    root_move_count = 0;
    memset(root_moves, 0, sizeof root_moves);
    for (int32_t i = 0; i < count; i++) root_moves[i].move = list[i];
    root_move_count = count;
    root_legal_move_count = legal;
}

template <int Us> int32_t root_search(int32_t alpha, int32_t beta, int32_t depth) {
    const int Them = Us ^ 1;
    if (!root_moves[0].move) return 0;
    if (depth < 2) depth = 2;
    if (output_enabled) {
        printf("info depth %d\n", depth / 2);
        fflush(stdout);
    }
    sort_root_moves();

    PlyState* st = cur_state;
    const int32_t ply = current_ply();
    if (beta < ply - 32759) return beta;
    if (alpha >= 32760 - ply) return alpha;
    if (ply >= PLY_LIMIT) {
        evaluate_position();
        return st->eval_score;
    }
    // The root is searched whatever the game before it: a repetition or the
    // fifty-move count draws only the positions the search reaches.

    st->best_move = 0;
    evaluate_position();
    const bool in_check = side_in_check<Us>(cur_state);
    if (in_check) {
        st->picker_stage = STAGE_EVASIONS;
    } else {
        st->picker_flags = 0;
        st->picker_stage = STAGE_CAPTURES;
    }

    // The loop walks a copy: order keys set now count at the next call.
    RootMoveEntry moves[ROOT_MOVES];
    memcpy(moves, root_moves, sizeof moves);
    const int32_t alpha0 = alpha;
    const Move first = (Move)moves[0].move;
    const int32_t half = depth / 2;
    // With depth 20 and a last score of 50 the test depth is 10 and m1 is 40; m2 further down
    // becomes 30.
    const int32_t singular_test_depth = depth - (depth / 2 < 12 ? depth / 2 : 12);
    const int32_t m1 = last_iteration_score - (depth / 2 < 16 ? depth / 2 : 16);
    int32_t singular_bound = 0, singular_depth = 0;
    int32_t n = 0;

    for (int32_t i = 0; moves[i].move; i++) {
        const Move move = (Move)moves[i].move;
        if (!move_is_legal<Us>(move)) continue;
        n++;
        clear_search_records();
        move_text_write(move, info_word);
        if (output_enabled)
            snprintf(deferred_info_line, sizeof deferred_info_line, "info currmove %s currmovenumber %d\n", info_word,
                     n);

        const int gives_check = move_checks<Us>(move);
        int32_t ext = gives_check ? 2 : passed_push_extension_pv(move, depth);
        // The first move is singular if the search without it stays under m1, and more so if it
        // stays under m2; it then gets an extension of at least 1 or 2. Both tests run before
        // apply_move, on the root position itself.
        if (move == first && depth > 11 && last_iteration_score > alpha) {
            int32_t r = in_check ? exclusion_search_evasion<Us>(m1, singular_test_depth, first)
                                 : exclusion_search<Us>(m1, singular_test_depth, first);
            if (r < m1) {
                if (ext == 0) ext = 1;
                easy_move_level = 1;
                singular_bound = m1 - 1;
                singular_depth = singular_test_depth;
                const int32_t m2 = last_iteration_score - (depth < 32 ? depth : 32);
                r = in_check ? exclusion_search_evasion<Us>(m2, singular_test_depth, first)
                             : exclusion_search<Us>(m2, singular_test_depth, first);
                if (r < m2) {
                    if (ext < 2) ext = 2;
                    easy_move_level = 2;
                    singular_bound = m2 - 1;
                }
            }
        }

        const int32_t full = depth - 2 + ext;
        int32_t search_depth = full;
        // Late quiet moves lose floor_log2(n) - 1: at depth 20 the fourth move is tried at 17
        // instead of 18 and the sixteenth at 15, with 3 as the floor.
        if (move_is_quiet(move) && !gives_check && n > 3 && ext == 0 && depth > 5) {
            search_depth = full - floor_log2(n) + 1;
            if (search_depth < 3) search_depth = 3;
        }

        const SearchFlags extension = ext << 16;
        int32_t v;
        apply_move<Us>(move);
        if (move == first || search_depth <= 1)
            v = -pv_search<Them>(-beta, -alpha, search_depth, extension);
        else
            v = -scout_search<Them>(-alpha, search_depth, extension | CHILD_FLAGS);
        if (move != first && v > alpha && search_depth > 1) {
            best_move_unchallenged = 0;
            root_moves[i].order_key = 1;
            // A stop during the re-search reports the candidate.
            const int32_t previous_best = root_best_move;
            root_best_move = move;
            v = -pv_search<Them>(-beta, -alpha, full, extension);
            // The full-depth search did not confirm the move, so the former best is put back; its
            // order key of 1 stays.
            if (v <= alpha) {
                root_best_move = previous_best;
                revert_move<Us>(move);
                continue;
            }
        }
        revert_move<Us>(move);

        if (v <= alpha) {
            if (move == first) {
                first_move_failed_low = 1;
                aspiration_failed_high = 0;
                easy_move_level = 0;
                if (depth > 13 || input_is_console) report_pv(half, alpha0, beta, v);
            }
            continue;
        }
        if (move != first) {
            best_move_changed = 1;
            root_moves[i].order_key = n + 3;
        }
        first_move_failed_low = 0;
        root_best_move = move;
        set_root_best_score(v, half, selective_depth());
        // Stored at once, because a score at or above beta returns before the stores after the
        // loop.
        hash_store_lower(move, v, depth);
        if (depth > 13 || input_is_console) report_pv(half, alpha0, beta, v);
        st->best_move = move;
        if (v >= beta) return v;
        alpha = v;
    }

    // alpha bounds the position from above only if no legal move was held back by searchmoves; a
    // lower bound holds for a part of the moves too.
    if (!searchmoves_given) hash_store_upper(alpha, depth);
    if (alpha > alpha0) {
        hash_store_lower(st->best_move, alpha, depth);
        // The singular depth was measured for the first move, so it is stored as 0 when another
        // move is best.
        if (!searchmoves_given)
            pv_hash_store(st->best_move, alpha, depth, singular_bound, st->best_move == first ? singular_depth : 0);
    }
    return alpha;
}

template void build_root_moves<WHITE>();
template void build_root_moves<BLACK>();
template int32_t root_search<WHITE>(int32_t, int32_t, int32_t);
template int32_t root_search<BLACK>(int32_t, int32_t, int32_t);
