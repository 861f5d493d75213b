// vesk-perft DEPTH FEN: counts the leaves of the game tree below the position
// as the searches walk it (every interior node prepared, moves from the
// staged picker, illegal ones skipped) and prints them per root move, in the
// form of stockfish's "go perft", for a line-by-line comparison.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "board/position.h"
#include "board/setup.h"
#include "control/startup.h"
#include "support/perft_walk.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s DEPTH FEN\n", argv[0]);
        return 2;
    }
    const int depth = atoi(argv[1]);
    if (depth < 1 || depth > MAX_PLY - 8) {
        fprintf(stderr, "depth must lie in 1..%d\n", MAX_PLY - 8);
        return 2;
    }
    std::string fen = argv[2];
    for (int i = 3; i < argc; i++) fen += std::string(" ") + argv[i];

    char program[] = "vesk-perft";
    char* role_argv[] = {program, nullptr};
    determine_role(1, role_argv);
    if (!init_tables()) return 1;
    reset_for_new_game(0);
    if (!setup_from_fen(fen.c_str())) {
        fprintf(stderr, "position not accepted: %s\n", fen.c_str());
        return 2;
    }

    uint64_t total = 0;
    for (const DivideLine& line : perft_divide(depth)) {
        char text[8];
        move_text_write(line.move, text);
        printf("%s: %llu\n", text, (unsigned long long)line.nodes);
        total += line.nodes;
    }
    printf("\nNodes searched: %llu\n", (unsigned long long)total);
    return 0;
}
