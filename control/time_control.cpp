/*
 * Turns a "go" line into search limits, starts the search, and polls input, node count and clock
 * while it runs. go_command calls go_prepare first, because the search and both polling functions
 * read the globals it resets and fills. During the search check_input_and_time may dispatch
 * further commands, and it leaves by a long jump once a stop, the node limit or time_is_up calls
 * for it. Times are in milliseconds.
 */
#include "control/time_control.h"

#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include "board/position.h"
#include "board/setup.h"
#include "control/uci.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "search/driver.h"
#include "search/node.h"
#include "search/output.h"
#include "search/root.h"
#include "search/shared_block.h"

int32_t no_time_limit = 1;
// Elapsed time beyond this ends the search at any poll; target_time is the softer limit, of which
// time_is_up applies varying fractions.
int32_t hard_time_limit;
int32_t target_time;
int32_t movetime_given;
int32_t own_clock_time = 0x1FFFFFFF;
int32_t own_clock_increment = 0x1FFFFFFF;
uint64_t search_start_time;
uint64_t last_info_flush_time;
int32_t searchmoves_given;
Move searchmoves_list[256];
int32_t searchmoves_count;
int32_t hold_best_move;
int32_t best_move_pending;
uint64_t search_node_limit;
int32_t mate_moves_wanted;

// Iterations run below max_depth, which never passes 128 half-plies.
const int32_t DEEPEST_DEPTH = 63;

// Saturates instead of wrapping, so an oversized limit stays a very long one and does not turn
// negative.
static int32_t clamp32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v; }

// Looks at the first square only, enough to tell a move from the next keyword: "depth" fails
// because its second character is no digit.
static bool is_move_word(Word w) {
    return w.length >= 2 && w.text[0] >= 'a' && w.text[0] <= 'h' && w.text[1] >= '1' && w.text[1] <= '8';
}

// Five characters hold the longest move text, such as "e7e8q". The text passes through the shared
// move_text buffer, and a zero result from move_text_read is dropped.
static void add_searchmove(Word w) {
    const int32_t n = w.length < 5 ? w.length : 5;
    memcpy(move_text, w.text, (size_t)n);
    move_text[n] = 0;
    const Move m = move_text_read();
    // The list has room for every legal move; more words than that are dropped.
    if (m && searchmoves_count < 256) searchmoves_list[searchmoves_count++] = m;
}

// Depth 5 gives max_depth 12, and 63 gives 128, the value go_prepare starts from.
static void set_depth_limit(int64_t plies) {
    const int32_t d = plies < 0 ? 0 : plies > DEEPEST_DEPTH ? DEEPEST_DEPTH : (int32_t)plies;
    max_depth = 2 * d + 2;
    no_time_limit = 1;
}

void go_prepare(const char* line) {
    no_time_limit = 1;
    movetime_given = 0;
    searchmoves_given = 0;
    searchmoves_count = 0;
    target_time = 0;
    hard_time_limit = 0;
    stop_requested = 0;
    max_depth = 128;
    search_node_limit = 0;
    mate_moves_wanted = 0;
    hold_best_move = 0;
    best_move_pending = 0;
    bool wtime_given = false, btime_given = false;
    int64_t wtime = 0, btime = 0, winc = 0, binc = 0, movestogo = 0, movetime = 0;
    bool ponder = false, infinite = false;

    Word w = word_after(first_word(line));
    while (w.length) {
        const Word value = word_after(w);
        int64_t* clock_value = word_is(w, "wtime")       ? &wtime
                               : word_is(w, "btime")     ? &btime
                               : word_is(w, "winc")      ? &winc
                               : word_is(w, "binc")      ? &binc
                               : word_is(w, "movestogo") ? &movestogo
                               : word_is(w, "movetime")  ? &movetime
                                                         : nullptr;
        const bool takes_value = clock_value || word_is(w, "depth") || word_is(w, "nodes") || word_is(w, "mate");
        // A keyword at the end of the line without its value ends the parsing, and the limits read
        // so far stand.
        if (takes_value && !value.length) break;
        if (clock_value) {
            *clock_value = word_number(value, INT32_MIN, INT32_MAX);
            if (clock_value == &movetime) movetime_given = 1;
            if (clock_value == &wtime) wtime_given = true;
            if (clock_value == &btime) btime_given = true;
            no_time_limit = 0;
        } else if (word_is(w, "depth")) {
            set_depth_limit(word_number64(value));
        } else if (word_is(w, "mate")) {
            // No depth and no kind of search of its own: the search deepens
            // until it proves such a mate, within whatever limits are given.
            mate_moves_wanted = word_number(value, 1, INT32_MAX);
        } else if (word_is(w, "nodes")) {
            const int64_t n = word_number64(value);
            // Zero would mean no limit, so "nodes 0" becomes 1 and the search stops at its first
            // node check.
            search_node_limit = n < 1 ? 1 : (uint64_t)n;
        } else if (word_is(w, "infinite")) {
            no_time_limit = 1;
            infinite = true;
        } else if (word_is(w, "ponder")) {
            ponder = true;
        } else if (word_is(w, "searchmoves")) {
            // Like a missing value, a "searchmoves" without moves is not read.
            if (!is_move_word(value)) {
                // The word after "searchmoves" is taken up again as a possible keyword.
                w = value;
                continue;
            }
            // Cleared only at the first "searchmoves" of the line; a second one appends to the
            // list.
            if (!searchmoves_given) memset(searchmoves_list, 0, sizeof searchmoves_list);
            searchmoves_given = 1;
            Word m = value;
            for (; is_move_word(m); m = word_after(m)) add_searchmove(m);
            w = m;
            continue;
        }
        w = takes_value ? word_after(value) : value;
    }
    // Done after the loop, so "ponder" overrides clock words on either side of it.
    if (ponder) no_time_limit = 1;
    hold_best_move = ponder || infinite;

    const bool black = cur_state->side_to_move == BLACK;
    int64_t time = black ? btime : wtime;
    int64_t inc = black ? binc : winc;
    // A "go" without the side's clock (a depth or an analysis search) says
    // nothing about the game's time, so it leaves the own clock unstarted.
    if (own_clock_time == CLOCK_NOT_STARTED && (black ? btime_given : wtime_given)) {
        // The own clock starts at a tenth of the reported time: 60000 gives 6000. A tenth of a
        // 32-bit value stays below CLOCK_NOT_STARTED, so a started clock cannot be mistaken for an
        // unstarted one.
        own_clock_time = (int32_t)(time / 10);
        own_clock_increment = (int32_t)(inc / 10);
    }
    if (cpu_time_option && own_clock_time != CLOCK_NOT_STARTED) {
        time = own_clock_time;
        inc = own_clock_increment;
    }
    // One move is taken off the count, but never below 1: 1 and 2 both give 1, 3 gives 2. Zero
    // means no count was given, and the divisor n below is then 29.
    const int64_t mtg = movestogo == 0 ? 0 : movestogo >= 3 ? movestogo - 1 : 1;
    const int64_t reserve = time > 2001 ? 1000 : time / 2;
    int64_t avail = time - reserve;
    if (avail < 0) avail = 0;
    int64_t hard = avail / 3;
    const int64_t n = mtg >= 1 && mtg <= 29 ? mtg : 29;
    // With time 60000, inc 1000 and no movestogo, avail is 59000, hard 19666 and target (59000 +
    // 29000) / 29 = 3034. A large increment can push the quotient above avail, hence the cap.
    int64_t target = (avail + inc * n) / n;
    if (target > avail) target = avail;
    if (ponder_option) target = target * 120 / 100;
    if (movetime_given) {
        hard = movetime;
        // The hundredfold target keeps the fractions in time_is_up out of play: movetime 1000
        // gives 100000, and even 20 percent of that lies far beyond the hard limit of 1000.
        target = movetime * 100;
    }
    hard_time_limit = clamp32(hard);
    target_time = clamp32(target);
}

void go_command(const char* line) {
    go_prepare(line);
    const uint64_t now = tick_count();
    // From here on request_restart only notes the restart and no longer jumps out at once.
    searching = 1;
    search_start_time = now;
    last_info_flush_time = now;
    atomic_exchange_i32(&own_process_block().busy, 1);
    if (!no_time_limit) multipv_count = 1;
    if (cur_state->side_to_move == BLACK) iterative_search_black();
    else iterative_search_white();
}

// The jump needs search_abort_point to have been set by a caller that is still active, so polling
// is valid only inside a running search.
[[noreturn]] static void abort_search() {
    stop_requested = 1;
    longjmp(search_abort_point, 1);
}

void check_input_and_time(int32_t node_poll) {
    if (stop_requested) abort_search();
    while (input_pending(&standard_input)) {
        read_and_dispatch_command(1);
        // Tested after each command, so lines that follow a stop stay unread until the search has
        // been left.
        if (stop_requested) abort_search();
    }
    // The shared total lacks what this process has counted since its last flush, so that
    // difference is added.
    if (search_node_limit &&
        atomic_load_u64(&shared_block->total_nodes) + (local_nodes - nodes_flushed) >= search_node_limit)
        abort_search();
    const uint64_t now = tick_count();
    const int32_t elapsed = clamp32((int64_t)(now - search_start_time));
    // After five seconds a held-back info line is printed, at most about once a second. Emptying
    // its first character marks it as printed.
    if (elapsed > 5000 && output_enabled && now > last_info_flush_time + 1000) {
        last_info_flush_time = now;
        if (deferred_info_line[0]) {
            fputs(deferred_info_line, stdout);
            deferred_info_line[0] = 0;
            flush_output();
        }
    }
    if (time_is_up(elapsed, node_poll)) abort_search();
}

// A nonzero node_poll applies the hard limit alone. Otherwise the tests run from the most generous
// limit to the strictest, and each "return 0" shields an unsettled search from the stricter ones
// below. With hard 19666 and target 3000, a dropped score allows 9833, a changed best move 3000,
// the normal case 2100, an unchallenged move 1800, easy_move_level 1 allows 900 and higher levels
// 600.
int32_t time_is_up(int32_t elapsed, int32_t node_poll) {
    if (no_time_limit) return 0;
    // 64 bits, because the products with 100 and 70 can exceed 32.
    const int64_t e = elapsed, t = target_time;
    if (hard_time_limit < e) return 1;
    if (node_poll) return 0;
    if (hard_time_limit < 2 * e && !movetime_given) return 1;
    if (score_dropped) return 0;
    if (e > t) return 1;
    if (best_move_changed || first_move_failed_low) return 0;
    if (e * 100 > t * 70) return 1;
    if (!best_move_unchallenged) return 0;
    if (e * 100 > t * 60) return 1;
    if (easy_move_level <= 0) return 0;
    if (e * 100 > t * 30) return 1;
    if (easy_move_level == 1) return 0;
    return e * 100 > t * 20;
}
