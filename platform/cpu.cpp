/*
 * Both tests read feature bits from CPUID leaf 1 and answer false when the processor lacks that
 * leaf.
 */
#include "platform/cpu.h"

#include <cpuid.h>

bool cpu_has_popcnt() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (ecx >> 23) & 1;
}

bool cpu_has_hyperthreading_flag() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (edx >> 28) & 1;
}
