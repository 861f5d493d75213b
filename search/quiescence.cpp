#include "search/search.h"
#include "eval/evaluate.h"
template <int Us> int32_t quiescence_search(int32_t, int32_t, int32_t, SearchFlags) { evaluate_position(); return cur_state->eval_score; }
template <int Us> int32_t quiescence_search_evasion(int32_t, int32_t, int32_t, SearchFlags) { evaluate_position(); return cur_state->eval_score; }
template <int Us> int32_t scout_search(int32_t, int32_t, SearchFlags) { evaluate_position(); return cur_state->eval_score; }
template <int Us> int32_t scout_search_evasion(int32_t, int32_t, SearchFlags) { return 0; }
template <int Us> int32_t exclusion_search(int32_t beta, int32_t, SearchFlags) { return beta - 1; }
template <int Us> int32_t exclusion_search_evasion(int32_t beta, int32_t, SearchFlags) { return beta - 1; }
template <int Us> int32_t pv_search(int32_t, int32_t, int32_t, SearchFlags) { evaluate_position(); return cur_state->eval_score; }
#define INSTANTIATE(Us) \
template int32_t quiescence_search<Us>(int32_t, int32_t, int32_t, SearchFlags); \
template int32_t quiescence_search_evasion<Us>(int32_t, int32_t, int32_t, SearchFlags); \
template int32_t scout_search<Us>(int32_t, int32_t, SearchFlags); \
template int32_t scout_search_evasion<Us>(int32_t, int32_t, SearchFlags); \
template int32_t exclusion_search<Us>(int32_t, int32_t, SearchFlags); \
template int32_t exclusion_search_evasion<Us>(int32_t, int32_t, SearchFlags); \
template int32_t pv_search<Us>(int32_t, int32_t, int32_t, SearchFlags);
INSTANTIATE(WHITE)
INSTANTIATE(BLACK)
