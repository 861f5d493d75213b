// What the bulk search tools share: the engine's tables with a small main
// hash, and the positions they read on standard input.
#pragma once

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "board/setup.h"
#include "control/process.h"
#include "control/startup.h"
#include "platform/input.h"
#include "search/hash.h"

// Builds the tables of one process. A smaller main hash than the engine's
// keeps the clearing per position cheap, and the search's poll reads commands
// from a pipe of its own that stays empty and open (the positions come on
// standard input).
inline bool start_tool_engine(const char* name) {
    char program[64];
    snprintf(program, sizeof program, "%s", name);
    char* role_argv[] = {program, nullptr};
    determine_role(1, role_argv);
    hash_entry_count = 1 << 20;
    if (!init_tables() || !init_shared_block() || !init_hash_tables()) return false;
    int quiet[2];
    if (pipe(quiet) != 0) return false;
    input_stream_init(&standard_input, quiet[0]);
    return true;
}

// The next position of the input, set up in a new game with cleared tables:
// 1, 0 for a line that is no usable position ("invalid" is printed), -1 at the
// end. Blank lines and lines starting with # are passed over.
inline int next_tool_position(char* line, int size) {
    while (fgets(line, size, stdin)) {
        line[strcspn(line, "\r\n")] = 0;
        const char* p = line;
        while (*p == ' ' || *p == '\t') p++;
        if (!*p || *p == '#') continue;
        reset_for_new_game(1);
        if (setup_from_fen(p)) return 1;
        printf("invalid\n");
        return 0;
    }
    return -1;
}
