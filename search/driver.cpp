// Placeholder until the driver is built.
#include "search/driver.h"

int32_t iteration_depth = 128;
int32_t last_iteration_score;
int32_t last_iteration_time;
int32_t score_dropped;
int32_t max_depth = 128;
int32_t multipv_count = 1;
int32_t multipv_list[256];
int32_t aspiration_option = 1;
int32_t pv_hash_option = 1;
int32_t searching;
jmp_buf search_abort_point;

template <int Us> void iterative_search() {}
template void iterative_search<WHITE>();
template void iterative_search<BLACK>();
