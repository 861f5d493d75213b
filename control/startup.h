// Start-up of a process: who it is, its shared objects and its tables.
#pragma once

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
