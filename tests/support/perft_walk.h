// A walk of the game tree the way the searches walk it: each node is prepared
// (its summary sets filled), its moves come from the staged picker (the
// evasion stage in check, else the capture stage) and only moves that pass
// the legality test are followed.
#pragma once

#include <cstdint>
#include <vector>

#include "board/types.h"

struct WalkOptions {
    // Also walks, beside each queen promotion, the rook, bishop and knight
    // promotions that the engine leaves out, so that the counts can be
    // compared with those of a generator that lists every promotion.
    bool add_underpromotions = false;
    // Gives each node the quiet moves of the last node on its ply as killers,
    // as a search would: they often do not fit the new position.
    bool killers_from_siblings = false;
    // Called at every interior node, in its position, with the legal moves the
    // picker gave (without the added promotions).
    void (*visit)(const Move* moves, int count, void* context) = nullptr;
    void* context = nullptr;
};

struct DivideLine {
    Move move;
    uint64_t nodes;
};

// Leaf count of the tree of the given depth (at least 1) below the current
// position, and the same per root move.
uint64_t perft(int depth, const WalkOptions& options = WalkOptions());
std::vector<DivideLine> perft_divide(int depth, const WalkOptions& options = WalkOptions());

// The legal moves of the current position as the picker gives them.
std::vector<Move> picked_legal_moves(const WalkOptions& options = WalkOptions());

// Whether the side to move is in check, by the prepared summaries.
bool side_to_move_in_check();
