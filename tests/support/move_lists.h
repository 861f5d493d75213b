// Test helpers around the generators and the picker, for the side to move of
// the current position (prepared by prepare_node first).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "board/types.h"

int square_of(const char* name);
SquareSet bit_of(const char* name);

// The same move on the colour-mirrored board.
Move mirror_move(Move m);

std::string move_name(Move m);
// "e2e4" becomes "e7e5".
std::string mirror_move_text(const std::string& text);
// "e2e4@0x0E": the move and the top byte of its key.
std::string entry_name(MoveListEntry e);
std::string entry_names(const std::vector<MoveListEntry>& list);

enum Generator { CAPTURES, EVASIONS, CHECKS };

// Prepares the node, sets the target mask and runs one generator into the
// current record's list; returns the entries before the terminator.
std::vector<MoveListEntry> generate(Generator which, SquareSet mask);

// Every move the picker hands out from the given start stage (the node
// prepared first), with the stage the record shows after each call, as the
// searches read it (3 and 4 for the killers).
std::vector<std::pair<Move, int>> picker_output(int start_stage, uint8_t flags = 0);

// Sets up the position, or its colour mirror with the move mirrored, prepares
// the node and reads the move in it.
Move setup_case(const char* fen, const char* move, bool mirrored);

// Whether, after the side to move plays m, its own king (or the other king)
// is attacked, by plain ray walks; the position is restored.
bool king_attacked_after(Move m, bool own_king);

// A move in a position with the answer a test expects, and why.
struct MoveCase {
    const char* fen;
    const char* move;
    int expected;
    const char* why;
};

// The positions of tests/data/perft_positions.txt and the first ones of
// tests/data/game_positions.txt.
std::vector<std::string> sample_positions(size_t from_games);

// Faults found by a check run at every interior node of walks: how many, and
// the first one.
struct Mismatches {
    int count = 0;
    std::string first;
    void add(const std::string& what) {
        if (count++ == 0) first = what;
    }
};

// Walks the tree of the given depth below each position, calling the check
// at every interior node with its legal moves and the mismatch record.
void check_in_walks(const std::vector<std::string>& fens, int depth,
                    void (*check)(const Move* moves, int count, void* mismatches), Mismatches& found);

// The move tests for the side to move of the current position.
bool legal_for_side_to_move(Move m);
int stored_valid_for_side_to_move(Move m);
int gives_check_for_side_to_move(Move m);
