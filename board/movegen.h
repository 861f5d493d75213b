// Move generators: captures and promotions, replies to check, quiet checks.
// They read the attack and pin sets that the evaluation left in the current
// record, so a node is evaluated before its moves are generated.
#pragma once

#include "board/position.h"
#include "board/tables.h"
#include "board/types.h"

// Ordering key of a capture by [mover][victim]: (victim class * 8 + mover
// class) << 24, so the most valuable victim comes first and, among equal
// victims, the cheapest mover.
extern int32_t capture_order_key[16][16];
void init_capture_order_key();

const int32_t KEY_QUEEN_PROMOTION = 0x21000000;
const int32_t KEY_DISCOVERED_CHECK = 0x40000000;
const SquareSet ALL_SQUARES = ~(SquareSet)0;

// Each writes entries from `list` on, which must lie in the current record's
// move list, ends them with a 0 entry and returns its address. A list never
// passes the record's last entry: in a position with more moves than fit, the
// surplus is dropped.
template <int Us> MoveListEntry* list_captures(MoveListEntry* list);
template <int Us> MoveListEntry* list_evasions(MoveListEntry* list);
template <int Us> MoveListEntry* list_checks(MoveListEntry* list);

inline MoveListEntry* list_captures_white(MoveListEntry* list) { return list_captures<WHITE>(list); }
inline MoveListEntry* list_captures_black(MoveListEntry* list) { return list_captures<BLACK>(list); }
inline MoveListEntry* list_evasions_white(MoveListEntry* list) { return list_evasions<WHITE>(list); }
inline MoveListEntry* list_evasions_black(MoveListEntry* list) { return list_evasions<BLACK>(list); }
inline MoveListEntry* list_checks_white(MoveListEntry* list) { return list_checks<WHITE>(list); }
inline MoveListEntry* list_checks_black(MoveListEntry* list) { return list_checks<BLACK>(list); }

// Appends entries to a move list of the current record, keeping its last
// entry free for the terminator.
struct MoveListWriter {
    MoveListEntry* out;
    MoveListEntry* last;
    explicit MoveListWriter(MoveListEntry* list)
        : out(list), last(cur_state->move_list + MOVE_LIST_SIZE - 1) {}
    void add(int32_t key, Move move) {
        *out = key | move;
        out += out < last;
    }
    MoveListEntry* finish() {
        *out = 0;
        return out;
    }
};

// Pawn geometry seen from one side: ranks counted from the side's own first
// rank (0), steps forward and diagonally forward.
template <int Us> struct PawnSteps {
    static const int up = Us == WHITE ? 8 : -8;
    static const int up_high_file = Us == WHITE ? 9 : -7;
    static const int up_low_file = Us == WHITE ? 7 : -9;
    static SquareSet shift(SquareSet b, int by) { return by > 0 ? b << by : b >> -by; }
    static SquareSet rank(int relative) { return rank_mask[Us == WHITE ? relative : 7 - relative]; }
};
