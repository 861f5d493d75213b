#include "search/driver.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "board/make.h"
#include "board/move_tests.h"
#include "board/setup.h"
#include "control/best_move.h"
#include "control/process.h"
#include "control/time_control.h"
#include "eval/evaluate.h"
#include "platform/clock.h"
#include "search/hash.h"
#include "search/output.h"
#include "search/root.h"
#include "search/search.h"
#include "search/split.h"
#include "search/threats.h"

// Depth of the last iteration, kept for the next search. The value 128 marks that there is none to
// compare with: answer_from_pv_hash then needs a stored depth of at least 120.
int32_t iteration_depth = 128;
int32_t last_iteration_score;
int32_t last_iteration_time;
int32_t score_dropped;
int32_t max_depth = 128;
int32_t multipv_count = 1;
int32_t multipv_list[256];
int32_t aspiration_option = 1;
int32_t pv_hash_option = 1;
int32_t searching;
jmp_buf search_abort_point;

namespace {

const int32_t MULTIPV_ENTRIES = 256;

PositionSnapshot* root_snapshot() { return &own_process_block().split_nodes[0].snapshot; }

// Idle children watch the busy word: it goes before the children could
// help with anything that follows.
void leave_search() {
    // The closing "info nodes" line counts this process's last few nodes too.
    atomic_add_u64(&shared_block->total_nodes, local_nodes - nodes_flushed);
    nodes_flushed = local_nodes;
    searching = 0;
    atomic_exchange_i32(&own_process_block().busy, 0);
}

int32_t elapsed_ms() { return (int32_t)(tick_count() - search_start_time); }

int32_t clamp_score(int32_t v) { return v < -INFINITE_SCORE ? -INFINITE_SCORE : v > INFINITE_SCORE ? INFINITE_SCORE : v; }

Move multipv_move(int32_t entry) { return (Move)(entry & 0xFFFF); }
// The cast to int16_t restores the sign: move 0x031C with score -5 is stored as 0xFFFB031C and
// reads back as -5.
int32_t multipv_score(int32_t entry) { return (int16_t)((uint32_t)entry >> 16); }
int32_t multipv_entry(Move move, int32_t score) { return (int32_t)(((uint32_t)(uint16_t)score << 16) | move); }

// Moves the entry ahead past every earlier one with a strictly lower score.
void multipv_raise(int32_t k) {
    while (k > 0 && multipv_score(multipv_list[k - 1]) < multipv_score(multipv_list[k])) {
        const int32_t e = multipv_list[k - 1];
        multipv_list[k - 1] = multipv_list[k];
        multipv_list[k] = e;
        k--;
    }
}

void multipv_lead_changed(int32_t depth, int32_t last_index) {
    root_best_move = multipv_move(multipv_list[0]);
    ply_states[0].eval_score = (int16_t)multipv_score(multipv_list[0]);
    // The closing line of a stopped search gives the leading move's score.
    set_root_best_score(ply_states[0].eval_score, depth / 2, selective_depth());
    report_multipv(depth / 2, last_index);
}

void note_current_move(Move move, int32_t number) {
    move_text_write(move, info_word);
    if (output_enabled)
        snprintf(deferred_info_line, sizeof deferred_info_line, "info currmove %s currmovenumber %d\n", info_word,
                 number);
}

// The first multipv_count moves with open windows, then each further move
// against the worst of them.
template <int Us> int32_t multipv_iteration(int32_t j) {
    const int Them = Us ^ 1;
    const int32_t m = multipv_count < MULTIPV_ENTRIES ? multipv_count : MULTIPV_ENTRIES - 1;
    printf("info depth %d\n", j / 2);
    fflush(stdout);
    int32_t worst = INFINITE_SCORE;
    for (int32_t k = 0; k < m && multipv_move(multipv_list[k]); k++) {
        const Move move = multipv_move(multipv_list[k]);
        multipv_list[k] = move;
        note_current_move(move, k + 1);
        const int32_t ext = passed_push_extension_pv(move, j);
        apply_move<Us>(move);
        const int32_t s = -pv_search<Them>(-INFINITE_SCORE, INFINITE_SCORE, j - 2 + ext, ext << 16);
        multipv_list[k] = multipv_entry(move, s);
        if (s < worst) worst = s;
        revert_move<Us>(move);
        multipv_raise(k);
        multipv_lead_changed(j, k);
    }
    for (int32_t i = m; i < MULTIPV_ENTRIES && multipv_move(multipv_list[i]); i++) {
        const Move move = multipv_move(multipv_list[i]);
        multipv_list[i] = move;
        note_current_move(move, i + 1);
        const int32_t ext = passed_push_extension_pv(move, j);
        apply_move<Us>(move);
        int32_t s = -scout_search<Them>(-worst, j - 2 + ext, (ext << 16) | CHILD_FLAGS);
        if (s > worst) s = -pv_search<Them>(-INFINITE_SCORE, -worst, j - 2 + ext, ext << 16);
        multipv_list[i] = multipv_entry(move, s);
        revert_move<Us>(move);
        if (s <= worst) continue;
        const int32_t entry = multipv_list[i];
        memmove(&multipv_list[m], &multipv_list[m - 1], (size_t)(i - m + 1) * sizeof(int32_t));
        multipv_list[m - 1] = entry;
        multipv_raise(m - 1);
        worst = multipv_score(multipv_list[m - 1]);
        multipv_lead_changed(j, i);
    }
    return ply_states[0].eval_score;
}

// A window around the last score, widened on each failure; a fail-high also
// goes two half-plies deeper. Bounds stay within the 16-bit score range.
template <int Us> int32_t aspiration_search(int32_t& j) {
    const int32_t s = last_iteration_score;
    // With s = 100 the window is 84 to 116, and repeated fail-lows set alpha to 68, 36, -28 and
    // -156. Both sides share delta, so the fifth failure of either kind raises it to 512 and the
    // full window follows.
    int32_t delta = 16;
    int32_t alpha = clamp_score(s - 16);
    int32_t beta = clamp_score(s + 16);
    for (;;) {
        const int32_t v = root_search<Us>(alpha, beta, j);
        if (v <= alpha) {
            alpha = clamp_score(alpha - delta);
            delta *= 2;
            aspiration_failed_high = 0;
            first_move_failed_low = 1;
        } else if (v < beta) {
            return v;
        } else {
            beta = clamp_score(beta + delta);
            delta *= 2;
            aspiration_failed_high = 1;
            first_move_failed_low = 0;
            best_move_unchallenged = 1;
            best_move_changed = 0;
            easy_move_level = 1;
            iteration_depth = j;
            last_iteration_time = elapsed_ms();
            // j is the caller's loop variable, so the iterations after this one go on from the
            // greater depth.
            if (j + 2 < max_depth) j += 2;
            check_input_and_time(0);
            clear_search_records();
        }
        if (delta > 511) return root_search<Us>(-INFINITE_SCORE, INFINITE_SCORE, j);
    }
}

// The move stored in the PV hash for this position may be played at once
// when the last search took long enough at a similar depth.
template <int Us> bool answer_from_pv_hash(int32_t& start_depth) {
    const PvHashEntry* bucket = pv_hash_bucket(cur_state->key);
    const PvHashEntry* found = nullptr;
    for (int i = 0; i < HASH_BUCKET_ENTRIES && !found; i++) {
        const PvHashEntry* e = bucket + i;
        if (e->key_low == (uint32_t)cur_state->key && stored_move_valid<Us>(e->move) &&
            e->move == (Move)root_moves[0].move)
            found = e;
    }
    if (!found || !found->depth || multipv_count != 1) return false;
    const int32_t d = found->depth;
    const int32_t v = found->value;
    const int32_t sb = found->singular_bound;
    const int32_t sd = found->singular_depth;
    set_root_best_score(v, d / 2, selective_depth());
    last_iteration_score = v;
    if (pv_hash_option) {
        report_pv(d / 2, -INFINITE_SCORE, INFINITE_SCORE, v);
        start_depth = (d + 2) & ~1;
    }
    if (d < iteration_depth - 8 || no_time_limit) return false;
    int64_t t = last_iteration_time;
    if (d < iteration_depth) t = (int64_t)(last_iteration_time * pow(0.5, (iteration_depth - d) * 0.5));
    if (t < 0) t = 0;
    int64_t bar = target_time;
    if (sd >= d - (d / 2 < 12 ? d / 2 : 12) && sb < v - 10)
        bar = sb < v - 20 ? target_time / 5 : (int64_t)target_time * 30 / 100;
    return t >= bar;
}

// "go mate N": a value that shows as a mate in N moves or fewer for the side
// to move.
bool mate_goal_reached(int32_t v) {
    return mate_moves_wanted > 0 && v > 30000 && (32761 - v) / 2 <= mate_moves_wanted;
}

// With no root move to search, the closing line shows the position's own
// result: mated or stalemate; or, when the position has moves that
// "searchmoves" left out, its static evaluation.
template <int Us> int32_t score_without_root_moves() {
    if (root_legal_move_count) return cur_state->eval_score;
    return side_in_check<Us>(cur_state) ? -INFINITE_SCORE : 0;
}

// A best move held back for "stop" or "ponderhit", or written now.
void answer() {
    if (hold_best_move) {
        best_move_pending = 1;
        return;
    }
    print_best_move();
}

template <int Us> void deepen_from_root() {
    if (!no_time_limit && !root_moves[1].move) {
        const int32_t v = root_search<Us>(-INFINITE_SCORE, INFINITE_SCORE, 4);
        iteration_depth = 128;
        report_pv(6, -INFINITE_SCORE, INFINITE_SCORE, v);
        print_best_move();
        leave_search();
        return;
    }
    score_dropped = 0;
    last_iteration_score = -INFINITE_SCORE;
    int32_t start_depth = 2;
    if (answer_from_pv_hash<Us>(start_depth)) {
        iteration_depth = 128;
        last_iteration_time = 0;
        print_best_move();
        leave_search();
        return;
    }

    for (int32_t j = start_depth; j < max_depth; j += 2) {
        clear_search_records();
        aspiration_failed_high = 0;
        first_move_failed_low = 0;
        best_move_unchallenged = 1;
        best_move_changed = 0;
        easy_move_level = 0;
        int32_t v;
        if (multipv_count > 1)
            v = multipv_iteration<Us>(j);
        else if (j > 13 && aspiration_option)
            v = aspiration_search<Us>(j);
        else
            v = root_search<Us>(-INFINITE_SCORE, INFINITE_SCORE, j);
        iteration_depth = j;
        score_dropped = v < last_iteration_score - 50 ? 1 : 0;
        last_iteration_score = v;
        last_iteration_time = elapsed_ms();
        if (mate_goal_reached(v)) break;
        check_input_and_time(0);
    }

    leave_search();
    answer();
}

}  // namespace

template <int Us> void iterative_search() {
    advance_hash_age();
    local_nodes = 0;
    nodes_flushed = 0;
    nodes_at_last_poll = 0;
    if (is_parent) atomic_store_u64(&shared_block->total_nodes, 0);
    if (cur_state != ply_states) {
        memcpy(ply_states, cur_state, sizeof(PlyState));
        cur_state = ply_states;
    }
    evaluate_position();
    // What the closing line shows when the search ends before its first
    // result: this position's static evaluation, never an earlier search's.
    set_root_best_score(cur_state->eval_score, 0, 0);
    snapshot_save(root_snapshot());
    build_root_moves<Us>();
    // Filled whatever the MultiPV value: the option may change during the search.
    memset(multipv_list, 0, sizeof multipv_list);
    for (int32_t i = 0; i < MULTIPV_ENTRIES && root_moves[i].move; i++) multipv_list[i] = root_moves[i].move;

    root_best_move = root_moves[0].move;
    if (!root_best_move) {
        set_root_best_score(score_without_root_moves<Us>(), 0, 0);
        leave_search();
        // Even with nothing to search, "infinite" and "ponder" answer only
        // at "stop" or "ponderhit".
        answer();
        return;
    }

    // Set before the first search that may be stopped; nothing in this frame
    // changes after it.
    if (setjmp(search_abort_point)) {
        cur_state = ply_states;
        snapshot_load(root_snapshot(), 0);
        split_nodes_close_from(0);
        leave_search();
        print_best_move();
        return;
    }
    deepen_from_root<Us>();
}

template void iterative_search<WHITE>();
template void iterative_search<BLACK>();
