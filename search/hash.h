// The main hash and the PV hash, shared by every process of a search.
#pragma once

#include "board/types.h"

struct HashEntry {
    uint32_t key_low;
    uint16_t age;
    uint16_t move;
    int16_t lower_bound;
    int16_t upper_bound;
    uint16_t reserved;
    uint8_t lower_depth;
    uint8_t upper_depth;
};

struct PvHashEntry {
    uint32_t key_low;
    uint16_t age;
    uint16_t move;
    int16_t value;
    int16_t singular_bound;
    uint8_t depth;
    uint8_t singular_depth;
    uint8_t padding[2];
};

static_assert(sizeof(HashEntry) == 16, "hash entries are 16 bytes");
static_assert(sizeof(PvHashEntry) == 16, "PV hash entries are 16 bytes");

const int32_t PV_HASH_ENTRIES = 1 << 20;
const int32_t DEFAULT_HASH_ENTRIES = 1 << 22;

extern HashEntry* hash_table;       // null until the main hash is mapped
extern PvHashEntry* pv_hash_table;  // null until the PV hash is mapped
extern int32_t hash_entry_count;
extern int32_t hash_mask;
extern uint16_t hash_age;

// The set-up's step of the age stamp: wraps to 2 past 0x8000 and then marks
// every entry of both tables as old (age 1).
void advance_hash_age_for_setup();

// Zeroes both tables and sets the age to 1 (new game in the parent).
void clear_hash_tables();
