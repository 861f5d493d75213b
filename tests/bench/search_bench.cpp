// Quiescence speed: runs the quiescence search of the side to move, with the
// widest window, on every position of a file, round after round, and prints
// the nodes (moves made) per second of the best round.
//
// Usage: search-bench [rounds] [positions file]; default 20 rounds over
// tests/data/game_positions.txt. Each round starts from cleared hash tables,
// so every round searches the same nodes.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include "board/position.h"
#include "board/setup.h"
#include "control/process.h"
#include "control/startup.h"
#include "eval/evaluate.h"
#include "search/hash.h"
#include "search/search.h"

namespace {

std::vector<std::string> load(const char* path) {
    std::vector<std::string> fens;
    FILE* f = fopen(path, "r");
    if (!f) return fens;
    char line[4096];
    while (fgets(line, sizeof line, f)) {
        line[strcspn(line, "\r\n")] = 0;
        if (!line[0] || line[0] == '#') continue;
        if (setup_from_fen(line)) fens.push_back(line);
    }
    fclose(f);
    return fens;
}

int32_t search_position() {
    evaluate_position();
    if (cur_state->side_to_move == WHITE)
        return side_in_check<WHITE>(cur_state) ? quiescence_search_evasion_white(-32760, 32760, 1, CHILD_FLAGS)
                                               : quiescence_search_white(-32760, 32760, 1, CHILD_FLAGS);
    return side_in_check<BLACK>(cur_state) ? quiescence_search_evasion_black(-32760, 32760, 1, CHILD_FLAGS)
                                           : quiescence_search_black(-32760, 32760, 1, CHILD_FLAGS);
}

}  // namespace

int main(int argc, char** argv) {
    char program[] = "search-bench";
    char* role_argv[] = {program, nullptr};
    determine_role(1, role_argv);
    if (!init_tables() || !init_shared_block() || !init_hash_tables()) return 1;
    const int rounds = argc > 1 ? atoi(argv[1]) : 20;
    const std::string path = argc > 2 ? argv[2] : std::string(VESK_TEST_DATA_DIR) + "/game_positions.txt";
    const std::vector<std::string> fens = load(path.c_str());
    if (fens.empty() || rounds < 1) {
        fprintf(stderr, "no positions in %s\n", path.c_str());
        return 1;
    }
    double best = 0;
    uint64_t first_nodes = 0;
    long long first_sum = 0;
    for (int round = 0; round < rounds; round++) {
        reset_for_new_game(1);
        uint64_t nodes = 0;
        long long sum = 0;
        double seconds = 0;
        for (const std::string& fen : fens) {
            setup_from_fen(fen.c_str());
            local_nodes = 0;
            // The set-up is not timed: the root's evaluation and the search are.
            const auto start = std::chrono::steady_clock::now();
            sum += search_position();
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            nodes += local_nodes;
        }
        if (round == 0) {
            first_nodes = nodes;
            first_sum = sum;
        } else if (nodes != first_nodes || sum != first_sum) {
            printf("round %d searched differently from the first\n", round);
            return 1;
        }
        const double rate = seconds > 0 ? (double)nodes / seconds : 0;
        if (rate > best) best = rate;
    }
    printf("positions %zu, rounds %d, nodes per round %llu, score sum %lld\n", fens.size(), rounds,
           (unsigned long long)first_nodes, first_sum);
    printf("quiescence: %.0f nodes/s (best round)\n", best);
    return 0;
}
