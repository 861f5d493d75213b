// The engine with its process count given on the command line, for tests of
// the child processes before "Threads" can be set:
//   vesk-processes COUNT     (the children it starts are this tool too)
#include <stdlib.h>
#include <string.h>

#include "control/process.h"
#include "control/startup.h"
#include "search/shared_block.h"

int main(int argc, char** argv) {
    const bool child = argc > 1 && strncmp(argv[1], "child", 5) == 0;
    int count = child ? 0 : (argc > 1 ? atoi(argv[1]) : 1);
    char* engine_argv[] = {argv[0], nullptr};
    if (child) start_up(argc, argv);
    else start_up(1, engine_argv);
    if (!child) {
        if (count < 1) count = 1;
        if (count > MAX_PROCESSES) count = MAX_PROCESSES;
        process_count = count;
        shared_block->process_count = count;
    }
    run_engine();
}
