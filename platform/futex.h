// Sleeping on a 32-bit word of memory that several processes map (a futex
// word): no named object, no file, nothing to close.
#pragma once

#include <stdint.h>

// Sleeps while the word holds value, until a wake, at most timeout_ms (< 0:
// without limit). Returns false when the time passed; true when woken, when
// the word held another value already, or on a signal: the caller looks again.
bool futex_wait_while(int32_t* word, int32_t value, int32_t timeout_ms);

// Wakes one process sleeping on the word.
void futex_wake_one(int32_t* word);
