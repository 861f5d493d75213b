#include "platform/semaphore.h"

#include <errno.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

// Shared futex operations (no FUTEX_PRIVATE_FLAG): the word lies in memory
// that other processes map.
static long futex(int32_t* word, int op, int32_t value, const struct timespec* timeout) {
    return syscall(SYS_futex, word, op, value, timeout, nullptr, 0);
}

static bool take_count(int32_t* word) {
    int32_t expected = 1;
    return __atomic_compare_exchange_n(word, &expected, 0, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED);
}

bool semaphore_wait(int32_t* word, int32_t timeout_ms) {
    struct timespec deadline;
    if (timeout_ms >= 0) {
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += timeout_ms / 1000;
        deadline.tv_nsec += (long)(timeout_ms % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec++;
            deadline.tv_nsec -= 1000000000L;
        }
    }
    for (;;) {
        if (take_count(word)) return true;
        struct timespec left;
        const struct timespec* timeout = nullptr;
        if (timeout_ms >= 0) {
            struct timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            left.tv_sec = deadline.tv_sec - now.tv_sec;
            left.tv_nsec = deadline.tv_nsec - now.tv_nsec;
            if (left.tv_nsec < 0) {
                left.tv_sec--;
                left.tv_nsec += 1000000000L;
            }
            if (left.tv_sec < 0) return take_count(word);
            timeout = &left;
        }
        // Sleeps only while the word still reads 0; a post in between makes
        // the call return at once (EAGAIN) and the loop takes the count.
        if (futex(word, FUTEX_WAIT, 0, timeout) != 0 && errno == ETIMEDOUT) return take_count(word);
    }
}

void semaphore_post(int32_t* word) {
    int32_t expected = 0;
    if (__atomic_compare_exchange_n(word, &expected, 1, false, __ATOMIC_RELEASE, __ATOMIC_RELAXED))
        futex(word, FUTEX_WAKE, 1, nullptr);
}
