// The millisecond tick count of the searches' clocks.
#pragma once

#include <stdint.h>
#include <time.h>

inline uint64_t tick_count() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000u + (uint64_t)(now.tv_nsec / 1000000);
}
