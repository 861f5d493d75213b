// Evaluation speed: evaluates a fixed list of positions many times, with the
// evaluation cache defeated (the pawn hash still helps, as in a search), and
// prints evaluations per second for each variant the processor can run.
//
// Usage: eval-bench [rounds] [positions file]; default 2000 rounds over
// tests/data/eval_positions.txt.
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

namespace {

// A position set up once and kept whole, so the timed loop copies it instead of parsing the FEN
// again.
struct Stored {
    Board board;
    PlyState state;
};

// A file that cannot be opened gives an empty list, which main reports. Lines that setup_from_fen
// refuses are skipped; an accepted one is left in board and ply_states[0], from where it is
// copied.
std::vector<Stored> load(const char* path) {
    std::vector<Stored> positions;
    FILE* f = fopen(path, "r");
    if (!f) return positions;
    char line[4096];
    while (fgets(line, sizeof line, f)) {
        // Cuts at the first CR or LF, so files with either line ending load alike.
        line[strcspn(line, "\r\n")] = 0;
        if (!line[0] || line[0] == '#') continue;
        if (!setup_from_fen(line)) continue;
        Stored s;
        s.board = board;
        s.state = ply_states[0];
        positions.push_back(s);
    }
    fclose(f);
    return positions;
}

// Times one variant over all positions, copying included, and adds up the scores so that main can
// compare the variants.
double run(std::vector<Stored>& positions, int rounds, void (*evaluate)(), long long& checksum) {
    auto start = std::chrono::steady_clock::now();
    long long sum = 0;
    for (int round = 0; round < rounds; round++) {
        for (Stored& s : positions) {
            board = s.board;
            cur_state = &ply_states[0];
            // Only the fields the evaluation reads; the rest stay from the last copy.
            PlyState* st = cur_state;
            memcpy(st->slider_attacks, s.state.slider_attacks, sizeof st->slider_attacks);
            st->key = s.state.key;
            st->pawn_key = s.state.pawn_key;
            // Reset for each position, because the same ply record is reused and would still hold
            // what the last evaluation left.
            st->eval_key = 0;
            st->side_to_move = s.state.side_to_move;
            st->castling_rights = s.state.castling_rights;
            st->reversible_plies = s.state.reversible_plies;
            st->material_index = s.state.material_index;
            st->pst_sum = s.state.pst_sum;
            st->last_move = 0;
            evaluate();
            sum += st->eval_score;
        }
    }
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    checksum = sum;
    // For example, 2000 rounds over 50 positions in 0.5 seconds give 200000 evaluations per
    // second.
    return (double)rounds * (double)positions.size() / seconds;
}

// Forces the path without the popcount instruction for one call, then restores the flag, since
// main tests has_popcnt afterwards to decide on the second run.
void software_variant() {
    int saved = has_popcnt;
    has_popcnt = 0;
    evaluate_position();
    has_popcnt = saved;
}

}  // namespace

int main(int argc, char** argv) {
    char program[] = "eval-bench";
    char* role_argv[] = {program, nullptr};
    // The role is determined from a made-up command line holding just the program name, so the
    // bench's own arguments are not taken for engine ones.
    determine_role(1, role_argv);
    if (!init_tables()) return 1;
    reset_for_new_game(1);
    int rounds = argc > 1 ? atoi(argv[1]) : 2000;
    std::string path = argc > 2 ? argv[2] : std::string(VESK_TEST_DATA_DIR) + "/eval_positions.txt";
    std::vector<Stored> positions = load(path.c_str());
    if (positions.empty()) {
        fprintf(stderr, "no positions in %s\n", path.c_str());
        return 1;
    }
    long long soft_sum = 0, hard_sum = 0;
    double soft = run(positions, rounds, software_variant, soft_sum);
    printf("positions %zu, rounds %d\n", positions.size(), rounds);
    printf("evaluate_position, has_popcnt 0: %.0f evaluations/s\n", soft);
    // The popcount variant runs only where the flag says the processor has the instruction.
    if (has_popcnt) {
        double hard = run(positions, rounds, evaluate_position_popcnt, hard_sum);
        printf("evaluate_position_popcnt:        %.0f evaluations/s\n", hard);
        // Both runs cover the same positions and rounds, so their score sums must be equal; a
        // difference makes the bench fail.
        if (hard_sum != soft_sum) {
            printf("the variants disagree\n");
            return 1;
        }
    }
    return 0;
}
