/*
 * Redirects process-wide input and output and saves engine globals, so that a test can run
 * commands and put the state back afterwards. capture_output and QuietInput work on file
 * descriptors, ControlStateGuard on global variables. start_idle_engine overwrites some of the
 * guarded globals and restores nothing itself, so a guard has to exist before it is called.
 */
#include "support/control_state.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "board/position.h"
#include "board/setup.h"
#include "control/process.h"
#include "control/startup.h"
#include "control/time_control.h"
#include "control/uci.h"
#include "platform/input.h"
#include "search/driver.h"
#include "search/hash.h"
#include "search/output.h"
#include "search/root.h"
#include "search/shared_block.h"

// Switches descriptor 1 itself, so direct writes are caught as well as stdio output. The first
// flush sends text buffered earlier to the real output; the second moves run's text into the file
// before the descriptor is switched back.
std::string capture_output(const std::function<void()>& run) {
    fflush(stdout);
    FILE* file = tmpfile();
    const int saved = dup(1);
    dup2(fileno(file), 1);
    run();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string text;
    // The duplicated descriptor shares its offset with this stream, so after the writes reading
    // would start at the end.
    rewind(file);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    fclose(file);
    return text;
}

void start_idle_engine() {
    setup_from_fen(start_fen);
    clear_hash_tables();
    searching = 0;
    best_move_pending = 0;
    hold_best_move = 0;
    root_best_move = 0;
    set_root_best_score(0, 0, 0);
    output_enabled = 1;
    atomic_store_u64(&shared_block->total_nodes, 0);
}

// The constructor fills these by position and all have one type, so a field out of order would
// compile and silently swap values.
struct ControlStateGuard::Saved {
    int32_t hash_entry_count, hash_mask, hash_realloc_pending, restart_pending, requested_process_count;
    int32_t process_count, multipv_count, ponder_option, cpu_time_option, pv_hash_option, aspiration_option;
    int32_t large_pages_option, stop_requested, searching, no_time_limit, hard_time_limit, target_time;
    int32_t movetime_given, max_depth, own_clock_time, own_clock_increment, hold_best_move, best_move_pending;
    int32_t output_enabled, root_best_move, root_best_score, root_best_depth, root_best_seldepth;
};

ControlStateGuard::ControlStateGuard() : saved_(new Saved) {
    *saved_ = {hash_entry_count, hash_mask,        hash_realloc_pending, restart_pending,  requested_process_count,
               process_count,    multipv_count,    ponder_option,        cpu_time_option,  pv_hash_option,
               aspiration_option, large_pages_option, stop_requested,    searching,        no_time_limit,
               hard_time_limit,  target_time,      movetime_given,       max_depth,        own_clock_time,
               own_clock_increment, hold_best_move, best_move_pending,  output_enabled,   root_best_move,
               root_best_score,  root_best_depth,  root_best_seldepth};
}

ControlStateGuard::~ControlStateGuard() {
    const Saved& s = *saved_;
    hash_entry_count = s.hash_entry_count;
    hash_mask = s.hash_mask;
    hash_realloc_pending = s.hash_realloc_pending;
    restart_pending = s.restart_pending;
    requested_process_count = s.requested_process_count;
    process_count = s.process_count;
    multipv_count = s.multipv_count;
    ponder_option = s.ponder_option;
    cpu_time_option = s.cpu_time_option;
    pv_hash_option = s.pv_hash_option;
    aspiration_option = s.aspiration_option;
    large_pages_option = s.large_pages_option;
    stop_requested = s.stop_requested;
    searching = s.searching;
    no_time_limit = s.no_time_limit;
    hard_time_limit = s.hard_time_limit;
    target_time = s.target_time;
    movetime_given = s.movetime_given;
    max_depth = s.max_depth;
    own_clock_time = s.own_clock_time;
    own_clock_increment = s.own_clock_increment;
    hold_best_move = s.hold_best_move;
    best_move_pending = s.best_move_pending;
    output_enabled = s.output_enabled;
    root_best_move = s.root_best_move;
    set_root_best_score(s.root_best_score, s.root_best_depth, s.root_best_seldepth);
    // These three are not saved: they become 0 whatever they held before the guard.
    searchmoves_given = 0;
    searchmoves_count = 0;
    search_node_limit = 0;
    delete saved_;
}

QuietInput::QuietInput() {
    int fds[2];
    if (pipe(fds) != 0) abort();
    read_fd_ = fds[0];
    write_fd_ = fds[1];
    saved_fd_ = standard_input.fd;
    input_stream_init(&standard_input, read_fd_);
}

// The stream is pointed back at the old descriptor first, so it never refers to a closed one.
QuietInput::~QuietInput() {
    input_stream_init(&standard_input, saved_fd_);
    close(read_fd_);
    close(write_fd_);
}

// A write to a full pipe blocks, so the text must fit if the same thread reads it later.
void QuietInput::send(const std::string& text) {
    if (write(write_fd_, text.data(), text.size()) != (ssize_t)text.size()) abort();
}
