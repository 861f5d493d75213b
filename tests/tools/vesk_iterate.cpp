// Runs the iterative deepening driver on positions in bulk, as "go depth N"
// would: FEN lines in; the driver's own lines out, then one summary line per
// position ("result MOVE SCORE DEPTH NODES").
//   vesk-iterate DEPTH [MULTIPV] < fens
// Every position starts from a new game with cleared tables; a line that is
// not a usable position prints "invalid". The driver's "bestmove" lines are
// part of the output.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "board/position.h"
#include "board/setup.h"
#include "control/process.h"
#include "control/startup.h"
#include "control/time_control.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "search/driver.h"
#include "search/hash.h"
#include "search/root.h"
#include "search/shared_block.h"
#include "tools/tool_engine.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || atoi(argv[1]) < 0) {
        fprintf(stderr, "usage: vesk-iterate DEPTH [MULTIPV] < fens\n");
        return 2;
    }
    const int depth = atoi(argv[1]);
    const int lines = argc == 3 ? atoi(argv[2]) : 1;
    if (!start_tool_engine("vesk-iterate")) return 1;
    char line[4096];
    for (int got; (got = next_tool_position(line, sizeof line)) >= 0;) {
        if (!got) continue;
        no_time_limit = 1;
        hold_best_move = 0;
        max_depth = 2 * depth + 2;
        multipv_count = lines;
        searchmoves_given = 0;
        searching = 1;
        atomic_exchange_i32(&own_process_block().busy, 1);
        search_start_time = tick_count();
        last_info_flush_time = search_start_time;
        if (cur_state->side_to_move == WHITE)
            iterative_search_white();
        else
            iterative_search_black();
        char text[8] = "0000";
        if (root_best_move) move_text_write((Move)root_best_move, text);
        printf("result %s %d %d %llu\n", text, root_best_score, iteration_depth, (unsigned long long)local_nodes);
        fflush(stdout);
    }
    return 0;
}
