#include "search/output.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "board/make.h"
#include "board/move_tests.h"
#include "board/setup.h"
#include "control/time_control.h"
#include "eval/evaluate.h"
#include "platform/clock.h"
#include "search/driver.h"
#include "search/hash.h"
#include "search/node.h"
#include "search/root.h"

// Room for 64 moves and the zero that ends the line.
Move pv_line[65];
int32_t pv_length;
int32_t pv_capacity;
char info_word[16];
int32_t output_enabled = 1;

// The deepest ply records that no search reached are still zero.
int32_t selective_depth() {
    // If records 1 to 17 hold attacks and record 18 does not, the answer is 17.
    for (int32_t i = 1; i <= 126; i++)
        if (!ply_states[i].white_attacks) return i - 1;
    return 126;
}

namespace {

const int32_t PV_MOVES = 64;

void write_pv_text() {
    char* out = move_text;
    for (int32_t i = 0; i < PV_MOVES && pv_line[i]; i++) {
        if (i) *out++ = ' ';
        move_text_write(pv_line[i], out);
        out += strlen(out);
    }
    *out = 0;
}

struct Speed {
    long long nodes;
    long long nps;
};

Speed search_speed() {
    Speed s;
    s.nodes = (long long)atomic_load_u64(&shared_block->total_nodes);
    const long long elapsed = (long long)(tick_count() - search_start_time);
    // The speed stays 0 until a tick has passed, which also keeps the division from a zero
    // divisor.
    s.nps = elapsed > 0 ? s.nodes * 1000 / elapsed : 0;
    return s;
}

void make_for_side(Move move) {
    if (cur_state->side_to_move == WHITE)
        apply_move<WHITE>(move);
    else
        apply_move<BLACK>(move);
}

void unmake_for_side(Move move) {
    // The side that moved is the one not to move now.
    if (cur_state->side_to_move == BLACK)
        revert_move<WHITE>(move);
    else
        revert_move<BLACK>(move);
}

// The stored move for the current position: the deepest main-hash lower
// bound's move, unless the PV hash holds one stored deeper still.
Move stored_pv_move() {
    const ZobristKey key = cur_state->key;
    const uint32_t low = (uint32_t)key;
    Move move = 0;
    // Starts below 0 so that an entry of depth 0 can still supply the move.
    int32_t depth = -256;
    const HashEntry* bucket = hash_bucket(key);
    for (int i = 0; i < HASH_BUCKET_ENTRIES; i++)
        if (bucket[i].key_low == low && bucket[i].move && bucket[i].lower_depth > depth) {
            move = bucket[i].move;
            depth = bucket[i].lower_depth;
        }
    const PvHashEntry* pv_bucket = pv_hash_bucket(key);
    for (int i = 0; i < HASH_BUCKET_ENTRIES; i++)
        if (pv_bucket[i].key_low == low && pv_bucket[i].move && pv_bucket[i].depth > depth) {
            move = pv_bucket[i].move;
            depth = pv_bucket[i].depth;
        }
    return move;
}

// The entries match on half the key only: a move from another position must
// fit this one and leave the own king safe before it is made.
template <int Us> bool make_if_legal(Move move) {
    // On true the move stays made and the caller has to revert it; on false the board is as it was
    // before the call.
    if (!stored_move_valid<Us>(move)) return false;
    apply_move<Us>(move);
    const int king = lowest_square(board.piece_bits[Side<Us>::king]);
    if (attackers_of(king, Us ^ 1, occupied_squares())) {
        revert_move<Us>(move);
        return false;
    }
    return true;
}

// Continues the line from the position its last move reached, unless the
// game ends there: at a repetition as the search counts it, or at the
// hundredth reversible ply (a mate there ends it anyway). The line also ends
// before it would need a ply record past the last.
template <int Us> void extend_pv() {
    const int32_t limit = pv_capacity < PV_MOVES ? pv_capacity : PV_MOVES;
    if (pv_length >= limit || current_ply() >= MAX_PLY - 1 || cur_state->reversible_plies >= 100 ||
        repetition_draw()) {
        pv_line[pv_length] = 0;
        return;
    }
    const Move move = stored_pv_move();
    evaluate_position();
    if (!move || !make_if_legal<Us>(move)) {
        pv_line[pv_length] = 0;
        return;
    }
    pv_line[pv_length++] = move;
    extend_pv<Us ^ 1>();
    revert_move<Us>(move);
}

}  // namespace

// Writes the score word into info_word and answers the number printed after it.
int32_t score_word(int32_t value) {
    // Mate scores lie one point per ply below 32760. A mate on the first ply scores 32759 and
    // prints (32761 - 32759) / 2 = 1; being mated after two plies scores -32758 and prints -3 / 2
    // = -1, since the division drops the fraction.
    if (value > 30000) {
        strcpy(info_word, "mate ");
        return (32761 - value) / 2;
    }
    if (value < -30000) {
        strcpy(info_word, "mate ");
        return (-32761 - value) / 2;
    }
    strcpy(info_word, "cp ");
    return value;
}

void extend_pv_from_hash() {
    if (cur_state->side_to_move == WHITE)
        extend_pv<WHITE>();
    else
        extend_pv<BLACK>();
}

void report_pv(int32_t depth, int32_t alpha, int32_t beta, int32_t value) {
    if (!output_enabled) return;
    // Read before the walk below, because its evaluations write attacks into ply records that the
    // search may not have reached.
    const int32_t seldepth = selective_depth();
    const Move root_move = (Move)(root_best_move ? root_best_move : root_moves[0].move);
    if (!root_move) return;
    pv_capacity = PV_MOVES;
    pv_line[0] = root_move;
    make_for_side(root_move);
    pv_length = 1;
    extend_pv_from_hash();
    unmake_for_side(root_move);

    write_pv_text();
    const int32_t shown = score_word(value);
    const Speed speed = search_speed();
    // With a window of 20 to 60, a value of 60 is a lower bound, 35 is exact and 20 is an upper
    // bound.
    const char* bound = value >= beta ? " lowerbound" : value > alpha ? "" : " upperbound";
    printf("info depth %d seldepth %d score %s%d%s nodes %lld nps %lld pv %s\n", depth, seldepth, info_word, shown,
           bound, speed.nodes, speed.nps, move_text);
    fflush(stdout);
}

void report_multipv(int32_t depth, int32_t last_index) {
    if (!output_enabled || multipv_count <= 0 || !multipv_list[0]) return;
    for (int32_t i = 0;; i++) {
        // An entry packs the move in its low 16 bits and the signed score in its high 16: a high
        // half of 0xFFCE is -50.
        const Move move = (Move)(multipv_list[i] & 0xFFFF);
        const int32_t score = (int16_t)((uint32_t)multipv_list[i] >> 16);
        // One move fewer than usual, because the line is built without the root move and then
        // shifted up by one to put it in front.
        pv_capacity = PV_MOVES - 1;
        memset(pv_line, 0, PV_MOVES * sizeof(Move));
        pv_length = 0;
        make_for_side(move);
        extend_pv_from_hash();
        unmake_for_side(move);
        memmove(pv_line + 1, pv_line, (PV_MOVES - 1) * sizeof(Move));
        pv_line[0] = move;
        pv_line[PV_MOVES] = 0;

        write_pv_text();
        const int32_t shown = score_word(score);
        const Speed speed = search_speed();
        // Entries after last_index are shown one depth lower: with last_index 1 at depth 12, the
        // third line says depth 11.
        printf("info multipv %d depth %d score %s%d nodes %lld nps %lld pv %s\n", i + 1,
               last_index < i ? depth - 1 : depth, info_word, shown, speed.nodes, speed.nps, move_text);
        fflush(stdout);
        if (i + 1 >= multipv_count || i + 1 >= 255 || !multipv_list[i + 1]) break;
    }
}
