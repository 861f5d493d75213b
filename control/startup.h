// Start-up of a process: who it is, its shared objects and its tables, its
// children, and the restart after an option change.
#pragma once

#include <setjmp.h>
#include <stdint.h>

#include "platform/processes.h"
#include "platform/shared_memory.h"

extern SharedMapping material_mapping;
extern SharedMapping magic_mapping;
extern SharedMapping hash_mapping;
extern SharedMapping pv_hash_mapping;

extern int32_t hash_ready;
extern int32_t input_is_console;  // standard input is a terminal
extern pid_t child_process_handles[15];  // child k in slot k - 1, 0 when none
extern ProcessorSet allowed_processors;  // where the engine may run, as it started

// The main hash is never made smaller than this when memory is short.
const int32_t MIN_HASH_ENTRIES = 1 << 16;

// Reads the role from the command line ("child <parent id> <index>").
void determine_role(int argc, char** argv);

// The processors: count, default process count and this process's pin.
void set_up_processors();

// The processor of the allowed set on which the process of this index runs
// when the processes are pinned.
int32_t processor_for_index(const ProcessorSet* allowed, int32_t index);

// Builds every table in start-up order; the parent creates and fills the
// shared ones, a child maps them. Returns false when a child cannot map what
// it needs.
bool init_tables();

// Formats the name of a shared object ("VESK_MAGIC_%d" with the parent's id).
void shared_object_name(char* buffer, unsigned size, const char* format);

// The parent creates and zeroes the shared block and writes its header; a
// child maps it.
bool init_shared_block();

// The main hash and the PV hash: the parent makes the main hash when it is
// asked to (hash_realloc_pending) and the PV hash once; a child takes the
// sizes from the shared block and maps them. Returns false when a child
// cannot map them.
bool init_hash_tables();

// Everything before the restart point: role, processors, the shared block
// and the tables. A child that cannot join its parent ends here.
void start_up(int argc, char** argv);

// From the restart point on: the hash tables, the new-game reset, the
// children, the console and the command loop. Never returns.
[[noreturn]] void run_engine();

// The restart after an option change that needs new processes or a new main
// hash. request_restart() restarts at once when no search runs and no best
// move is pending; otherwise restart_pending stays set and the command loop
// restarts once the search has ended with its "bestmove".
extern jmp_buf restart_point;
extern int32_t restart_pending;
void request_restart();

// Tells every child to exit, ends it and reaps it ("quit" and every other
// way out of the parent).
void end_children();
