/*
 * Plays out the captures on one square in numbers alone; the board is read but never changed.
 * exchange_ok first settles the cases that need no sequence, then builds one Exchange holding both
 * sides' attackers of the target. Its loop calls take_cheapest for the two sides in turn, and a
 * man taken out may let uncover add the slider behind it. The blocker and attack sets in cur_state
 * must already describe the current position.
 */
#include "board/exchange.h"

#include "board/bits.h"
#include "board/magic.h"
#include "board/position.h"
#include "board/tables.h"

// An empty target counts 0. The king's 30000 lets the loop recognise a captured king by comparing
// the balance with 15000.
const int32_t exchange_value[16] = {0, 0, 90, 90, 325, 325, 325, 325, 325, 325, 510, 510, 975, 975, 30000, 30000};

namespace {

// Working state of one exchange on a square, indexed by colour.
struct Exchange {
    int target;
    SquareSet occupancy;
    SquareSet attackers[2];
    SquareSet xray_diagonal[2];
    SquareSet xray_straight[2];

    // The cheapest attacker of colour c, removed from its set; -1 if none.
    int take_cheapest(int c) {
        const SquareSet* pb = board.piece_bits;
        const SquareSet a = attackers[c];
        SquareSet pick = a & pb[2 + c];
        if (!pick) pick = a & pb[4 + c];
        if (!pick) pick = a & (pb[6 + c] | pb[8 + c]);
        if (!pick) pick = a & pb[10 + c];
        if (!pick) pick = a & pb[12 + c];
        if (!pick) pick = a & pb[14 + c];
        if (!pick) return -1;
        const int s = lowest_square(pick);
        attackers[c] &= ~square_bit(s);
        const int code = board.square_piece[s];
        // A knight never stands on a line to the target, and a king is picked last, when any
        // further capture ends the exchange, so neither needs a search behind it.
        if (code != WHITE_KNIGHT + c && code != WHITE_KING + c) uncover(c, s, code);
        return s;
    }

    // A man of colour c left s towards the target: the first man of its side
    // behind it on that line, with nothing between, now attacks the target.
    void uncover(int c, int s, int code) {
        occupancy &= ~square_bit(s);
        SquareSet behind = 0;
        // A pawn captures along a diagonal, so it opens one just as a bishop does; a queen may
        // have stood on either kind of line.
        if (code <= BLACK_DARK_BISHOP || code >= WHITE_QUEEN) behind |= xray_diagonal[c];
        if (code >= WHITE_ROOK) behind |= xray_straight[c];
        behind &= line_through[target][s] & occupancy & ~attackers[c];
        for (; behind; behind &= behind - 1) {
            const int t = lowest_square(behind);
            if (!(squares_between[t][target] & occupancy)) {
                attackers[c] |= square_bit(t);
                return;
            }
        }
    }
};

}  // namespace

template <int Us>
int exchange_ok(Move move, int margin) {
    typedef Side<Us> S;
    const int Them = Us ^ 1;
    const PlyState* st = cur_state;
    const SquareSet* pb = board.piece_bits;
    const int from = move_from(move), to = move_to(move);
    const int mover = board.square_piece[from], victim = board.square_piece[to];
    const int diff = exchange_value[mover] - exchange_value[victim];

    // Even losing the mover for nothing leaves enough: pawn takes knight at margin 0 gives 90 -
    // 325 = -235, so the answer is 1.
    if (diff <= -margin || mover == S::king) return 1;
    const SquareSet own_blockers = Us == WHITE ? st->white_slider_blockers : st->black_slider_blockers;
    if (own_blockers & square_bit(from)) return 1;
    if (move_kind(move) == MOVE_EN_PASSANT) return 1;
    const SquareSet their_attacks = Us == WHITE ? st->black_attacks : st->white_attacks;
    if (!(their_attacks & square_bit(to))) return 1;
    const SquareSet their_pawns = pawn_attacks[Us][to] & pb[2 + Them];
    // The best reply to a pawn's recapture wins that pawn. Knight takes pawn at margin 0 has diff
    // 325 - 90 = 235, more than the 90 that could come back.
    if (their_pawns && diff + margin > 90) return 0;
    const SquareSet own_pawns = pawn_attacks[Them][to] & pb[S::pawn] & ~square_bit(from);
    if (own_pawns && diff + margin + 90 <= 0) return 1;
    const SquareSet their_knights = knight_attacks[to] & pb[4 + Them];
    if ((their_pawns || their_knights) && diff > 325 - margin) return 0;

    Exchange x;
    x.target = to;
    x.occupancy = (pb[0] | pb[1]) & ~square_bit(from);
    const SquareSet diagonal_reach = bishop_attacks(to, x.occupancy);
    const SquareSet straight_reach = rook_attacks(to, x.occupancy);
    if (diff > 325 - margin && (diagonal_reach & (pb[6 + Them] | pb[8 + Them]))) return 0;

    for (int c = 0; c < 2; c++) {
        const SquareSet diagonal_men = (pb[6 + c] | pb[8 + c] | pb[12 + c]) & ~square_bit(from);
        const SquareSet straight_men = (pb[10 + c] | pb[12 + c]) & ~square_bit(from);
        x.xray_diagonal[c] = diagonal_men & bishop_lines[to];
        x.xray_straight[c] = straight_men & rook_lines[to];
        x.attackers[c] = (knight_attacks[to] & pb[4 + c]) | (king_attacks[to] & pb[14 + c]) |
                         (diagonal_reach & diagonal_men) | (straight_reach & straight_men);
    }
    x.attackers[Them] |= their_pawns;
    x.attackers[Us] |= own_pawns;
    // Needed when a knight moves: the slider and pawn sets above already leave out the from
    // square.
    x.attackers[Us] &= ~square_bit(from);

    int balance = exchange_value[victim];
    int at_risk = exchange_value[mover];
    // Each pass starts with balance - at_risk below margin, so Us fails if it cannot retake. Rook
    // takes pawn, guarded by a rook and backed by a second rook, margin 0: balance 90, at_risk
    // 510; their rook retakes, 90 - 510 + 510 = 90; our rook retakes, and with no attacker left
    // the result is 1.
    for (;;) {
        const int s = x.take_cheapest(Them);
        if (s < 0) return 1;
        // Us has just retaken with the king while an enemy attacker remains, which is not a legal
        // capture.
        if (balance - at_risk < -15000) return 0;
        balance = balance - at_risk + exchange_value[board.square_piece[s]];
        if (balance < margin) return 0;
        const int r = x.take_cheapest(Us);
        if (r < 0) return 0;
        at_risk = exchange_value[board.square_piece[r]];
        if (balance > 15000) return 1;
        if (balance - at_risk >= margin) return 1;
    }
}

template int exchange_ok<WHITE>(Move, int);
template int exchange_ok<BLACK>(Move, int);
