#include "platform/futex.h"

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

bool futex_wait_while(int32_t* word, int32_t value, int32_t timeout_ms) {
    struct timespec timeout = {timeout_ms / 1000, (long)(timeout_ms % 1000) * 1000000L};
    // The kernel sleeps only while the word still holds value, so a change
    // and its wake just before the call are not missed.
    return futex(word, FUTEX_WAIT, value, timeout_ms < 0 ? nullptr : &timeout) == 0 || errno != ETIMEDOUT;
}

void futex_wake_one(int32_t* word) { futex(word, FUTEX_WAKE, 1, nullptr); }
