#include "eval/pst.h"

#include <cstdlib>
#include <cstring>

#include "eval/score.h"

PackedScore piece_square_table[16][64];

const int32_t pst_component_tables[23][8] = {
    {0, -3, -2, -1, 1, 2, 3, 0},            // 0 pawn mg, rank
    {-20, -8, -2, 5, 5, -2, -8, -20},       // 1 pawn mg, file
    {0, -3, -3, -2, -1, 0, 2, 0},           // 2 pawn eg, rank
    {-4, -6, -8, -10, -10, -8, -6, -4},     // 3 pawn eg, file
    {-32, -10, 6, 15, 21, 19, 10, -11},     // 4 knight mg, rank
    {-26, -10, 1, 5, 5, 1, -10, -26},       // 5 knight mg, file
    {2, 1, 0, -1, -2, -4, -7, -10},         // 6 knight eg, diagonal distance
    {-10, -5, -2, 1, 3, 5, 2, -3},          // 7 knight eg, rank
    {-4, -1, 2, 4, 4, 2, -1, -4},           // 8 knight eg, file
    {10, 5, 1, -3, -5, -7, -8, -12},        // 9 bishop mg, diagonal distance
    {-5, 0, 0, 0, 0, 0, 0, 0},              // 10 bishop and queen mg, rank
    {3, 2, 0, 0, -2, -2, -3, -3},           // 11 bishop eg, diagonal distance
    {-4, 0, 4, 8, 8, 4, 0, -4},             // 12 rook mg, file
    {0, 0, 0, 0, 1, 1, 1, -2},              // 13 rook eg, rank
    {3, 2, 1, 0, -2, -4, -7, -10},          // 14 queen mg, diagonal distance
    {-2, 0, 1, 2, 2, 1, 0, -2},             // 15 queen mg, rank and file
    {1, 0, -1, -3, -4, -6, -8, -12},        // 16 queen eg, diagonal distance
    {-2, 0, 1, 2, 2, 1, 0, -2},             // 17 queen eg, rank and file
    {4, 1, -2, -5, -10, -15, -25, -35},     // 18 king mg, rank
    {40, 45, 15, -5, -5, 15, 45, 40},       // 19 king mg, file
    {2, 0, -2, -5, -8, -12, -20, -30},      // 20 king eg, diagonal distance
    {-30, -5, 0, 5, 10, 5, 0, -10},         // 21 king eg, rank
    {-15, 0, 10, 15, 15, 10, 0, -15},       // 22 king eg, file
};

void init_piece_square_table() {
    const int32_t(*R)[8] = pst_component_tables;
    memset(piece_square_table, 0, sizeof piece_square_table);
    for (int s = 0; s < 64; s++) {
        int r = s >> 3, f = s & 7, d1 = abs(f - r), d2 = abs(f + r - 7);
        piece_square_table[WHITE_PAWN][s] = packed(R[2][r] + R[3][f], R[0][r] + R[1][f]);
        piece_square_table[WHITE_KNIGHT][s] =
            packed(R[6][d1] + R[6][d2] + R[7][r] + R[8][f], R[4][r] + R[5][f]);
        PackedScore bishop = packed(R[11][d1] + R[11][d2], R[9][d1] + R[9][d2] + R[10][r]);
        piece_square_table[WHITE_LIGHT_BISHOP][s] = bishop;
        piece_square_table[WHITE_DARK_BISHOP][s] = bishop;
        piece_square_table[WHITE_ROOK][s] = packed(R[13][r], R[12][f]);
        piece_square_table[WHITE_QUEEN][s] = packed(R[16][d1] + R[16][d2] + R[17][r] + R[17][f],
                                                    R[10][r] + R[14][d1] + R[14][d2] + R[15][r] + R[15][f]);
        piece_square_table[WHITE_KING][s] =
            packed(R[20][d1] + R[20][d2] + R[21][r] + R[22][f], R[18][r] + R[19][f]);
    }
    // A knight in a far corner is nearly out of play in the middle game.
    piece_square_table[WHITE_KNIGHT][56] -= 100;
    piece_square_table[WHITE_KNIGHT][63] -= 100;
    for (int c = WHITE_PAWN; c <= WHITE_KING; c += 2)
        for (int s = 0; s < 64; s++) piece_square_table[c + 1][s] = -piece_square_table[c][63 - s];
}
