/*
 * Scores a node that has reached the hundredth reversible ply, and defines the node counters and
 * ply offset that searches share.
 */
#include "search/node.h"

#include "board/attacks.h"
#include "board/legal.h"
#include "board/movegen.h"
#include "eval/evaluate.h"

uint64_t nodes_flushed;
uint64_t nodes_at_last_poll;
int32_t record0_ply;

template <int Us> int32_t fifty_move_score() {
    const SquareSet* pb = board.piece_bits;
    // Without a check there is no mate, so the draw stands before any evaluation is spent.
    if (!attackers_of(lowest_square(pb[14 + Us]), Us ^ 1, pb[0] | pb[1])) return 0;
    // The evasion generator reads the attack sets that the evaluation leaves.
    evaluate_position();
    PlyState* st = cur_state;
    st->capture_targets = ALL_SQUARES;
    const MoveListEntry* end = list_evasions<Us>(st->move_list);
    for (const MoveListEntry* e = st->move_list; e != end; e++)
        if (move_is_legal<Us>((Move)*e)) return 0;
    return search_ply() - INFINITE_SCORE;
}

template int32_t fifty_move_score<WHITE>();
template int32_t fifty_move_score<BLACK>();
