/*
 * Counts the leaves of a move tree using the engine's own staged picker, legality test and make
 * and revert functions. walk prepares a node, starts the picker and hands each legal move to
 * walk_child, which makes it, calls walk for the other side and reverts it. The side is a template
 * argument that flips at each level, and walk_side chooses the first one from the record. The
 * public functions share this path and differ in what they collect: a total, counts per root move,
 * or the root moves themselves.
 */
#include "support/perft_walk.h"

#include "board/legal.h"
#include "board/make.h"
#include "board/picker.h"
#include "board/position.h"
#include "support/node_summary.h"

namespace {

// Quiet moves from the node last finished at each ply, used as killers by the next one there. They
// are not cleared between walks, so a killer may not fit the new position and the picker has to
// cope with it.
Move sibling_quiet[MAX_PLY][2];

// Room for a full move list and both killers.
const int MAX_PICKED = MOVE_LIST_SIZE + 2;

template <int Us>
uint64_t walk(int depth, const WalkOptions& options, std::vector<DivideLine>* divide);

template <int Us>
uint64_t walk_child(Move m, int depth, const WalkOptions& options) {
    // Leaves are counted without being made. The countdown stops only here, at 1, so a walk must
    // start with a depth of at least 1.
    if (depth == 1) return 1;
    apply_move<Us>(m);
    const uint64_t n = walk<Us ^ 1>(depth - 1, options, nullptr);
    revert_move<Us>(m);
    return n;
}

template <int Us>
uint64_t walk(int depth, const WalkOptions& options, std::vector<DivideLine>* divide) {
    prepare_node();
    PlyState* st = cur_state;
    const int ply = (int)(st - ply_states);
    if (options.killers_from_siblings) {
        st->killer1 = sibling_quiet[ply][0];
        st->killer2 = sibling_quiet[ply][1];
    }
    const SquareSet their_attacks = Us == WHITE ? st->black_attacks : st->white_attacks;
    // Depends on the attack sets prepare_node has just written: a king standing in them needs the
    // evasion stage, otherwise picking starts with captures.
    st->picker_stage = (board.piece_bits[14 + Us] & their_attacks) ? STAGE_EVASIONS : STAGE_CAPTURES;
    st->picker_flags = 0;

    Move legal[MAX_PICKED];
    int count = 0;
    uint64_t nodes = 0;
    while (const Move m = next_staged_move<Us>()) {
        // The picker may hand out moves that leave the own king attacked; these are neither
        // counted nor shown to the visitor.
        if (!move_is_legal<Us>(m)) continue;
        if (count < MAX_PICKED) legal[count++] = m;
        const uint64_t n = walk_child<Us>(m, depth, options);
        nodes += n;
        if (divide) divide->push_back({m, n});
    }
    if (options.add_underpromotions) {
        for (int i = 0; i < count; i++) {
            const Move m = legal[i];
            if (move_kind(m) != MOVE_PROMOTE_QUEEN) continue;
            const int to = move_to(m);
            // The low 12 bits hold both squares, so replacing the bits above them changes just the
            // promotion piece.
            const Move knight = (Move)((m & 0x0FFF) | (MOVE_PROMOTE_KNIGHT << 12));
            bool has_knight = false;
            for (int j = 0; j < count; j++) has_knight |= legal[j] == knight;
            // A 0 marks a kind to skip, so a knight promotion the picker already gave is not
            // counted twice: the queen move then adds two extras instead of three. Bishops have
            // separate kinds for light and dark squares, so the target square decides. The extras
            // are walked but not added to legal, and the visitor does not see them.
            const int kinds[3] = {MOVE_PROMOTE_ROOK,
                                  square_is_light(to) ? MOVE_PROMOTE_LIGHT_BISHOP : MOVE_PROMOTE_DARK_BISHOP,
                                  has_knight ? 0 : MOVE_PROMOTE_KNIGHT};
            for (int kind : kinds) {
                if (!kind) continue;
                const Move extra = (Move)((m & 0x0FFF) | (kind << 12));
                const uint64_t n = walk_child<Us>(extra, depth, options);
                nodes += n;
                if (divide) divide->push_back({extra, n});
            }
        }
    }
    // Called after the children, when each move has been reverted, so the visitor sees this node's
    // own position.
    if (options.visit) options.visit(legal, count, options.context);
    if (options.killers_from_siblings) {
        // Two different quiet moves, as the search's killers always are.
        Move found[2] = {0, 0};
        int k = 0;
        // Searches from the end of the list for moves to an empty square whose kind is below 2,
        // which the mask 0xE000 tests. With fewer than two such moves, the remaining slots stay 0.
        for (int i = count - 1; i >= 0 && k < 2; i--)
            if (!board.square_piece[move_to(legal[i])] && !(legal[i] & 0xE000)) found[k++] = legal[i];
        sibling_quiet[ply][0] = found[0];
        sibling_quiet[ply][1] = found[1];
    }
    return nodes;
}

uint64_t walk_side(int depth, const WalkOptions& options, std::vector<DivideLine>* divide) {
    return cur_state->side_to_move == WHITE ? walk<WHITE>(depth, options, divide)
                                            : walk<BLACK>(depth, options, divide);
}

void collect(const Move* moves, int count, void* context) {
    static_cast<std::vector<Move>*>(context)->assign(moves, moves + count);
}

}  // namespace

uint64_t perft(int depth, const WalkOptions& options) { return walk_side(depth, options, nullptr); }

std::vector<DivideLine> perft_divide(int depth, const WalkOptions& options) {
    std::vector<DivideLine> lines;
    walk_side(depth, options, &lines);
    return lines;
}

// At depth 1 the root is the one node visited, so collect runs once. It copies the moves, because
// the array it receives belongs to walk. The caller's visitor and context are replaced in a copy
// of the options.
std::vector<Move> picked_legal_moves(const WalkOptions& options) {
    std::vector<Move> moves;
    WalkOptions o = options;
    o.add_underpromotions = false;
    o.visit = collect;
    o.context = &moves;
    walk_side(1, o, nullptr);
    return moves;
}

// The node is prepared afresh, since the sets in the record may not match the current position.
bool side_to_move_in_check() {
    prepare_node();
    const PlyState* st = cur_state;
    const int us = st->side_to_move;
    return (board.piece_bits[14 + us] & (us == WHITE ? st->black_attacks : st->white_attacks)) != 0;
}
