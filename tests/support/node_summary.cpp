#include "support/node_summary.h"

#include "board/position.h"
#include "support/reference_summary.h"

// The plainly computed summaries stand in for the evaluation's until the
// evaluation exists; the generators read nothing else.
void prepare_node() {
    const ReferenceSummary r = reference_summary();
    PlyState* st = cur_state;
    st->white_attacks = r.white_attacks;
    st->black_attacks = r.black_attacks;
    st->white_pawn_attacks = r.white_pawn_attacks;
    st->black_pawn_attacks = r.black_pawn_attacks;
    st->white_slider_blockers = r.white_slider_blockers;
    st->black_slider_blockers = r.black_slider_blockers;
}
