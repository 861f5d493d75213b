/*
 * Scale factors for endings with few pieces, where Us is the side trying to win. Each function
 * returns 15 when none of its drawing rules applies and a smaller number, down to 0, when the
 * defence holds or nearly holds. They read the piece sets of board and the attacks and passed
 * pawns in cur_state, so both must describe the same position. None of them verifies the full
 * material, so the caller has to pick the function that fits. Ranks are counted from 0 as Us sees
 * them, which lets one template serve both colours.
 */
#include "eval/endgame.h"

#include "board/tables.h"
#include "eval/kpk.h"

namespace {

const SquareSet D_AND_E_FILES = 0x1818181818181818ULL;

bool same_colour(int a, int b) { return square_is_light(a) == square_is_light(b); }

template <int Us> int relative_rank(int s) { return Side<Us>::relative_rank(s); }

// A bishop on each side, on squares of different colours.
template <int Us> bool opposite_bishops() {
    // Bishops are kept in two sets per side, split by square colour, so a bishop in one set
    // against a bishop in the other means opposite colours.
    const SquareSet* pb = board.piece_bits;
    const int Them = Us ^ 1;
    return (pb[6 + Us] && pb[8 + Them]) || (pb[8 + Us] && pb[6 + Them]);
}

}  // namespace

template <int Us> int scale_kpk() {
    const int Them = Us ^ 1;
    const SquareSet* pb = board.piece_bits;
    const int pawn = lowest_square(pb[2 + Us]);
    if (kpk_probe<Us>(pawn, lowest_square(pb[14 + Us]), lowest_square(pb[14 + Them]), cur_state->side_to_move))
        return 15;
    // The probe sees just one pawn and the two kings. When it finds no win, a bare enemy king
    // gives 0, but further enemy men, which it did not see, give 1.
    return pb[Them] == pb[14 + Them] ? 0 : 1;
}

template <int Us> int scale_kbp_vs_kb() {
    const int Them = Us ^ 1;
    typedef SideSets<Us> S;
    const SquareSet* pb = board.piece_bits;
    const PlyState* st = cur_state;
    const int pawn = lowest_square(pb[2 + Us]);
    const int their_king = lowest_square(pb[14 + Them]);
    const bool king_in_front = S::front_span(pawn) & square_bit(their_king);
    if (!opposite_bishops<Us>()) {
        const int bishop = lowest_square(pb[6 + Us] | pb[8 + Us]);
        // Our bishop can never attack a king standing on the other colour, so it cannot drive it
        // from the pawn's path. With a light-squared bishop and a white pawn on e5, a king on e7
        // gives 0 and a king on e8 gives 15.
        return king_in_front && !same_colour(their_king, bishop) ? 0 : 15;
    }
    const int r = relative_rank<Us>(pawn);
    // A pawn no further than its fifth rank is drawn outright; on the sixth the king must also
    // stand in front of it.
    if (r <= 4 || (king_in_front && r == 5)) return 0;
    // Past that, their bishop holds if it covers the pawn's path from the fifth rank or lower, or
    // if it can take the pawn at once.
    for (SquareSet b = pb[6 + Them] | pb[8 + Them]; b; b &= b - 1) {
        const int s = lowest_square(b);
        const SquareSet a = st->slider_attacks[s];
        if (relative_rank<Us>(s) <= 4 && (a & S::front_span(pawn))) return 0;
        if (st->side_to_move == Them && (a & pb[2 + Us])) return 0;
    }
    return 15;
}

template <int Us> int scale_kbp_vs_kn() {
    const int Them = Us ^ 1;
    const SquareSet* pb = board.piece_bits;
    const int pawn = lowest_square(pb[2 + Us]);
    const int their_king = lowest_square(pb[14 + Them]);
    const int bishop = lowest_square(pb[6 + Us] | pb[8 + Us]);
    if ((SideSets<Us>::front_span(pawn) & square_bit(their_king)) && !same_colour(their_king, bishop)) return 0;
    // The knight draws only by capturing the pawn on the move, so its attacks matter only when it
    // is their turn.
    if (cur_state->side_to_move == Us) return 15;
    for (SquareSet n = pb[4 + Them]; n; n &= n - 1)
        if (knight_attacks[lowest_square(n)] & pb[2 + Us]) return 0;
    return 15;
}

template <int Us> int scale_kbpp_vs_kb() {
    const int Them = Us ^ 1;
    typedef SideSets<Us> S;
    const SquareSet* pb = board.piece_bits;
    if (!opposite_bishops<Us>()) return 15;
    const SquareSet pawns = pb[2 + Us];
    const int front = S::last(pawns), rear = S::first(pawns);
    const int their_king = lowest_square(pb[14 + Them]);
    // Doubled pawns are drawn up to the fourth rank, and up to the sixth if their king stands in
    // front of the leading pawn.
    if ((front & 7) == (rear & 7)) {
        const int r = relative_rank<Us>(front);
        if (r <= 3) return 0;
        if (r <= 5 && (S::front_span(front) & square_bit(their_king))) return 0;
        return 15;
    }
    if (!(pawns & adjacent_files[rear & 7])) return 15;
    if (same_colour(their_king, lowest_square(pb[6 + Us] | pb[8 + Us]))) return 15;
    // The king and the bishop together hold the square before the front
    // pawn and the square beside it on the rear pawn's file.
    const SquareSet held = (king_attacks[their_king] | square_bit(their_king)) &
                           cur_state->slider_attacks[S::first(pb[6 + Them] | pb[8 + Them])];
    if (!(held & square_bit(S::stop_square(front)))) return 15;
    // Takes the rank of the front pawn and the file of the rear one: white pawns on e5 and d4 give
    // d5, while the stop square tested above is e6. Both must be held for a draw.
    return held & square_bit((front & 56) | (rear & 7)) ? 0 : 15;
}

template <int Us> int scale_kq_vs_kp() {
    const int Them = Us ^ 1;
    typedef SideSets<Us> S;
    const SquareSet* pb = board.piece_bits;
    // Their pawn on the seventh (seen from them) on a rook or bishop file,
    // beside its king.
    const SquareSet runners =
        pb[2 + Them] & S::relative(0x000000000000A500ULL) & king_attacks[lowest_square(pb[14 + Them])];
    if (!runners) return 15;
    const int pawn = S::first(runners);
    // Behind the pawn as Us sees it is the way the pawn still has to go, so our queen or king
    // there blocks it and the win stands.
    if (S::rear_span(pawn) & (pb[12 + Us] | pb[14 + Us])) return 15;
    return (pawn & 7) == 0 || (pawn & 7) == 7 ? 1 : 2;
}

template <int Us> int scale_kr_vs_kp() {
    const int Them = Us ^ 1;
    typedef SideSets<Us> S;
    const SquareSet* pb = board.piece_bits;
    const SquareSet their_pawns = pb[2 + Them];
    if ((their_pawns & S::rank(1) & king_attacks[lowest_square(pb[14 + Them])]) &&
        !(S::rear_span(S::first(their_pawns)) & pb[14 + Us]))
        return 0;
    return 15;
}

template <int Us> int scale_krp_vs_kr() {
    const int Them = Us ^ 1;
    typedef SideSets<Us> S;
    const SquareSet* pb = board.piece_bits;
    const PlyState* st = cur_state;
    const int pawn = lowest_square(pb[2 + Us]);
    const int king = lowest_square(pb[14 + Us]), their_king = lowest_square(pb[14 + Them]);
    const SquareSet their_rooks = pb[10 + Them];
    const int their_rook = S::first(their_rooks);
    const SquareSet extra = pb[Them] & ~(pb[14 + Them] | their_rooks);
    // Further enemy men beside the king and rooks turn a sure draw into 4, since the rules below
    // look only at kings, rooks and our pawn.
    const int o = extra ? 4 : 0;
    if (extra & (adjacent_files[pawn & 7] | S::rear_span(pawn)) & ~S::ranks_ahead(pawn >> 3)) return 15;

    const int p = relative_rank<Us>(pawn), k = relative_rank<Us>(king), r = relative_rank<Us>(their_rook);
    const bool they_move = st->side_to_move == Them;
    const bool in_check = (Us == WHITE ? st->black_attacks : st->white_attacks) & square_bit(king);
    const bool king_by_pawn = king_attacks[pawn] & square_bit(king);
    const SquareSet beside_their_king = king_attacks[their_king];
    int result;
    if (S::front_span(pawn) & square_bit(their_king)) {
        if (p <= 3) {
            result = o;
        } else if (p == 4) {
            // The Philidor set-up: their rook holds our sixth rank and their king is on the last
            // two ranks, while our king has not passed the fifth. Any part missing gives 15.
            if (k >= 5 || r != 5 || relative_rank<Us>(their_king) < 6) result = 15;
            else if (they_move) result = o;
            else {
                const SquareSet rook_covers = st->slider_attacks[S::first(pb[10 + Us])];
                result = rook_covers & pawn_attacks[Us][pawn] & ~beside_their_king ? 15 : o;
            }
        } else {
            // Once the pawn is on the sixth or beyond, their rook must be on our first two ranks,
            // ready to check from behind. With the move on our side and no check, our king next to
            // the pawn wins.
            if (r > 1) result = 15;
            else if (they_move || in_check) result = o;
            else result = king_by_pawn ? 15 : o;
        }
        // Their king on the short side of the pawn, their rook checking
        // from the long side along the last rank.
        const int f = their_king & 7;
        if ((f == 1 || f == 2 || f == 6 || f == 7) && r == 7 && (squares_between[their_king][their_rook] & D_AND_E_FILES) &&
            !(pb[10 + Us] & S::rank(7)))
            result = o;
        return result;
    }

    result = 15;
    // Same file, last rank for Us: a pawn on e6 gives 4 + 56 = 60, which is e8, for White and 4,
    // which is e1, for Black.
    const int promotion = Us == WHITE ? (pawn & 7) + 56 : pawn & 7;
    if (beside_their_king & square_bit(promotion)) {
        bool king_test = true;
        if (p <= 4) {
            if (k <= 4 && r == 5) result = o;
        } else if (p == 5 && r <= 1 && they_move) {
            result = o;
            king_test = false;
        }
        // Also a draw when our king reaches no square the pawn guards that is out of their king's
        // reach, and it is either in check or away from the pawn.
        if (king_test && !(king_attacks[king] & pawn_attacks[Us][pawn] & ~beside_their_king) &&
            (in_check || !king_by_pawn))
            result = o;
    }
    // A rook pawn on the seventh with its rook in front: their king on the
    // far side with their rook behind the pawn holds.
    if ((S::front_span(pawn) & pb[10 + Us]) && (S::rear_span(pawn) & their_rooks) &&
        (square_bit(their_king) & S::relative(0x00C3000000000000ULL)) && (square_bit(pawn) & ROOK_PAWN_FILES) &&
        (squares_between[their_king][pawn] & D_AND_E_FILES))
        result = o;
    return result;
}

template <int Us> int scale_krpp_vs_kr() {
    const int Them = Us ^ 1;
    typedef SideSets<Us> S;
    const SquareSet* pb = board.piece_bits;
    const SquareSet pawns = pb[2 + Us];
    const int front = S::last(pawns), rear = S::first(pawns);
    const int their_king = lowest_square(pb[14 + Them]);
    const SquareSet extra = pb[Them] & ~(pb[14 + Them] | pb[10 + Them]);
    // Enemy men that are not all behind our rear pawn may stop or capture the pawns, so no rule is
    // applied.
    if (extra & ~S::ranks_behind(rear >> 3)) return 15;
    if ((front & 7) == (rear & 7)) return S::front_span(front) & square_bit(their_king) ? 8 : 15;
    const int files_apart = (front & 7) - (rear & 7);
    // For example white pawns on g6 and h5: their king on g7 or h6 blocks one of them, and a rook
    // on the sixth or seventh rank completes the defence, giving 5.
    if ((files_apart == 1 || files_apart == -1) && (pawns & ROOK_PAWN_FILES) &&
        relative_rank<Us>(front) == 5 && relative_rank<Us>(rear) == 4) {
        const bool king_blocks = Side<Us>::shift_up(pawns) & square_bit(their_king);
        return king_blocks && (pb[10 + Them] & (S::rank(5) | S::rank(6))) ? 5 : 15;
    }
    return 15;
}

// Every pawn of Us on their king's file behind it, or on a neighbouring file
// level with the king or behind it.
template <int Us> bool pawns_under_their_king() {
    const int their_king = lowest_square(board.piece_bits[14 + (Us ^ 1)]);
    const SquareSet zone = SideSets<Us>::rear_span(their_king) | SideSets<Us>::neighbours_not_ahead(their_king);
    return !(board.piece_bits[2 + Us] & ~zone);
}

template <int Us> int scale_krpp_vs_krp() {
    if (cur_state->passed_pawns & board.piece_bits[2 + Us]) return 15;
    return pawns_under_their_king<Us>() ? 1 : 15;
}

template <int Us> int scale_krppp_vs_krpp() {
    typedef SideSets<Us> S;
    const SquareSet their_pawns = board.piece_bits[2 + (Us ^ 1)];
    if (cur_state->passed_pawns & board.piece_bits[2 + Us]) return 15;
    // Requires a pawn next to their rearmost or foremost one. Two pawns on f7 and g6 touch and go
    // on to the king test; on f7 and h7 they do not, which gives 15.
    if (!(their_pawns & (king_attacks[S::first(their_pawns)] | king_attacks[S::last(their_pawns)]))) return 15;
    return pawns_under_their_king<Us>() ? 2 : 15;
}

// The templates are defined in a source file, so callers elsewhere link only against the instances
// named here; a new function needs both colours added.
template int scale_kpk<WHITE>();
template int scale_kpk<BLACK>();
template int scale_kbp_vs_kb<WHITE>();
template int scale_kbp_vs_kb<BLACK>();
template int scale_kbp_vs_kn<WHITE>();
template int scale_kbp_vs_kn<BLACK>();
template int scale_kbpp_vs_kb<WHITE>();
template int scale_kbpp_vs_kb<BLACK>();
template int scale_kq_vs_kp<WHITE>();
template int scale_kq_vs_kp<BLACK>();
template int scale_kr_vs_kp<WHITE>();
template int scale_kr_vs_kp<BLACK>();
template int scale_krp_vs_kr<WHITE>();
template int scale_krp_vs_kr<BLACK>();
template int scale_krpp_vs_kr<WHITE>();
template int scale_krpp_vs_kr<BLACK>();
template int scale_krpp_vs_krp<WHITE>();
template int scale_krpp_vs_krp<BLACK>();
template int scale_krppp_vs_krpp<WHITE>();
template int scale_krppp_vs_krpp<BLACK>();
