// The square tables seen from one side, for terms written once for both
// colours: "ahead" is toward Us's promotion rank, and every choice among
// several squares is the choice white would make on the board mirrored for
// black, so that the black twin of a term is exactly its white mirror.
#pragma once

#include "board/bits.h"
#include "board/tables.h"
#include "board/types.h"
#include "eval/pawns.h"

template <int Us> struct SideSets {
    // The squares ahead of / behind s on its file.
    static SquareSet front_span(int s) { return Us == WHITE ? front_span_white[s] : front_span_black[s]; }
    static SquareSet rear_span(int s) { return Us == WHITE ? front_span_black[s] : front_span_white[s]; }
    // The neighbouring files on s's rank and ahead of it / and behind it.
    static SquareSet neighbours_not_behind(int s) {
        return Us == WHITE ? adjacent_files_not_below[s] : adjacent_files_not_above[s];
    }
    static SquareSet neighbours_not_ahead(int s) {
        return Us == WHITE ? adjacent_files_not_above[s] : adjacent_files_not_below[s];
    }
    // The board ranks strictly ahead of / behind board rank r.
    static SquareSet ranks_ahead(int r) { return Us == WHITE ? ranks_above[r] : ranks_below[r]; }
    static SquareSet ranks_behind(int r) { return Us == WHITE ? ranks_below[r] : ranks_above[r]; }
    // Rank i counted from Us's side (0: Us's first rank).
    static SquareSet rank(int i) { return rank_mask[Us == WHITE ? i : 7 - i]; }
    // A set of squares given for white, turned to Us's side.
    static SquareSet relative(SquareSet white_view) { return Us == WHITE ? white_view : __builtin_bswap64(white_view); }
    // The lowest / highest square of a non-empty set as white would see it.
    static int first(SquareSet x) { return Us == WHITE ? lowest_square(x) : lowest_square(__builtin_bswap64(x)) ^ 56; }
    static int last(SquareSet x) { return Us == WHITE ? highest_square(x) : highest_square(__builtin_bswap64(x)) ^ 56; }
    static int stop_square(int s) { return Us == WHITE ? s + 8 : s - 8; }
};
