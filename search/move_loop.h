// The move-loop rules that the null-window searches share: which late or
// futile moves are skipped and how far the rest are reduced, and the search of
// one move with its re-search at full depth.
#pragma once

#include "board/exchange.h"
#include "board/make.h"
#include "eval/evaluate.h"
#include "search/search.h"
#include "search/threats.h"

inline int32_t futility_value(int32_t eval, int32_t depth) {
    return depth <= 7 ? eval + 8 * depth + 70 : eval + 40 * depth - 154;
}

inline void raise_to(int32_t& best, int32_t value) {
    if (value > best) best = value;
}

// Futility mode, far below beta: the picker hands out only captures of the
// men worth the gap and quiet checks. Returns whether the node entered it.
template <int Us>
inline bool enter_futility_mode(int32_t eval, int32_t depth, int32_t beta, int32_t fv, int32_t& best) {
    if (fv >= beta || depth > 19) return false;
    const SquareSet* pb = board.piece_bits;
    PlyState* st = cur_state;
    raise_to(best, fv);
    st->picker_stage = STAGE_FUTILITY_CAPTURES;
    st->capture_targets = pb[Us ^ 1];
    if (eval + 32 * depth + 200 < beta) {
        raise_to(best, eval + 32 * depth + 200);
        st->capture_targets &= ~pb[2 + (Us ^ 1)];
    }
    return true;
}

// A move of the staged picker (not in check): true when it is skipped; else
// rd holds its search depth. best takes the bounds of the pruned moves. A
// late quiet move that answers the threat on `threat` escapes the move count.
template <int Us>
inline bool staged_move_skipped(Move m, int stage, int check, int32_t ext, int32_t depth, int32_t beta, int32_t eval,
                                int32_t fv, int32_t j, SquareSet threat, int32_t& rd, int32_t& best) {
    const int32_t nd = depth - 2 + ext;
    rd = nd;
    if (move_is_tactical(m)) {
        if (check) return false;
        if (stage == STAGE_FUTILITY_CAPTURE_PICKS && depth <= 9 && !exchange_ok<Us>(m, -50)) return true;
        return stage == STAGE_BAD_CAPTURES && depth <= 5;
    }
    if (check) return depth <= 9 && has_pieces<Us>() && !exchange_ok<Us>(m, -50);
    if (stage == STAGE_QUIET) {
        if (j > depth * depth / 6 + 3 && !(threat && answers_threat<Us>(m, threat))) {
            cur_state->picker_flags |= PICK_UNSORTED;
            return true;
        }
        if (ext == 0 && depth > 5 && j > 3) {
            rd = nd - floor_log2(j);
            if (rd < 3) rd = 3;
        }
    }
    const int32_t g = gain_table[board.square_piece[move_from(m)]][m & 0xFFF];
    if (eval + g + 10 < beta && depth <= 3) {
        raise_to(best, eval + g + 10);
        return true;
    }
    if (j > 6 && fv + g - 2 * j < beta) {
        if (depth > 19) return false;  // searched at once
        raise_to(best, fv + g - 2 * j);
        return true;
    }
    return depth <= 9 && has_pieces<Us>() && !exchange_ok<Us>(m, -50);
}

// A move of an evasion list in a null-window node: true when it is skipped;
// else rd holds its search depth.
inline bool evasion_skipped(Move m, int check, int32_t D, int32_t ext, int32_t depth, int32_t beta, int32_t eval,
                            int32_t j, int32_t& rd, int32_t& best) {
    rd = D;
    if (check || move_is_tactical(m)) return false;
    if (j > depth * depth / 6 + 3) return true;
    const int32_t g = gain_table[board.square_piece[move_from(m)]][m & 0xFFF];
    if (eval + g + 10 < beta && depth <= 3) {
        raise_to(best, eval + g + 10);
        return true;
    }
    if (depth > 5 && j > 1 && ext == 0) {
        rd = D - 1 - floor_log2(j);
        if (rd < 3) rd = 3;
    }
    return false;
}

// Makes m, searches it with the null window at beta (at rd, again at the full
// depth nd when a reduced search reached beta) and takes it back. The first
// move searched (expectation clear) hands the child the expectation to fail
// low.
template <int Us>
inline int32_t search_null_window_move(Move m, int32_t beta, int32_t rd, int32_t nd, int32_t ext,
                                       SearchFlags& expectation) {
    const int Them = Us ^ 1;
    apply_move<Us>(m);
    int32_t v = -scout_search<Them>(1 - beta, rd, CHILD_FLAGS + ext * 65536 + (expectation ? 0 : EXPECT_FAIL_LOW));
    if (v >= beta && rd < nd) v = -scout_search<Them>(1 - beta, nd, CHILD_FLAGS | EXPECT_FAIL_LOW);
    revert_move<Us>(m);
    expectation = EXPECT_FAIL_LOW;
    return v;
}
