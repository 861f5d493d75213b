// Start-up of a process: who it is, its shared objects and its tables.
#pragma once

#include <setjmp.h>
#include <stdint.h>

#include "platform/shared_memory.h"

extern SharedMapping material_mapping;
extern SharedMapping magic_mapping;

// Reads the role from the command line ("child <parent id> <index>").
void determine_role(int argc, char** argv);

// Builds every table in start-up order; the parent creates and fills the
// shared ones, a child maps them. Returns false when a child cannot map what
// it needs.
bool init_tables();

// Formats the name of a shared object ("VESK_MAGIC_%d" with the parent's id).
void shared_object_name(char* buffer, unsigned size, const char* format);

// Start-up step 8: the parent creates and zeroes the shared block and writes
// its header; a child maps it.
bool init_shared_block();

// Start-up step 12: the main hash and the PV hash, zero when the parent makes
// them; a child takes the sizes from the shared block and maps them.
bool init_hash_tables();

// The restart after an option change that needs new processes or a new main
// hash. request_restart() restarts at once when no search runs and no best
// move is pending; otherwise restart_pending stays set and the command loop
// restarts once the search has ended with its "bestmove".
extern jmp_buf restart_point;
extern int32_t restart_pending;
void request_restart();

// Standard input is a terminal (the root search then reports every change).
extern int32_t input_is_console;

// Tells every child process to exit and ends it ("quit", end of input).
void end_children();
