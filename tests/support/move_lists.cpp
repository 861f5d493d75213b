/*
 * Wraps the engine's generators, staged picker and move tests so that tests need not choose
 * between the white and black versions. The wrappers read the side to move from the current
 * record, and those that list moves prepare the node first, because generation reads sets left
 * there by the evaluation. Mirroring helpers let one written case serve both colours. The sampling
 * and walking helpers at the end apply a check across many positions.
 */
#include "support/move_lists.h"

#include <cstdio>

#include "board/legal.h"
#include "board/move_tests.h"
#include "board/movegen.h"
#include "board/picker.h"
#include "board/position.h"
#include "board/setup.h"
#include "support/engine_env.h"
#include "support/node_summary.h"
#include "support/perft_walk.h"
#include "support/reference_summary.h"

// Files count by 1 and ranks by 8 from a1 = 0, so "e4" is 4 + 8 * 3 = 28.
int square_of(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }
SquareSet bit_of(const char* name) { return (SquareSet)1 << square_of(name); }

// The two squares take six bits each, and XOR with 56 flips the rank and keeps the file: e2 is 12,
// and 12 ^ 56 = 52 is e7. Bits above the squares stay as they are.
Move mirror_move(Move m) { return (Move)(m ^ ((56 << 6) | 56)); }

std::string move_name(Move m) {
    char t[8];
    move_text_write(m, t);
    return t;
}

// Only the two rank digits change, '2' to '7' for example; a promotion letter at the end is kept.
std::string mirror_move_text(const std::string& text) {
    std::string t = text;
    t[1] = (char)('1' + '8' - t[1]);
    t[3] = (char)('1' + '8' - t[3]);
    return t;
}

// The key byte is the top eight bits, printed as two hex digits: a byte of 14 on e2e4 gives
// "e2e4@0E".
std::string entry_name(MoveListEntry e) {
    char key[16];
    snprintf(key, sizeof key, "@%02X", (unsigned)e >> 24);
    return move_name((Move)e) + key;
}

std::string entry_names(const std::vector<MoveListEntry>& list) {
    std::string s;
    for (MoveListEntry e : list) s += (s.empty() ? "" : " ") + entry_name(e);
    return s;
}

std::vector<MoveListEntry> generate(Generator which, SquareSet mask) {
    prepare_node();
    // Set after prepare_node, so nothing done there can replace the caller's mask.
    cur_state->capture_targets = mask;
    MoveListEntry* list = cur_state->move_list;
    const bool white = cur_state->side_to_move == WHITE;
    MoveListEntry* end;
    if (which == CAPTURES) end = white ? list_captures_white(list) : list_captures_black(list);
    else if (which == EVASIONS) end = white ? list_evasions_white(list) : list_evasions_black(list);
    else end = white ? list_checks_white(list) : list_checks_black(list);
    // Copied out because the record's list is reused when moves are next generated there; the
    // generator's return value marks the end.
    return std::vector<MoveListEntry>(list, end);
}

std::vector<std::pair<Move, int>> picker_output(int start_stage, uint8_t flags) {
    prepare_node();
    cur_state->picker_stage = (uint8_t)start_stage;
    cur_state->picker_flags = flags;
    std::vector<std::pair<Move, int>> out;
    const bool white = cur_state->side_to_move == WHITE;
    // A zero move ends the loop. The stage is read after the call, so it belongs to the move just
    // handed out.
    while (const Move m = white ? next_staged_move_white() : next_staged_move_black())
        out.push_back({m, cur_state->picker_stage});
    return out;
}

bool legal_for_side_to_move(Move m) {
    return cur_state->side_to_move == WHITE ? move_is_legal_white(m) : move_is_legal_black(m);
}

int stored_valid_for_side_to_move(Move m) {
    return cur_state->side_to_move == WHITE ? stored_move_valid_white(m) : stored_move_valid_black(m);
}

int gives_check_for_side_to_move(Move m) {
    return cur_state->side_to_move == WHITE ? move_checks_white(m) : move_checks_black(m);
}

Move setup_case(const char* fen, const char* move, bool mirrored) {
    setup_or_fail(mirrored ? mirror_fen(fen) : std::string(fen));
    prepare_node();
    return parse_move(mirrored ? mirror_move_text(move) : std::string(move));
}

// The side is noted before the move is made, since making it changes side_to_move. King sets sit
// at index 14 for white and 15 for black, and are tested against the other colour's attacks from
// the reference summary, independently of the engine's own sets.
bool king_attacked_after(Move m, bool own_king) {
    const int us = cur_state->side_to_move;
    const int king = own_king ? us : us ^ 1;
    make_for_side_to_move(m);
    const ReferenceSummary r = reference_summary();
    const bool attacked = (board.piece_bits[14 + king] & (king == WHITE ? r.black_attacks : r.white_attacks)) != 0;
    unmake_for_side_that_moved(m);
    return attacked;
}

std::vector<std::string> sample_positions(size_t from_games) {
    std::vector<std::string> fens;
    // A line in this file starts with a depth and a space, which are cut off to leave the FEN.
    for (const std::string& line : read_data_lines("perft_positions.txt")) fens.push_back(line.substr(line.find(' ') + 1));
    const std::vector<std::string> games = read_data_lines("game_positions.txt");
    for (size_t i = 0; i < games.size() && i < from_games; i++) fens.push_back(games[i]);
    return fens;
}

// The check receives found as an untyped pointer and must cast it back to Mismatches. One record
// serves the whole run, so its first fault may come from any of the positions.
void check_in_walks(const std::vector<std::string>& fens, int depth,
                    void (*check)(const Move* moves, int count, void* mismatches), Mismatches& found) {
    WalkOptions o;
    o.visit = check;
    o.context = &found;
    for (const std::string& fen : fens) {
        setup_or_fail(fen);
        perft(depth, o);
    }
}
