// The interior searches. Each is written once as a template on the side to
// move; the _white and _black names are its instances. Every result is a
// score from the side to move's view.
#pragma once

#include "search/node.h"

// Null-window search of (beta - 1, beta).
template <int Us> int32_t scout_search(int32_t beta, int32_t depth, SearchFlags flags);
// Its node for a side to move in check.
template <int Us> int32_t scout_search_evasion(int32_t beta, int32_t depth, SearchFlags flags);
// The singular test: does a move other than `skipped` (SearchFlags.move) reach beta?
template <int Us> int32_t exclusion_search(int32_t beta, int32_t depth, SearchFlags skipped);
template <int Us> int32_t exclusion_search_evasion(int32_t beta, int32_t depth, SearchFlags skipped);
// Open-window search of a principal-variation node.
template <int Us> int32_t pv_search(int32_t alpha, int32_t beta, int32_t depth, SearchFlags flags);
// Quiescence, out of check and in check.
template <int Us> int32_t quiescence_search(int32_t alpha, int32_t beta, int32_t qdepth, SearchFlags flags);
template <int Us> int32_t quiescence_search_evasion(int32_t alpha, int32_t beta, int32_t qdepth, SearchFlags flags);

inline int32_t scout_search_white(int32_t beta, int32_t depth, SearchFlags flags) {
    return scout_search<WHITE>(beta, depth, flags);
}
inline int32_t scout_search_black(int32_t beta, int32_t depth, SearchFlags flags) {
    return scout_search<BLACK>(beta, depth, flags);
}
inline int32_t scout_search_evasion_white(int32_t beta, int32_t depth, SearchFlags flags) {
    return scout_search_evasion<WHITE>(beta, depth, flags);
}
inline int32_t scout_search_evasion_black(int32_t beta, int32_t depth, SearchFlags flags) {
    return scout_search_evasion<BLACK>(beta, depth, flags);
}
inline int32_t exclusion_search_white(int32_t beta, int32_t depth, SearchFlags skipped) {
    return exclusion_search<WHITE>(beta, depth, skipped);
}
inline int32_t exclusion_search_black(int32_t beta, int32_t depth, SearchFlags skipped) {
    return exclusion_search<BLACK>(beta, depth, skipped);
}
inline int32_t exclusion_search_evasion_white(int32_t beta, int32_t depth, SearchFlags skipped) {
    return exclusion_search_evasion<WHITE>(beta, depth, skipped);
}
inline int32_t exclusion_search_evasion_black(int32_t beta, int32_t depth, SearchFlags skipped) {
    return exclusion_search_evasion<BLACK>(beta, depth, skipped);
}
inline int32_t pv_search_white(int32_t alpha, int32_t beta, int32_t depth, SearchFlags flags) {
    return pv_search<WHITE>(alpha, beta, depth, flags);
}
inline int32_t pv_search_black(int32_t alpha, int32_t beta, int32_t depth, SearchFlags flags) {
    return pv_search<BLACK>(alpha, beta, depth, flags);
}
inline int32_t quiescence_search_white(int32_t alpha, int32_t beta, int32_t qdepth, SearchFlags flags) {
    return quiescence_search<WHITE>(alpha, beta, qdepth, flags);
}
inline int32_t quiescence_search_black(int32_t alpha, int32_t beta, int32_t qdepth, SearchFlags flags) {
    return quiescence_search<BLACK>(alpha, beta, qdepth, flags);
}
inline int32_t quiescence_search_evasion_white(int32_t alpha, int32_t beta, int32_t qdepth, SearchFlags flags) {
    return quiescence_search_evasion<WHITE>(alpha, beta, qdepth, flags);
}
inline int32_t quiescence_search_evasion_black(int32_t alpha, int32_t beta, int32_t qdepth, SearchFlags flags) {
    return quiescence_search_evasion<BLACK>(alpha, beta, qdepth, flags);
}
