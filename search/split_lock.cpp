// The lock of a split node: a count of the processes that hold or want it,
// and a semaphore on which a process that found it held sleeps until the
// holder hands it over. An uncontended lock costs one atomic addition each way.
#include "control/startup.h"
#include "platform/semaphore.h"
#include "search/split.h"

// A holder keeps the lock for a few copies only; a wait this long means the
// holder may be a child that died with the lock.
const int32_t LOCK_PATIENCE_MS = 1000;

void split_lock_take(SplitLock* lock) {
    if (atomic_fetch_add_i32(&lock->waiters, 1) <= 0) return;
    while (!semaphore_wait(&lock->semaphore, LOCK_PATIENCE_MS)) {
        // The dead child's count stays in the counter until the restart,
        // which keeps every later take waiting for a hand-over: the lock
        // still admits one process at a time.
        if (child_process_ended()) return;
    }
}

void split_lock_release(SplitLock* lock) {
    if (atomic_fetch_add_i32(&lock->waiters, -1) > 1) semaphore_post(&lock->semaphore);
}
