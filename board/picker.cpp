/*
 * Hands out moves by running a state machine whose stage, cursor and list all sit in the current
 * record. A normal node goes through winning or even captures, two killers, quiet moves and losing
 * captures; separate stage chains serve evasions and the futility case. One move_list is reused
 * throughout: losing captures wait at its front while quiet moves overwrite the captures already
 * played. Quiet moves take their order from quiet_history, which must be reset before use because
 * its low bytes serve as divisors.
 */
#include "board/picker.h"

#include "board/bits.h"
#include "board/exchange.h"
#include "board/move_tests.h"
#include "board/movegen.h"
#include "board/tables.h"

uint16_t quiet_history[16][64];

void reset_quiet_history() {
    // No cut-offs and one try: the ratio starts at 0 and the division by tries is defined.
    for (int c = 0; c < 16; c++)
        for (int s = 0; s < 64; s++) quiet_history[c][s] = 0x0001;
}

// One step of a selection sort, so only moves actually asked for cost a scan. The swap keeps the
// displaced entry in the unpicked part of the list. Whole entries are compared, so the move bits
// settle equal keys.
Move take_best_move() {
    PlyState* st = cur_state;
    MoveListEntry* cursor = st->move_list + st->pick_cursor;
    if (!*cursor) return 0;
    MoveListEntry* best = cursor;
    for (MoveListEntry* e = cursor + 1; *e; e++)
        if (*e > *best) best = e;
    const MoveListEntry chosen = *best;
    *best = *cursor;
    *cursor = chosen;
    st->pick_cursor++;
    return (Move)chosen;
}

void set_quiet_order_keys(MoveListEntry* list) {
    const PlyState* st = cur_state;
    const PieceCode* sq = board.square_piece;
    for (MoveListEntry* e = list; *e; e++) {
        const Move m = (Move)*e;
        // Captures and moves with a kind in the top three bits, such as en passant and promotions,
        // keep the key they were generated with.
        if (sq[move_to(m)] || (m & 0xE000)) continue;
        // The OR leaves the mover class from list_evasions in place, and that class outweighs
        // these values: a killer knight block becomes 0x05FF0000, still below a king step at
        // 0x07000000 or more.
        if (m == st->killer1) *e |= 0xFF << 16;
        else if (m == st->killer2) *e |= 0xFE << 16;
        else *e |= history_ratio(sq[move_from(m)], move_to(m)) << 16;
    }
}

namespace {

// A killer is tried before quiet moves are generated and may come from another position, so it
// must still be quiet here and pass the validity test for this board.
template <int Us>
inline bool killer_fits(Move killer) {
    return killer && !board.square_piece[move_to(killer)] && !(killer & 0xE000) && stored_move_valid<Us>(killer);
}

inline void add_quiet(MoveListWriter& w, int from, int to, int kind = 0) {
    // A history entry of 0x0305 gives 0x0300 / 5 = 153, so the key is 153 << 16 = 0x00990000.
    w.add(history_ratio(board.square_piece[from], to) << 16, make_move(from, to, kind));
}

inline void add_quiet_targets(MoveListWriter& w, int from, SquareSet targets) {
    for (; targets; targets &= targets - 1) add_quiet(w, from, lowest_square(targets));
}

// Castling, pawn pushes, knight, slider and king moves to empty squares,
// keyed by history.
template <int Us>
MoveListEntry* list_quiet_moves(MoveListEntry* list) {
    typedef Side<Us> S;
    typedef PawnSteps<Us> P;
    const PlyState* st = cur_state;
    const SquareSet* pb = board.piece_bits;
    MoveListWriter w(list);
    const SquareSet empty = ~(pb[0] | pb[1]);
    const SquareSet their_attacks = Us == WHITE ? st->black_attacks : st->white_attacks;
    const int e1 = S::relative(4);

    // Castling needs the right, an empty path and no enemy attack on the king's squares. It is
    // written as a two-square king move, e1 (4) to g1 (6) for White.
    if ((st->castling_rights & (Us == WHITE ? WHITE_KING_SIDE : BLACK_KING_SIDE)) &&
        !(castling_path_squares<Us>(true) & ~empty) && !(castling_king_squares<Us>(true) & their_attacks))
        add_quiet(w, e1, e1 + 2, MOVE_CASTLING);
    if ((st->castling_rights & (Us == WHITE ? WHITE_QUEEN_SIDE : BLACK_QUEEN_SIDE)) &&
        !(castling_path_squares<Us>(false) & ~empty) && !(castling_king_squares<Us>(false) & their_attacks))
        add_quiet(w, e1, e1 - 2, MOVE_CASTLING);

    const SquareSet pawns = pb[S::pawn];
    // Pushes to the last rank are left out because list_captures already lists them as promotions.
    const SquareSet single = P::shift(pawns, P::up) & empty & ~P::rank(7);
    for (SquareSet b = single; b; b &= b - 1) {
        const int to = lowest_square(b), from = to - P::up;
        // A single step that reaches the third rank started on the second, so one more empty
        // square allows the double step: e2 (12), e3 (20), e4 (28).
        if ((square_bit(to) & P::rank(2)) && (square_bit(to + P::up) & empty)) add_quiet(w, from, to + P::up);
        add_quiet(w, from, to);
    }
    for (SquareSet b = pb[S::knight]; b; b &= b - 1) {
        const int from = lowest_square(b);
        add_quiet_targets(w, from, knight_attacks[from] & empty);
    }
    for (SquareSet b = pb[6 + Us] | pb[8 + Us] | pb[10 + Us] | pb[12 + Us]; b; b &= b - 1) {
        const int from = lowest_square(b);
        add_quiet_targets(w, from, st->slider_attacks[from] & empty);
    }
    const int king = lowest_square(pb[S::king]);
    add_quiet_targets(w, king, king_attacks[king] & empty & ~their_attacks);
    return w.finish();
}

}  // namespace

// Loops until a stage yields a move or the last stage runs dry and returns 0. The stage is stored
// before a move is returned, so the next call resumes after it.
template <int Us>
Move next_staged_move() {
    PlyState* st = cur_state;
    MoveListEntry* list = st->move_list;
    for (;;) {
        switch (st->picker_stage) {
            case STAGE_CAPTURES: {
                st->capture_targets = board.piece_bits[Us ^ 1];
                MoveListEntry* end = list_captures<Us>(list);
                // Losing captures gather at the front, the others behind them.
                int q = 0, p = (int)(end - list) - 1;
                // Each entry is tested once. With a good capture A before a losing B, B is swapped
                // to the front and q becomes 1; then A passes and p drops to 0, ending the loop.
                // An empty list starts with p at -1 and skips it.
                while (p >= q) {
                    if (exchange_ok<Us>((Move)list[p], 0)) {
                        p--;
                    } else {
                        const MoveListEntry t = list[q];
                        list[q] = list[p];
                        list[p] = t;
                        q++;
                    }
                }
                st->quiet_list_start = q;
                st->pick_cursor = q;
                st->picker_stage = STAGE_GOOD_CAPTURES;
                break;
            }
            case STAGE_GOOD_CAPTURES: {
                const Move m = take_best_move();
                if (m) return m;
                st->picker_stage = STAGE_KILLER1;
                break;
            }
            case STAGE_KILLER1:
                st->picker_stage = STAGE_KILLER2;
                if (killer_fits<Us>(st->killer1)) return st->killer1;
                break;
            case STAGE_KILLER2:
                st->picker_stage = STAGE_QUIET_GENERATION;
                if (killer_fits<Us>(st->killer2)) return st->killer2;
                break;
            case STAGE_QUIET_GENERATION:
                // The good captures are used up by now, so the quiet list may overwrite them; the
                // losing ones before quiet_list_start stay intact.
                list_quiet_moves<Us>(list + st->quiet_list_start);
                st->pick_cursor = st->quiet_list_start;
                st->picker_stage = STAGE_QUIET;
                break;
            case STAGE_QUIET: {
                for (;;) {
                    Move m;
                    // The flag is read on every pick, so setting it between calls affects the
                    // quiet moves still to come.
                    if (st->picker_flags & PICK_UNSORTED) {
                        m = (Move)list[st->pick_cursor];
                        if (m) st->pick_cursor++;
                    } else {
                        m = take_best_move();
                    }
                    if (!m) break;
                    if (m != st->killer1 && m != st->killer2) return m;
                }
                st->picker_stage = STAGE_BAD_CAPTURES_START;
                break;
            }
            case STAGE_BAD_CAPTURES_START:
                // The quiet list began here, so this zero ends the losing captures again at their
                // own length.
                list[st->quiet_list_start] = 0;
                st->pick_cursor = 0;
                st->picker_stage = STAGE_BAD_CAPTURES;
                return take_best_move();
            case STAGE_BAD_CAPTURES:
            case STAGE_EVASION_PICKS:
            case STAGE_QUIET_CHECK_PICKS:
                return take_best_move();
            case STAGE_EVASIONS:
                // With every square allowed, list_evasions adds quiet blocks and king steps to the
                // captures.
                st->capture_targets = ALL_SQUARES;
                list_evasions<Us>(list);
                set_quiet_order_keys(list);
                st->pick_cursor = 0;
                st->picker_stage = STAGE_EVASION_PICKS;
                return take_best_move();
            case STAGE_FUTILITY_CAPTURES:
                // capture_targets is not set in this chain: it must be in the record beforehand
                // and stay unchanged until list_checks, which takes the squares outside it.
                list_captures<Us>(list);
                st->pick_cursor = 0;
                st->picker_stage = STAGE_FUTILITY_CAPTURE_PICKS;
                break;
            case STAGE_FUTILITY_CAPTURE_PICKS: {
                const Move m = take_best_move();
                if (m) return m;
                st->picker_stage = STAGE_QUIET_CHECKS;
                break;
            }
            case STAGE_QUIET_CHECKS:
                list_checks<Us>(list);
                st->pick_cursor = 0;
                st->picker_stage = STAGE_QUIET_CHECK_PICKS;
                return take_best_move();
            default:
                return 0;
        }
    }
}

template Move next_staged_move<WHITE>();
template Move next_staged_move<BLACK>();
