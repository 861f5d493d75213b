// What every search node shares: the flags word, the node counters and the
// poll, the entry tests, the rule against taking back one's own last move and
// the killer and history update after a quiet cut-off.
#pragma once

#include "board/picker.h"
#include "board/position.h"
#include "board/types.h"
#include "control/process.h"
#include "search/ply.h"
#include "search/shared_block.h"

typedef int32_t SearchFlags;

const SearchFlags FLAGS_MOVE = 0xFFFF;
const SearchFlags FLAGS_EXTENSION = 0xF0000;
const SearchFlags PROBE_HASH_IN_QUIESCENCE = 0x100000;
const SearchFlags CHECK_DRAWS = 0x200000;
const SearchFlags EVALUATE_ON_ENTRY = 0x400000;
const SearchFlags EXPECT_FAIL_LOW = 0x800000;
const SearchFlags INTERNAL_DEEPENING = 0x1000000;
// The usual children: hash in quiescence, draw tests and evaluation on entry.
const SearchFlags CHILD_FLAGS = PROBE_HASH_IN_QUIESCENCE | CHECK_DRAWS | EVALUATE_ON_ENTRY;

inline int32_t flags_extension(SearchFlags flags) { return (flags >> 16) & 15; }

// A node at this ply or deeper returns its static evaluation, whatever its
// flags, so that no node ever makes a move into a record past the last.
const int32_t PLY_LIMIT = 126;

extern uint64_t nodes_flushed;
extern uint64_t nodes_at_last_poll;

// Both may leave by a non-local jump instead of returning.
void poll_and_help(int32_t node_poll);
void check_input_and_time(int32_t node_poll);

// The node-count step of the scout and exclusion nodes.
inline void node_count_step() {
    if (local_nodes >= nodes_flushed + 16) {
        atomic_add_u64(&shared_block->total_nodes, local_nodes - nodes_flushed);
        nodes_flushed = local_nodes;
        poll_and_help(1);
    }
    if (is_parent && local_nodes > nodes_at_last_poll + 16384) {
        nodes_at_last_poll = local_nodes;
        check_input_and_time(1);
    }
}

// A repetition that ends the line: the position comes back from the
// search's own path (the root or a position after it), or comes a third time
// counting the game before the root. One earlier occurrence before the root
// draws nothing, since the opponent need not repeat it. Only the same side to
// move (even distances from 4 on) within the reversible plies counts.
inline bool repetition_draw() {
    const PlyState* st = cur_state;
    const int32_t reversible = st->reversible_plies;
    if (reversible < 4) return false;
    const ZobristKey key = st->key;
    const int32_t path = search_ply();
    bool seen_before_root = false;
    for (int32_t d = 4; d <= reversible; d += 2)
        if (key_history[key_history_top - d] == key) {
            if (d <= path || seen_before_root) return true;
            seen_before_root = true;
        }
    return false;
}

// From the hundredth reversible ply on the game is drawn, unless the move
// that got there mated: 0, or the score of being mated here.
template <int Us> int32_t fifty_move_score();

// What a position that the rules of the game end scores, or NOT_ENDED.
const int32_t NOT_ENDED = 0x7FFFFFFF;
template <int Us> inline int32_t score_by_rule() {
    if (cur_state->reversible_plies >= 100) return fifty_move_score<Us>();
    return repetition_draw() ? 0 : NOT_ENDED;
}

// The move that would take back the side to move's own previous move (a
// normal move whose origin is empty now), or 0. A record without one before
// it (ply 0) has no such move.
inline Move reversal_move() {
    const PlyState* st = cur_state;
    if (st == ply_states || st->reversible_plies < 2) return 0;
    const Move previous = st[-1].last_move;
    if (!previous || move_kind(previous) != MOVE_NORMAL || board.square_piece[move_from(previous)]) return 0;
    return make_move(move_to(previous), move_from(previous));
}

// A quiet move: to an empty square and neither en passant nor a promotion
// (castling is quiet).
inline bool move_is_quiet(Move move) { return !board.square_piece[move_to(move)] && !(move & 0xE000); }

// One more try in a history entry: both bytes halve before the tries byte
// would pass 255.
inline uint16_t history_with_try(uint16_t entry, uint16_t step) {
    if ((entry & 0xFF) == 0xFF) entry = (uint16_t)((entry >> 1) & 0x7F7F);
    return (uint16_t)(entry + step);
}

// After a cut-off by the quiet move m: killers, m's history and, when asked,
// one try for each quiet move tried before it in the history stage.
inline void quiet_cutoff_update(Move move, SearchFlags flags, bool count_earlier_tries) {
    PlyState* st = cur_state;
    if (move != st->killer1 && !(flags & INTERNAL_DEEPENING)) {
        st->killer2 = st->killer1;
        st->killer1 = move;
    }
    uint16_t& entry = quiet_history[board.square_piece[move_from(move)]][move_to(move)];
    entry = history_with_try(entry, 0x0101);
    if (!count_earlier_tries) return;
    const int32_t end = st->pick_cursor - 1;
    for (int32_t i = st->quiet_list_start; i < end; i++) {
        const Move tried = (Move)st->move_list[i];
        uint16_t& e = quiet_history[board.square_piece[move_from(tried)]][move_to(tried)];
        e = history_with_try(e, 1);
    }
}

// Position of the highest set bit of j (j >= 1).
inline int32_t floor_log2(int32_t j) { return 31 - __builtin_clz((uint32_t)j); }

// The opponent's attacks as the evaluation left them in the record.
template <int Us> inline SquareSet opponent_attacks(const PlyState* st) {
    return Us == WHITE ? st->black_attacks : st->white_attacks;
}
template <int Us> inline bool side_in_check(const PlyState* st) {
    return (opponent_attacks<Us>(st) & board.piece_bits[14 + Us]) != 0;
}
// The side has a man besides its king and pawns.
template <int Us> inline bool has_pieces() {
    const SquareSet* pb = board.piece_bits;
    return (pb[Us] & ~(pb[2 + Us] | pb[14 + Us])) != 0;
}
// Captures, en-passant captures and promotions.
inline bool move_is_tactical(Move move) { return board.square_piece[move_to(move)] || (move & 0xE000); }

// The men worth capturing when the score lies `gap` below the bound: every
// man of the opponent, then none of its pawns above a gap of 200, no minor
// piece above 500, no rook above 700, no queen above 1400. best becomes what
// the node is worth when none of the others is taken (eval + the step).
template <int Us> inline SquareSet capture_targets_for_gap(int32_t gap, int32_t eval, int32_t& best) {
    const int Them = Us ^ 1;
    const SquareSet* pb = board.piece_bits;
    SquareSet targets = pb[Them];
    if (gap > 200) {
        targets &= ~pb[2 + Them];
        best = eval + 200;
    }
    if (gap > 500) {
        targets &= ~(pb[4 + Them] | pb[6 + Them] | pb[8 + Them]);
        best = eval + 500;
    }
    if (gap > 700) {
        targets &= ~pb[10 + Them];
        best = eval + 700;
    }
    if (gap > 1400) {
        targets &= ~pb[12 + Them];
        best = eval + 1400;
    }
    return targets;
}
