// The best-move output and the "epd" test command.
#pragma once

#include <cstdint>

void print_best_move();
void run_epd_test(int32_t ms);
