/*
 * Turns the board and the attack sets of cur_state into zero-terminated lists of entries, each an
 * ordering key from bit 16 up ORed with a move. The three list functions share capture_targets:
 * list_captures and list_evasions keep to it, promotions and en passant apart, while list_checks
 * takes only squares outside it. init_capture_order_key must run first, since the keys come from
 * its table. Pins are not tested, so a listed move can still expose its own king.
 */
#include "board/movegen.h"

#include "board/bits.h"
#include "board/magic.h"

int32_t capture_order_key[16][16];

void init_capture_order_key() {
    // The king has the highest mover class, 7, so it sorts ahead of a pawn, 6, taking the same
    // victim.
    static const int32_t mover_class[16] = {0, 0, 6, 6, 5, 5, 4, 4, 4, 4, 3, 3, 2, 2, 7, 7};
    static const int32_t victim_class_x8[16] = {0, 0, 8, 8, 16, 16, 16, 16, 16, 16, 24, 24, 32, 32, 40, 40};
    // Pawn takes queen gives (6 | 32) << 24 = 0x26000000, queen takes pawn (2 | 8) << 24 =
    // 0x0A000000. Mover classes stay below 8 and victim values are multiples of 8, so the OR never
    // mixes them. Row 0 yields the victim part alone, for promotions and discovered checks.
    for (int mover = 0; mover < 16; mover++)
        for (int victim = 0; victim < 16; victim++)
            capture_order_key[mover][victim] = (mover_class[mover] << 24) | (victim_class_x8[victim] << 24);
}

namespace {

inline SquareSet sliders_of(const SquareSet* pb, int us) {
    return pb[6 + us] | pb[8 + us] | pb[10 + us] | pb[12 + us];
}

// Entries for one man's targets, each keyed by mover and victim.
inline void add_targets(MoveListWriter& w, int from, SquareSet targets, int mover) {
    const PieceCode* sq = board.square_piece;
    for (; targets; targets &= targets - 1) {
        int to = lowest_square(targets);
        // An empty target has code 0, so a quiet move keyed here still carries its mover class: a
        // knight gets 5 << 24.
        w.add(capture_order_key[mover][sq[to]], make_move(from, to));
    }
}

// Knight moves, then bishop, rook and queen moves by square, onto the targets.
template <int Us>
inline void add_piece_targets(MoveListWriter& w, SquareSet targets) {
    const SquareSet* pb = board.piece_bits;
    for (SquareSet b = pb[4 + Us]; b; b &= b - 1) {
        const int from = lowest_square(b);
        add_targets(w, from, knight_attacks[from] & targets, 4 + Us);
    }
    for (SquareSet b = sliders_of(pb, Us); b; b &= b - 1) {
        const int from = lowest_square(b);
        add_targets(w, from, cur_state->slider_attacks[from] & targets, board.square_piece[from]);
    }
}

}  // namespace

// En passant and promotion pushes land on empty squares, so they must be listed before the early
// return, which asks whether the side attacks anything in the mask.
template <int Us>
MoveListEntry* list_captures(MoveListEntry* list) {
    typedef Side<Us> S;
    typedef PawnSteps<Us> P;
    const int Them = Us ^ 1;
    const PlyState* st = cur_state;
    const SquareSet* pb = board.piece_bits;
    const PieceCode* sq = board.square_piece;
    MoveListWriter w(list);

    const SquareSet mask = st->capture_targets;
    const SquareSet targets = mask & pb[Them];
    const SquareSet empty = ~(pb[0] | pb[1]);
    const SquareSet their_king = pb[14 + Them];
    const SquareSet pawns = pb[S::pawn];
    const SquareSet seventh = pawns & P::rank(6);

    if (st->en_passant_square) {
        const int ep = st->en_passant_square;
        // The squares an enemy pawn on ep would attack are those from which ours can take there.
        // For White and d6 (43) these are c5 (34) and e5 (36). The target square is empty, so the
        // pawn victim is given outright.
        for (SquareSet b = pawn_attacks[Them][ep] & pawns; b; b &= b - 1)
            w.add(capture_order_key[S::pawn][2 + Them], make_move(lowest_square(b), ep, MOVE_EN_PASSANT));
    }

    // Shifting the empty squares one step back marks the pawns free to promote: empty a8 (56)
    // becomes a7 (48). The mask plays no part here.
    for (SquareSet b = seventh & P::shift(empty, -P::up); b; b &= b - 1) {
        const int from = lowest_square(b), to = from + P::up;
        w.add(KEY_QUEEN_PROMOTION, make_move(from, to, MOVE_PROMOTE_QUEEN));
        // A knight promotion is listed only when the knight attacks the enemy king; other
        // underpromotions are left out.
        if (knight_attacks[to] & their_king) w.add(0, make_move(from, to, MOVE_PROMOTE_KNIGHT));
    }
    const int diagonal_steps[2] = {P::up_high_file, P::up_low_file};
    // Without these masks a diagonal step would wrap round the board: h2 (15) plus 9 is a4 (24).
    const SquareSet not_edge[2] = {~file_mask[7], ~file_mask[0]};
    for (int d = 0; d < 2; d++) {
        for (SquareSet b = seventh & not_edge[d] & P::shift(targets, -diagonal_steps[d]); b; b &= b - 1) {
            const int from = lowest_square(b), to = from + diagonal_steps[d];
            const int victim = sq[to];
            w.add(KEY_QUEEN_PROMOTION | capture_order_key[0][victim], make_move(from, to, MOVE_PROMOTE_QUEEN));
            if (knight_attacks[to] & their_king)
                w.add(capture_order_key[S::pawn][victim], make_move(from, to, MOVE_PROMOTE_KNIGHT));
        }
    }

    const SquareSet own_attacks = Us == WHITE ? st->white_attacks : st->black_attacks;
    if (!(mask & own_attacks)) return w.finish();

    const SquareSet other_pawns = pawns & ~P::rank(6);
    for (int d = 0; d < 2; d++) {
        for (SquareSet b = other_pawns & not_edge[d] & P::shift(targets, -diagonal_steps[d]); b; b &= b - 1) {
            const int from = lowest_square(b), to = from + diagonal_steps[d];
            w.add(capture_order_key[S::pawn][sq[to]], make_move(from, to));
        }
    }
    const SquareSet their_attacks = Us == WHITE ? st->black_attacks : st->white_attacks;
    const int king = lowest_square(pb[S::king]);
    add_targets(w, king, king_attacks[king] & targets & ~their_attacks, S::king);
    add_piece_targets<Us>(w, targets);
    return w.finish();
}

// Finds the checkers, then lists king steps and, against a single checker, moves that capture it
// or fill the squares between. The side to move must be in check, because the checker's square is
// read without a test for an empty set. A mask narrower than ALL_SQUARES drops quiet pawn blocks
// but keeps promotions.
template <int Us>
MoveListEntry* list_evasions(MoveListEntry* list) {
    typedef Side<Us> S;
    typedef PawnSteps<Us> P;
    const int Them = Us ^ 1;
    const PlyState* st = cur_state;
    const SquareSet* pb = board.piece_bits;
    const PieceCode* sq = board.square_piece;
    MoveListWriter w(list);

    const SquareSet mask = st->capture_targets;
    const int king = lowest_square(pb[S::king]);
    const SquareSet king_bit = square_bit(king);
    const SquareSet their_attacks = Us == WHITE ? st->black_attacks : st->white_attacks;

    SquareSet checkers = (pawn_attacks[Us][king] & pb[2 + Them]) | (knight_attacks[king] & pb[4 + Them]);
    SquareSet slider_checkers = 0;
    // Sliders on a line with the king are only candidates; their stored attacks, which stop at
    // blockers, decide which of them give check.
    for (SquareSet b = (rook_lines[king] & (pb[10 + Them] | pb[12 + Them])) |
                       (bishop_lines[king] & (pb[6 + Them] | pb[8 + Them] | pb[12 + Them]));
         b; b &= b - 1) {
        const int s = lowest_square(b);
        if (st->slider_attacks[s] & king_bit) slider_checkers |= square_bit(s);
    }
    checkers |= slider_checkers;

    // A king step along a checking line stays in check, though the square
    // behind the king is not attacked while the king stands in the way.
    SquareSet steps = king_attacks[king] & mask & ~their_attacks & ~pb[Us];
    for (SquareSet b = slider_checkers; b; b &= b - 1) steps &= ~line_through[king][lowest_square(b)];

    // Clearing the lowest bit leaves something only with two or more checkers, and then no single
    // capture or block answers them all.
    if (checkers & (checkers - 1)) {
        add_targets(w, king, steps, S::king);
        return w.finish();
    }

    const int checker = lowest_square(checkers);
    const SquareSet checker_bit = checkers;
    const SquareSet between = squares_between[king][checker];
    const SquareSet pawns = pb[S::pawn];
    const int victim = sq[checker];

    // En passant removes the checker only if that is the pawn that just moved two squares: for
    // White, a pawn on d5 (35) with en passant square d6 (35 + 8 = 43).
    if ((mask & checker_bit) && st->en_passant_square && st->en_passant_square == checker + P::up) {
        const int ep = st->en_passant_square;
        for (SquareSet b = pawn_attacks[Them][ep] & pawns; b; b &= b - 1)
            w.add(capture_order_key[S::pawn][2 + Them], make_move(lowest_square(b), ep, MOVE_EN_PASSANT));
    }
    const bool checker_on_last_rank = (checker_bit & P::rank(7)) != 0;
    for (SquareSet b = pawn_attacks[Them][checker] & pawns; b; b &= b - 1) {
        const int from = lowest_square(b);
        if (checker_on_last_rank)
            w.add(KEY_QUEEN_PROMOTION | capture_order_key[0][victim], make_move(from, checker, MOVE_PROMOTE_QUEEN));
        else if (mask & checker_bit)
            w.add(capture_order_key[S::pawn][victim], make_move(from, checker));
    }
    add_targets(w, king, steps, S::king);

    const bool all_targets = mask == ALL_SQUARES;
    for (SquareSet b = P::shift(between, -P::up) & pawns; b; b &= b - 1) {
        const int from = lowest_square(b), to = from + P::up;
        if (square_bit(to) & P::rank(7))
            w.add(KEY_QUEEN_PROMOTION, make_move(from, to, MOVE_PROMOTE_QUEEN));
        else if (all_targets)
            w.add(0, make_move(from, to));
    }
    if (all_targets) {
        const SquareSet empty = ~(pb[0] | pb[1]);
        // A double step needs the square it passes to be empty too. For White, a block on e4 (28)
        // needs e3 (20) empty and a pawn on e2 (12).
        const SquareSet landing = between & P::rank(3) & P::shift(empty, P::up);
        for (SquareSet b = P::shift(landing, -2 * P::up) & pawns; b; b &= b - 1) {
            const int from = lowest_square(b);
            w.add(0, make_move(from, from + 2 * P::up));
        }
    }
    add_piece_targets<Us>(w, (checker_bit | between) & mask);
    return w.finish();
}

// Lists men that uncover a slider by leaving its line to the enemy king, then direct checks by the
// others; excluding the candidates from the second part keeps a move from being listed twice.
// Enemy men outside capture_targets can still be taken here.
template <int Us>
MoveListEntry* list_checks(MoveListEntry* list) {
    typedef Side<Us> S;
    typedef PawnSteps<Us> P;
    const int Them = Us ^ 1;
    const PlyState* st = cur_state;
    const SquareSet* pb = board.piece_bits;
    const PieceCode* sq = board.square_piece;
    MoveListWriter w(list);

    const int k = lowest_square(pb[14 + Them]);
    const SquareSet occupancy = pb[0] | pb[1];
    const SquareSet empty = ~occupancy;
    const SquareSet allowed = ~st->capture_targets & ~pb[Us];
    const SquareSet their_attacks = Us == WHITE ? st->black_attacks : st->white_attacks;
    const SquareSet candidates = pb[Us] & (Us == WHITE ? st->white_slider_blockers : st->black_slider_blockers);
    const SquareSet seventh = P::rank(6);

    for (SquareSet b = candidates; b; b &= b - 1) {
        const int from = lowest_square(b);
        const int man = sq[from];
        // A blocker that moves along the line keeps it closed, so only targets off the line
        // through king and blocker uncover the check.
        const SquareSet off_line = allowed & ~line_through[k][from];
        SquareSet targets;
        if (man == S::pawn) {
            if (square_bit(from) & seventh) continue;
            targets = pawn_attacks[Us][from] & pb[Them] & off_line;
            const SquareSet push = square_bit(from + P::up) & empty & off_line;
            if (push) w.add(KEY_DISCOVERED_CHECK, make_move(from, from + P::up));
        } else if (man == S::king) {
            targets = king_attacks[from] & off_line & ~their_attacks;
        } else if (man == S::knight) {
            targets = knight_attacks[from] & off_line;
        } else {
            targets = st->slider_attacks[from] & off_line;
        }
        for (; targets; targets &= targets - 1) {
            const int to = lowest_square(targets);
            // The largest table key is 0x2F000000, so the discovered-check bit puts these moves
            // ahead of the direct checks; a captured man ranks them among themselves.
            w.add(KEY_DISCOVERED_CHECK | capture_order_key[0][sq[to]], make_move(from, to));
        }
    }

    for (SquareSet b = pb[S::knight] & ~candidates & knight_check_origins[k]; b; b &= b - 1) {
        const int from = lowest_square(b);
        add_targets(w, from, knight_attacks[from] & knight_attacks[k] & allowed, S::knight);
    }

    const SquareSet pawn_checks = pawn_attacks[Them][k] & allowed;
    // A checking square is one file and one rank from the king, and the pawn starts one step
    // behind it, so a useful pawn is at most two files and two ranks away.
    for (SquareSet b = pb[S::pawn] & ~candidates & ~seventh & king_area_5x5[k]; b; b &= b - 1) {
        const int from = lowest_square(b);
        add_targets(w, from, pawn_attacks[Us][from] & pb[Them] & pawn_checks, S::pawn);
        const int to = from + P::up;
        if (square_bit(to) & empty & pawn_checks) w.add(0, make_move(from, to));
    }

    // A bishop never changes square colour, so only the kind matching the king's square can check
    // it directly.
    const SquareSet king_colour_bishops = square_is_light(k) ? pb[S::light_bishop] : pb[S::dark_bishop];
    const SquareSet diagonal_checks = bishop_attacks(k, occupancy) & allowed;
    for (SquareSet b = (pb[S::queen] | king_colour_bishops) & ~candidates; b; b &= b - 1) {
        const int from = lowest_square(b);
        add_targets(w, from, st->slider_attacks[from] & diagonal_checks, sq[from]);
    }
    const SquareSet straight_checks = rook_attacks(k, occupancy) & allowed;
    // Queens pass through both loops, but no square lies on both a diagonal and a straight line
    // from the king, so no move appears twice.
    for (SquareSet b = (pb[S::queen] | pb[S::rook]) & ~candidates; b; b &= b - 1) {
        const int from = lowest_square(b);
        add_targets(w, from, st->slider_attacks[from] & straight_checks, sq[from]);
    }
    return w.finish();
}

template MoveListEntry* list_captures<WHITE>(MoveListEntry*);
template MoveListEntry* list_captures<BLACK>(MoveListEntry*);
template MoveListEntry* list_evasions<WHITE>(MoveListEntry*);
template MoveListEntry* list_evasions<BLACK>(MoveListEntry*);
template MoveListEntry* list_checks<WHITE>(MoveListEntry*);
template MoveListEntry* list_checks<BLACK>(MoveListEntry*);
