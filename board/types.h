// Basic types shared by every part of the engine.
#pragma once

#include <cstdint>

typedef uint8_t Square;       // 0..63, rank * 8 + file, a1 = 0
typedef uint64_t SquareSet;   // bit i = square i
typedef uint8_t PieceCode;    // 2 * kind + colour, 0 = empty
typedef uint64_t ZobristKey;
typedef uint16_t Move;        // destination | origin << 6 | kind << 12
typedef int32_t MoveListEntry;  // move in the low half, ordering key in the high half
typedef int32_t PackedScore;  // end game * 65536 + middle game
typedef int32_t Score;

enum Colour { WHITE = 0, BLACK = 1 };

enum PieceCodes : int {
    EMPTY = 0,
    WHITE_PAWN = 2, BLACK_PAWN = 3,
    WHITE_KNIGHT = 4, BLACK_KNIGHT = 5,
    WHITE_LIGHT_BISHOP = 6, BLACK_LIGHT_BISHOP = 7,
    WHITE_DARK_BISHOP = 8, BLACK_DARK_BISHOP = 9,
    WHITE_ROOK = 10, BLACK_ROOK = 11,
    WHITE_QUEEN = 12, BLACK_QUEEN = 13,
    WHITE_KING = 14, BLACK_KING = 15,
};

// Piece kinds as they appear in PieceCode >> 1.
enum PieceKind : int {
    PAWN = 1, KNIGHT = 2, LIGHT_BISHOP = 3, DARK_BISHOP = 4, ROOK = 5, QUEEN = 6, KING = 7,
};

// Move kinds in bits 12-15.
enum MoveKind : int {
    MOVE_NORMAL = 0,
    MOVE_CASTLING = 1,
    MOVE_EN_PASSANT = 2,
    MOVE_PROMOTE_KNIGHT = 4,
    MOVE_PROMOTE_LIGHT_BISHOP = 6,
    MOVE_PROMOTE_DARK_BISHOP = 8,
    MOVE_PROMOTE_ROOK = 10,
    MOVE_PROMOTE_QUEEN = 12,
};

// Castling rights bits.
enum CastlingRights : int {
    WHITE_KING_SIDE = 1,
    BLACK_KING_SIDE = 2,
    WHITE_QUEEN_SIDE = 4,
    BLACK_QUEEN_SIDE = 8,
};

const Score INFINITE_SCORE = 32760;

inline int move_to(Move m) { return m & 63; }
inline int move_from(Move m) { return (m >> 6) & 63; }
inline int move_kind(Move m) { return m >> 12; }
inline bool move_is_promotion(Move m) { return m >= 0x4000; }
inline Move make_move(int from, int to, int kind = 0) {
    return (Move)(to | (from << 6) | (kind << 12));
}

inline int square_file(int s) { return s & 7; }
inline int square_rank(int s) { return s >> 3; }
inline bool square_is_light(int s) { return ((s & 7) + (s >> 3)) & 1; }

inline SquareSet square_bit(int s) { return (SquareSet)1 << s; }

// Colour-relative helpers for code written once for both sides.
template <int Us> struct Side {
    static const int them = Us ^ 1;
    static const int pawn = 2 + Us;
    static const int knight = 4 + Us;
    static const int light_bishop = 6 + Us;
    static const int dark_bishop = 8 + Us;
    static const int rook = 10 + Us;
    static const int queen = 12 + Us;
    static const int king = 14 + Us;
    // Square seen from this side: the same for white, rank-mirrored for black.
    static int relative(int s) { return Us == WHITE ? s : (s ^ 56); }
    static int relative_rank(int s) { return Us == WHITE ? (s >> 3) : 7 - (s >> 3); }
    // One step forward.
    static const int up = Us == WHITE ? 8 : -8;
    static SquareSet shift_up(SquareSet b) { return Us == WHITE ? b << 8 : b >> 8; }
};
