// Plainly computed attack and pin summaries of the current position, written
// without the engine's tables beyond the square geometry, to check what the
// evaluation leaves in the ply record.
#pragma once

#include "board/types.h"

struct ReferenceSummary {
    SquareSet white_attacks, black_attacks;
    SquareSet white_pawn_attacks, black_pawn_attacks;
    SquareSet white_slider_blockers, black_slider_blockers;
    // Men under threat: pieces attacked by an enemy pawn, queens attacked by
    // a rook or minor, rooks attacked by a minor, and men the enemy attacks
    // and their own side does not.
    SquareSet threatened_men;
    // Attackers of the enemy king's zone: one for the pawns together, one
    // for each queen, rook, bishop and knight.
    int white_king_attackers, black_king_attackers;
};

ReferenceSummary reference_summary();

// Squares a slider of the given code on s reaches on the current board, by
// walking its rays.
SquareSet reference_slider_attacks(int code, int s);
