/*
 * Fills the table from which bishop_attacks and rook_attacks read, one block per square for
 * bishops and then one per square for rooks. init_magic_attacks hands each block to fill_block,
 * which runs through every set of blockers inside the square's mask, walks the rays with slide and
 * stores the result at the index the lookup will compute. The masks must be filled and
 * magic_attacks must point at writable room for MAGIC_TABLE_ENTRIES sets before that call.
 */
#include "board/magic.h"

#include "board/bits.h"
#include "board/tables.h"

SquareSet* magic_attacks;
SquareSet bishop_magic_mask[64];
SquareSet rook_magic_mask[64];

// A shift of 58 leaves a 6-bit index, so 64 entries; 59 leaves 32 and 55 leaves 512. Changing a
// shift moves the offsets of all later blocks and needs a magic that suits the new width.
const int32_t bishop_magic_shift[64] = {
    58, 59, 59, 59, 59, 59, 59, 58,
    59, 59, 59, 59, 59, 59, 59, 59,
    59, 59, 57, 57, 57, 57, 59, 59,
    59, 59, 57, 55, 55, 57, 59, 59,
    59, 59, 57, 55, 55, 57, 59, 59,
    59, 59, 57, 57, 57, 57, 59, 59,
    59, 59, 59, 59, 59, 59, 59, 59,
    58, 59, 59, 59, 59, 59, 59, 58,
};
const int32_t rook_magic_shift[64] = {
    52, 53, 53, 53, 53, 53, 53, 52,
    53, 54, 54, 54, 54, 54, 54, 53,
    53, 54, 54, 54, 54, 54, 54, 53,
    53, 54, 54, 54, 54, 54, 54, 53,
    53, 54, 54, 54, 54, 54, 54, 53,
    53, 54, 54, 54, 54, 54, 54, 53,
    53, 54, 54, 54, 54, 54, 54, 53,
    52, 53, 53, 53, 53, 53, 53, 52,
};

// Start of each square's block: running sums of 2^(64 - shift) in square order.
const int32_t bishop_magic_offset[64] = {
    0, 64, 96, 128, 160, 192, 224, 256,
    320, 352, 384, 416, 448, 480, 512, 544,
    576, 608, 640, 768, 896, 1024, 1152, 1184,
    1216, 1248, 1280, 1408, 1920, 2432, 2560, 2592,
    2624, 2656, 2688, 2816, 3328, 3840, 3968, 4000,
    4032, 4064, 4096, 4224, 4352, 4480, 4608, 4640,
    4672, 4704, 4736, 4768, 4800, 4832, 4864, 4896,
    4928, 4992, 5024, 5056, 5088, 5120, 5152, 5184,
};
// The rook blocks follow the bishop blocks: the last bishop block starts at 5184 and has 64
// entries, so the first rook block starts at 5248.
const int32_t rook_magic_offset[64] = {
    5248, 9344, 11392, 13440, 15488, 17536, 19584, 21632,
    25728, 27776, 28800, 29824, 30848, 31872, 32896, 33920,
    35968, 38016, 39040, 40064, 41088, 42112, 43136, 44160,
    46208, 48256, 49280, 50304, 51328, 52352, 53376, 54400,
    56448, 58496, 59520, 60544, 61568, 62592, 63616, 64640,
    66688, 68736, 69760, 70784, 71808, 72832, 73856, 74880,
    76928, 78976, 80000, 81024, 82048, 83072, 84096, 85120,
    87168, 91264, 93312, 95360, 97408, 99456, 101504, 103552,
};

// Walks from s in one direction until the first occupied square or the edge.
static SquareSet slide(int s, int file_step, int rank_step, SquareSet occupancy) {
    SquareSet reached = 0;
    // File and rank are stepped apart, so a ray stops at the board's edge instead of wrapping to
    // the next rank.
    int f = square_file(s) + file_step, r = square_rank(s) + rank_step;
    while (f >= 0 && f < 8 && r >= 0 && r < 8) {
        int t = r * 8 + f;
        reached |= square_bit(t);
        // The blocker's own square is already in the set, whatever its colour; callers mask out
        // their own men.
        if (occupancy & square_bit(t)) break;
        f += file_step;
        r += rank_step;
    }
    return reached;
}

static void fill_block(int s, SquareSet mask, const int (*directions)[2], int32_t offset, uint64_t magic,
                       int32_t shift) {
    // Twelve is the widest index, from the rook shift of 52; a mask with more squares would
    // overrun the array.
    int mask_squares[12];
    int n = 0;
    for (SquareSet m = mask; m; m &= m - 1) mask_squares[n++] = lowest_square(m);
    // The bits of i choose the blockers: i = 5 puts men on mask_squares[0] and mask_squares[2].
    for (int i = 0; i < (1 << n); i++) {
        SquareSet occupancy = 0;
        for (int j = 0; j < n; j++)
            if (i & (1 << j)) occupancy |= square_bit(mask_squares[j]);
        SquareSet attacks = 0;
        for (int d = 0; d < 4; d++) attacks |= slide(s, directions[d][0], directions[d][1], occupancy);
        // This index must stay the same formula as in the lookups. Two blocker sets may share an
        // entry just when their attacks are equal, since the later one overwrites the earlier.
        magic_attacks[offset + (int32_t)(((occupancy & mask) * magic) >> shift)] = attacks;
    }
}

void init_magic_attacks() {
    static const int bishop_directions[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    static const int rook_directions[4][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
    for (int s = 0; s < 64; s++) {
        fill_block(s, bishop_magic_mask[s], bishop_directions, bishop_magic_offset[s], bishop_magic[s],
                   bishop_magic_shift[s]);
        fill_block(s, rook_magic_mask[s], rook_directions, rook_magic_offset[s], rook_magic[s],
                   rook_magic_shift[s]);
    }
}
