// Positions from FEN text, the new-game reset and coordinate move text.
#pragma once

#include "board/types.h"

extern PieceCode fen_piece_code[256];
extern const char start_fen[];
extern char move_text[1024];

void init_fen_piece_code();

// Sets up board and record 0 from FEN text. Returns 1 when the text gave a
// usable position; on 0 the previous position is left untouched.
int setup_from_fen(const char* text);

void reset_for_new_game(int clear_hash);

// Writes the move as coordinate text (at most 5 characters and a NUL).
void move_text_write(Move move, char* buffer);

// Reads one move from move_text in the current position; 0 when the text
// does not name two squares.
Move move_text_read();
