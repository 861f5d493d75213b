// The singular test's searches: does a move other than the skipped one reach
// beta at a reduced depth? They stop at the first that does and store nothing.
#include "board/exchange.h"
#include "board/legal.h"
#include "board/make.h"
#include "board/move_tests.h"
#include "board/movegen.h"
#include "board/picker.h"
#include "eval/evaluate.h"
#include "search/search.h"
#include "search/move_loop.h"

// Returns the first score that reaches beta, or else exactly beta - 1: best starts there, and the
// scores and pruning bounds offered to it later are below beta. At the ply limit the static
// evaluation is returned instead.
template <int Us>
int32_t exclusion_search(int32_t beta, int32_t depth, SearchFlags skipped_flags) {
    node_count_step();
    PlyState* const st = cur_state;
    if (current_ply() >= PLY_LIMIT) {
        evaluate_position();
        return st->eval_score;
    }
    const Move skipped = (Move)(skipped_flags & FLAGS_MOVE);
    const int32_t eval = st->eval_score;
    st->picker_stage = STAGE_CAPTURES;
    st->picker_flags = 0;
    const Move reversal = beta >= 1 ? reversal_move() : 0;
    int32_t best = beta - 1;
    const int32_t fv = futility_value(eval, depth);
    // Must follow the stage set above, which it replaces when it enters the mode. With eval 20 and
    // depth 6, fv is 20 + 48 + 70 = 138, so a beta of 150 enters it.
    enter_futility_mode<Us>(eval, depth, beta, fv, best);
    SearchFlags E = 0;
    int32_t j = 0;
    Move m;
    while ((m = next_staged_move<Us>())) {
        // The skipped move is not counted in j, while the reversal is, though neither is searched;
        // j drives the late-move limits.
        if (m == skipped || !move_is_legal<Us>(m)) continue;
        j++;
        if (m == reversal) continue;
        const int check = st->picker_stage == STAGE_QUIET_CHECK_PICKS ? 1 : move_checks<Us>(m);
        const int32_t ext = check ? 1 : passed_push_extension(m, depth);
        int32_t rd;
        // When the move is kept, rd is set: at depth 12 the ninth move, from the quiet stage and
        // without extension, gets 10 - 3 = 7.
        if (staged_move_skipped<Us>(m, st->picker_stage, check, ext, depth, beta, eval, fv, j, 0, rd, best)) continue;
        const int32_t v = search_null_window_move<Us>(m, beta, rd, depth - 2 + ext, ext, E);
        if (v >= beta) return v;
        if (v > best) best = v;
    }
    return best;
}

template <int Us>
int32_t exclusion_search_evasion(int32_t beta, int32_t depth, SearchFlags skipped_flags) {
    PlyState* const st = cur_state;
    if (current_ply() >= PLY_LIMIT) {
        evaluate_position();
        return st->eval_score;
    }
    const Move skipped = (Move)(skipped_flags & FLAGS_MOVE);
    const int32_t eval = st->eval_score;
    int32_t best = beta - 1;
    MoveListEntry* const list = st->move_list;
    // No evasion at all also gives beta - 1, not a mate score: the question is only whether
    // another move reaches beta.
    if (list_evasions<Us>(list) == list) return best;
    set_quiet_order_keys(list);
    st->pick_cursor = 0;
    const Move reversal = beta >= 1 ? reversal_move() : 0;
    SearchFlags E = 0;
    int32_t j = 0;
    Move m;
    while ((m = take_best_move())) {
        if (m == skipped || !move_is_legal<Us>(m)) continue;
        j++;
        if (m == reversal) continue;
        const int check = move_checks<Us>(m);
        const int32_t ext = check ? 1 : passed_push_extension(m, depth);
        int32_t rd;
        // Evasions are reduced one half-ply more than staged quiet moves, and from the second move
        // on instead of the fourth: at depth 12 the ninth gets 10 - 1 - 3 = 6.
        if (evasion_skipped(m, check, depth - 2 + ext, ext, depth, beta, eval, j, rd, best)) continue;
        const int32_t v = search_null_window_move<Us>(m, beta, rd, depth - 2 + ext, ext, E);
        if (v >= beta) return v;
        if (v > best) best = v;
    }
    return best;
}

template int32_t exclusion_search<WHITE>(int32_t, int32_t, SearchFlags);
template int32_t exclusion_search<BLACK>(int32_t, int32_t, SearchFlags);
template int32_t exclusion_search_evasion<WHITE>(int32_t, int32_t, SearchFlags);
template int32_t exclusion_search_evasion<BLACK>(int32_t, int32_t, SearchFlags);
