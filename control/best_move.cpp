#include "control/best_move.h"

#include <inttypes.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include "board/make.h"
#include "board/position.h"
#include "board/setup.h"
#include "control/time_control.h"
#include "control/uci.h"
#include "eval/evaluate.h"
#include "platform/clock.h"
#include "search/driver.h"
#include "search/node.h"
#include "search/output.h"
#include "search/root.h"
#include "search/shared_block.h"
#include "search/split.h"

// The move the hash tables hold for the reply to the best move, or 0.
template <int Us>
static Move ponder_move_after(Move best) {
    // Us must be the side that plays best, for both the apply and the revert. Clearing pv_line[0]
    // makes a failed lookup read as 0, and the capacity of 1 limits the line to the reply. The
    // previous contents of the line are lost.
    apply_move<Us>(best);
    pv_capacity = 1;
    pv_length = 0;
    pv_line[0] = 0;
    extend_pv_from_hash();
    const Move ponder = pv_line[0];
    revert_move<Us>(best);
    return ponder;
}

void print_best_move() {
    best_move_pending = 0;
    // The own clock runs once a "go" has given the side its time.
    if (own_clock_time != CLOCK_NOT_STARTED) {
        const int64_t elapsed = (int64_t)(tick_count() - search_start_time);
        int64_t clock = (int64_t)own_clock_time + own_clock_increment - elapsed;
        if (clock < own_clock_increment) clock = own_clock_increment;
        own_clock_time = clock > INT32_MAX ? INT32_MAX : (int32_t)clock;
    }
    if (!output_enabled) return;

    // The score in the words of the "info depth" lines, so that a GUI that
    // keeps the last score shows a mate as a mate, with the depth it rests
    // on: match managers record each move's depth from the last line.
    const int32_t shown = score_word(root_best_score);
    printf("info depth %d seldepth %d nodes %" PRId64 " score %s%d\n", (int)root_best_depth, (int)root_best_seldepth,
           (int64_t)atomic_load_u64(&shared_block->total_nodes), info_word, (int)shown);
    if (!root_best_move) {
        printf("bestmove 0000\n");
        flush_output();
        return;
    }
    cur_state = &ply_states[0];
    evaluate_position();
    const Move best = (Move)root_best_move;
    const Move ponder = cur_state->side_to_move == BLACK ? ponder_move_after<BLACK>(best) : ponder_move_after<WHITE>(best);
    move_text_write(best, move_text);
    if (ponder) {
        move_text_write(ponder, info_word);
        printf("bestmove %s ponder %s\n", move_text, info_word);
    } else {
        printf("bestmove %s\n", move_text);
    }
    flush_output();
}

// The root of an "epd" search, restored however the search ends.
static Board epd_root_board;
static PlyState epd_root_state;
static int32_t epd_root_history_top;

static void set_busy(int32_t busy) { atomic_exchange_i32(&shared_block->processes[0].busy, busy); }

// A long jump out of the search skips its pending reverts, so board, record 0 and the history top
// are put back from the copies.
static void end_epd_search() {
    searching = 0;
    set_busy(0);
    board = epd_root_board;
    ply_states[0] = epd_root_state;
    cur_state = &ply_states[0];
    key_history_top = epd_root_history_top;
}

// Searches the position of record 0 for ms milliseconds; the depth of the
// iteration that the time ended (in the units of "info depth"), or -1 when
// every iteration completed.
template <int Us>
static int32_t epd_search(int32_t ms) {
    // Every legal move, whatever the last "go" restricted the root to.
    searchmoves_given = 0;
    searchmoves_count = 0;
    evaluate_position();
    build_root_moves<Us>();
    epd_root_board = board;
    epd_root_state = ply_states[0];
    epd_root_history_top = key_history_top;
    no_time_limit = 0;
    target_time = 100000000;
    movetime_given = 100000000;
    hard_time_limit = ms;
    stop_requested = 0;
    search_node_limit = 0;
    hold_best_move = 0;
    last_iteration_score = -32760;
    local_nodes = 0;
    nodes_flushed = 0;
    nodes_at_last_poll = 0;
    atomic_store_u64(&shared_block->total_nodes, 0);
    search_start_time = tick_count();
    if (setjmp(search_abort_point) == 0) {
        for (int32_t depth = 4; depth <= 126; depth += 2) {
            iteration_depth = depth;
            searching = 1;
            set_busy(1);
            root_search<Us>(-32760, 32760, depth);
        }
        end_epd_search();
        return -1;
    }
    split_nodes_close_from(0);
    end_epd_search();
    return iteration_depth / 2;
}

// The next line of the file into input_line without its line end and
// trailing blanks; a line too long for the buffer is skipped whole.
static bool read_epd_line(FILE* file) {
    for (;;) {
        if (!fgets(input_line, sizeof input_line, file)) return false;
        size_t n = strlen(input_line);
        // A full buffer without a newline means the rest of the line is still unread.
        if (n == sizeof input_line - 1 && input_line[n - 1] != '\n') {
            int c;
            while ((c = fgetc(file)) != EOF && c != '\n') {
            }
            continue;
        }
        while (n > 0 && (input_line[n - 1] == '\n' || input_line[n - 1] == '\r' || input_line[n - 1] == ' ' ||
                         input_line[n - 1] == '\t'))
            n--;
        // A blank line ends up as an empty string and still returns true.
        input_line[n] = 0;
        return true;
    }
}

void run_epd_test(int32_t ms) {
    FILE* file = fopen("op.epd", "r");
    if (!file) {
        printf("File not found\n");
        flush_output();
        return;
    }
    const int32_t saved_output = output_enabled;
    output_enabled = 0;
    int32_t positions = 0, depth_sum = 0;
    // Starting at 1 keeps the speed division below from dividing by zero.
    uint64_t total_ms = 1, total_nodes = 0;
    while (positions < 4000 && read_epd_line(file)) {
        // Rejected lines do not count towards the limit of 4000.
        if (!setup_from_fen(input_line)) continue;
        positions++;
        const int32_t d = cur_state->side_to_move == BLACK ? epd_search<BLACK>(ms) : epd_search<WHITE>(ms);
        if (d < 0) continue;
        total_ms += tick_count() - search_start_time;
        total_nodes += atomic_load_u64(&shared_block->total_nodes);
        depth_sum += d;
        printf("Position %d: %d [%lf, %" PRIu64 "]\n", (int)positions, (int)d, (double)depth_sum / positions,
               total_nodes * 1000 / total_ms);
        flush_output();
    }
    if (!positions) {
        printf("Empty file\n");
        flush_output();
    }
    fclose(file);
    output_enabled = saved_output;
}
