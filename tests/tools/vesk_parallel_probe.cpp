// vesk-parallel-probe --at-rest PID: checks that no search runs and every
// split lock of the engine PID is at rest (nobody counted, no holder) and no
// process is busy; prints what is not and exits with 1 then.
//
// vesk-parallel-probe --holders PID: prints a line "HOLDER PROCESS PLY
// WAITERS" for every split lock of the engine PID that is held now: the
// holder's process id, the index of the process that owns the split node, its
// ply and the processes counted on the lock.
//
// vesk-parallel-probe --stop PID MAX_MS: stops random children of the engine
// PID briefly (SIGSTOP, SIGCONT), one at a time and each at a moment when it
// holds one of the parent's split locks, until one is still holding such a
// lock once stopped; that child stays stopped. Prints "caught CHILD PLY
// STOPS", or "none 0 0 STOPS" when MAX_MS passed first.
//
// vesk-parallel-probe PID [MAX_MS]: watches the shared block of the running
// engine PID during one search, from outside and read-only, and prints where
// the processes' time goes: how often each is busy (searching or helping), how
// long the system let it run and kept it waiting for a processor, how many of
// the parent's split nodes are open and offer work, and how often a split
// lock has waiters. It waits for the parent's busy word to rise, samples
// until it falls (at most MAX_MS, default 600000) and prints one report.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <dirent.h>

#include "search/shared_block.h"

namespace {

uint64_t now_us() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000000 + (uint64_t)t.tv_nsec / 1000;
}

// Run and run-queue wait times of a process in nanoseconds.
bool sched_times(int pid, unsigned long long* run, unsigned long long* wait) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/schedstat", pid);
    FILE* f = fopen(path, "r");
    if (!f) return false;
    const bool ok = fscanf(f, "%llu %llu", run, wait) == 2;
    fclose(f);
    return ok;
}

// The process index of an engine child of `parent` (its command line is
// "<path> child <parent> <index>"), or -1.
int child_index(int pid, int parent) {
    char path[64], text[1024];
    snprintf(path, sizeof path, "/proc/%d/cmdline", pid);
    FILE* f = fopen(path, "r");
    if (!f) return -1;
    const size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = 0;
    const char* args[4] = {};
    size_t at = 0;
    for (int i = 0; i < 4 && at < n; i++) {
        args[i] = text + at;
        at += strlen(text + at) + 1;
    }
    if (!args[3] || strcmp(args[1], "child") != 0 || atoi(args[2]) != parent) return -1;
    return atoi(args[3]);
}

int free_entry(const SplitNode* node) {
    const int32_t count = atomic_load_i32(&node->move_count);
    int32_t i = atomic_load_i32(&node->current_entry) + 1;
    while (i < count && (__atomic_load_n(&node->entries[i].entry_state, __ATOMIC_ACQUIRE) & ENTRY_TAKEN)) i++;
    return i >= count - 1 ? -1 : i;
}

}  // namespace

int at_rest(const SharedBlock* block) {
    int faults = 0;
    for (int p = 0; p < MAX_PROCESSES; p++) {
        const ProcessBlock& b = block->processes[p];
        if (atomic_load_i32(&b.busy)) {
            printf("process %d is busy\n", p);
            faults++;
        }
        for (int k = 0; k < MAX_PLY; k++) {
            const SplitLock& l = b.split_nodes[k].split_lock;
            const int32_t waiters = atomic_load_i32(&l.waiters), holder = atomic_load_i32(&l.holder);
            if (waiters || holder) {
                printf("lock of process %d ply %d: %d counted, held by %d\n", p, k, waiters, holder);
                faults++;
            }
            if (atomic_load_i32(&b.split_nodes[k].open_for_workers)) {
                printf("split node of process %d ply %d is open\n", p, k);
                faults++;
            }
        }
    }
    if (!faults) printf("at rest\n");
    return faults ? 1 : 0;
}

int holders(const SharedBlock* block) {
    for (int p = 0; p < MAX_PROCESSES; p++)
        for (int k = 0; k < MAX_PLY; k++) {
            const SplitLock& l = block->processes[p].split_nodes[k].split_lock;
            const int32_t holder = atomic_load_i32(&l.holder);
            if (holder) printf("%d %d %d %d\n", holder, p, k, atomic_load_i32(&l.waiters));
        }
    return 0;
}

// The first ply of the parent's split locks that the process holds, or -1.
int parent_lock_held(const SharedBlock* block, int pid) {
    for (int k = 0; k < MAX_PLY; k++)
        if (atomic_load_i32(&block->processes[0].split_nodes[k].split_lock.holder) == pid) return k;
    return -1;
}

char process_state(int pid) {
    char path[64], text[512];
    snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* f = fopen(path, "r");
    if (!f) return 'X';
    const size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = 0;
    const char* end = strrchr(text, ')');
    return end && end[1] == ' ' ? end[2] : 'X';
}

// The engine's children now.
int engine_children(int parent, int* pids) {
    int n = 0;
    if (DIR* dir = opendir("/proc")) {
        while (struct dirent* e = readdir(dir)) {
            const int p = atoi(e->d_name);
            if (p > 0 && n < MAX_PROCESSES && child_index(p, parent) > 0) pids[n++] = p;
        }
        closedir(dir);
    }
    return n;
}

int stop_holders(const SharedBlock* block, int parent, uint64_t max_us) {
    const uint64_t start = now_us();
    srand((unsigned)start);
    long stops = 0;
    while (now_us() - start < max_us) {
        int pids[MAX_PROCESSES];
        const int n = engine_children(parent, pids);
        if (!n) break;
        const int child = pids[rand() % n];
        // A lock seen held at two looks is in one of the longer holds
        // (copying a position), which a stop can catch.
        const uint64_t look = now_us();
        for (int seen = 0; seen < 2 && now_us() - look < 20000;)
            seen = parent_lock_held(block, child) >= 0 ? seen + 1 : 0;
        if (kill(child, SIGSTOP) != 0) continue;
        stops++;
        for (const uint64_t stop = now_us(); now_us() - stop < 1000000;) {
            const char state = process_state(child);
            if (state == 'T' || state == 't' || state == 'Z' || state == 'X') break;
        }
        const int ply = parent_lock_held(block, child);
        if (ply >= 0) {
            printf("caught %d %d %ld\n", child, ply, stops);
            return 0;
        }
        kill(child, SIGCONT);
    }
    printf("none 0 0 %ld\n", stops);
    return 0;
}

int main(int argc, char** argv) {
    const bool rest = argc > 2 && strcmp(argv[1], "--at-rest") == 0;
    const bool held = argc > 2 && strcmp(argv[1], "--holders") == 0;
    const bool stop = argc > 3 && strcmp(argv[1], "--stop") == 0;
    if (rest || held || stop) {
        argv++;
        argc--;
    }
    if (argc < 2) {
        fprintf(stderr, "usage: %s [--at-rest | --holders | --stop] PID [MAX_MS]\n", argv[0]);
        return 2;
    }
    const int pid = atoi(argv[1]);
    const uint64_t max_us = (argc > 2 ? strtoull(argv[2], nullptr, 10) : 600000) * 1000;
    char path[64], link[256], expected[64];
    snprintf(path, sizeof path, "/proc/%d/fd/100", pid);
    const ssize_t length = readlink(path, link, sizeof link - 1);
    snprintf(expected, sizeof expected, "/memfd:VESK_SHARED_%d", pid);
    if (length <= 0 || strncmp(link, expected, strlen(expected)) != 0) {
        fprintf(stderr, "%s is not the shared block of engine %d\n", path, pid);
        return 1;
    }
    link[length] = 0;
    const int fd = open(path, O_RDONLY);
    void* view = fd < 0 ? MAP_FAILED : mmap(nullptr, sizeof(SharedBlock), PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        perror("map the shared block");
        return 1;
    }
    const SharedBlock* block = (const SharedBlock*)view;
    if (rest) return at_rest(block);
    if (held) return holders(block);
    if (stop) return stop_holders(block, pid, max_us);
    const int count = block->process_count;

    int pids[MAX_PROCESSES] = {pid};
    if (DIR* dir = opendir("/proc")) {
        while (struct dirent* e = readdir(dir)) {
            const int p = atoi(e->d_name);
            const int k = p > 0 ? child_index(p, pid) : -1;
            if (k > 0 && k < MAX_PROCESSES) pids[k] = p;
        }
        closedir(dir);
    }

    // The search begins when the parent's busy word rises.
    const uint64_t start_wait = now_us();
    while (!atomic_load_i32(&block->processes[0].busy))
        if (now_us() - start_wait > 60000000) {
            fprintf(stderr, "no search began within a minute\n");
            return 1;
        }
    unsigned long long run0[MAX_PROCESSES] = {}, wait0[MAX_PROCESSES] = {};
    for (int k = 0; k < count; k++)
        if (pids[k]) sched_times(pids[k], &run0[k], &wait0[k]);
    const uint64_t start = now_us();
    const uint64_t nodes0 = atomic_load_u64(&block->total_nodes);

    uint64_t samples = 0, busy[MAX_PROCESSES] = {}, open_nodes = 0, offering = 0, no_work = 0, contended = 0;
    uint64_t deepest_open = 0;
    for (;;) {
        if (!atomic_load_i32(&block->processes[0].busy) || now_us() - start > max_us) break;
        samples++;
        for (int k = 0; k < count; k++) busy[k] += atomic_load_i32(&block->processes[k].busy) != 0;
        int open = 0, offer = 0, deepest = 0;
        bool waited = false;
        for (int p = 1; p <= 99; p++) {
            const SplitNode* n = &block->processes[0].split_nodes[p];
            if (!atomic_load_i32(&n->open_for_workers) || atomic_load_i32(&n->closed)) continue;
            open++;
            deepest = p;
            if (free_entry(n) >= 0) offer++;
            if (atomic_load_i32(&n->split_lock.waiters) > 1) waited = true;
        }
        open_nodes += open;
        offering += offer;
        deepest_open += deepest;
        no_work += offer == 0;
        contended += waited;
    }
    const double seconds = (double)(now_us() - start) / 1e6;
    const uint64_t nodes = atomic_load_u64(&block->total_nodes) - nodes0;
    if (!samples) {
        printf("the search ended before the first sample\n");
        return 0;
    }
    printf("search %.2f s, %llu nodes, %.0f nps, %llu samples\n", seconds, (unsigned long long)nodes,
           nodes / (seconds > 0 ? seconds : 1), (unsigned long long)samples);
    printf("parent split nodes: %.2f open, %.2f offering work, deepest open ply %.1f; no work offered %.1f%%, "
           "a lock waited for %.2f%%\n",
           (double)open_nodes / samples, (double)offering / samples, (double)deepest_open / samples,
           100.0 * no_work / samples, 100.0 * contended / samples);
    for (int k = 0; k < count; k++) {
        unsigned long long run = 0, wait = 0;
        if (pids[k]) sched_times(pids[k], &run, &wait);
        printf("process %2d (pid %d): busy %5.1f%%, ran %5.1f%%, waited for a processor %5.1f%%\n", k, pids[k],
               100.0 * busy[k] / samples, (run - run0[k]) / 1e7 / seconds, (wait - wait0[k]) / 1e7 / seconds);
    }
    return 0;
}
