// Scores positions in bulk: reads FEN lines on standard input and prints the
// evaluation of each from the side to move's view, one integer per line
// ("invalid" for a line that is not a usable position, nothing for a blank
// line). With --software-count the evaluation without the population-count
// instruction is used even where the processor has it.
#include <stdio.h>
#include <string.h>

#include "board/position.h"
#include "board/setup.h"
#include "control/process.h"
#include "control/startup.h"
#include "eval/evaluate.h"

int main(int argc, char** argv) {
    char program[] = "vesk-eval";
    char* role_argv[] = {program, nullptr};
    determine_role(1, role_argv);
    if (!init_tables()) return 1;
    reset_for_new_game(1);
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--software-count") == 0) {
            has_popcnt = 0;
        } else {
            fprintf(stderr, "usage: vesk-eval [--software-count] < fens\n");
            return 2;
        }
    }
    char line[4096];
    while (fgets(line, sizeof line, stdin)) {
        line[strcspn(line, "\r\n")] = 0;
        const char* p = line;
        while (*p == ' ' || *p == '\t') p++;
        if (!*p || *p == '#') continue;
        if (!setup_from_fen(p)) {
            printf("invalid\n");
            continue;
        }
        cur_state->eval_key = ~cur_state->key;
        evaluate_position();
        printf("%d\n", cur_state->eval_score);
    }
    return 0;
}
