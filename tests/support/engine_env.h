// Test support: the engine's tables, built once for the whole test binary,
// and small helpers shared by the tests.
#pragma once

#include <string>
#include <vector>

#include "board/types.h"

// Sets up the position or fails the calling test.
void setup_or_fail(const std::string& fen);

// FEN text of the current position (counters: reversible plies and 1).
std::string position_to_fen();

// The colour-mirrored FEN: board flipped top to bottom, colours, side to
// move, castling rights and en-passant square exchanged.
std::string mirror_fen(const std::string& fen);

// Reads a move in coordinate text in the current position.
Move parse_move(const std::string& text);

// Makes a move for the side to move / takes it back.
void make_for_side_to_move(Move move);
void unmake_for_side_that_moved(Move move);

// Lines of a file under tests/data.
std::vector<std::string> read_data_lines(const std::string& name);

std::vector<std::string> split_words(const std::string& line);
// The words with one space between them.
std::string join_words(const std::vector<std::string>& words);
