// The main hash and the PV hash, shared by every process of a search.
#pragma once

#include "board/position.h"
#include "board/types.h"
#include "search/ply.h"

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
const int32_t HASH_BUCKET_ENTRIES = 4;

extern HashEntry* hash_table;       // null until the main hash is mapped
extern PvHashEntry* pv_hash_table;  // null until the PV hash is mapped
extern int32_t hash_entry_count;
extern int32_t hash_mask;
extern uint16_t hash_age;

// First entry of a key's bucket: four entries on one cache line.
inline HashEntry* hash_bucket(ZobristKey key) {
    return hash_table + ((uint32_t)(key >> 32) & (uint32_t)hash_mask);
}
inline PvHashEntry* pv_hash_bucket(ZobristKey key) {
    return pv_hash_table + ((uint32_t)(key >> 32) & (uint32_t)(PV_HASH_ENTRIES - 4));
}

// The first entry of the bucket whose key matches, or null.
inline HashEntry* hash_probe(ZobristKey key) {
    HashEntry* e = hash_bucket(key);
    const uint32_t low = (uint32_t)key;
    for (int i = 0; i < HASH_BUCKET_ENTRIES; i++)
        if (e[i].key_low == low) return e + i;
    return nullptr;
}
inline PvHashEntry* pv_hash_probe(ZobristKey key) {
    PvHashEntry* e = pv_hash_bucket(key);
    const uint32_t low = (uint32_t)key;
    for (int i = 0; i < HASH_BUCKET_ENTRIES; i++)
        if (e[i].key_low == low) return e + i;
    return nullptr;
}

// A mate score is kept as the distance from the position stored, so that it
// reads the same from any ply and in any process: scores count mates from the
// root of the search, entries from their own position. A bound beyond any
// mate from the position is cut to the score of mate there, which stays true
// and fits the 16-bit field.
inline int32_t score_to_hash(int32_t value, int32_t ply) {
    if (value > MATE_BOUND) return value + ply > INFINITE_SCORE ? INFINITE_SCORE : value + ply;
    if (value < -MATE_BOUND) return value - ply < -INFINITE_SCORE ? -INFINITE_SCORE : value - ply;
    return value;
}
inline int32_t score_from_hash(int32_t value, int32_t ply) {
    if (value > MATE_BOUND) return value - ply;
    if (value < -MATE_BOUND) return value + ply;
    return value;
}

// Stores for the position of cur_state, its scores counted from the root.
void hash_store_lower(int32_t move, int32_t value, int32_t depth);
void hash_store_upper(int32_t value, int32_t depth);
void pv_hash_store(int32_t move, int32_t value, int32_t depth, int32_t singular_bound, int32_t singular_depth);

// The fields of a found main-hash entry, read once (another process may be
// writing the entry meanwhile), its scores counted from the root.
struct HashHit {
    Move move;
    int32_t lower, upper, lower_depth, upper_depth;
};

// The searches' probe of the main hash; the scout and PV searches refresh the
// age of what they find.
inline bool hash_hit(ZobristKey key, bool refresh_age, HashHit& hit) {
    HashEntry* e = hash_probe(key);
    if (!e) return false;
    if (refresh_age) e->age = hash_age;
    const int32_t ply = search_ply();
    hit.move = e->move;
    hit.lower = score_from_hash(e->lower_bound, ply);
    hit.upper = score_from_hash(e->upper_bound, ply);
    hit.lower_depth = e->lower_depth;
    hit.upper_depth = e->upper_depth;
    return true;
}

struct PvHashHit {
    Move move;
    int32_t value, depth;
};

// The searches' probe of the PV hash: a found entry is refreshed and copied
// into the main hash, its value as both bounds at its depth.
inline bool pv_hash_hit(PvHashHit& hit) {
    PvHashEntry* p = pv_hash_probe(cur_state->key);
    if (!p) return false;
    p->age = hash_age;
    hit.move = p->move;
    hit.value = score_from_hash(p->value, search_ply());
    hit.depth = p->depth;
    hash_store_lower(hit.move, hit.value, hit.depth);
    hash_store_upper(hit.value, hit.depth);
    return true;
}

// The age step of every position set-up and of the start of every search:
// past 0x8000 the stamp wraps to 2 and every entry of both tables becomes
// old (age 1), so that new entries never look older than old ones, however
// many searches run without a set-up.
void advance_hash_age();

// Zeroes both tables and sets the age to 1 (new game in the parent).
void clear_hash_tables();
