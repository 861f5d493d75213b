// Who this process is: parent or child, and its place among the processes.
#pragma once

#include <cstdint>

extern int32_t has_popcnt;
extern int32_t is_parent;
extern int32_t is_child;
extern int32_t own_process_id;
extern int32_t object_id;       // the parent's process id, in every shared object's name
extern int32_t process_index;   // 0 in the parent, 1..15 in the children
extern int32_t startup_count;   // passes through the hash set-up and child start
extern int32_t logical_processor_count;
extern int32_t process_count;   // processes in use, parent included (1..16)
extern int32_t input_is_console;  // standard input is a terminal
