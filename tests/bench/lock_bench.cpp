// Split-lock speed: an uncontended take and release, the same lock taken in
// turn by two processes, and the hand-over of a semaphore back and forth
// between two processes (the cost of a wake-up).
//
// Usage: lock-bench [rounds]; default 1000000.
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "platform/semaphore.h"
#include "search/split.h"

namespace {

// Lives in memory that both processes map. The counter is volatile and not atomic, so each
// increment is a separate read and write that only the lock protects.
struct Shared {
    SplitLock lock;
    int32_t ping;
    int32_t pong;
    volatile int64_t counter;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const long rounds = argc > 1 ? atol(argv[1]) : 1000000;
    // An anonymous mapping starts zeroed, which is a free lock with no waiters and both semaphores
    // at 0; MAP_SHARED keeps it common to both processes after fork.
    Shared* shared = (Shared*)mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return 1;

    auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < rounds; i++) {
        split_lock_take(&shared->lock);
        shared->counter = shared->counter + 1;
        split_lock_release(&shared->lock);
    }
    printf("uncontended take and release: %.1f ns\n", seconds_since(start) * 1e9 / (double)rounds);

    start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    // Parent and child both run this loop, competing for the lock.
    for (long i = 0; i < rounds; i++) {
        split_lock_take(&shared->lock);
        shared->counter = shared->counter + 1;
        split_lock_release(&shared->lock);
    }
    // _exit skips the stdio flush, so output buffered before the fork is not printed twice.
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    printf("two processes, take and release: %.1f ns\n", seconds_since(start) * 1e9 / (double)(2 * rounds));
    // One round count from the first loop and one from each process here: 3000000 by default. The
    // child has been waited for, so its additions are all in.
    if (shared->counter != 3 * rounds) {
        printf("lost updates: %lld of %ld\n", (long long)shared->counter, 3 * rounds);
        return 1;
    }

    // A tenth of the rounds, but at least one: 1000000 gives 100000 turns, 5 gives 1.
    const long turns = rounds / 10 > 0 ? rounds / 10 : 1;
    start = std::chrono::steady_clock::now();
    pid = fork();
    if (pid == 0) {
        for (long i = 0; i < turns; i++) {
            semaphore_wait(&shared->ping, -1);
            semaphore_post(&shared->pong);
        }
        _exit(0);
    }
    for (long i = 0; i < turns; i++) {
        // The parent posts first and then waits for the answer, so the two strictly alternate and
        // each turn times two hand-overs.
        semaphore_post(&shared->ping);
        semaphore_wait(&shared->pong, -1);
    }
    waitpid(pid, nullptr, 0);
    printf("semaphore hand-over and back: %.1f us\n", seconds_since(start) * 1e6 / (double)turns);
    return 0;
}
