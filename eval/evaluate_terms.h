// The evaluation, written once for both colours and for both ways of counting
// bits. evaluate.cpp and evaluate_popcnt.cpp each instantiate Evaluation with
// a counter type of their own (internal linkage), so nothing compiled for the
// population-count instruction can be shared with the rest of the program.
// Everything that counts bits goes through Count::count.
#pragma once

#include <cstring>

#include "board/bits.h"
#include "board/position.h"
#include "board/tables.h"
#include "eval/endgame.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/passed_pawns.h"
#include "eval/pawns.h"
#include "eval/score.h"
#include "eval/side_sets.h"

// The low byte 0xAA leaves bit 0 clear, so a1 counts as dark and b1 as light. DARK_SQUARES is the
// exact complement.
const SquareSet LIGHT_SQUARES = 0x55AA55AA55AA55AAULL;
const SquareSet DARK_SQUARES = 0xAA55AA55AA55AA55ULL;

// Where the running score and the tallies live during one evaluation.
struct EvalContext {
    PlyState* st;
    PackedScore score;   // white's view
    // Both halves are added to as one number, so the attacker count must stay below 65536 or it
    // would carry into the weights.
    int32_t tally[2];    // king attackers in the low half, their weights in the high half
    int king[2];         // king squares
};

// Adding one of these counts an attacker and its weight in a single step: a queen and a rook give
// 2 in the low half and 40 + 25 = 65 in the high half.
const int32_t TALLY_QUEEN = 1 + (40 << 16);
const int32_t TALLY_ROOK = 1 + (25 << 16);
const int32_t TALLY_MINOR = 1 + (15 << 16);

// run is the entry. The functions share EvalContext and the PlyState record and build on each
// other's results: prepare and side_setup start the sets and tallies, the piece functions add to
// them, and king_attack and threats read them when they are complete. Members templated on Us are
// written from that side's view, and add turns their amounts into white's view.
template <class Count>
struct Evaluation {
    // ---- colour-relative views ----
    template <int Us> static SquareSet& attacks(PlyState* st) {
        return Us == WHITE ? st->white_attacks : st->black_attacks;
    }
    template <int Us> static SquareSet pawn_attacks_of(const PlyState* st) {
        return Us == WHITE ? st->white_pawn_attacks : st->black_pawn_attacks;
    }
    template <int Us> static SquareSet& slider_blockers(PlyState* st) {
        return Us == WHITE ? st->white_slider_blockers : st->black_slider_blockers;
    }
    // The square of a non-empty set nearest to Us's first rank.
    template <int Us> static int rearmost(SquareSet x) { return Us == WHITE ? lowest_square(x) : highest_square(x); }
    // The score is kept from white's view, so a bonus for black is subtracted. Callers pass
    // amounts as seen by Us, with penalties negative.
    template <int Us> static void add(EvalContext& c, PackedScore v) { c.score += Us == WHITE ? v : -v; }

    // x & (x - 1) clears the lowest bit, so nothing is left when x had one bit. The first test
    // rules out the empty set, which would pass the second.
    static bool single(SquareSet x) { return x && !(x & (x - 1)); }

    // ---- set-up ----
    static void prepare(EvalContext& c) {
        PlyState* st = c.st;
        const SquareSet* pb = board.piece_bits;
        // Each side must have a king on the board, since both squares index attack tables from
        // here on.
        c.king[WHITE] = lowest_square(pb[WHITE_KING]);
        c.king[BLACK] = lowest_square(pb[BLACK_KING]);
        const SquareSet wp = pb[WHITE_PAWN], bp = pb[BLACK_PAWN];
        // The masks drop the edge file that would wrap round. Without them a white pawn on a2 (bit
        // 8) shifted by 7 would land on bit 15, h2.
        const SquareSet wpa = ((wp & 0x00FEFEFEFEFEFEFEULL) << 7) | ((wp & 0x007F7F7F7F7F7F7FULL) << 9);
        const SquareSet bpa = ((bp & 0x7F7F7F7F7F7F7F00ULL) >> 7) | ((bp & 0xFEFEFEFEFEFEFE00ULL) >> 9);
        st->white_pawn_attacks = wpa;
        st->black_pawn_attacks = bpa;
        // The attack sets start with king and pawns only. The piece functions OR their own attacks
        // in, so the sets are complete only after the bishops have run.
        st->white_attacks = king_attacks[c.king[WHITE]] | wpa;
        st->black_attacks = king_attacks[c.king[BLACK]] | bpa;
        st->passed_pawns = 0;
        // Starts with the pieces of both colours that an enemy pawn attacks. Later steps only add
        // to the set, so this has to be an assignment that clears the previous contents.
        st->threatened_men = (pb[WHITE] & ~wp & bpa) | (pb[BLACK] & ~bp & wpa);
        c.score = st->pst_sum;
        c.tally[WHITE] = c.tally[BLACK] = 0;
    }

    // Blocked pawns, the pawns' share of the tally and the king touching a
    // loose enemy pawn.
    template <int Us> static void side_setup(EvalContext& c) {
        const int Them = Us ^ 1;
        PlyState* st = c.st;
        const SquareSet* pb = board.piece_bits;
        const SquareSet occupied = pb[0] | pb[1];
        // xray only ORs into this set, so it has to be emptied before the first slider of Us is
        // looked at.
        slider_blockers<Us>(st) = 0;
        // Moving the occupied set one rank back towards Us puts the man in front of a pawn on the
        // pawn's own square. Men of either colour block.
        const SquareSet blocked = pb[2 + Us] & (Us == WHITE ? occupied >> 8 : occupied << 8);
        add<Us>(c, -packed(10, 3) * Count::count(blocked));
        // The pawns count as one attacker however many of them reach the king's surroundings, and
        // they bring no weight. This assigns rather than adds, so it must come before the pieces
        // of Us add theirs.
        c.tally[Us] = (pawn_attacks_of<Us>(st) & king_attacks[c.king[Them]]) ? 1 : 0;
        if (king_attacks[c.king[Us]] & pb[2 + Them] & ~pawn_attacks_of<Them>(st)) add<Us>(c, packed(5, 0));
    }

    // ---- pieces ----
    // The lone man between a slider on s and the enemy king.
    template <int Us, int Kind> static void xray(EvalContext& c, int s) {
        // Rooks and bishops check that they share a line with the king before calling, but queens
        // do not, so squares_between must be empty for squares that share no line. An empty set,
        // also found when slider and king touch, ends the function at the next test.
        const SquareSet between = (board.piece_bits[0] | board.piece_bits[1]) & squares_between[c.king[Us ^ 1]][s];
        if (!single(between)) return;
        // The man is recorded whichever colour it has: an enemy man here is pinned, an own man can
        // uncover an attack by moving away.
        slider_blockers<Us>(c.st) |= between;
        const int code = board.square_piece[lowest_square(between)];
        const PackedScore* row;
        // LIGHT_BISHOP stands for bishops of both square colours. A queen's row depends on whether
        // the man stands on a diagonal through her. Example: a white rook with only the black
        // queen (code 13) before the king reads packed(20, 10).
        if (Kind == LIGHT_BISHOP) row = bishop_xray_bonus[Us];
        else if (Kind == ROOK) row = rook_xray_bonus[Us];
        else row = (bishop_lines[s] & between) ? queen_xray_diag_bonus[Us] : queen_xray_orth_bonus[Us];
        add<Us>(c, row[code]);
    }

    template <int Us> static void queens(EvalContext& c) {
        const int Them = Us ^ 1;
        PlyState* st = c.st;
        const SquareSet* pb = board.piece_bits;
        const SquareSet their_pawn_attacks = pawn_attacks_of<Them>(st);
        // Mobility leaves out squares covered by enemy pawns and squares held by own men. An enemy
        // man that no pawn guards still counts as a reachable square.
        const SquareSet safe = ~(their_pawn_attacks | pb[Us]);
        const SquareSet weak = pb[Them] & ~their_pawn_attacks;
        const SquareSet seventh = SideSets<Us>::rank(6), eighth = SideSets<Us>::rank(7);
        for (SquareSet q = pb[12 + Us]; q; q &= q - 1) {
            const int s = lowest_square(q);
            // The set comes from the record, not from the board, so slider_attacks must already
            // match the current position.
            const SquareSet a = st->slider_attacks[s];
            attacks<Us>(st) |= a;
            xray<Us, QUEEN>(c, s);
            if (a & king_attacks[c.king[Them]]) c.tally[Us] += TALLY_QUEEN;
            if (a & king_attacks[c.king[Us]]) add<Us>(c, packed(2, 5));
            add<Us>(c, packed(2, 2) * Count::count(a & safe));
            if (a & weak) add<Us>(c, packed(4, 4));
            // The seventh rank earns something only while the enemy king or enemy pawns stand on
            // the last two ranks.
            if ((square_bit(s) & seventh) && ((pb[14 + Them] | pb[2 + Them]) & (seventh | eighth))) {
                // The larger bonus needs an own rook in the queen's view along the rank. rooks()
                // then pays that rook as well, so a queen and rook pair next to a king on the
                // eighth earns 40 + 50 and 15 + 20, packed(90, 35) together.
                if ((a & pb[10 + Us] & seventh) && (pb[14 + Them] & eighth)) add<Us>(c, packed(40, 15));
                else add<Us>(c, packed(25, 5));
            }
        }
    }

    // The file ahead of a rook: half-open, blocked by a guarded piece, open.
    template <int Us> static PackedScore rook_file(const EvalContext& c, int s) {
        const int Them = Us ^ 1;
        const SquareSet* pb = board.piece_bits;
        const SquareSet front = SideSets<Us>::front_span(s);
        // An own pawn ahead cancels everything, including the bonus for the enemy king further up
        // the file.
        if (front & pb[2 + Us]) return 0;
        PackedScore v;
        const SquareSet their_pawns = front & pb[2 + Them];
        const SquareSet guarded_minors =
            front & (pb[4 + Them] | pb[6 + Them] | pb[8 + Them]) & pawn_attacks_of<Them>(c.st);
        if (their_pawns) {
            // Seen from Us, the rearmost enemy pawn is the first one the rook meets.
            const int q = rearmost<Us>(their_pawns);
            // An enemy pawn on a neighbouring file further up can still advance to guard the
            // target, so the half-open file is then worth less: packed(6, 3) instead of packed(11,
            // 8).
            const bool defensible = pb[2 + Them] & adjacent_files[q & 7] & SideSets<Us>::ranks_ahead(q >> 3);
            v = defensible ? packed(6, 3) : packed(11, 8);
        } else if (guarded_minors) {
            const int q = rearmost<Us>(guarded_minors);
            // An own pawn further back on a neighbouring file may yet advance and chase the piece
            // away, which brings the value close to that of an open file.
            const bool can_be_driven = pb[2 + Us] & adjacent_files[q & 7] & SideSets<Us>::ranks_behind(q >> 3);
            v = can_be_driven ? packed(11, 18) : packed(6, 13);
        } else {
            v = packed(16, 23);
        }
        // Added to each of the cases above: a fully open file with the enemy king on it gives
        // packed(16, 38).
        if (front & pb[14 + Them]) v += packed(0, 15);
        return v;
    }

    // No enemy pawn on a neighbouring file ahead of s can ever attack it.
    template <int Us> static bool beyond_enemy_pawns(int s) {
        // Enemy pawns move towards Us, so one that is already level or past s on a neighbouring
        // file cannot come back to attack it.
        return !(board.piece_bits[2 + (Us ^ 1)] & adjacent_files[s & 7] & SideSets<Us>::ranks_ahead(s >> 3));
    }
    template <int Us> static SquareSet outpost_band() {
        // Files b to g on the fourth to sixth ranks as Us counts them, which for black are the
        // board's ranks five down to three.
        return Us == WHITE ? 0x00007E7E7E000000ULL : 0x0000007E7E7E0000ULL;
    }

    template <int Us> static PackedScore rook_outpost(const EvalContext& c, int s, SquareSet a) {
        const int Them = Us ^ 1;
        // Unlike a knight, a rook gets nothing here unless an own pawn guards it.
        if (!(square_bit(s) & outpost_band<Us>()) || !(square_bit(s) & pawn_attacks_of<Us>(c.st)) ||
            !beyond_enemy_pawns<Us>(s))
            return 0;
        const SquareSet weak = board.piece_bits[Them] & ~pawn_attacks_of<Them>(c.st);
        // Only sideways pressure counts, since rook_file already rates the file: the rook must see
        // along its rank an enemy man without a pawn guard or a square next to the enemy king.
        return (a & rank_mask[s >> 3] & (weak | king_attacks[c.king[Them]])) ? packed(6, 4) : packed(2, 1);
    }

    template <int Us> static void rooks(EvalContext& c) {
        const int Them = Us ^ 1;
        PlyState* st = c.st;
        const SquareSet* pb = board.piece_bits;
        const SquareSet their_pawn_attacks = pawn_attacks_of<Them>(st);
        // Only own pawns are taken out, so squares held by other own pieces count for a rook,
        // while queens() leaves out all own men.
        const SquareSet mobility = ~(pb[2 + Us] | their_pawn_attacks);
        const SquareSet weak_pawns = pb[2 + Them] & ~their_pawn_attacks;
        const SquareSet weak_minors = (pb[4 + Them] | pb[6 + Them] | pb[8 + Them]) & ~their_pawn_attacks;
        const SquareSet their_king = pb[14 + Them];
        const SquareSet sixth = SideSets<Us>::rank(5), seventh = SideSets<Us>::rank(6),
                        eighth = SideSets<Us>::rank(7);
        for (SquareSet r = pb[10 + Us]; r; r &= r - 1) {
            const int s = lowest_square(r);
            const SquareSet a = st->slider_attacks[s];
            attacks<Us>(st) |= a;
            // The line test saves the call for rooks that share neither rank nor file with the
            // enemy king.
            if (rook_lines[s] & their_king) xray<Us, ROOK>(c, s);
            add<Us>(c, packed(3, 2) * Count::count(a & mobility));
            if (a & king_attacks[c.king[Them]]) c.tally[Us] += TALLY_ROOK;
            if (a & king_attacks[c.king[Us]]) add<Us>(c, packed(1, 3));
            if (a & weak_pawns) add<Us>(c, packed(3, 2));
            if (a & weak_minors) add<Us>(c, packed(5, 4));
            // A queen attacked by a rook counts as threatened even when she is guarded, because
            // the exchange favours the rook's side.
            st->threatened_men |= a & pb[12 + Them];
            add<Us>(c, rook_file<Us>(c, s));
            add<Us>(c, rook_outpost<Us>(c, s, a));
            const SquareSet here = square_bit(s);
            if (here & seventh) {
                if ((their_king | pb[2 + Them]) & (seventh | eighth)) {
                    // Each of two rooks that see each other on the seventh earns the larger bonus,
                    // so against a king on the eighth the pair gets packed(100, 40).
                    if ((a & (pb[12 + Us] | pb[10 + Us]) & seventh) && (their_king & eighth))
                        add<Us>(c, packed(50, 20));
                    else
                        add<Us>(c, packed(30, 10));
                }
            } else if (here & eighth) {
                if (their_king & eighth) add<Us>(c, packed(10, 5));
            } else if (here & sixth) {
                // On the sixth, enemy men on that rank count as targets too, as the rook can
                // attack them sideways.
                if ((their_king | pb[2 + Them]) & (sixth | seventh | eighth)) add<Us>(c, packed(15, 5));
            }
        }
    }

    // Squares a minor piece may go to: not own, not covered by an enemy
    // pawn, or holding an enemy piece.
    template <int Us> static SquareSet minor_squares(const PlyState* st) {
        const int Them = Us ^ 1;
        const SquareSet* pb = board.piece_bits;
        // An enemy piece guarded by a pawn stays in the set, because taking it may still be a good
        // trade. A pawn guarded by a pawn drops out, and an unguarded one comes in through the
        // first part.
        return ~(pawn_attacks_of<Them>(st) | pb[Us]) | (pb[Them] & ~pb[2 + Them]);
    }

    template <int Us> static PackedScore knight_outpost(const EvalContext& c, int s, SquareSet a) {
        const int Them = Us ^ 1;
        if (!(square_bit(s) & outpost_band<Us>()) || !beyond_enemy_pawns<Us>(s)) return 0;
        // Without an own pawn behind it the post is worth a small fixed amount, whatever the
        // knight attacks.
        if (!(square_bit(s) & pawn_attacks_of<Us>(c.st))) return packed(3, 2);
        const SquareSet targets = (board.piece_bits[Them] & minor_squares<Us>(c.st)) | king_attacks[c.king[Them]];
        if (!(a & targets)) return packed(6, 4);
        // The top value needs a pawn guard, a target, relative rank 4 and file d or e: 13 + 3 and
        // 11 + 3 give packed(16, 14).
        PackedScore v = Side<Us>::relative_rank(s) == 4 ? packed(13, 11) : packed(11, 9);
        if ((s & 7) == 3 || (s & 7) == 4) v += packed(3, 3);
        return v;
    }

    template <int Us> static void knights(EvalContext& c) {
        const int Them = Us ^ 1;
        PlyState* st = c.st;
        const SquareSet* pb = board.piece_bits;
        const SquareSet minor = minor_squares<Us>(st);
        const SquareSet weak_pawns = pb[2 + Them] & ~pawn_attacks_of<Them>(st);
        for (SquareSet n = pb[4 + Us]; n; n &= n - 1) {
            const int s = lowest_square(n);
            const SquareSet a = knight_attacks[s];
            attacks<Us>(st) |= a;
            if (a & king_attacks[c.king[Them]]) c.tally[Us] += TALLY_MINOR;
            // Only moves towards the enemy side count as mobility, so a knight gains nothing here
            // for squares level with it or behind it.
            add<Us>(c, packed(8, 6) * Count::count(a & minor & SideSets<Us>::ranks_ahead(s >> 3)));
            if (a & king_attacks[c.king[Us]]) add<Us>(c, packed(2, 4));
            if (a & weak_pawns) add<Us>(c, packed(4, 3));
            if (a & (pb[6 + Them] | pb[8 + Them])) add<Us>(c, packed(5, 5));
            // Rooks and queens are worth more than a minor piece, so they count as threatened
            // whether guarded or not.
            st->threatened_men |= a & (pb[12 + Them] | pb[10 + Them]);
            add<Us>(c, knight_outpost<Us>(c, s, a));
        }
    }

    template <int Us> static PackedScore bishop_outpost(const EvalContext& c, int s, SquareSet a) {
        const int Them = Us ^ 1;
        if (!(square_bit(s) & outpost_band<Us>()) || !beyond_enemy_pawns<Us>(s) ||
            !(square_bit(s) & pawn_attacks_of<Us>(c.st)))
            return 0;
        const SquareSet targets = (board.piece_bits[Them] & minor_squares<Us>(c.st)) | king_attacks[c.king[Them]];
        return (a & targets) ? packed(6, 4) : packed(2, 1);
    }

    template <int Us> static void bishops(EvalContext& c) {
        const int Them = Us ^ 1;
        PlyState* st = c.st;
        const SquareSet* pb = board.piece_bits;
        // Reads the entry left by probe_pawn_entry, so the bishops must run after it, while the
        // other pieces can run before.
        const PawnHashEntry* e = current_pawn_entry;
        const SquareSet minor = minor_squares<Us>(st);
        const SquareSet weak_pawns = pb[2 + Them] & ~pawn_attacks_of<Them>(st);
        const int own_light = Us == WHITE ? e->white_light_pawns : e->black_light_pawns;
        const int their_light = Us == WHITE ? e->black_light_pawns : e->white_light_pawns;
        const int own_dark = Us == WHITE ? e->white_dark_pawns : e->black_dark_pawns;
        const int their_dark = Us == WHITE ? e->black_dark_pawns : e->white_dark_pawns;
        for (SquareSet b = pb[6 + Us] | pb[8 + Us]; b; b &= b - 1) {
            const int s = lowest_square(b);
            const SquareSet a = st->slider_attacks[s];
            attacks<Us>(st) |= a;
            if (bishop_lines[s] & pb[14 + Them]) xray<Us, LIGHT_BISHOP>(c, s);
            if (a & king_attacks[c.king[Them]]) c.tally[Us] += TALLY_MINOR;
            const SquareSet ahead = SideSets<Us>::ranks_ahead(s >> 3);
            add<Us>(c, packed(5, 5) * Count::count(a & minor & ahead));
            if (a & king_attacks[c.king[Us]]) add<Us>(c, packed(1, 2));
            if (a & weak_pawns) add<Us>(c, packed(4, 3));
            if (a & pb[4 + Them]) add<Us>(c, packed(5, 5));
            st->threatened_men |= a & (pb[12 + Them] | pb[10 + Them]);
            if (square_bit(s) & LIGHT_SQUARES) {
                // These figures are sums of square weights, not pawn counts. Own pawns on the
                // bishop's colour count in full and enemy ones by half: own 6 and theirs 5 give 6
                // + 2 = 8, so packed(8, 8) is taken off.
                add<Us>(c, -packed(1, 1) * (own_light + (their_light >> 1)));
                // Enemy pawns ahead on the bishop's colour without a pawn guard are possible
                // targets, each worth 2 in the middle game.
                add<Us>(c, packed(2, 0) * Count::count(weak_pawns & LIGHT_SQUARES & ahead));
            } else {
                add<Us>(c, -packed(1, 1) * (own_dark + (their_dark >> 1)));
                add<Us>(c, packed(2, 0) * Count::count(weak_pawns & DARK_SQUARES & ahead));
            }
            add<Us>(c, bishop_outpost<Us>(c, s, a));
        }
    }

    // ---- king safety, threats, heavy pieces ----
    // Us's attack on the enemy king, a middle-game amount.
    template <int Us> static int32_t king_attack(const EvalContext& c) {
        const SquareSet* pb = board.piece_bits;
        const int32_t tally = c.tally[Us];
        int attackers = tally & 0xFFFF;
        // king_attack_scale has 16 entries, so the index is held at 15.
        if (attackers > 15) attackers = 15;
        const PawnHashEntry* e = current_pawn_entry;
        // The attacker count selects the factor for the summed weights. Queen, rook and knight
        // give 3 attackers with weight 80: 80 * 9 >> 3 = 90. A pawn joining in makes 4 attackers
        // at the same weight: 80 * 16 >> 3 = 160. The pawn shelter of the attacked king is added
        // from the pawn entry.
        int32_t a = (((tally >> 16) * king_attack_scale[attackers]) >> 3) +
                    (Us == WHITE ? e->black_king_danger : e->white_king_danger);
        // Without a queen the attack, shelter part included, is scaled by the number of pieces
        // left in eighths: 90 with three pieces becomes 270 >> 3 = 33, and with no pieces it is 0.
        if (!pb[12 + Us]) a = (a * Count::count(pb[4 + Us] | pb[6 + Us] | pb[8 + Us] | pb[10 + Us])) >> 3;
        return a;
    }

    template <int Us> static void threats(EvalContext& c) {
        const int Them = Us ^ 1;
        PlyState* st = c.st;
        const SquareSet own = board.piece_bits[Us];
        // Adds own men that are attacked and have no cover at all. Both attack sets must be
        // complete here, or a guarded man would pass for a loose one.
        st->threatened_men |= own & attacks<Them>(st) & ~attacks<Us>(st);
        // threatened_men holds both colours, hence the mask. One threatened man can often be
        // saved, so the second raises the cost sharply: three cost 35 + 5 and 25 + 5, packed(40,
        // 30).
        const int n = Count::count(own & st->threatened_men);
        if (n == 1) add<Us>(c, -packed(5, 5));
        else if (n >= 2) add<Us>(c, -packed(35, 25) - packed(5, 5) * (n - 2));
    }

    template <int Us> static void heavy_on_king_file(EvalContext& c) {
        const SquareSet* pb = board.piece_bits;
        const SquareSet file = file_mask[c.king[Us ^ 1] & 7];
        // Paid once however many rooks and queens stand on the file. A single pawn of either
        // colour on it brings the value down from packed(20, 5) to packed(5, 0).
        if ((pb[12 + Us] | pb[10 + Us]) & file)
            add<Us>(c, ((pb[WHITE_PAWN] | pb[BLACK_PAWN]) & file) ? packed(5, 0) : packed(20, 5));
    }

    // ---- pawn entry ----
    template <int Us> static int32_t king_danger(int k) {
        const SquareSet* pb = board.piece_bits;
        const int kf = k & 7;
        // Own pawns the king has already passed give no shelter and are left out. Enemy pawns are
        // not filtered this way.
        const SquareSet own = pb[2 + Us] & ~SideSets<Us>::ranks_behind(k >> 3);
        const SquareSet theirs = pb[2 + (Us ^ 1)];
        const SquareSet files[3] = {shelter_file_outer[kf], shelter_file_middle[kf], shelter_file_inner[kf]};
        int32_t danger = 0;
        for (int j = 0; j < 3; j++) {
            const SquareSet o_set = own & files[j], e_set = theirs & files[j];
            // 0 means no pawn on this file. The value is free for that, since a pawn never stands
            // on its own first rank.
            const int o = o_set ? Side<Us>::relative_rank(rearmost<Us>(o_set)) : 0;
            const int e = e_set ? Side<Us>::relative_rank(rearmost<Us>(e_set)) : 0;
            danger += shelter_penalty[j][o];
            // An enemy pawn stopped directly in front of the own pawn is less dangerous, so its
            // storm penalty is halved, as with own pawn on 1 and enemy pawn on 2.
            danger += e == o + 1 ? storm_penalty[j][e] >> 1 : storm_penalty[j][e];
        }
        const SquareSet d_set = own & king_shelter_diagonal[k];
        const int d = d_set ? Side<Us>::relative_rank(rearmost<Us>(d_set)) : 0;
        // The table is indexed by distance from the nearer edge: king files 1 and 6 both read row
        // 1.
        danger += shelter_diagonal_penalty[kf < 7 - kf ? kf : 7 - kf][d];
        return danger;
    }

    static int king_distance(int pawn_file, int pawn_rank, int king_file, int king_rank) {
        const int df = pawn_file > king_file ? pawn_file - king_file : king_file - pawn_file;
        const int dr = pawn_rank > king_rank ? pawn_rank - king_rank : king_rank - pawn_rank;
        // Ranks are relative to the pawn's side. A king ahead of the pawn pays half for rank
        // steps. With one file between them, a king two ranks ahead is at max(6, 6) = 6, and one
        // two ranks behind at max(6, 12) = 12.
        const int m = king_rank > pawn_rank ? 3 : 6;
        return 6 * df > m * dr ? 6 * df : m * dr;
    }

    static int file_set(SquareSet x) {
        // Folds the eight ranks onto the lowest one, which leaves one bit for each file that holds
        // at least one man.
        x |= x >> 32;
        x |= x >> 16;
        x |= x >> 8;
        return (int)(x & 0xFF);
    }

    // Islands, the walk over Us's pawns and the passer bits; Us's view.
    // min_distance[k] collects the nearest pawn distance of king k.
    template <int Us> static PackedScore pawn_walk(PawnHashEntry* e, const int king[2], int min_distance[2]) {
        const int Them = Us ^ 1;
        const SquareSet* pb = board.piece_bits;
        const SquareSet own = pb[2 + Us], theirs = pb[2 + Them];
        const int own_files = file_set(own);
        // A file whose left neighbour is empty starts an island. Pawns on a, b and d give 1011 in
        // binary, of which 1001 remains: two islands, so 6 off in the middle game.
        PackedScore v = -packed(3, 0) * Count::count((SquareSet)(own_files & ~(own_files << 1)));
        uint8_t& light = Us == WHITE ? e->white_light_pawns : e->black_light_pawns;
        uint8_t& dark = Us == WHITE ? e->white_dark_pawns : e->black_dark_pawns;
        uint8_t& passer_files = Us == WHITE ? e->white_passer_files : e->black_passer_files;
        int king_file[2], king_rank[2];
        for (int k = 0; k < 2; k++) {
            king_file[k] = king[k] & 7;
            king_rank[k] = Side<Us>::relative_rank(king[k]);
        }
        SquareSet passers = 0;
        for (SquareSet w = own; w; w &= w - 1) {
            const int s = lowest_square(w);
            const int f = s & 7, r = Side<Us>::relative_rank(s), board_rank = s >> 3;
            for (int k = 0; k < 2; k++) {
                // Both colours' walks write to the same array, so in the end it holds each king's
                // distance to the nearest pawn of either side.
                const int d = king_distance(f, r, king_file[k], king_rank[k]);
                if (d < min_distance[k]) min_distance[k] = d;
            }
            if (square_bit(s) & LIGHT_SQUARES) light += pawn_colour_weight[s];
            else dark += pawn_colour_weight[s];
            // Two own pawns side by side with a gap of one file, and no own pawn on the file
            // between them that is level or further up. f >= 2 keeps s - 2 on the same rank.
            if (f >= 2 && (own & square_bit(s - 2)) && !(own & file_mask[f - 1] & ~SideSets<Us>::ranks_behind(board_rank)))
                v -= packed(2, 1);

            const SquareSet front = SideSets<Us>::front_span(s), behind = SideSets<Them>::front_span(s), adj = adjacent_files[f];
            const bool has_neighbours = own & adj;
            // With no pawn of either colour ahead, the weaknesses below cost more than on a closed
            // file, as enemy rooks can attack the pawn from the front: an isolated pawn loses
            // packed(20, 15) here and packed(8, 5) there.
            if (!((own | theirs) & front)) {
                if (!(own & behind)) {
                    if (!has_neighbours) v -= packed(20, 15);
                    else if (backward<Us>(s)) v -= packed(15, 10);
                } else if (has_neighbours) {
                    v -= packed(8, 4);
                    if (backward<Us>(s)) v -= packed(15, 10);
                } else {
                    v -= packed(18, 10) + packed(20, 15);
                }
                // Passer test.
                const SquareSet sentries = theirs & adj & SideSets<Us>::ranks_ahead(board_rank);
                // The squares a pawn of Us attacks from s are also those from which an enemy pawn
                // attacks s. The defenders on the next line use the same trick with colours
                // exchanged.
                const SquareSet attackers = sentries & pawn_attacks[Us][s];
                const SquareSet defenders = own & pawn_attacks[Them][s];
                bool passed = !sentries;
                // A pawn under attack still passes if it has at least as many pawn defenders as
                // attackers, so one against one is enough and one against two is not. Sentries
                // that are further ahead and do not attack yet leave it a candidate.
                if (sentries && attackers && Count::count(attackers) <= Count::count(defenders)) passed = true;
                if (!passed) {
                    v += passer_candidate_bonus[r];
                    continue;
                }
                v += passer_base_bonus[r];
                if (defenders) v += passer_supported_bonus[r];
                // Paid when one whole side of the board, left or right of the pawn, is free of
                // enemy pawns.
                if (!(theirs & files_left[f]) || !(theirs & files_right[f])) v += passer_clear_sides_bonus[r];
                // passers holds only the pawns already visited, so each connected pair is found
                // once, at its second pawn, and the bonuses of both are added there.
                for (SquareSet n = passers & king_area_5x5[s] & adj; n; n &= n - 1)
                    v += passer_connected_bonus[r] + passer_connected_bonus[Side<Us>::relative_rank(lowest_square(n))];
                passers |= square_bit(s);
                passer_files |= (uint8_t)(1 << f);
                // From relative rank 3 on, the race of the kings counts. Distances go to the
                // square in front of the pawn, hence r + 1: the enemy king's distance adds to the
                // score and the own king's takes away.
                if (r > 2) {
                    const int d_enemy = king_distance(f, r + 1, king_file[Them], king_rank[Them]);
                    const int d_own = king_distance(f, r + 1, king_file[Us], king_rank[Us]);
                    v += packed(passer_enemy_king_weight[r] * d_enemy - passer_own_king_weight[r] * d_own, 0);
                }
            } else if (!(own & (front | behind))) {
                if (!has_neighbours) v -= packed(8, 5);
                else if (backward<Us>(s)) v -= packed(5, 5);
            } else if (has_neighbours) {
                v -= packed(4, 2);
                if (backward<Us>(s)) v -= packed(5, 5);
            } else {
                v -= packed(8, 4) + packed(8, 5);
            }
        }
        return v;
    }

    // A pawn whose own neighbours are all ahead of it, with the square it
    // must reach to join them covered by an enemy pawn. Only called for a
    // pawn with an own pawn on a neighbouring file, so the target square
    // stays on the board.
    template <int Us> static bool backward(int s) {
        const int Them = Us ^ 1;
        const SquareSet* pb = board.piece_bits;
        const SquareSet own = pb[2 + Us];
        const SquareSet level_or_behind = Us == WHITE ? adjacent_files_not_above[s] : adjacent_files_not_below[s];
        // A neighbour level with the pawn or behind it can still support its advance.
        if (own & level_or_behind) return false;
        const int up = Side<Us>::up;
        int t;
        // Finds how far the pawn must go to stand level with its nearest neighbour. White pawn on
        // e2, neighbour on d4: d4 is not attacked from e2 but is from e3, so t is e4, and a black
        // pawn on d5 or f5 makes the pawn backward.
        if (own & pawn_attacks[Us][s]) t = s + up;
        else if (own & pawn_attacks[Us][s + up]) t = s + 2 * up;
        else t = s + 3 * up;
        return pb[2 + Them] & pawn_attacks[Us][t];
    }

    __attribute__((noinline)) static void fill_pawn_entry(PawnHashEntry* e, const EvalContext& c) {
        const PlyState* st = c.st;
        const SquareSet* pb = board.piece_bits;
        // Needed because pawn_walk adds to the colour sums and ORs into the passer files, so
        // values of the previous position would otherwise leak in.
        memset(e, 0, sizeof *e);
        e->pawn_key = st->pawn_key;
        e->white_king_danger = king_danger<WHITE>(c.king[WHITE]);
        e->black_king_danger = king_danger<BLACK>(c.king[BLACK]);
        // Larger than any real distance, which is at most 6 * 7 = 42, so the first pawn replaces
        // it.
        int min_distance[2] = {32760, 32760};
        PackedScore v = pawn_walk<WHITE>(e, c.king, min_distance);
        v -= pawn_walk<BLACK>(e, c.king, min_distance);
        // Good for white when the white king is the nearer one: black at 18 and white at 6 add 12.
        if (pb[WHITE_PAWN] | pb[BLACK_PAWN]) v += packed(min_distance[BLACK] - min_distance[WHITE], 0);

        const int white_files = file_set(pb[WHITE_PAWN]), black_files = file_set(pb[BLACK_PAWN]);
        const int w = Count::count((SquareSet)white_files), b = Count::count((SquareSet)black_files);
        const int any = Count::count((SquareSet)(white_files | black_files));
        e->white_pawn_files = (uint8_t)w;
        e->black_pawn_files = (uint8_t)b;
        e->pawn_files = (uint8_t)any;
        e->empty_files = (uint8_t)(8 - any);
        // The product is stored in one byte, so entries of the two factor tables must not multiply
        // to more than 255. The second factor goes by the files where only this side has pawns.
        e->white_draw_factor =
            (uint8_t)(pawn_file_factor[w] * free_file_factor[Count::count((SquareSet)(white_files & ~black_files))]);
        e->black_draw_factor =
            (uint8_t)(pawn_file_factor[b] * free_file_factor[Count::count((SquareSet)(black_files & ~white_files))]);

        if (king_attacks[c.king[WHITE]] & pb[BLACK_PAWN] & ~st->black_pawn_attacks) v += packed(5, 0);
        if (king_attacks[c.king[BLACK]] & pb[WHITE_PAWN] & ~st->white_pawn_attacks) v -= packed(5, 0);
        const int rights = st->castling_rights;
        v += packed(0, 5) * (((rights & WHITE_KING_SIDE) != 0) + ((rights & WHITE_QUEEN_SIDE) != 0));
        v -= packed(0, 5) * (((rights & BLACK_KING_SIDE) != 0) + ((rights & BLACK_QUEEN_SIDE) != 0));
        e->score = v;
    }

    static PawnHashEntry* probe_pawn_entry(const EvalContext& c) {
        PawnHashEntry* e = &pawn_hash_table[(uint32_t)c.st->pawn_key & PAWN_HASH_MASK];
        // Set on a hit as well as on a miss, since bishops and king_attack read the entry through
        // this pointer.
        current_pawn_entry = e;
        // A matching key is the only check before reuse. The stored figures depend on king squares
        // and castling rights as well as pawns, so pawn_key has to differ when these do.
        if (e->pawn_key != c.st->pawn_key) fill_pawn_entry(e, c);
        return e;
    }

    // ---- the end ----
    // The defending side, to move with king and pawns only, has no move.
    template <int Def> static bool stalemated(const EvalContext& c) {
        const int Att = Def ^ 1;
        PlyState* st = c.st;
        const SquareSet* pb = board.piece_bits;
        if (st->side_to_move != Def || pb[Def] != (pb[14 + Def] | pb[2 + Def])) return false;
        // Needs the attacker's complete set, so this can only be asked after all pieces have been
        // scored.
        const SquareSet covered = attacks<Att>(st);
        const int k = c.king[Def];
        // A king under attack is in check, which is not stalemate.
        if (covered & square_bit(k)) return false;
        if (king_attacks[k] & ~covered) return false;
        if (pawn_attacks_of<Def>(st) & pb[Att]) return false;
        // The last way out is a pawn push: true only if the square in front of each pawn is
        // occupied.
        return !(Side<Def>::shift_up(pb[2 + Def]) & ~(pb[0] | pb[1]));
    }

    // Material counted from the men, for counts the table does not hold.
    static void fallback_result(EvalContext& c) {
        const SquareSet* pb = board.piece_bits;
        int n[16];
        for (int code = WHITE_PAWN; code <= BLACK_QUEEN; code++) n[code] = Count::count(pb[code]);
        const int minors_w = n[WHITE_KNIGHT] + n[WHITE_LIGHT_BISHOP] + n[WHITE_DARK_BISHOP];
        const int minors_b = n[BLACK_KNIGHT] + n[BLACK_LIGHT_BISHOP] + n[BLACK_DARK_BISHOP];
        const PackedScore material = packed(125, 80) * (n[WHITE_PAWN] - n[BLACK_PAWN]) +
                                     packed(355, 265) * (minors_w - minors_b) +
                                     packed(610, 405) * (n[WHITE_ROOK] - n[BLACK_ROOK]) +
                                     packed(1150, 800) * (n[WHITE_QUEEN] - n[BLACK_QUEEN]);
        const PackedScore total = c.score + material;
        const int m = middle_game_half(total), e = end_game_half(total);
        // The full starting set gives 8 minors + 2 * 4 rooks + 4 * 2 queens = 24, pure middle
        // game. Extra promoted pieces could exceed that, so it is capped to keep the end-game
        // weight from going negative.
        int p = minors_w + minors_b + 2 * (n[WHITE_ROOK] + n[BLACK_ROOK]) + 4 * (n[WHITE_QUEEN] + n[BLACK_QUEEN]);
        if (p > 24) p = 24;
        int result = (int16_t)((m * p + e * (24 - p)) / 24);
        if (c.st->side_to_move == BLACK) result = -result;
        c.st->eval_score = (int16_t)result;
    }

    static void table_result(EvalContext& c, const PawnHashEntry* pawns) {
        PlyState* st = c.st;
        const MaterialEntry me = material_table[st->material_index];
        const int m = middle_game_half(c.score), e = end_game_half(c.score), p = material_phase(me);
        // The phase here runs to 32, not 24 as in fallback_result. The table's material score is
        // added after the blend, so it does not depend on the phase.
        st->eval_score = (int16_t)((m * p + e * (32 - p)) / 32 + material_score(me));

        // Towards the fifty-move draw; the factor stays at 0 past 114 plies
        // (only a root position can get there).
        if (st->reversible_plies > 50) {
            // The score fades step by step: 63/64 remain at 51 plies, half at 82 (114 - 82 = 32)
            // and nothing at 114.
            const int factor = st->reversible_plies > 114 ? 0 : 114 - st->reversible_plies;
            st->eval_score = (int16_t)(st->eval_score * factor / 64);
        }

        int score = st->eval_score, scale;
        // A score of 0 goes down the black branch, where it stays 0 because there is nothing to
        // take off.
        const bool white_ahead = score > 0;
        if (white_ahead) {
            // Only the first 100 points shrink: with 300 points and a factor of 16, 100 * 16 >> 6
            // = 25 comes off. A large lead thus keeps most of its value.
            score -= ((score < 100 ? score : 100) * pawns->white_draw_factor) >> 6;
            scale = material_white_scale(me);
        } else {
            score += ((-score < 100 ? -score : 100) * pawns->black_draw_factor) >> 6;
            scale = material_black_scale(me);
        }
        // Written back because SpecialEndgames reads and changes the score in the record, still in
        // white's view.
        st->eval_score = (int16_t)score;

        if (white_ahead) SpecialEndgames<Count>::template apply<WHITE>(st, me, scale);
        else SpecialEndgames<Count>::template apply<BLACK>(st, me, scale);

        int result = 0;
        // The side that is behind is tested. If it is stalemated the game is drawn, so the result
        // stays 0 whatever the lead.
        if (!(white_ahead ? stalemated<BLACK>(c) : stalemated<WHITE>(c))) {
            // A scale of 15 keeps the score whole; 8 turns 150 into 80. The change to the side to
            // move's view comes last, since the steps above rely on white's view.
            result = scale * st->eval_score / 15;
            if (st->side_to_move == BLACK) result = -result;
        }
        st->eval_score = (int16_t)result;
    }

    // The largest recent gain of the quiet move that led here.
    static void update_gain(const PlyState* st) {
        // The first record has no predecessor to compare with. Captures, an empty last_move and
        // moves with one of the top three bits set are left out as well.
        if (st == ply_states || st->captured_piece || !st->last_move || (st->last_move & 0xE000)) return;
        // Each score is from its own side to move's view, so the new one is negated to speak for
        // the player who moved: 20 before and -50 for the opponent now make a gain of 50 - 20 =
        // 30.
        const int gain = -st->eval_score - (st - 1)->eval_score;
        int16_t& entry = gain_table[st->moved_piece][st->last_move & 0xFFF];
        // A gain at least as large as the entry replaces it at once. A smaller one only lowers the
        // entry by 1, so old peaks fade slowly.
        entry = (int16_t)(entry > gain ? entry - 1 : gain);
    }

    // Everything up to the blend: the running score and the summaries.
    static const PawnHashEntry* running_score(EvalContext& c) {
        prepare(c);
        side_setup<WHITE>(c);
        queens<WHITE>(c);
        rooks<WHITE>(c);
        knights<WHITE>(c);
        side_setup<BLACK>(c);
        queens<BLACK>(c);
        rooks<BLACK>(c);
        knights<BLACK>(c);
        // Must come before the bishops and king_attack, which use the entry.
        const PawnHashEntry* pawns = probe_pawn_entry(c);
        c.score += pawns->score;
        bishops<WHITE>(c);
        bishops<BLACK>(c);
        // The cast keeps the low byte of the tally, so the record gets the attacker count without
        // the weights.
        c.st->white_king_attackers = (uint8_t)c.tally[WHITE];
        c.st->black_king_attackers = (uint8_t)c.tally[BLACK];
        // Both tallies are complete only now that the bishops have added their share.
        c.score += king_attack<WHITE>(c);
        c.score -= king_attack<BLACK>(c);
        c.score += PassedPawnTerms<Count>::template score<WHITE>(c.st);
        // By now the attack sets of both colours are complete, which the search for unguarded men
        // depends on.
        threats<WHITE>(c);
        heavy_on_king_file<WHITE>(c);
        c.score -= PassedPawnTerms<Count>::template score<BLACK>(c.st);
        threats<BLACK>(c);
        heavy_on_king_file<BLACK>(c);
        return pawns;
    }

    static void run() {
        PlyState* st = cur_state;
        // The record already holds the result for this position, so gain_table is not updated a
        // second time either.
        if (st->eval_key == st->key) return;
        st->eval_key = st->key;
        EvalContext c;
        c.st = st;
        const PawnHashEntry* pawns = running_score(c);
        // With this flag set, material_index is not used to look up the table, so draw factors,
        // scales, special endgames and the stalemate test are all skipped.
        if (st->material_index & MATERIAL_OVERFLOW) fallback_result(c);
        else table_result(c, pawns);
        // Comes last because it needs the final score from the side to move's view.
        update_gain(st);
    }
};
