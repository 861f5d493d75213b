// Child processes of the engine: started from the own executable, tied to
// the parent's life, and ended and reaped by it.
#pragma once

#include <sched.h>
#include <stdint.h>
#include <sys/types.h>

// In the parent, first thing: notes the signals it was started with ignored
// (nohup's SIGHUP, for one), which its children go on ignoring.
void processes_note_ignored_signals();

// Starts the own executable (/proc/self/exe) with the arguments "child",
// parent_id and index, standard input, output and error on /dev/null, every
// signal at its default action but those the parent was started ignoring.
// Returns 0 and the process id, or the system's error code.
int process_spawn_child(int32_t parent_id, int32_t index, pid_t* pid);

// In a child, first thing: the child is killed when its parent ends, runs
// at the lowest priority and keeps no descriptor of the parent's other than
// the standard ones and the shared objects' slots [keep_from, keep_to].
// Returns false when the parent (parent_id) is gone already.
bool process_become_child(int32_t parent_id, int keep_from, int keep_to);

// Kills the process and waits until it has ended; no zombie remains.
void process_terminate_and_reap(pid_t pid);

// Whether a process of this user runs its part: running, ready or sleeping;
// or not: stopped (by a signal or a debugger), or ended (a zombie or gone).
enum ProcessRun { PROCESS_RUNS, PROCESS_STOPPED, PROCESS_ENDED };
ProcessRun process_run_state(pid_t pid);

// Processors: the set this process may run on, as a list of processor
// numbers in ascending order.
struct ProcessorSet {
    int32_t count;
    int32_t cpus[CPU_SETSIZE];
};

// The processors this process may run on now.
void processors_allowed(ProcessorSet* set);

// Parses a processor list in the kernel's format ("0-3,8,10-11").
bool processor_list_parse(const char* text, ProcessorSet* set);

// Whether the first processor of the set shares its core with another
// processor of the set (the kernel's topology under /sys).
bool processors_share_first_core(const ProcessorSet* set);

// Runs this process on the given processor numbers.
bool processors_pin(const int32_t* cpus, int32_t count);
