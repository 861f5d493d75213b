// Placeholder until the root search is built.
#include "search/root.h"

RootMoveEntry root_moves[ROOT_MOVES];
int32_t root_move_count;
int32_t root_best_move;
int32_t root_best_score;
int32_t best_move_changed;
int32_t best_move_unchallenged;
int32_t first_move_failed_low;
int32_t aspiration_failed_high;
int32_t easy_move_level;
char deferred_info_line[1024];

template <int Us> void build_root_moves() {}
template <int Us> int32_t root_search(int32_t, int32_t, int32_t) { return 0; }
template void build_root_moves<WHITE>();
template void build_root_moves<BLACK>();
template int32_t root_search<WHITE>(int32_t, int32_t, int32_t);
template int32_t root_search<BLACK>(int32_t, int32_t, int32_t);
