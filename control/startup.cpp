#include "control/startup.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "board/magic.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/setup.h"
#include "board/tables.h"
#include "control/process.h"
#include "eval/kpk.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "eval/pst.h"
#include "platform/cpu.h"
#include "search/hash.h"
#include "search/shared_block.h"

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
int32_t restart_pending;
jmp_buf restart_point;

SharedMapping material_mapping = {-1, nullptr, 0};
SharedMapping magic_mapping = {-1, nullptr, 0};
SharedMapping shared_block_mapping = {-1, nullptr, 0};
SharedMapping hash_mapping = {-1, nullptr, 0};
SharedMapping pv_hash_mapping = {-1, nullptr, 0};
SharedBlock* shared_block;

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
    static SharedBlock* private_block;
    if (is_parent && !private_block) private_block = (SharedBlock*)calloc(1, sizeof(SharedBlock));
    shared_block = (SharedBlock*)map_shared_table(&shared_block_mapping, "VESK_SHARED_%d", sizeof(SharedBlock),
                                                  SLOT_SHARED_BLOCK, private_block);
    if (!shared_block) return false;
    if (is_parent) {
        memset(shared_block, 0, sizeof(SharedBlock));
        shared_block->hash_entry_count = hash_entry_count;
        shared_block->process_count = process_count;
    }
    return true;
}

// Zeroed memory of this process alone, for a parent that cannot share; null
// in a child, which must map the parent's.
static void* private_memory(size_t bytes) {
    if (!is_parent) return nullptr;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

bool init_hash_tables() {
    if (is_child) {
        hash_entry_count = shared_block->hash_entry_count;
        process_count = shared_block->process_count;
    }
    const size_t bytes = (size_t)hash_entry_count * sizeof(HashEntry);
    hash_table = (HashEntry*)map_shared_table(&hash_mapping, "VESK_HASH_%d", bytes, SLOT_HASH, nullptr);
    if (!hash_table) hash_table = (HashEntry*)private_memory(bytes);
    if (!hash_table) return false;
    hash_mask = hash_entry_count - 4;
    const size_t pv_bytes = (size_t)PV_HASH_ENTRIES * sizeof(PvHashEntry);
    pv_hash_table = (PvHashEntry*)map_shared_table(&pv_hash_mapping, "VESK_PV_HASH_%d", pv_bytes, SLOT_PV_HASH, nullptr);
    if (!pv_hash_table) pv_hash_table = (PvHashEntry*)private_memory(pv_bytes);
    return pv_hash_table != nullptr;
}

void request_restart() { restart_pending = 1; }

// Placeholders until the child processes are started.
int32_t input_is_console;
void end_children() {}
