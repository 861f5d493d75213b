// The lock of a split node: a count of the processes that hold or want it,
// and the holder's process id, which a process writes into the free lock
// with one compare-and-swap. A process that finds the lock held sleeps on
// the holder word until a release wakes it, and looks at the holder now and
// then: a holder that does not run its part any more (stopped, or ended) is
// ended and the lock taken from it, so that no process waits for good. An
// uncontended lock costs two atomic operations each way.
#include <signal.h>
#include <time.h>

#include "control/process.h"
#include "platform/futex.h"
#include "platform/processes.h"
#include "search/split.h"

namespace {

// Normal holds last microseconds; a wait this long is worth a look at the
// holder.
const int32_t LOCK_PATIENCE_MS = 50;
// A holder found stopped is looked at again this much later: a stopped group
// of processes (a shell's job control) is resumed all at once, well within it.
const long STOPPED_CONFIRM_NS = 1000000L;

bool try_take(SplitLock* lock) {
    int32_t none = 0;
    return __atomic_compare_exchange_n(&lock->holder, &none, own_process_id, false, __ATOMIC_SEQ_CST,
                                       __ATOMIC_SEQ_CST);
}

// How the holder fares, as far as a waiter may judge it: the parent is never
// judged (while it is stopped, so is the engine).
ProcessRun holder_state(const SplitLock* lock, int32_t holder) {
    if (holder == own_process_id || holder == object_id) return PROCESS_RUNS;
    const ProcessRun state = process_run_state(holder);
    if (state != PROCESS_STOPPED) return state;
    const struct timespec pause = {0, STOPPED_CONFIRM_NS};
    nanosleep(&pause, nullptr);
    if (atomic_load_i32(&lock->holder) != holder) return PROCESS_RUNS;
    return process_run_state(holder);
}

// A stuck holder is ended and the lock taken over as if it had handed it on:
// its count leaves with it. False when the lock has changed hands meanwhile.
bool take_from_stuck_holder(SplitLock* lock, int32_t holder) {
    const ProcessRun state = holder_state(lock, holder);
    if (state == PROCESS_RUNS) return false;
    // A stopped process runs no more of its own code once killed.
    if (state == PROCESS_STOPPED) kill(holder, SIGKILL);
    int32_t expected = holder;
    if (!__atomic_compare_exchange_n(&lock->holder, &expected, own_process_id, false, __ATOMIC_SEQ_CST,
                                     __ATOMIC_SEQ_CST))
        return false;
    atomic_fetch_add_i32(&lock->waiters, -1);
    return true;
}

}  // namespace

void split_lock_take(SplitLock* lock) {
    atomic_fetch_add_i32(&lock->waiters, 1);
    while (!try_take(lock)) {
        const int32_t holder = atomic_load_i32(&lock->holder);
        if (!holder) continue;
        if (futex_wait_while(&lock->holder, holder, LOCK_PATIENCE_MS)) continue;
        if (take_from_stuck_holder(lock, holder)) return;
    }
}

void split_lock_release(SplitLock* lock) {
    __atomic_store_n(&lock->holder, 0, __ATOMIC_SEQ_CST);
    if (atomic_fetch_add_i32(&lock->waiters, -1) > 1) futex_wake_one(&lock->holder);
}
