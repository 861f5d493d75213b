// What the processor and the system offer.
#pragma once

// Processor identification leaf 1, ECX bit 23.
bool cpu_has_popcnt();
// Processor identification leaf 1, EDX bit 28.
bool cpu_has_hyperthreading_flag();
