#include "control/startup.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "board/magic.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/setup.h"
#include "board/tables.h"
#include "control/process.h"
#include "eval/pst.h"
#include "platform/cpu.h"

int32_t has_popcnt;
int32_t is_parent = 1;
int32_t is_child;
int32_t own_process_id;
int32_t object_id;
int32_t process_index;
int32_t startup_count;

SharedMapping magic_mapping = {-1, nullptr, 0};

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

// The magic table: shared with the children when the mapping can be made,
// else private to the parent, which then runs alone.
static bool init_magic_table() {
    static SquareSet private_table[MAGIC_TABLE_ENTRIES];
    char name[64];
    shared_object_name(name, sizeof name, "VESK_MAGIC_%d");
    const size_t bytes = sizeof(SquareSet) * MAGIC_TABLE_ENTRIES;
    if (is_parent) {
        if (shared_memory_create(&magic_mapping, name, bytes, SLOT_MAGIC)) {
            magic_attacks = (SquareSet*)magic_mapping.view;
        } else {
            report_shared_failure("create", name);
            magic_attacks = private_table;
        }
        init_magic_attacks();
        return true;
    }
    if (!shared_memory_open(&magic_mapping, name, bytes, SLOT_MAGIC)) {
        report_shared_failure("open", name);
        return false;
    }
    magic_attacks = (SquareSet*)magic_mapping.view;
    return true;
}

bool init_tables() {
    init_board_tables();
    // The material mapping comes here, before the magic table.
    if (!init_magic_table()) return false;
    init_piece_square_table();
    // The evaluation masks come here.
    init_capture_order_key();
    init_fen_piece_code();
    init_position_keys();
    // The material table (parent) and the king-and-pawn bitbase come here.
    return true;
}
