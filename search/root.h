// The root move list and the root search of one depth.
#pragma once

#include "board/types.h"

struct RootMoveEntry {
    int32_t move;       // a Move in the low 16 bits; 0 ends the list
    int32_t order_key;  // sort key for the next root search
    int32_t stage;      // cleared before every root move loop
    int32_t reserved;
};

const int ROOT_MOVES = 256;

extern RootMoveEntry root_moves[ROOT_MOVES];
extern int32_t root_move_count;
// The legal moves of the root position, whether "searchmoves" keeps them or not.
extern int32_t root_legal_move_count;
extern int32_t root_best_move;
extern int32_t root_best_score;
// The depth ("info depth" units) and selective depth of the search that
// root_best_score comes from; 0 when it is the static evaluation.
extern int32_t root_best_depth;
extern int32_t root_best_seldepth;
extern int32_t best_move_changed;
extern int32_t best_move_unchallenged;
extern int32_t first_move_failed_low;
extern int32_t aspiration_failed_high;
extern int32_t easy_move_level;
extern char deferred_info_line[1024];

inline void set_root_best_score(int32_t score, int32_t depth, int32_t seldepth) {
    root_best_score = score;
    root_best_depth = depth;
    root_best_seldepth = seldepth;
}

// Ply records 1..127 back to zero: the selective depth of the "info" lines
// counts the records that the search of the current root move reached.
void clear_search_records();

template <int Us> void build_root_moves();
template <int Us> int32_t root_search(int32_t alpha, int32_t beta, int32_t depth);

inline void build_root_moves_white() { build_root_moves<WHITE>(); }
inline void build_root_moves_black() { build_root_moves<BLACK>(); }
inline int32_t root_search_white(int32_t alpha, int32_t beta, int32_t depth) {
    return root_search<WHITE>(alpha, beta, depth);
}
inline int32_t root_search_black(int32_t alpha, int32_t beta, int32_t depth) {
    return root_search<BLACK>(alpha, beta, depth);
}
