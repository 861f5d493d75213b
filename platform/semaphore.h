// A semaphore of count 0 or 1 in one 32-bit word of memory that several
// processes map (a futex word): no named object, no file, nothing to close.
#pragma once

#include <stdint.h>

// Takes the count (1 -> 0), sleeping while it is 0. With timeout_ms < 0 it
// waits without limit and returns true; otherwise it returns false when the
// time passed without a post.
bool semaphore_wait(int32_t* word, int32_t timeout_ms);

// Raises the count to 1 and wakes one waiter; a count of 1 stays 1.
void semaphore_post(int32_t* word);

// Back to the initial state (count 0), once no process waits on it.
inline void semaphore_reset(int32_t* word) { __atomic_store_n(word, 0, __ATOMIC_SEQ_CST); }
