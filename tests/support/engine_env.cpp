/*
 * Builds the engine once per test binary and gives tests helpers that work on its global current
 * position. The environment object runs before the first test; after that, setup_or_fail or
 * setup_from_fen chooses the position, and the move helpers and position_to_fen act on whatever is
 * current. The FEN mirroring and word helpers are pure text work and need no engine state.
 */
#include "support/engine_env.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "board/make.h"
#include "board/position.h"
#include "board/setup.h"
#include "control/process.h"
#include "control/startup.h"
#include "platform/input.h"

namespace {

class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        char program[] = "vesk_unit_tests";
        char* argv[] = {program, nullptr};
        determine_role(1, argv);
        ASSERT_TRUE(init_tables());
        ASSERT_TRUE(init_shared_block());
        ASSERT_TRUE(init_hash_tables());
        reset_for_new_game(1);
        // The searches' poll reads commands from standard input, and its end
        // ends the process with exit code 0, which would pass for success:
        // the tests give it a pipe of its own that stays empty and open.
        int quiet[2];
        ASSERT_EQ(pipe(quiet), 0);
        input_stream_init(&standard_input, quiet[0]);
    }
};

// Registered during static initialization, before main runs the tests. GoogleTest owns the object,
// so it must not be deleted here.
const ::testing::Environment* const engine_environment =
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

}  // namespace

// A failed ASSERT returns from this helper only; the caller goes on unless it checks for a fatal
// failure.
void setup_or_fail(const std::string& fen) {
    ASSERT_EQ(setup_from_fen(fen.c_str()), 1) << fen;
}

std::string position_to_fen() {
    // Indexed by piece code: even codes are white, odd ones black, and bishops have two codes per
    // colour (6 and 8, 7 and 9).
    static const char letters[] = "..PpNnBbBbRrQqKk";
    std::string fen;
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            int code = board.square_piece[rank * 8 + file];
            if (!code) {
                empty++;
                continue;
            }
            if (empty) fen += (char)('0' + empty);
            empty = 0;
            fen += letters[code];
        }
        if (empty) fen += (char)('0' + empty);
        if (rank) fen += '/';
    }
    fen += cur_state->side_to_move ? " b " : " w ";
    int rights = cur_state->castling_rights;
    if (rights & WHITE_KING_SIDE) fen += 'K';
    if (rights & WHITE_QUEEN_SIDE) fen += 'Q';
    if (rights & BLACK_KING_SIDE) fen += 'k';
    if (rights & BLACK_QUEEN_SIDE) fen += 'q';
    if (!rights) fen += '-';
    fen += ' ';
    // 0 means no en-passant square, which is free for this because a1 can never be one. Square 20
    // gives file 4 and rank index 2, so "e3".
    int ep = cur_state->en_passant_square;
    if (ep) {
        fen += (char)('a' + (ep & 7));
        fen += (char)('1' + (ep >> 3));
    } else {
        fen += '-';
    }
    fen += ' ' + std::to_string(cur_state->reversible_plies) + " 1";
    return fen;
}

std::vector<std::string> split_words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

std::string join_words(const std::vector<std::string>& words) {
    std::string s;
    for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
    return s;
}

// Needs at least the first four FEN fields, since at() throws when one is absent; later fields are
// copied unchanged.
std::string mirror_fen(const std::string& fen) {
    std::vector<std::string> f = split_words(fen);
    std::vector<std::string> ranks;
    std::stringstream placement(f.at(0));
    std::string rank;
    while (std::getline(placement, rank, '/')) ranks.push_back(rank);
    std::string out;
    for (int i = (int)ranks.size() - 1; i >= 0; i--) {
        for (char c : ranks[i]) out += isalpha((unsigned char)c) ? (char)(isupper((unsigned char)c) ? tolower(c) : toupper(c)) : c;
        if (i) out += '/';
    }
    out += f.at(1) == "w" ? " b " : " w ";
    std::string castling;
    // Looks for each letter's other case in the source, so the result stays in KQkq order: "Kq"
    // becomes "Qk".
    for (char c : std::string("KQkq"))
        if (f.at(2).find(isupper((unsigned char)c) ? (char)tolower(c) : (char)toupper(c)) != std::string::npos)
            castling += c;
    out += castling.empty() ? "-" : castling;
    std::string ep = f.at(3);
    // Reflects the rank digit: '3' lies 5 below '8', giving '6', so e3 becomes e6.
    if (ep != "-") ep[1] = (char)('1' + ('8' - ep[1]));
    out += " " + ep;
    for (size_t i = 4; i < f.size(); i++) out += " " + f[i];
    return out;
}

Move parse_move(const std::string& text) {
    memset(move_text, 0, sizeof move_text);
    strncpy(move_text, text.c_str(), sizeof move_text - 1);
    return move_text_read();
}

void make_for_side_to_move(Move move) {
    if (cur_state->side_to_move == WHITE) apply_move_white(move);
    else apply_move_black(move);
}

// The side to move has already changed after a move, so White to move means that Black's move is
// taken back.
void unmake_for_side_that_moved(Move move) {
    if (cur_state->side_to_move == WHITE) revert_move_black(move);
    else revert_move_white(move);
}

// A file that cannot be opened gives an empty list, not an error, so a test looping over it would
// pass without checking anything.
std::vector<std::string> read_data_lines(const std::string& name) {
    std::ifstream in(std::string(VESK_TEST_DATA_DIR) + "/" + name);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}
