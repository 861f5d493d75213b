#include "eval/kpk.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "board/bits.h"
#include "board/tables.h"

SquareSet kpk_bitbase[2][64][64];

namespace {

enum KpkValue : uint8_t { UNDECIDED = 0, NOT_WON = 1, WON = 2 };

// Work array [side to move][pawn][strong king][weak king]; side 0 has the pawn.
inline int work_index(int side, int pawn, int strong, int weak) {
    return side << 18 | pawn << 12 | strong << 6 | weak;
}

// The pawn's side to move (the weak king is not in check).
uint8_t examine_strong_to_move(const uint8_t* work, int p, int i, int j) {
    int undecided = 0;
    for (SquareSet moves = king_attacks[i] & ~square_bit(p) & ~king_attacks[j]; moves; moves &= moves - 1) {
        const uint8_t v = work[work_index(1, p, lowest_square(moves), j)];
        if (v == WON) return WON;
        undecided += v == UNDECIDED;
    }
    const int ahead = p + 8;
    if (ahead != i && ahead != j) {
        if (ahead > 55) {
            // The new queen is safe unless the weak king can take it.
            if (!(king_attacks[j] & square_bit(ahead)) || (king_attacks[i] & square_bit(ahead))) return WON;
        } else {
            const uint8_t v = work[work_index(1, ahead, i, j)];
            if (v == WON) return WON;
            undecided += v == UNDECIDED;
            const int two_ahead = p + 16;
            if (ahead <= 23 && two_ahead != i && two_ahead != j) {
                const uint8_t v2 = work[work_index(1, two_ahead, i, j)];
                if (v2 == WON) return WON;
                undecided += v2 == UNDECIDED;
            }
        }
    }
    return undecided ? UNDECIDED : NOT_WON;
}

// The defender to move.
uint8_t examine_weak_to_move(const uint8_t* work, int p, int i, int j) {
    SquareSet moves = king_attacks[j] & ~pawn_attacks[WHITE][p] & ~king_attacks[i];
    if (!moves) return NOT_WON;
    bool undecided = false;
    for (; moves; moves &= moves - 1) {
        // Taking an undefended pawn leads to a position with the weak king on
        // the pawn's square, which is never won.
        const uint8_t v = work[work_index(0, p, i, lowest_square(moves))];
        if (v == NOT_WON) return NOT_WON;
        undecided |= v == UNDECIDED;
    }
    return undecided ? UNDECIDED : WON;
}

uint8_t examine(const uint8_t* work, int side, int p, int i, int j) {
    if (p < 8 || p > 55 || i == j || i == p || j == p) return NOT_WON;
    if (pawn_attacks[WHITE][p] & square_bit(j)) {
        if (side == 0) return NOT_WON;
        if (!(king_attacks[i] & square_bit(p))) return NOT_WON;  // the king takes the pawn
        return examine_weak_to_move(work, p, i, j);
    }
    return side == 0 ? examine_strong_to_move(work, p, i, j) : examine_weak_to_move(work, p, i, j);
}

}  // namespace

void build_kpk_bitbase() {
    const int entries = 2 * 64 * 64 * 64;
    uint8_t* work = (uint8_t*)calloc(entries, 1);
    if (!work) {
        fprintf(stderr, "Vesk Qe: no memory for the king-and-pawn bitbase\n");
        exit(1);
    }
    // Results are written at once, so later entries of a pass see them. The
    // passes end when one decides nothing more. Decided entries are skipped
    // eight at a time: examining an entry reads only entries of the other
    // side to move, so a word's undecided bytes stay as found while it is
    // worked through.
    int previous = -1;
    for (;;) {
        int count = 0;
        for (int side = 0; side < 2; side++)
            for (int p = 0; p < 64; p++)
                for (int i = 0; i < 64; i++)
                    for (int j0 = 0; j0 < 64; j0 += 8) {
                        uint8_t* entries = work + work_index(side, p, i, j0);
                        uint64_t word;
                        memcpy(&word, entries, 8);
                        // The high bit of each zero byte.
                        const uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
                        uint64_t undecided = ~(((word & low7) + low7) | word | low7);
                        for (; undecided; undecided &= undecided - 1) {
                            const int j = j0 + (lowest_square(undecided) >> 3);
                            count++;
                            work[work_index(side, p, i, j)] = examine(work, side, p, i, j);
                        }
                    }
        if (count == 0 || count == previous) break;
        previous = count;
    }
    for (int side = 0; side < 2; side++)
        for (int p = 0; p < 64; p++)
            for (int i = 0; i < 64; i++) {
                SquareSet won = 0;
                for (int j = 0; j < 64; j++)
                    if (work[work_index(side, p, i, j)] == WON) won |= square_bit(j);
                kpk_bitbase[side][p][i] = won;
            }
    free(work);
}
