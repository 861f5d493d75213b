/*
 * Fills the per-square lookup tables by comparing the files and ranks of pairs of squares.
 * init_board_tables works in passes that build on one another: relations between two squares
 * first, then the slider lines and magic masks made from them, then the pair tables made from the
 * slider lines. The results are globals, and the two magic masks among them come from
 * board/magic.h. init_tables runs this before init_magic_table.
 */
#include "board/tables.h"

#include <cstdlib>
#include <cstring>

#include "board/bits.h"
#include "board/magic.h"

const uint32_t debruijn_index[64] = {
    0,  1,  48, 2,  57, 49, 28, 3,  61, 58, 50, 42, 38, 29, 17, 4,
    62, 55, 59, 36, 53, 51, 43, 22, 45, 39, 33, 30, 24, 18, 12, 5,
    63, 47, 56, 27, 60, 41, 37, 16, 54, 35, 52, 21, 44, 32, 23, 11,
    46, 26, 40, 15, 34, 20, 31, 10, 25, 14, 19, 9,  13, 8,  7,  6,
};

const SquareSet file_mask[8] = {
    0x0101010101010101ULL, 0x0202020202020202ULL, 0x0404040404040404ULL, 0x0808080808080808ULL,
    0x1010101010101010ULL, 0x2020202020202020ULL, 0x4040404040404040ULL, 0x8080808080808080ULL,
};
const SquareSet rank_mask[8] = {
    0xFFULL,         0xFF00ULL,         0xFF0000ULL,         0xFF000000ULL,
    0xFF00000000ULL, 0xFF0000000000ULL, 0xFF000000000000ULL, 0xFF00000000000000ULL,
};

SquareSet pawn_attacks[2][64];
SquareSet pawn_push_square[2][64];
SquareSet front_span_white[64];
SquareSet front_span_black[64];
SquareSet adjacent_files_not_above[64];
SquareSet adjacent_files_not_below[64];
SquareSet knight_attacks[64];
SquareSet king_attacks[64];
SquareSet king_area_5x5[64];
SquareSet rook_lines[64];
SquareSet bishop_lines[64];
SquareSet queen_lines[64];
SquareSet knight_check_origins[64];
SquareSet king_shelter_diagonal[64];
SquareSet squares_between[64][64];
SquareSet line_through[64][64];

void init_board_tables() {
    SquareSet same_file[64], same_rank[64], same_diagonal[64], same_anti_diagonal[64];

    memset(pawn_attacks, 0, sizeof pawn_attacks);
    memset(pawn_push_square, 0, sizeof pawn_push_square);
    memset(front_span_white, 0, sizeof front_span_white);
    memset(front_span_black, 0, sizeof front_span_black);
    memset(adjacent_files_not_above, 0, sizeof adjacent_files_not_above);
    memset(adjacent_files_not_below, 0, sizeof adjacent_files_not_below);
    memset(knight_attacks, 0, sizeof knight_attacks);
    memset(king_attacks, 0, sizeof king_attacks);
    memset(king_area_5x5, 0, sizeof king_area_5x5);
    memset(rook_lines, 0, sizeof rook_lines);
    memset(bishop_lines, 0, sizeof bishop_lines);
    memset(queen_lines, 0, sizeof queen_lines);
    memset(knight_check_origins, 0, sizeof knight_check_origins);
    memset(king_shelter_diagonal, 0, sizeof king_shelter_diagonal);
    memset(squares_between, 0, sizeof squares_between);
    memset(line_through, 0, sizeof line_through);
    memset(bishop_magic_mask, 0, sizeof bishop_magic_mask);
    memset(rook_magic_mask, 0, sizeof rook_magic_mask);
    // These four are locals with no defined contents, and the first pass just ORs bits into them,
    // so they must be cleared here.
    memset(same_file, 0, sizeof same_file);
    memset(same_rank, 0, sizeof same_rank);
    memset(same_diagonal, 0, sizeof same_diagonal);
    memset(same_anti_diagonal, 0, sizeof same_anti_diagonal);

    for (int s = 0; s < 64; s++) {
        int fs = square_file(s), rs = square_rank(s);
        for (int t = 0; t < 64; t++) {
            // A square is left out of its own sets; later passes rely on this, for line_through
            // among others.
            if (t == s) continue;
            int ft = square_file(t), rt = square_rank(t);
            int df = abs(ft - fs), dr = abs(rt - rs);
            SquareSet bit = square_bit(t);
            // White on e4 (28) gets d5 (35) and f5 (37). The file test stops a wrap from the
            // h-file to the a-file. On the last rank the set stays empty.
            if (df == 1 && rt == rs + 1) pawn_attacks[WHITE][s] |= bit;
            if (df == 1 && rt == rs - 1) pawn_attacks[BLACK][s] |= bit;
            if (t == s + 8) pawn_push_square[WHITE][s] |= bit;
            if (t == s - 8) pawn_push_square[BLACK][s] |= bit;
            if (df == 0 && rt > rs) front_span_white[s] |= bit;
            if (df == 0 && rt < rs) front_span_black[s] |= bit;
            // The square's own rank counts here and in the next table: for e4 this gives d1-d4 and
            // f1-f4, without the e-file.
            if (df == 1 && rt <= rs) adjacent_files_not_above[s] |= bit;
            if (df == 1 && rt >= rs) adjacent_files_not_below[s] |= bit;
            // The sum of 3 leaves just the 1+2 and 2+1 jumps, since the limits of 2 exclude 3+0.
            if (df <= 2 && dr <= 2 && df + dr == 3) knight_attacks[s] |= bit;
            if (df <= 1 && dr <= 1) king_attacks[s] |= bit;
            if (df <= 2 && dr <= 2) king_area_5x5[s] |= bit;
            if (df == 0) same_file[s] |= bit;
            if (dr == 0) same_rank[s] |= bit;
            if (rt - ft == rs - fs) same_diagonal[s] |= bit;
            if (rt + ft == rs + fs) same_anti_diagonal[s] |= bit;
        }
    }

    for (int s = 0; s < 64; s++) {
        rook_lines[s] = same_file[s] | same_rank[s];
        bishop_lines[s] = same_diagonal[s] | same_anti_diagonal[s];
        queen_lines[s] = rook_lines[s] | bishop_lines[s];

        // Rim squares are dropped because a blocker on the last square of a ray cannot change what
        // the bishop attacks.
        bishop_magic_mask[s] = bishop_lines[s] & 0x007E7E7E7E7E7E00ULL;
        SquareSet rook_mask = rook_lines[s];
        // An edge is removed unless the rook stands on it, since there the edge is part of its
        // path. For a1 this leaves a2-a7 and b1-g1, 12 squares.
        if (square_file(s) != 0) rook_mask &= ~file_mask[0];
        if (square_file(s) != 7) rook_mask &= ~file_mask[7];
        if (square_rank(s) != 0) rook_mask &= ~rank_mask[0];
        if (square_rank(s) != 7) rook_mask &= ~rank_mask[7];
        rook_magic_mask[s] = rook_mask;

        // Holds the squares from which a knight can reach, in one move, a square that is a
        // knight's move from s. s itself is included.
        for (int u = 0; u < 64; u++)
            if (knight_attacks[u] & knight_attacks[s]) knight_check_origins[s] |= square_bit(u);

        // Picks the longer of the two diagonals through s. For g1 file 6 is high and rank 0 is
        // low, so the choice is f2-a7 rather than the single square h2.
        bool low_file = square_file(s) < 4, low_rank = square_rank(s) < 4;
        king_shelter_diagonal[s] = (low_file == low_rank) ? same_diagonal[s] : same_anti_diagonal[s];
    }

    for (int s = 0; s < 64; s++) {
        SquareSet lines = queen_lines[s];
        while (lines) {
            int t = lowest_square(lines);
            lines &= lines - 1;
            // t comes from queen_lines, so repeated steps from s are sure to land on t; an
            // unaligned pair would run off the board. From a1 (0) to d4 (27) the step is 9, which
            // sets 9 and 18 and stops before 27.
            int rank_step = square_rank(t) > square_rank(s) ? 8 : square_rank(t) < square_rank(s) ? -8 : 0;
            int file_step = square_file(t) > square_file(s) ? 1 : square_file(t) < square_file(s) ? -1 : 0;
            int step = rank_step + file_step;
            for (int u = s + step; u != t; u += step) squares_between[s][t] |= square_bit(u);
        }
    }

    for (int s = 0; s < 64; s++) {
        SquareSet diagonal = bishop_lines[s];
        while (diagonal) {
            int t = lowest_square(diagonal);
            diagonal &= diagonal - 1;
            // Each set lacks its own square, so the intersection is the whole diagonal, edge to
            // edge, without s and t. For a1 and c3 it is b2 and d4-h8. Unaligned pairs stay 0.
            line_through[s][t] = bishop_lines[s] & bishop_lines[t];
        }
        SquareSet straight = rook_lines[s];
        while (straight) {
            int t = lowest_square(straight);
            straight &= straight - 1;
            line_through[s][t] = rook_lines[s] & rook_lines[t];
        }
    }
}
