// Searches positions in bulk: FEN lines in, one line per position out.
//   vesk-search DEPTH < fens
// DEPTH 0: the quiescence search of the side to move (its evasion search in
// check) with the widest window, printed as "SCORE NODES". DEPTH 2 or more:
// the PV search to that depth in half-plies, printed as "SCORE NODES MOVE".
// Every position starts from a new game with cleared tables; a line that is
// not a usable position prints "invalid".
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "board/position.h"
#include "board/setup.h"
#include "control/process.h"
#include "control/startup.h"
#include "eval/evaluate.h"
#include "search/hash.h"
#include "search/search.h"
#include "tools/tool_engine.h"

int main(int argc, char** argv) {
    if (argc != 2 || (atoi(argv[1]) != 0 && atoi(argv[1]) < 2)) {
        fprintf(stderr, "usage: vesk-search DEPTH < fens   (DEPTH 0, or 2 and more)\n");
        return 2;
    }
    const int depth = atoi(argv[1]);
    if (!start_tool_engine("vesk-search")) return 1;
    char line[4096];
    for (int got; (got = next_tool_position(line, sizeof line)) >= 0;) {
        if (!got) continue;
        local_nodes = 0;
        const int white = cur_state->side_to_move == WHITE;
        if (depth == 0) {
            evaluate_position();
            const bool in_check = white ? side_in_check<WHITE>(cur_state) : side_in_check<BLACK>(cur_state);
            int32_t score;
            if (in_check)
                score = white ? quiescence_search_evasion_white(-32760, 32760, 1, CHILD_FLAGS)
                              : quiescence_search_evasion_black(-32760, 32760, 1, CHILD_FLAGS);
            else
                score = white ? quiescence_search_white(-32760, 32760, 1, CHILD_FLAGS)
                              : quiescence_search_black(-32760, 32760, 1, CHILD_FLAGS);
            printf("%d %llu\n", score, (unsigned long long)local_nodes);
        } else {
            const int32_t score = white ? pv_search_white(-32760, 32760, depth, 0) : pv_search_black(-32760, 32760, depth, 0);
            char text[8] = "0000";
            if (ply_states[0].best_move) move_text_write((Move)ply_states[0].best_move, text);
            printf("%d %llu %s\n", score, (unsigned long long)local_nodes, text);
        }
        fflush(stdout);
    }
    return 0;
}
