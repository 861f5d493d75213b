/*
 * Writes search results into two tables of four-entry buckets and keeps the age stamp that decides
 * which entries give way. A store first turns the score from root-based to position-based, then
 * looks in the bucket for the position of cur_state. A matching entry is refreshed and updated
 * only by a result at least as deep; without a match, the entry with the lowest mix of age and
 * depth is overwritten. The stores need their table mapped, while ageing and clearing skip a null
 * one.
 */
#include "search/hash.h"

#include <cstring>

HashEntry* hash_table;
PvHashEntry* pv_hash_table;
int32_t hash_entry_count = DEFAULT_HASH_ENTRIES;
// Goes with hash_entry_count, a power of two: subtracting 4 also clears the two low bits, so an
// index starts a bucket. 4194304 entries give 0x3FFFFC.
int32_t hash_mask = DEFAULT_HASH_ENTRIES - 4;
uint16_t hash_age;

// Old and shallow entries go first: the smallest age * 8 + depth, the first
// of the bucket on ties.
static HashEntry* hash_victim(HashEntry* bucket) {
    HashEntry* victim = bucket;
    int32_t lowest = 0x7FFFFFFF;
    for (int i = 0; i < HASH_BUCKET_ENTRIES; i++) {
        HashEntry* e = bucket + i;
        const int32_t depth = e->lower_depth > e->upper_depth ? e->lower_depth : e->upper_depth;
        // One age step weighs as much as 8 of depth: age 5 at depth 20 gives 60 and goes before
        // age 7 at depth 6, which gives 62. A zeroed entry gives 0 and goes first.
        const int32_t number = e->age * 8 + depth;
        if (number < lowest) {
            lowest = number;
            victim = e;
        }
    }
    return victim;
}

static PvHashEntry* pv_hash_victim(PvHashEntry* bucket) {
    PvHashEntry* victim = bucket;
    int32_t lowest = 0x7FFFFFFF;
    for (int i = 0; i < HASH_BUCKET_ENTRIES; i++) {
        PvHashEntry* e = bucket + i;
        const int32_t number = e->age * 8 + e->depth;
        if (number < lowest) {
            lowest = number;
            victim = e;
        }
    }
    return victim;
}

void hash_store_lower(int32_t move, int32_t value, int32_t depth) {
    value = score_to_hash(value, search_ply());
    const ZobristKey key = cur_state->key;
    HashEntry* e = hash_probe(key);
    if (e) {
        e->age = hash_age;
        // An entry made by an upper bound has no move, so even a shallower result may supply one.
        if (e->move == 0) e->move = (uint16_t)move;
        if (e->lower_depth > depth) return;
        e->move = (uint16_t)move;
        e->lower_depth = (uint8_t)depth;
        e->lower_bound = (int16_t)value;
        // Keeps the bounds from crossing: a lower bound of 35 at depth 10 lifts an upper bound of
        // 20 at depth 8 to 35, its depth staying 8.
        if (depth >= e->upper_depth && value > e->upper_bound) e->upper_bound = (int16_t)value;
        return;
    }
    e = hash_victim(hash_bucket(key));
    e->key_low = (uint32_t)key;
    e->age = hash_age;
    e->move = (uint16_t)move;
    e->lower_bound = (int16_t)value;
    e->lower_depth = (uint8_t)depth;
    e->upper_bound = 0;
    // Depth 0 lets any later upper bound replace this placeholder.
    e->upper_depth = 0;
    e->reserved = 0;
}

void hash_store_upper(int32_t value, int32_t depth) {
    value = score_to_hash(value, search_ply());
    const ZobristKey key = cur_state->key;
    HashEntry* e = hash_probe(key);
    if (e) {
        e->age = hash_age;
        if (e->upper_depth > depth) return;
        e->upper_depth = (uint8_t)depth;
        e->upper_bound = (int16_t)value;
        if (depth >= e->lower_depth && value < e->lower_bound) e->lower_bound = (int16_t)value;
        return;
    }
    e = hash_victim(hash_bucket(key));
    e->key_low = (uint32_t)key;
    e->age = hash_age;
    e->move = 0;
    e->upper_bound = (int16_t)value;
    e->upper_depth = (uint8_t)depth;
    e->lower_bound = 0;
    e->lower_depth = 0;
    e->reserved = 0;
}

void pv_hash_store(int32_t move, int32_t value, int32_t depth, int32_t singular_bound, int32_t singular_depth) {
    const int32_t ply = search_ply();
    value = score_to_hash(value, ply);
    singular_bound = score_to_hash(singular_bound, ply);
    const ZobristKey key = cur_state->key;
    PvHashEntry* e = pv_hash_probe(key);
    if (e) {
        e->age = hash_age;
        if (e->depth > depth) return;
        e->value = (int16_t)value;
        e->depth = (uint8_t)depth;
        e->move = (uint16_t)move;
        // A store without a singular result keeps the pair found earlier.
        if (singular_depth) {
            e->singular_bound = (int16_t)singular_bound;
            e->singular_depth = (uint8_t)singular_depth;
        }
        return;
    }
    e = pv_hash_victim(pv_hash_bucket(key));
    e->key_low = (uint32_t)key;
    e->age = hash_age;
    e->move = (uint16_t)move;
    e->value = (int16_t)value;
    e->depth = (uint8_t)depth;
    e->singular_bound = (int16_t)singular_bound;
    e->singular_depth = (uint8_t)singular_depth;
}

void advance_hash_age() {
    // An age of 0x7FFF still steps to 0x8000; the next call wraps.
    if ((uint16_t)(hash_age + 1) > 0x8000) {
        hash_age = 2;
        if (hash_table)
            for (int32_t i = 0; i < hash_entry_count; i++) hash_table[i].age = 1;
        if (pv_hash_table)
            for (int32_t i = 0; i < PV_HASH_ENTRIES; i++) pv_hash_table[i].age = 1;
    } else {
        hash_age = (uint16_t)(hash_age + 1);
    }
}

void clear_hash_tables() {
    hash_age = 1;
    if (hash_table) memset(hash_table, 0, (size_t)hash_entry_count * sizeof(HashEntry));
    if (pv_hash_table) memset(pv_hash_table, 0, (size_t)PV_HASH_ENTRIES * sizeof(PvHashEntry));
}
