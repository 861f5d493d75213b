/*
 * Answers two questions about a move that has not been made yet: whether it meets a threat to one
 * of the mover's men, and whether it pushes a far-advanced passed pawn that deserves extra depth.
 * Both read the global board and cur_state, so they must be asked before the move changes them.
 */
#include "search/threats.h"

#include "board/bits.h"
#include "board/position.h"
#include "board/tables.h"

template <int Us>
int answers_threat(Move move, SquareSet threat) {
    const int t = lowest_square(threat);
    const int from = move_from(move), to = move_to(move);
    const int man = board.square_piece[from];
    // Tested before the kings are turned away, so a threatened king that moves still counts, while
    // a king never counts as a new protector.
    if (from == t) return 1;
    if (man >= WHITE_KING) return 0;
    if (man <= BLACK_PAWN) return (pawn_attacks[Us][to] & threat) != 0;
    if (man <= BLACK_KNIGHT) return (knight_attacks[to] & threat) != 0;
    const SquareSet between = squares_between[t][to];
    if (man <= BLACK_DARK_BISHOP) {
        if (!(between & bishop_lines[t])) return 0;
    } else if (man <= BLACK_ROOK) {
        // A rook landing on a diagonal of t has squares between, but none on a rook line, so it
        // fails here.
        if (!(between & rook_lines[t])) return 0;
    } else if (!between) {
        return 0;
    }
    // A slider that guarded the square already adds nothing.
    if (cur_state->slider_attacks[from] & threat) return 0;
    return (between & occupied_squares()) == 0;
}

// The header only declares the template, so both sides must be instantiated here for other files
// to link.
template int answers_threat<WHITE>(Move, SquareSet);
template int answers_threat<BLACK>(Move, SquareSet);

// A passed pawn on the mover's own sixth or seventh rank.
static bool advanced_passed_pawn(Move move) {
    const PlyState* st = cur_state;
    const int s = move_from(move);
    if (!(st->passed_pawns & square_bit(s))) return false;
    // Squares run from a1 = 0 in rows of eight, so 40 is a6; for Black, ranks below 3 are the
    // third and lower. The square tested is the one the pawn leaves.
    return st->side_to_move == WHITE ? s >= 40 : square_rank(s) < 3;
}

int passed_push_extension(Move move, int32_t depth) { return advanced_passed_pawn(move) && depth < 16 ? 1 : 0; }

int passed_push_extension_pv(Move move, int32_t depth) { return advanced_passed_pawn(move) && depth < 16 ? 2 : 0; }
