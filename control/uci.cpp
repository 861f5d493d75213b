#include "control/uci.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "board/legal.h"
#include "board/make.h"
#include "board/picker.h"
#include "board/position.h"
#include "board/setup.h"
#include "control/best_move.h"
#include "control/process.h"
#include "control/startup.h"
#include "control/time_control.h"
#include "eval/evaluate.h"
#include "platform/input.h"
#include "search/driver.h"
#include "search/hash.h"
#include "search/node.h"
#include "search/root.h"
#include "search/split.h"

char input_line[65536];
int32_t stop_requested;
int32_t hash_realloc_pending = 1;
int32_t requested_process_count;
int32_t ponder_option;
int32_t cpu_time_option;
int32_t large_pages_option = 1;

#ifdef VESK_X64
#define ENGINE_NAME "Vesk Qe x64 ZV"
#else
#define ENGINE_NAME "Vesk Qe ZV"
#endif

static bool is_blank(char c) { return c == ' ' || c == '\t'; }

Word first_word(const char* line) {
    while (is_blank(*line)) line++;
    Word w = {line, 0};
    while (line[w.length] && !is_blank(line[w.length])) w.length++;
    return w;
}

Word word_after(Word word) { return first_word(word.text + word.length); }

bool word_is(Word word, const char* name) {
    return (int32_t)strlen(name) == word.length && memcmp(word.text, name, (size_t)word.length) == 0;
}

int64_t word_number64(Word word) {
    // Far beyond any value the engine uses, and far from overflowing.
    const int64_t limit = (int64_t)1 << 62;
    int32_t i = 0;
    bool negative = false;
    if (i < word.length && (word.text[i] == '-' || word.text[i] == '+')) negative = word.text[i++] == '-';
    int64_t value = 0;
    for (; i < word.length && word.text[i] >= '0' && word.text[i] <= '9'; i++)
        value = value < limit / 10 ? value * 10 + (word.text[i] - '0') : limit;
    return negative ? -value : value;
}

bool word_is_number(Word word) {
    const int32_t sign = word.length && (word.text[0] == '-' || word.text[0] == '+');
    return word.length > sign && word.text[sign] >= '0' && word.text[sign] <= '9';
}

int32_t word_number(Word word, int32_t low, int32_t high) {
    const int64_t v = word_number64(word);
    return v < low ? low : v > high ? high : (int32_t)v;
}

void flush_output() {
    if (!output_flush()) end_engine();
}

void end_engine() {
    end_children();
    exit(0);
}

static void uci_reply() {
    const int32_t max_threads = logical_processor_count < MAX_PROCESSES ? logical_processor_count : MAX_PROCESSES;
    printf("id name " ENGINE_NAME "\n");
    printf("id author Dervalo\n");
    printf("option name Hash type spin min 1 max 1024 default 64\n");
    printf("option name Ponder type check default false\n");
    printf("option name MultiPV type spin min 1 max 64 default 1\n");
    printf("option name Clear Hash type button\n");
    printf("option name Threads type spin min 1 max %d default %d\n", (int)max_threads, (int)process_count);
    printf("option name PV Hash type check default true\n");
    printf("option name Aspiration window type check default true\n");
    printf("option name Large memory pages type check default true\n");
    printf("uciok\n");
    flush_output();
}

// A best move held back for "stop" or "ponderhit" belongs to the root
// position; it is written before anything replaces that position or starts
// another search, so that every "go" gets its one "bestmove".
static void settle_pending_best_move() {
    if (best_move_pending) print_best_move();
}

// Coordinate text of a move: origin and destination, then a promotion
// letter; from/to are -1 when the word is no move.
struct MoveWord {
    int32_t from;
    int32_t to;
    char promotion;
};

static MoveWord read_move_word(Word w) {
    MoveWord m = {-1, -1, 0};
    if (w.length != 4 && w.length != 5) return m;
    const char* t = w.text;
    if (t[0] < 'a' || t[0] > 'h' || t[1] < '1' || t[1] > '8' || t[2] < 'a' || t[2] > 'h' || t[3] < '1' ||
        t[3] > '8')
        return m;
    if (w.length == 5) {
        if (!strchr("qrbn", t[4])) return m;
        m.promotion = t[4];
    }
    m.from = (t[0] - 'a') + 8 * (t[1] - '1');
    m.to = (t[2] - 'a') + 8 * (t[3] - '1');
    return m;
}

static int32_t promotion_kind(char letter, int32_t to) {
    switch (letter) {
        case 'q': return MOVE_PROMOTE_QUEEN;
        case 'r': return MOVE_PROMOTE_ROOK;
        case 'b': return square_is_light(to) ? MOVE_PROMOTE_LIGHT_BISHOP : MOVE_PROMOTE_DARK_BISHOP;
        default: return MOVE_PROMOTE_KNIGHT;
    }
}

// The legal move of the side to move that the text names, or 0. The
// generators give the knight promotion only where it checks and no other
// under-promotion, so a promotion is matched by its squares and the letter
// names the kind.
template <int Us>
static Move legal_move_named(const MoveWord& wanted) {
    evaluate_position();
    PlyState* st = cur_state;
    st->picker_stage = side_in_check<Us>(st) ? STAGE_EVASIONS : STAGE_CAPTURES;
    st->picker_flags = 0;
    while (const Move m = next_staged_move<Us>()) {
        if (move_from(m) != wanted.from || move_to(m) != wanted.to || !move_is_legal<Us>(m)) continue;
        if (!move_is_promotion(m)) return wanted.promotion ? 0 : m;
        if (!wanted.promotion) return 0;
        return make_move(wanted.from, wanted.to, promotion_kind(wanted.promotion, wanted.to));
    }
    return 0;
}

// Plays the move the word names in the position of record 0, which becomes
// the position after it; false when the word names no legal move.
template <int Us>
static bool play_move_word(Word w) {
    const MoveWord wanted = read_move_word(w);
    if (wanted.from < 0) return false;
    const Move m = legal_move_named<Us>(wanted);
    if (!m) return false;
    apply_move<Us>(m);
    memcpy(&ply_states[0], cur_state, sizeof(PlyState));
    cur_state = &ply_states[0];
    compact_key_history();
    return true;
}

void position_command(const char* line) {
    Word w = word_after(first_word(line));
    const char* fen = start_fen;
    if (word_is(w, "fen")) fen = w.text + w.length;
    while (w.length && !word_is(w, "moves")) w = word_after(w);
    if (!setup_from_fen(fen)) return;
    if (!w.length) return;
    for (w = word_after(w); w.length; w = word_after(w)) {
        const bool played = cur_state->side_to_move == BLACK ? play_move_word<BLACK>(w) : play_move_word<WHITE>(w);
        if (!played) break;
    }
}

// An option change that needs new processes or a new main hash: a running
// search ends first (with its "bestmove"), then the engine restarts.
static void restart_for_option() {
    if (searching) stop_requested = 1;
    request_restart();
}

static int32_t check_value(Word value) { return value.length && (value.text[0] == 't' || value.text[0] == 'T'); }

static void set_hash_option(Word value) {
    // A search, or a best move still waiting for its position, reads the
    // table at its present size.
    if (searching || best_move_pending) return;
    const int32_t requested = word_number(value, 1, 1024);
    int32_t mb = 1;
    while (mb * 2 <= requested) mb *= 2;
    const int32_t entries = mb * 65536;
    if (entries == hash_entry_count) return;
    hash_entry_count = entries;
    hash_mask = entries - 4;
    hash_realloc_pending = 1;
    restart_for_option();
}

static void set_threads_option(Word value) {
    const int32_t count = word_number(value, 1, MAX_PROCESSES);
    if (count == process_count) return;
    requested_process_count = count;
    // A restart already waiting may still have to make a new main hash.
    if (!restart_pending) hash_realloc_pending = 0;
    restart_for_option();
}

static void set_large_pages_option(Word value) {
    const int32_t on = check_value(value);
    if (on == large_pages_option) return;
    large_pages_option = on;
    hash_realloc_pending = 1;
    restart_for_option();
}

void setoption_command(const char* line) {
    Word w = word_after(first_word(line));
    if (!word_is(w, "name")) return;
    // The name's words, joined by single blanks.
    char name[64];
    int32_t length = 0;
    for (w = word_after(w); w.length && !word_is(w, "value"); w = word_after(w)) {
        if (length + w.length + 1 >= (int32_t)sizeof name) return;
        if (length) name[length++] = ' ';
        memcpy(name + length, w.text, (size_t)w.length);
        length += w.length;
    }
    name[length] = 0;
    const Word value = w.length ? word_after(w) : w;

    if (!strcasecmp(name, "Clear Hash")) {
        if (searching) return;
        settle_pending_best_move();
        reset_for_new_game(1);
        return;
    }
    if (!value.length) return;
    const bool spin = !strcasecmp(name, "Hash") || !strcasecmp(name, "Threads") || !strcasecmp(name, "MultiPV");
    // A value that is no number is no value: it must not restart the engine.
    if (spin && !word_is_number(value)) return;
    if (!strcasecmp(name, "Hash")) set_hash_option(value);
    else if (!strcasecmp(name, "Threads")) set_threads_option(value);
    else if (!strcasecmp(name, "MultiPV")) {
        multipv_count = word_number(value, 1, 64);
        stop_requested = 1;
    } else if (!strcasecmp(name, "Ponder")) ponder_option = check_value(value);
    else if (!strcasecmp(name, "CPUTime")) cpu_time_option = check_value(value);
    else if (!strcasecmp(name, "PV Hash")) pv_hash_option = check_value(value);
    else if (!strcasecmp(name, "Large memory pages")) set_large_pages_option(value);
    else if (!strcasecmp(name, "Aspiration window")) aspiration_option = check_value(value);
}

static void ponderhit_command() {
    no_time_limit = 0;
    hold_best_move = 0;
    if (root_moves[1].move == 0) stop_requested = 1;
    if (time_is_up(last_iteration_time, 0)) stop_requested = 1;
    if (!searching && best_move_pending) print_best_move();
}

void execute_command(const char* line) {
    const Word command = first_word(line);
    if (word_is(command, "uci")) {
        if (!searching) settle_pending_best_move();
        uci_reply();
        if (!searching) reset_for_new_game(1);
    } else if (word_is(command, "ucinewgame")) {
        if (searching) return;
        settle_pending_best_move();
        stop_requested = 0;
        reset_for_new_game(1);
    } else if (word_is(command, "isready")) {
        printf("readyok\n");
        flush_output();
    } else if (word_is(command, "position")) {
        if (searching) return;
        settle_pending_best_move();
        position_command(line);
    } else if (word_is(command, "go")) {
        if (searching) return;
        settle_pending_best_move();
        go_command(line);
    } else if (word_is(command, "setoption")) {
        setoption_command(line);
    } else if (word_is(command, "stop")) {
        stop_requested = 1;
        hold_best_move = 0;
        if (!searching && best_move_pending) print_best_move();
    } else if (word_is(command, "ponderhit")) {
        ponderhit_command();
    } else if (word_is(command, "quit")) {
        end_engine();
    } else if (word_is(command, "epd")) {
        if (searching) return;
        settle_pending_best_move();
        const Word ms = word_after(command);
        run_epd_test(ms.length ? word_number(ms, 0, 0x7FFFFFFF) : 0);
    }
}

void read_and_dispatch_command(int32_t nested) {
    if (is_child) {
        poll_and_help(nested);
        return;
    }
    if (!input_read_line(&standard_input, input_line)) end_engine();
    execute_command(input_line);
}
