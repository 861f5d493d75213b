// Split-lock speed: an uncontended take and release, the same lock taken in
// turn by two processes, and a wake-up on a futex word back and forth
// between two processes (what a waiter pays).
//
// Usage: lock-bench [rounds]; default 1000000.
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "control/process.h"
#include "platform/futex.h"
#include "search/split.h"

namespace {

struct Shared {
    SplitLock lock;
    int32_t turn;
    volatile int64_t counter;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const long rounds = argc > 1 ? atol(argv[1]) : 1000000;
    Shared* shared = (Shared*)mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return 1;
    own_process_id = (int32_t)getpid();

    auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < rounds; i++) {
        split_lock_take(&shared->lock);
        shared->counter = shared->counter + 1;
        split_lock_release(&shared->lock);
    }
    printf("uncontended take and release: %.1f ns\n", seconds_since(start) * 1e9 / (double)rounds);

    start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    // Each process holds the lock under its own id.
    if (pid == 0) own_process_id = (int32_t)getpid();
    for (long i = 0; i < rounds; i++) {
        split_lock_take(&shared->lock);
        shared->counter = shared->counter + 1;
        split_lock_release(&shared->lock);
    }
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    printf("two processes, take and release: %.1f ns\n", seconds_since(start) * 1e9 / (double)(2 * rounds));
    if (shared->counter != 3 * rounds) {
        printf("lost updates: %lld of %ld\n", (long long)shared->counter, 3 * rounds);
        return 1;
    }

    // The word counts the turns: the parent hands over by writing an odd
    // number, the child hands back with the next even one.
    const long turns = rounds / 10 > 0 ? rounds / 10 : 1;
    start = std::chrono::steady_clock::now();
    pid = fork();
    int32_t* turn = &shared->turn;
    for (int32_t i = 0; i < (int32_t)turns; i++) {
        const int32_t handed = 2 * i + 1;
        if (pid == 0) {
            for (int32_t t; (t = __atomic_load_n(turn, __ATOMIC_SEQ_CST)) != handed;) futex_wait_while(turn, t, -1);
            __atomic_store_n(turn, handed + 1, __ATOMIC_SEQ_CST);
            futex_wake_one(turn);
        } else {
            __atomic_store_n(turn, handed, __ATOMIC_SEQ_CST);
            futex_wake_one(turn);
            while (__atomic_load_n(turn, __ATOMIC_SEQ_CST) == handed) futex_wait_while(turn, handed, -1);
        }
    }
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    printf("wake-up and back: %.1f us\n", seconds_since(start) * 1e6 / (double)turns);
    return 0;
}
