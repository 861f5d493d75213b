/*
 * Turns FEN text into a playable board and record 0, resets the engine's state between games, and
 * converts moves to and from coordinate text. Set-up parses into a local board, moves it into the
 * global one only once the fields have passed, and then computes keys, material index,
 * square-table sum and slider attacks from scratch. The piece-letter table, the attack tables and
 * the position keys must be filled before the first set-up. The new-game reset runs the same
 * set-up on the start position, and reading a move relies on the board and record that the last
 * set-up or move left current.
 */
#include "board/setup.h"

#include <cstring>

#include "board/attacks.h"
#include "board/bits.h"
#include "board/magic.h"
#include "board/picker.h"
#include "board/position.h"
#include "board/tables.h"
#include "control/process.h"
#include "control/time_control.h"
#include "control/uci.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/pst.h"
#include "search/driver.h"
#include "search/hash.h"
#include "search/output.h"
#include "search/root.h"

PieceCode fen_piece_code[256];
const char start_fen[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// Carries moves both ways: move_text_read parses it and print_best_move formats into it, so its
// text must be used before the next write.
char move_text[1024];

void init_fen_piece_code() {
    // Zero marks a byte that is no piece letter, which makes read_placement reject it. Bishop
    // letters get the light-square code here, since the square is not known yet.
    memset(fen_piece_code, 0, sizeof fen_piece_code);
    fen_piece_code['P'] = WHITE_PAWN;
    fen_piece_code['p'] = BLACK_PAWN;
    fen_piece_code['N'] = WHITE_KNIGHT;
    fen_piece_code['n'] = BLACK_KNIGHT;
    fen_piece_code['B'] = WHITE_LIGHT_BISHOP;
    fen_piece_code['b'] = BLACK_LIGHT_BISHOP;
    fen_piece_code['R'] = WHITE_ROOK;
    fen_piece_code['r'] = BLACK_ROOK;
    fen_piece_code['Q'] = WHITE_QUEEN;
    fen_piece_code['q'] = BLACK_QUEEN;
    fen_piece_code['K'] = WHITE_KING;
    fen_piece_code['k'] = BLACK_KING;
}

// A line end does not count as a blank, so a newline straight after the en-passant field makes
// setup_from_fen return 0.
static bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Reads the placement field into square_piece; false unless it is exactly
// eight ranks of eight files separated by '/'.
static bool read_placement(const char*& p, PieceCode* square_piece) {
    for (int rank = 7; rank >= 0; rank--) {
        int file = 0;
        while (file < 8) {
            // The cast keeps bytes above 127 from becoming negative indices into fen_piece_code.
            unsigned char c = (unsigned char)*p;
            if (c >= '1' && c <= '8') {
                file += c - '0';
                // A digit may not run past the h-file: two men followed by '7' would reach file 9.
                if (file > 8) return false;
            } else if (fen_piece_code[c]) {
                int s = rank * 8 + file;
                PieceCode code = fen_piece_code[c];
                // Adding 2 turns a light-square bishop into the dark-square one of the same
                // colour. On c1 (square 2) file plus rank is even, so the square is dark and code
                // 6 becomes 8.
                if ((code == WHITE_LIGHT_BISHOP || code == BLACK_LIGHT_BISHOP) && !square_is_light(s)) code += 2;
                square_piece[s] = code;
                file++;
            } else {
                return false;
            }
            p++;
        }
        // The last rank takes no '/', so p is left just behind the field, where the caller demands
        // a blank.
        if (rank > 0) {
            if (*p != '/') return false;
            p++;
        }
    }
    return true;
}

// Castling letters in any order, each at most once, or '-'.
static bool read_castling(const char*& p, int& rights) {
    rights = 0;
    if (*p == '-') {
        p++;
        return true;
    }
    const char* start = p;
    while (*p && !is_blank(*p)) {
        int bit;
        switch (*p) {
            case 'K': bit = WHITE_KING_SIDE; break;
            case 'Q': bit = WHITE_QUEEN_SIDE; break;
            case 'k': bit = BLACK_KING_SIDE; break;
            case 'q': bit = BLACK_QUEEN_SIDE; break;
            default: return false;
        }
        if (rights & bit) return false;
        rights |= bit;
        p++;
    }
    // Text that ends before this field fails here, as no letter was read.
    return p != start;
}

// A right whose king and rook are not on their home squares cannot be used.
static int usable_castling_rights(int rights, const PieceCode* square_piece) {
    // Squares 0, 4 and 7 are a1, e1 and h1; 56, 60 and 63 are their counterparts on the eighth
    // rank. With all four rights (15) and no rook on h1, 14 remains.
    if (square_piece[4] != WHITE_KING) rights &= ~(WHITE_KING_SIDE | WHITE_QUEEN_SIDE);
    if (square_piece[7] != WHITE_ROOK) rights &= ~WHITE_KING_SIDE;
    if (square_piece[0] != WHITE_ROOK) rights &= ~WHITE_QUEEN_SIDE;
    if (square_piece[60] != BLACK_KING) rights &= ~(BLACK_KING_SIDE | BLACK_QUEEN_SIDE);
    if (square_piece[63] != BLACK_ROOK) rights &= ~BLACK_KING_SIDE;
    if (square_piece[56] != BLACK_ROOK) rights &= ~BLACK_QUEEN_SIDE;
    return rights;
}

// Men counts a position must keep to be played: one king a side, pawns only
// on ranks 2-7 and at most eight of them, at most sixteen men a side.
static bool placement_is_usable(const Board& b) {
    for (int c = 0; c < 2; c++) {
        // The later king look-ups use lowest_square, which needs a non-empty set.
        if (popcount(b.piece_bits[WHITE_KING + c]) != 1) return false;
        if (popcount(b.piece_bits[WHITE_PAWN + c]) > 8) return false;
        if (popcount(b.piece_bits[c]) > 16) return false;
        if (b.piece_bits[WHITE_PAWN + c] & (rank_mask[0] | rank_mask[7])) return false;
    }
    return true;
}

int setup_from_fen(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (is_blank(*p)) p++;

    // Parsing into a local board lets every early return leave the global position as it was.
    Board parsed;
    memset(&parsed, 0, sizeof parsed);
    if (!read_placement(p, parsed.square_piece)) return 0;
    for (int s = 0; s < 64; s++) {
        PieceCode c = parsed.square_piece[s];
        if (c) {
            parsed.piece_bits[c] |= square_bit(s);
            // The low bit of a piece code is its colour, so this fills set 0 for white men and set
            // 1 for black.
            parsed.piece_bits[c & 1] |= square_bit(s);
        }
    }
    if (!placement_is_usable(parsed)) return 0;

    if (!is_blank(*p)) return 0;
    while (is_blank(*p)) p++;
    int side;
    if (*p == 'w') side = WHITE;
    else if (*p == 'b') side = BLACK;
    else return 0;
    p++;

    if (!is_blank(*p)) return 0;
    while (is_blank(*p)) p++;
    int rights;
    if (!read_castling(p, rights)) return 0;
    rights = usable_castling_rights(rights, parsed.square_piece);

    if (!is_blank(*p)) return 0;
    while (is_blank(*p)) p++;
    int en_passant = 0;
    if (*p == '-') {
        p++;
    } else {
        // The tests run left to right, so p[1] is not read when the text already ended at p[0].
        if (p[0] < 'a' || p[0] > 'h' || p[1] < '1' || p[1] > '8') return 0;
        int e = (p[0] - 'a') + 8 * (p[1] - '1');
        p += 2;
        // Only a square on the rank behind a pawn that just made a double
        // step can be one; a field on any other rank is ignored.
        int us_pawn = WHITE_PAWN + side, them_pawn = WHITE_PAWN + (side ^ 1);
        int ep_rank = side == WHITE ? 5 : 2;
        // Flipping bit 3 of the square gives the pawn that was passed: with white to move, e6 (44)
        // gives e5 (36); with black to move, e3 (20) gives e4 (28).
        if (square_rank(e) == ep_rank && parsed.square_piece[e] == 0 && parsed.square_piece[e ^ 8] == them_pawn) {
            int pawn_square = e ^ 8;
            // The square is kept only if a pawn of the side to move stands beside the pushed one,
            // so the key does not differ over a capture no pawn could attempt. The file tests stop
            // a wrap: left of a5 (32) would be h4 (31).
            bool left = square_file(pawn_square) > 0 && parsed.square_piece[pawn_square - 1] == us_pawn;
            bool right = square_file(pawn_square) < 7 && parsed.square_piece[pawn_square + 1] == us_pawn;
            if (left || right) en_passant = e;
        }
    }
    // Anything may follow (counters, EPD operations), but not glued to the field.
    if (*p && !is_blank(*p)) return 0;

    // The side that is not to move must not be in check. This needs the board
    // in place for the attack lookups, so it is tested on a copy.
    Board previous = board;
    // attackers_of reads the global board, so the new position has to be in place before the call;
    // a failed test puts the old one back.
    board = parsed;
    int their_king = lowest_square(board.piece_bits[WHITE_KING + (side ^ 1)]);
    bool their_king_attacked = attackers_of(their_king, side, occupied_squares()) != 0;
    if (their_king_attacked) {
        board = previous;
        return 0;
    }

    cur_state = &ply_states[0];
    PlyState* st = cur_state;
    // The sums below add to zeroed fields, and men other than sliders keep an empty slider_attacks
    // entry.
    memset(st, 0, sizeof *st);
    st->side_to_move = (uint8_t)side;
    st->castling_rights = (uint8_t)rights;
    st->en_passant_square = (Square)en_passant;

    key_history_top = 0;
    advance_hash_age();

    // Castling rights enter both keys; side to move and en-passant file enter only the full one.
    ZobristKey key = zobrist_piece_square[0][0] ^ zobrist_castling[rights];
    ZobristKey pawn_key = zobrist_castling[rights];
    if (side == BLACK) key ^= zobrist_black_to_move;
    if (en_passant) key ^= zobrist_en_passant[square_file(en_passant)];
    SquareSet occupancy = occupied_squares();
    for (int s = 0; s < 64; s++) {
        int c = board.square_piece[s];
        if (!c) continue;
        key ^= zobrist_piece_square[c][s];
        // The pawn key covers kings as well as pawns.
        if (c <= BLACK_PAWN || c >= WHITE_KING) pawn_key ^= zobrist_piece_square[c][s];
        st->material_index += material_index_weight[c];
        st->pst_sum += piece_square_table[c][s];
    }
    for (int s = 0; s < 64; s++) {
        int c = board.square_piece[s];
        if (c >= WHITE_LIGHT_BISHOP && c <= BLACK_DARK_BISHOP) st->slider_attacks[s] = bishop_attacks(s, occupancy);
        else if (c == WHITE_ROOK || c == BLACK_ROOK) st->slider_attacks[s] = rook_attacks(s, occupancy);
        else if (c == WHITE_QUEEN || c == BLACK_QUEEN) st->slider_attacks[s] = queen_attacks(s, occupancy);
    }
    // Set after the sum is complete. A third knight of one colour, for example, is outside the
    // index's digits, so the flag marks the index as unusable for the table.
    if (!material_counts_in_range()) st->material_index |= MATERIAL_OVERFLOW;
    st->key = key;
    st->pawn_key = pawn_key;
    // Entry 0 matches key_history_top, so the history starts with the set-up position itself.
    key_history[0] = key;
    return 1;
}

void reset_for_new_game(int clear_hash) {
    reset_quiet_history();
    memset(gain_table, 0, sizeof gain_table);
    // Record 0 is left out because setup_from_fen clears and refills it below.
    memset(&ply_states[1], 0, sizeof(PlyState) * (MAX_PLY - 1));
    if (clear_hash && is_parent) clear_hash_tables();
    setup_from_fen(start_fen);
    local_nodes = 0;
    set_root_best_score(0, 0, 0);
    root_best_move = 0;
    if (startup_count == 0) multipv_count = 1;
    no_time_limit = 1;
    searchmoves_given = 0;
    hard_time_limit = 0;
    target_time = 0;
    searching = 0;
    stop_requested = 0;
    max_depth = 128;
    // Iteration depth counts two per reported "info depth" step, so 128 stands for 64.
    iteration_depth = 128;
    last_iteration_time = 0;
    output_enabled = 1;
    score_dropped = 0;
    first_move_failed_low = 0;
    aspiration_failed_high = 0;
    best_move_changed = 0;
    best_move_unchallenged = 0;
    easy_move_level = 0;
    own_clock_increment = 0x1FFFFFFF;
    own_clock_time = 0x1FFFFFFF;
    // A best move held back belongs to the game that ends here.
    hold_best_move = 0;
    best_move_pending = 0;
    search_node_limit = 0;
}

// The buffer needs room for six bytes: a queen promotion from e7 to e8 gives "e7e8q" and the NUL.
// Both bishop kinds write the same letter.
void move_text_write(Move move, char* buffer) {
    int from = move_from(move), to = move_to(move);
    buffer[0] = (char)('a' + square_file(from));
    buffer[1] = (char)('1' + square_rank(from));
    buffer[2] = (char)('a' + square_file(to));
    buffer[3] = (char)('1' + square_rank(to));
    if (move_is_promotion(move)) {
        switch (move_kind(move)) {
            case MOVE_PROMOTE_QUEEN: buffer[4] = 'q'; break;
            case MOVE_PROMOTE_ROOK: buffer[4] = 'r'; break;
            case MOVE_PROMOTE_LIGHT_BISHOP:
            case MOVE_PROMOTE_DARK_BISHOP: buffer[4] = 'b'; break;
            default: buffer[4] = 'n'; break;
        }
        buffer[5] = 0;
    } else {
        buffer[4] = 0;
    }
}

Move move_text_read() {
    const char* t = move_text;
    // Even positions must be files and odd ones ranks. A NUL fails either range, so short text
    // stops the loop before anything behind it is read.
    for (int i = 0; i < 4; i++)
        if (t[i] < (i % 2 ? '1' : 'a') || t[i] > (i % 2 ? '8' : 'h')) return 0;
    int from = (t[0] - 'a') + 8 * (t[1] - '1');
    int to = (t[2] - 'a') + 8 * (t[3] - '1');
    int kind = 0;
    int man = board.square_piece[from];
    int distance = to > from ? to - from : from - to;
    // An ordinary king step changes the square number by 1, 7, 8 or 9, so a difference of 2, as in
    // e1g1 (4 to 6), can only mean castling.
    if ((man == WHITE_KING || man == BLACK_KING) && distance == 2) kind = MOVE_CASTLING;
    // The first test is needed because 0 means no en-passant square but is also a1.
    if (cur_state->en_passant_square && to == cur_state->en_passant_square && (man == WHITE_PAWN || man == BLACK_PAWN))
        kind = MOVE_EN_PASSANT;
    switch (t[4]) {
        case 'q': kind += MOVE_PROMOTE_QUEEN; break;
        case 'r': kind += MOVE_PROMOTE_ROOK; break;
        // The text has one letter for both bishops, so the target square decides: e8 is light and
        // gives kind 6, d8 is dark and gives 8.
        case 'b': kind += square_is_light(to) ? MOVE_PROMOTE_LIGHT_BISHOP : MOVE_PROMOTE_DARK_BISHOP; break;
        case 'n': kind += MOVE_PROMOTE_KNIGHT; break;
        default: break;
    }
    // Only the squares and the kind are worked out here; nothing checks that the man can make the
    // move, and an empty origin still yields one.
    return make_move(from, to, kind);
}
