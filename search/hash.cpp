#include "search/hash.h"

#include <cstring>

HashEntry* hash_table;
PvHashEntry* pv_hash_table;
int32_t hash_entry_count = DEFAULT_HASH_ENTRIES;
int32_t hash_mask = DEFAULT_HASH_ENTRIES - 4;
uint16_t hash_age;

void advance_hash_age_for_setup() {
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
