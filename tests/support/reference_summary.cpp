/*
 * Works out attacks, lone blockers, king-zone attackers and threatened men straight from the
 * 64-square board. A first pass finds each man's attack set and merges it into its side's totals;
 * a second pass asks who attacks each man, so it needs the first to be finished. Squares are
 * numbered rank * 8 + file, and a man's code holds its colour in bit 0 and its kind in the bits
 * above. The board is only read, and nothing is kept between calls.
 */
#include "support/reference_summary.h"

#include "board/position.h"

namespace {

bool on_board(int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; }

// The blocker's square is added before the ray stops, whatever its colour, so a man standing in
// the way of its own side's slider counts as defended. With a man on 24, a rook on 0 gets 8, 16
// and 24 up the file.
SquareSet walk(int s, const int (*directions)[2], int count) {
    SquareSet reached = 0;
    for (int d = 0; d < count; d++) {
        int f = (s & 7) + directions[d][0], r = (s >> 3) + directions[d][1];
        for (; on_board(f, r); f += directions[d][0], r += directions[d][1]) {
            reached |= (SquareSet)1 << (r * 8 + f);
            if (board.square_piece[r * 8 + f]) break;
        }
    }
    return reached;
}

SquareSet steps(int s, const int (*directions)[2], int count) {
    SquareSet reached = 0;
    for (int d = 0; d < count; d++) {
        int f = (s & 7) + directions[d][0], r = (s >> 3) + directions[d][1];
        // File and rank are tested apart so that no step wraps round the board: one file to the
        // right of square 7 is file 8, which is dropped instead of becoming square 8.
        if (on_board(f, r)) reached |= (SquareSet)1 << (r * 8 + f);
    }
    return reached;
}

const int straight[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
const int diagonal[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
const int all_directions[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
const int knight_jumps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};

// The man standing alone between a slider on s and the king on k, if any.
SquareSet lone_blocker(int code, int s, int k) {
    int df = (k & 7) - (s & 7), dr = (k >> 3) - (s >> 3);
    bool rook_line = df == 0 || dr == 0;
    bool bishop_line = df == dr || df == -dr;
    int kind = code >> 1;
    // Past this test the king lies on a line the slider moves along, so the loop below is bound to
    // land on k; from any other square it would miss k and run off the board.
    if (!((kind == 5 && rook_line) || ((kind == 3 || kind == 4) && bishop_line) || (kind == 6 && (rook_line || bishop_line))))
        return 0;
    int sf = df > 0 ? 1 : df < 0 ? -1 : 0, sr = dr > 0 ? 1 : dr < 0 ? -1 : 0;
    SquareSet found = 0;
    int count = 0;
    for (int f = (s & 7) + sf, r = (s >> 3) + sr; r * 8 + f != k; f += sf, r += sr) {
        if (board.square_piece[r * 8 + f]) {
            count++;
            found = (SquareSet)1 << (r * 8 + f);
        }
    }
    // For a rook on 0 and a king on 56 the loop looks at 8, 16 and so on to 48. A single man on 24
    // gives bit 24; none, or two, give 0. The blocker may be of either colour.
    return count == 1 ? found : 0;
}

}  // namespace

SquareSet reference_slider_attacks(int code, int s) {
    int kind = code >> 1;
    if (kind == 3 || kind == 4) return walk(s, diagonal, 4);
    if (kind == 5) return walk(s, straight, 4);
    return walk(s, all_directions, 8);
}

ReferenceSummary reference_summary() {
    ReferenceSummary out = {};
    // -1 marks a side without a king: its zone stays empty and no blockers are sought in front of
    // it.
    int king[2] = {-1, -1};
    for (int s = 0; s < 64; s++)
        if (board.square_piece[s] >= 14) king[board.square_piece[s] & 1] = s;
    SquareSet attacks_of_man[64] = {};
    SquareSet zone[2] = {0, 0};
    for (int c = 0; c < 2; c++)
        if (king[c] >= 0) zone[c] = steps(king[c], all_directions, 8);
    bool pawns_touch_zone[2] = {false, false};
    for (int s = 0; s < 64; s++) {
        int code = board.square_piece[s];
        if (!code) continue;
        int colour = code & 1, kind = code >> 1;
        SquareSet attacks = 0;
        if (kind == 1) {
            int forward = colour == 0 ? 1 : -1;
            const int captures[2][2] = {{-1, forward}, {1, forward}};
            attacks = steps(s, captures, 2);
            (colour == 0 ? out.white_pawn_attacks : out.black_pawn_attacks) |= attacks;
        } else if (kind == 2) {
            attacks = steps(s, knight_jumps, 8);
        } else if (kind == 7) {
            attacks = steps(s, all_directions, 8);
        } else {
            attacks = reference_slider_attacks(code, s);
            if (king[colour ^ 1] >= 0)
                (colour == 0 ? out.white_slider_blockers : out.black_slider_blockers) |=
                    lone_blocker(code, s, king[colour ^ 1]);
        }
        (colour == 0 ? out.white_attacks : out.black_attacks) |= attacks;
        attacks_of_man[s] = attacks;
        // Pawns only set a flag, so two pawns touching the zone still add one to the count after
        // the loop.
        if (kind == 1 && (attacks & zone[colour ^ 1])) pawns_touch_zone[colour] = true;
        if (kind >= 2 && kind <= 6 && (attacks & zone[colour ^ 1]))
            (colour == 0 ? out.white_king_attackers : out.black_king_attackers)++;
    }
    out.white_king_attackers += pawns_touch_zone[0];
    out.black_king_attackers += pawns_touch_zone[1];

    // Who attacks each man, for the threatened set.
    for (int s = 0; s < 64; s++) {
        int code = board.square_piece[s];
        if (!code) continue;
        int colour = code & 1, kind = code >> 1;
        bool by_enemy_pawn = false, by_enemy_minor = false, by_enemy_rook = false, by_enemy = false,
             by_own = false;
        for (int t = 0; t < 64; t++) {
            int other = board.square_piece[t];
            if (!other || !(attacks_of_man[t] & ((SquareSet)1 << s))) continue;
            if ((other & 1) == colour) {
                by_own = true;
                continue;
            }
            by_enemy = true;
            int k = other >> 1;
            if (k == 1) by_enemy_pawn = true;
            if (k >= 2 && k <= 4) by_enemy_minor = true;
            if (k == 5) by_enemy_rook = true;
        }
        // A rook attacked by a knight is threatened even when defended; attacked by a rook alone,
        // it is threatened only when undefended.
        bool threatened = (kind != 1 && by_enemy_pawn) || (kind == 6 && (by_enemy_minor || by_enemy_rook)) ||
                          (kind == 5 && by_enemy_minor) || (by_enemy && !by_own);
        if (threatened) out.threatened_men |= (SquareSet)1 << s;
    }
    return out;
}
