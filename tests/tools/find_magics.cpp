// Offline search for the slider multipliers: each must map the subsets of its
// square's mask one-to-one onto 2^n indices. Prints the two constant tables.
// Run once; its output is committed in board/magic_constants.cpp.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

// The state must not be zero, since shifts and xors would keep it zero for good.
static uint64_t seed = 0x9E3779B97F4A7C15ULL;
static uint64_t next_random() {  // xorshift64*, fixed seed
    seed ^= seed >> 12;
    seed ^= seed << 25;
    seed ^= seed >> 27;
    return seed * 2685821657736338717ULL;
}

// Edge squares are left out because a man there cannot shorten the ray any further. A rook on 0
// gets 1 to 6 and 8 to 48 up the file, 12 bits in all; a bishop there gets 9 to 54, 6 bits.
static uint64_t mask_of(int s, bool rook) {
    uint64_t m = 0;
    int f0 = s & 7, r0 = s >> 3;
    static const int rook_dirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    static const int bishop_dirs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    const int(*dirs)[2] = rook ? rook_dirs : bishop_dirs;
    for (int d = 0; d < 4; d++) {
        int f = f0 + dirs[d][0], r = r0 + dirs[d][1];
        // stop before the edge square in that direction
        while (f + dirs[d][0] >= 0 && f + dirs[d][0] <= 7 && r + dirs[d][1] >= 0 && r + dirs[d][1] <= 7 &&
               f >= 0 && f <= 7 && r >= 0 && r <= 7) {
            m |= 1ULL << (r * 8 + f);
            f += dirs[d][0];
            r += dirs[d][1];
        }
    }
    return m;
}

// Each call needs a round number not used before: a slot counts as taken only if it holds the
// current one, which saves clearing the table between candidates.
static bool injective(uint64_t mask, uint64_t magic, std::vector<uint32_t>& stamp, uint32_t round) {
    int n = __builtin_popcountll(mask);
    uint64_t sub = 0;
    do {
        uint64_t idx = (sub * magic) >> (64 - n);
        if (stamp[idx] == round) return false;
        stamp[idx] = round;
        // Steps through the subsets of the mask in rising order and returns to 0 after the last.
        // For mask 5 the values are 0, 1, 4, 5.
        sub = (sub - mask) & mask;
    } while (sub);
    return true;
}

int main(int argc, char** argv) {
    // Multipliers that are given: square -> value, kept as they are.
    struct Given { int sq; uint64_t rook, bishop; };
    const Given given[] = {
        {0, 0x00800011400080A6ULL, 0x0048610528020080ULL},
        {1, 0x004000100120004EULL, 0x00C4100212410004ULL},
        {7, 0x0080010000204080ULL, 0x000600410C500622ULL},
        {27, 0x0025020900201000ULL, 0x0008080000820012ULL},
        {36, 0x0000080011001500ULL, 0x0000408020220200ULL},
        {56, 0x0080044180110021ULL, 0x0003440407051000ULL},
        {63, 0x001400810044086AULL, 0x0002081204004200ULL},
    };
    bool verify_only = argc > 1 && strcmp(argv[1], "--verify-given") == 0;
    // 4096 slots fit the largest mask, the 12 bits of a rook in a corner; zero is free as the
    // first round is 1.
    std::vector<uint32_t> stamp(4096, 0);
    uint32_t round = 0;
    for (int kind = 0; kind < 2; kind++) {
        bool rook = kind == 0;
        printf("const uint64_t %s_magic[64] = {\n", rook ? "rook" : "bishop");
        for (int s = 0; s < 64; s++) {
            uint64_t mask = mask_of(s, rook), magic = 0;
            for (const Given& g : given)
                if (g.sq == s) magic = rook ? g.rook : g.bishop;
            // Zero means that no multiplier was given; with --verify-given such squares are
            // printed as zero.
            if (magic) {
                if (!injective(mask, magic, stamp, ++round)) {
                    fprintf(stderr, "given multiplier of square %d is not one-to-one\n", s);
                    return 1;
                }
            } else if (!verify_only) {
                for (;;) {
                    // Anding three draws leaves about one bit in eight set, as sparse multipliers
                    // succeed more often. Given squares draw nothing, so changing the list shifts
                    // the random sequence for the squares after it.
                    uint64_t candidate = next_random() & next_random() & next_random();
                    // A cheap filter before the full subset test: candidates that bring few mask
                    // bits into the top byte, where the index is taken from, are dropped.
                    if (__builtin_popcountll((mask * candidate) >> 56) < 6) continue;
                    if (injective(mask, candidate, stamp, ++round)) { magic = candidate; break; }
                }
            }
            printf("    0x%016" PRIX64 "ULL,%s", magic, (s % 4 == 3) ? "\n" : "");
        }
        printf("};\n");
    }
    return 0;
}
