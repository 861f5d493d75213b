// Distance to mate from the Gaviota 3-men tablebase, for the whole-engine
// tests of mate distances: an oracle that shares nothing with the engine, so
// the FEN is read here too.
//
//     gaviota_dtm TABLE_DIR < FENs
//
// For each FEN line it writes one line: "mates N" (the side to move mates in
// N moves), "mated N" (it is mated in N moves; 0: it is checkmated), "draw",
// or "unknown" (not three men without castling rights, an illegal position,
// or no table for it). Exit code 2 when the tables cannot be opened.
#include <gtb-probe.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

namespace {

struct Side {
    unsigned squares[4] = {tb_NOSQUARE, tb_NOSQUARE, tb_NOSQUARE, tb_NOSQUARE};
    unsigned char pieces[4] = {tb_NOPIECE, tb_NOPIECE, tb_NOPIECE, tb_NOPIECE};
    int count = 0;
    bool king = false;
};

unsigned char piece_of(char c) {
    switch (c | 0x20) {
        case 'p': return tb_PAWN;
        case 'n': return tb_KNIGHT;
        case 'b': return tb_BISHOP;
        case 'r': return tb_ROOK;
        case 'q': return tb_QUEEN;
        case 'k': return tb_KING;
    }
    return tb_NOPIECE;
}

// Adds a man; the king goes first, as the probe expects.
bool add(Side& side, unsigned char piece, unsigned square) {
    if (side.count == 3 || (piece == tb_KING && side.king)) return false;
    int at = side.count++;
    if (piece == tb_KING) {
        side.squares[at] = side.squares[0];
        side.pieces[at] = side.pieces[0];
        at = 0;
        side.king = true;
    }
    side.squares[at] = square;
    side.pieces[at] = piece;
    return true;
}

std::string probe(const std::string& fen) {
    std::istringstream in(fen);
    std::string board, stm, castling = "-", ep = "-";
    if (!(in >> board >> stm)) return "unknown";
    in >> castling >> ep;
    if ((stm != "w" && stm != "b") || castling != "-") return "unknown";
    Side white, black;
    int rank = 7, file = 0;
    for (char c : board) {
        if (c == '/') {
            if (file != 8 || rank == 0) return "unknown";
            rank--;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
        } else {
            const unsigned char piece = piece_of(c);
            if (piece == tb_NOPIECE || file > 7) return "unknown";
            Side& side = (c >= 'a') ? black : white;
            if (!add(side, piece, (unsigned)(rank * 8 + file))) return "unknown";
            file++;
        }
        if (file > 8) return "unknown";
    }
    if (rank != 0 || file != 8 || !white.king || !black.king || white.count + black.count != 3)
        return "unknown";
    unsigned ep_square = tb_NOSQUARE;
    if (ep != "-") {
        if (ep.size() != 2 || ep[0] < 'a' || ep[0] > 'h' || ep[1] < '1' || ep[1] > '8') return "unknown";
        ep_square = (unsigned)((ep[1] - '1') * 8 + (ep[0] - 'a'));
    }
    const unsigned to_move = stm == "w" ? tb_WHITE_TO_MOVE : tb_BLACK_TO_MOVE;
    unsigned info = tb_UNKNOWN, plies = 0;
    if (!tb_probe_hard(to_move, ep_square, tb_NOCASTLE, white.squares, black.squares, white.pieces, black.pieces,
                       &info, &plies))
        return "unknown";
    if (info == tb_DRAW) return "draw";
    if (info != tb_WMATE && info != tb_BMATE) return "unknown";
    // Plies to mate: odd when the side to move gives it, even when it receives it.
    const bool winner_moves = (info == tb_WMATE) == (to_move == tb_WHITE_TO_MOVE);
    return winner_moves ? "mates " + std::to_string((plies + 1) / 2) : "mated " + std::to_string(plies / 2);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gaviota_dtm TABLE_DIR < FENs\n");
        return 2;
    }
    const char* paths[] = {argv[1], nullptr};
    tb_init(0, tb_CP4, paths);
    tbcache_init(4 << 20, 10);
    int code = 0;
    if ((tb_availability() & 3) != 3) {
        std::fprintf(stderr, "gaviota_dtm: no complete 3-men tables in %s\n", argv[1]);
        code = 2;
    } else {
        std::string line;
        while (std::getline(std::cin, line)) std::cout << probe(line) << std::endl;
    }
    tbcache_done();
    tb_done();
    return code;
}
