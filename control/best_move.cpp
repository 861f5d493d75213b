// Placeholder until the best-move output is built.
#include "control/best_move.h"

void print_best_move() {}
void run_epd_test(int32_t) {}
