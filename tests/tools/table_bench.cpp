// The evaluation's start-up tables: the material table fill and the
// king-and-pawn bitbase build.
//   table_bench [runs]   times both (best of the runs)
//   table_bench digest   prints a digest of both tables, to compare the builds
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "board/tables.h"
#include "eval/kpk.h"
#include "eval/material.h"

// The monotonic clock is not set back or forward with the time of day, so differences between two
// readings hold.
static double now_ms() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// FNV-1a over the raw bytes: the result depends on their order and on any padding within the
// entries.
static uint64_t fnv1a(const void* data, size_t bytes) {
    const unsigned char* p = (const unsigned char*)data;
    uint64_t h = 0xCBF29CE484222325ULL;
    for (size_t i = 0; i < bytes; i++) h = (h ^ p[i]) * 0x100000001B3ULL;
    return h;
}

int main(int argc, char** argv) {
    static MaterialEntry table[MATERIAL_TABLE_ENTRIES];
    material_table = table;
    init_board_tables();
    if (argc > 1 && strcmp(argv[1], "digest") == 0) {
        // Any byte the fill leaves alone is hashed as 0xFF, the same starting state as in the
        // timed runs.
        memset(table, 0xFF, sizeof table);
        init_material_table();
        build_kpk_bitbase();
        printf("material %016llx kpk %016llx\n", (unsigned long long)fnv1a(table, sizeof table),
               (unsigned long long)fnv1a(kpk_bitbase, sizeof kpk_bitbase));
        return 0;
    }
    const int runs = argc > 1 ? atoi(argv[1]) : 5;
    // Starts far above any real time, so that the first run replaces it.
    double best_clear = 1e9, best_fill = 1e9, best_kpk = 1e9;
    for (int r = 0; r < runs; r++) {
        double t0 = now_ms();
        // Each run clears the table again so that every fill starts from the same state; the
        // clearing has its own timing and does not count towards the fill.
        memset(table, 0xFF, sizeof table);
        double t1 = now_ms();
        init_material_table();
        double t2 = now_ms();
        build_kpk_bitbase();
        double t3 = now_ms();
        if (t1 - t0 < best_clear) best_clear = t1 - t0;
        if (t2 - t1 < best_fill) best_fill = t2 - t1;
        if (t3 - t2 < best_kpk) best_kpk = t3 - t2;
    }
    printf("material clear %.2f ms, material fill %.2f ms, kpk build %.2f ms (best of %d)\n", best_clear,
           best_fill, best_kpk, runs);
    return 0;
}
