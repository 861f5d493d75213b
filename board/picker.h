// The staged move picker: hands out a node's moves one at a time, generating
// each stage only when the one before is used up. All its state lives in the
// current record, so each ply resumes where it stopped.
#pragma once

#include "board/position.h"
#include "board/types.h"

// Picker stages (PlyState.picker_stage). The search starts a node at
// STAGE_CAPTURES, STAGE_EVASIONS when in check, or STAGE_FUTILITY_CAPTURES.
enum PickerStage : int {
    STAGE_CAPTURES = 0,
    STAGE_GOOD_CAPTURES = 1,
    STAGE_KILLER1 = 2,
    STAGE_KILLER2 = 3,
    STAGE_QUIET_GENERATION = 4,
    STAGE_QUIET = 5,
    STAGE_BAD_CAPTURES_START = 6,
    STAGE_BAD_CAPTURES = 7,
    STAGE_EVASIONS = 8,
    STAGE_EVASION_PICKS = 9,
    STAGE_FUTILITY_CAPTURES = 10,
    STAGE_FUTILITY_CAPTURE_PICKS = 11,
    STAGE_QUIET_CHECKS = 12,
    STAGE_QUIET_CHECK_PICKS = 13,
};

const uint8_t PICK_UNSORTED = 1;  // PlyState.picker_flags: remaining quiet moves in list order

// [moving PieceCode][target]: high byte cut-offs, low byte tries (never 0).
extern uint16_t quiet_history[16][64];

void reset_quiet_history();

// Cut-offs * 256 / tries, 0 to 256.
inline int32_t history_ratio(int code, int to) {
    const uint16_t entry = quiet_history[code][to];
    return (entry & 0xFF00) / (entry & 0x00FF);
}

// Picks the highest entry from the cursor on (the first of equal ones),
// swaps it to the cursor and advances; 0 when the cursor is at the end.
Move take_best_move();

// Keys the quiet entries of a terminated list: killers, then history.
void set_quiet_order_keys(MoveListEntry* list);

template <int Us> Move next_staged_move();

inline Move next_staged_move_white() { return next_staged_move<WHITE>(); }
inline Move next_staged_move_black() { return next_staged_move<BLACK>(); }
