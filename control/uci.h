// The UCI command reader and the option table.
#pragma once

#include <cstdint>

extern char input_line[65536];
extern int32_t stop_requested;
extern int32_t hash_realloc_pending;
extern int32_t requested_process_count;
extern int32_t ponder_option;
extern int32_t cpu_time_option;
extern int32_t large_pages_option;

// Reads one line of input and carries it out. In a child it only polls
// (poll_and_help with the same argument). May leave by a non-local jump.
void read_and_dispatch_command(int32_t nested);

// Carries out one line of input (already without its line end).
void execute_command(const char* line);

// The commands that take arguments, on their whole line.
void position_command(const char* line);
void setoption_command(const char* line);

// Flushes standard output; a reader that has gone ends the engine.
void flush_output();

// Ends the engine and its child processes with exit code 0.
[[noreturn]] void end_engine();

// A word of a command line: its first character and its length (0 at the
// end of the line). Words are separated by blanks and tabs.
struct Word {
    const char* text;
    int32_t length;
};

Word first_word(const char* line);
Word word_after(Word word);
bool word_is(Word word, const char* name);
// The number at the start of the word, like atoi, but saturating instead of
// overflowing, then clamped to low..high; text that is no number gives 0.
int64_t word_number64(Word word);
// Whether the word begins with a number (a sign and a digit, or a digit).
bool word_is_number(Word word);
int32_t word_number(Word word, int32_t low, int32_t high);
