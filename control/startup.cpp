#include "control/startup.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include "board/magic.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/setup.h"
#include "board/tables.h"
#include "control/process.h"
#include "control/time_control.h"
#include "control/uci.h"
#include "eval/kpk.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "eval/pst.h"
#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/streams.h"
#include "search/driver.h"
#include "search/hash.h"
#include "search/shared_block.h"
#include "search/split.h"

int32_t has_popcnt;
int32_t is_parent = 1;
int32_t is_child;
int32_t own_process_id;
int32_t object_id;
int32_t process_index;
int32_t startup_count;
int32_t input_is_console;
int32_t logical_processor_count = 1;
int32_t process_count = 1;
int32_t hash_ready;
int32_t restart_pending;
jmp_buf restart_point;
pid_t child_process_handles[15];
ProcessorSet allowed_processors;

SharedMapping material_mapping = {-1, nullptr, 0};
SharedMapping magic_mapping = {-1, nullptr, 0};
SharedMapping shared_block_mapping = {-1, nullptr, 0};
SharedMapping hash_mapping = {-1, nullptr, 0};
SharedMapping pv_hash_mapping = {-1, nullptr, 0};
SharedBlock* shared_block;

// Set when the parent had to keep a table in its own memory: then no child
// could see it, and the parent runs alone.
static int32_t tables_private;
// The main hash was made in this pass through the hash set-up.
static int32_t hash_made_now;
// The view of a main hash in private memory, and its size.
static void* private_hash_view;
static size_t private_hash_bytes;

void determine_role(int argc, char** argv) {
    has_popcnt = cpu_has_popcnt();
    own_process_id = (int32_t)getpid();
    if (argc > 1 && strncmp(argv[1], "child", 5) == 0) {
        is_child = 1;
        is_parent = 0;
        object_id = argc > 2 ? atoi(argv[2]) : 0;
        process_index = argc > 3 ? atoi(argv[3]) : 0;
    } else {
        is_parent = 1;
        is_child = 0;
        object_id = own_process_id;
        process_index = 0;
    }
}

int32_t processor_for_index(const ProcessorSet* allowed, int32_t index) {
    const int32_t count = allowed->count;
    // Even counts: the children fill every other processor first, so that
    // each gets a core of its own before any shares one.
    int32_t c = count % 2 == 0 ? 2 * index : index;
    if (c >= count) c = (c + 1) % count;
    if (c > count - 1) c = count - 1;
    return allowed->cpus[c];
}

void set_up_processors() {
    processors_allowed(&allowed_processors);
    logical_processor_count = allowed_processors.count;
    const int32_t count = logical_processor_count;
    const bool hyperthreaded =
        is_parent && cpu_has_hyperthreading_flag() && processors_share_first_core(&allowed_processors);
    int32_t default_count = count < 16 ? count : 16;
    if (hyperthreaded) {
        default_count = count / 2 < 16 ? count / 2 : 16;
        if (default_count < 1) default_count = 1;
    }
    process_count = default_count;
    if (default_count > 1) {
        const int32_t cpu = processor_for_index(&allowed_processors, process_index);
        processors_pin(&cpu, 1);
    }
}

// The parent alone on its first processor while children run, else on every
// processor it may use.
static void set_parent_affinity() {
    if (process_count > 1) processors_pin(&allowed_processors.cpus[0], 1);
    else processors_pin(allowed_processors.cpus, allowed_processors.count);
}

void shared_object_name(char* buffer, unsigned size, const char* format) {
    snprintf(buffer, size, format, (int)object_id);
}

static void report_shared_failure(const char* action, const char* name) {
    fprintf(stderr, "Vesk Qe: cannot %s shared memory %s: %s\n", action, name, strerror(errno));
}

// A table the parent shares with its children: in the named object when that
// can be made, else in the parent's private buffer, and the parent then runs
// alone. A child maps the parent's object; null when it cannot.
static void* map_shared_table(SharedMapping* mapping, const char* format, size_t bytes, SharedSlot slot,
                              void* private_buffer) {
    char name[64];
    shared_object_name(name, sizeof name, format);
    if (is_parent) {
        if (shared_memory_create(mapping, name, bytes, slot)) return mapping->view;
        report_shared_failure("create", name);
        if (private_buffer) tables_private = 1;
        return private_buffer;
    }
    if (shared_memory_open(mapping, name, bytes, slot)) return mapping->view;
    report_shared_failure("open", name);
    return nullptr;
}

// Every entry starts marked as not yet computed; the parent computes them
// once the position keys are drawn.
static bool init_material_mapping() {
    static MaterialEntry private_table[MATERIAL_TABLE_ENTRIES];
    const size_t bytes = sizeof(MaterialEntry) * MATERIAL_TABLE_ENTRIES;
    material_table =
        (MaterialEntry*)map_shared_table(&material_mapping, "VESK_MATERIAL_%d", bytes, SLOT_MATERIAL, private_table);
    if (!material_table) return false;
    if (is_parent) memset(material_table, 0xFF, bytes);
    return true;
}

static bool init_magic_table() {
    static SquareSet private_table[MAGIC_TABLE_ENTRIES];
    const size_t bytes = sizeof(SquareSet) * MAGIC_TABLE_ENTRIES;
    magic_attacks = (SquareSet*)map_shared_table(&magic_mapping, "VESK_MAGIC_%d", bytes, SLOT_MAGIC, private_table);
    if (!magic_attacks) return false;
    if (is_parent) init_magic_attacks();
    return true;
}

bool init_tables() {
    init_board_tables();
    if (!init_material_mapping()) return false;
    if (!init_magic_table()) return false;
    init_piece_square_table();
    init_eval_masks();
    init_capture_order_key();
    init_fen_piece_code();
    init_position_keys();
    if (is_parent) init_material_table();
    build_kpk_bitbase();
    return true;
}

bool init_shared_block() {
    static SharedBlock private_block;
    shared_block = (SharedBlock*)map_shared_table(&shared_block_mapping, "VESK_SHARED_%d", sizeof(SharedBlock),
                                                  SLOT_SHARED_BLOCK, &private_block);
    if (!shared_block) return false;
    if (is_parent) {
        // Zero is also every lock's initial state: nobody counted, no holder.
        memset(shared_block, 0, sizeof(SharedBlock));
        shared_block->hash_entry_count = hash_entry_count;
        shared_block->process_count = process_count;
    }
    return true;
}

// Zeroed memory of this process alone; null when none can be had.
static void* private_memory(size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

static void release_main_hash() {
    if (hash_mapping.view) shared_memory_close(&hash_mapping);
    if (private_hash_view) munmap(private_hash_view, private_hash_bytes);
    private_hash_view = nullptr;
    hash_table = nullptr;
}

// One try at a main hash of `entries`: huge pages when allowed and to be had,
// else a plain shared object, else the parent's own memory.
static HashEntry* try_main_hash(int32_t entries) {
    char name[64];
    shared_object_name(name, sizeof name, "VESK_HASH_%d");
    const size_t bytes = (size_t)entries * sizeof(HashEntry);
    const size_t huge_page = large_pages_option ? huge_page_size() : 0;
    if (huge_page) {
        size_t huge_bytes = bytes > huge_page ? bytes : huge_page;
        huge_bytes = (huge_bytes + huge_page - 1) / huge_page * huge_page;
        if (shared_memory_create(&hash_mapping, name, huge_bytes, SLOT_HASH, true)) {
            printf("Large page hash\n");
            return (HashEntry*)hash_mapping.view;
        }
    }
    if (shared_memory_create(&hash_mapping, name, bytes, SLOT_HASH)) return (HashEntry*)hash_mapping.view;
    const int saved = errno;
    private_hash_view = private_memory(bytes);
    if (private_hash_view) {
        report_shared_failure("create", name);
        private_hash_bytes = bytes;
        tables_private = 1;
        return (HashEntry*)private_hash_view;
    }
    errno = saved;
    return nullptr;
}

// The main hash of hash_entry_count entries, or of fewer when that much
// memory cannot be mapped: halved until it maps, down to MIN_HASH_ENTRIES,
// below which a table in the program's own data is used.
static void make_main_hash() {
    static HashEntry last_resort[MIN_HASH_ENTRIES];
    const int32_t asked = hash_entry_count;
    int32_t entries = asked;
    if (entries < MIN_HASH_ENTRIES) entries = MIN_HASH_ENTRIES;
    HashEntry* table = nullptr;
    int reason = 0;
    for (;;) {
        table = try_main_hash(entries);
        if (table) break;
        reason = errno;
        if (entries <= MIN_HASH_ENTRIES) {
            table = last_resort;
            tables_private = 1;
            break;
        }
        entries /= 2;
    }
    if (entries != asked)
        fprintf(stderr, "Vesk Qe: cannot map a main hash of %d MB (%s), using %d MB\n", (int)(asked >> 16),
                strerror(reason), (int)(entries >> 16));
    hash_table = table;
    hash_entry_count = entries;
    hash_mask = entries - 4;
}

static void make_pv_hash() {
    static PvHashEntry last_resort[PV_HASH_ENTRIES];
    const size_t bytes = (size_t)PV_HASH_ENTRIES * sizeof(PvHashEntry);
    char name[64];
    shared_object_name(name, sizeof name, "VESK_PV_HASH_%d");
    if (shared_memory_create(&pv_hash_mapping, name, bytes, SLOT_PV_HASH)) {
        pv_hash_table = (PvHashEntry*)pv_hash_mapping.view;
        return;
    }
    report_shared_failure("create", name);
    tables_private = 1;
    pv_hash_table = (PvHashEntry*)private_memory(bytes);
    if (!pv_hash_table) pv_hash_table = last_resort;
}

bool init_hash_tables() {
    if (is_child) {
        hash_entry_count = shared_block->hash_entry_count;
        process_count = shared_block->process_count;
        const size_t bytes = (size_t)hash_entry_count * sizeof(HashEntry);
        hash_table = (HashEntry*)map_shared_table(&hash_mapping, "VESK_HASH_%d", bytes, SLOT_HASH, nullptr);
        if (!hash_table) return false;
        hash_mask = hash_entry_count - 4;
        const size_t pv_bytes = (size_t)PV_HASH_ENTRIES * sizeof(PvHashEntry);
        pv_hash_table =
            (PvHashEntry*)map_shared_table(&pv_hash_mapping, "VESK_PV_HASH_%d", pv_bytes, SLOT_PV_HASH, nullptr);
        hash_made_now = 1;
        hash_ready = 1;
        return pv_hash_table != nullptr;
    }
    hash_made_now = 0;
    if (!hash_realloc_pending && hash_ready) return true;
    // The children are gone by now, so the old object is nobody's.
    if (hash_ready) release_main_hash();
    make_main_hash();
    if (!hash_ready) make_pv_hash();
    hash_realloc_pending = 0;
    hash_made_now = 1;
    hash_ready = 1;
    if (shared_block) shared_block->hash_entry_count = hash_entry_count;
    return true;
}

void end_children() {
    if (!shared_block) return;
    for (int k = 1; k < MAX_PROCESSES; k++)
        if (child_process_handles[k - 1]) atomic_or_u32(&shared_block->processes[k].signals, SIGNAL_EXIT);
    for (int k = 1; k < MAX_PROCESSES; k++) {
        process_terminate_and_reap(child_process_handles[k - 1]);
        child_process_handles[k - 1] = 0;
    }
}

static void end_at_exit() { end_children(); }

// Children pick their processors from the set the parent started with, so
// they start while the parent may still use all of it.
static void start_children() {
    if (process_count <= 1) return;
    if (tables_private) {
        fprintf(stderr, "Vesk Qe: the tables are not shared, so no child process can help\n");
        return;
    }
    static int32_t exit_hook_set;
    if (!exit_hook_set) exit_hook_set = atexit(end_at_exit) == 0;
    processors_pin(allowed_processors.cpus, allowed_processors.count);
    for (int32_t k = 1; k < process_count; k++) {
        pid_t pid = 0;
        const int rc = process_spawn_child(own_process_id, k, &pid);
        if (rc) {
            printf("Error %d\n", rc);
            pid = 0;
        }
        child_process_handles[k - 1] = pid;
    }
    set_parent_affinity();
}

// A child that stays busy this long after its split nodes were closed is
// ended anyway.
const uint64_t BUSY_CHILD_PATIENCE_MS = 1000;

// A stopped or ended child finishes nothing: it is not waited for.
static void wait_for_busy_children() {
    const uint64_t start = tick_count();
    for (;;) {
        bool busy = false;
        for (int32_t k = 1; k < process_count && k < MAX_PROCESSES; k++)
            if (atomic_load_i32(&shared_block->processes[k].busy) && child_process_handles[k - 1] &&
                process_run_state(child_process_handles[k - 1]) == PROCESS_RUNS)
                busy = true;
        if (!busy || tick_count() - start >= BUSY_CHILD_PATIENCE_MS) return;
        struct timespec pause = {0, 1000000L};
        nanosleep(&pause, nullptr);
    }
}

// Every busy word, signal word and lock back to its first state; the
// children that could have touched them are gone.
static void reset_shared_words() {
    for (int p = 0; p < MAX_PROCESSES; p++) {
        ProcessBlock& block = shared_block->processes[p];
        atomic_exchange_i32(&block.busy, 0);
        __atomic_store_n(&block.signals, 0u, __ATOMIC_SEQ_CST);
        for (int n = 0; n < MAX_PLY; n++) {
            block.split_nodes[n].open_for_workers = 0;
            block.split_nodes[n].split_lock.waiters = 0;
            block.split_nodes[n].split_lock.holder = 0;
        }
    }
}

// The position of the game outlives a restart: GUIs set options between
// "position" and "go".
static PositionSnapshot kept_position;

static void restart_procedure() {
    restart_pending = 0;
    snapshot_save(&kept_position);
    split_nodes_close_from(0);
    atomic_exchange_i32(&own_process_block().busy, 0);
    if (process_count > 1) wait_for_busy_children();
    end_children();
    reset_shared_words();
    shared_block->hash_entry_count = hash_entry_count;
    if (requested_process_count) {
        process_count = requested_process_count;
        if (process_count < 1) process_count = 1;
        if (process_count > MAX_PROCESSES) process_count = MAX_PROCESSES;
    }
    shared_block->process_count = process_count;
    set_parent_affinity();
}

void request_restart() {
    restart_pending = 1;
    if (!searching && !best_move_pending) longjmp(restart_point, 1);
}

static void output_closed() {
    end_children();
    _exit(0);
}

static void set_up_console() {
    input_is_console = input_is_terminal();
    streams_set_up(output_closed);
#ifdef VESK_X64
    printf("Vesk Qe x64 ZV\n");
#else
    printf("Vesk Qe ZV\n");
#endif
}

void start_up(int argc, char** argv) {
    determine_role(argc, argv);
    if (is_parent) processes_note_ignored_signals();
    if (is_child) {
        if (process_index < 1 || process_index >= MAX_PROCESSES) exit(0);
        if (!process_become_child(object_id, SHARED_FD_BASE, SHARED_FD_BASE + SHARED_SLOT_COUNT - 1)) exit(0);
    }
    set_up_processors();
    if (!init_shared_block()) exit(0);
    if (!init_tables()) exit(0);
}

void run_engine() {
    if (is_parent) {
        if (setjmp(restart_point)) restart_procedure();
    }
    if (!init_hash_tables()) exit(0);
    reset_for_new_game(hash_made_now);
    if (is_parent && startup_count > 0) snapshot_load(&kept_position, 0);
    if (is_parent) {
        start_children();
        if (startup_count == 0) set_up_console();
    }
    startup_count++;
    for (;;) {
        read_and_dispatch_command(0);
        if (restart_pending && !searching && !best_move_pending) longjmp(restart_point, 1);
    }
}
