#include "eval/material.h"

MaterialEntry* material_table;

const int32_t material_index_weight[16] = {
    0, 0, 11664, 104976, 1296, 3888, 81, 162, 324, 648, 9, 27, 1, 3, 0, 0,
};

namespace {

// The material balance is kept at four phase points (32, 24, 8, 0) and
// interpolated by the actual phase.
enum Lane { AT_32, AT_24, AT_8, AT_0, LANES };

struct LaneValues {
    int pawn, knight, bishop, rook, queen, bishop_pair, heavy_pair;
    int pair_per_pawn_missing, knight_per_pawn_extra, rook_per_pawn_missing;
};

const LaneValues lane_values[LANES] = {
    {80, 265, 280, 405, 800, 35, 8, 0, 0, 5},
    {90, 280, 295, 450, 875, 40, 10, 1, 2, 4},
    {110, 320, 325, 550, 1025, 50, 14, 2, 4, 2},
    {125, 355, 360, 610, 1150, 55, 16, 3, 5, 0},
};

// The counts of one side and what follows from them.
struct Army {
    int queens, rooks, light_bishops, dark_bishops, knights, pawns;
    int bishops, minors, heavy, points, bishop_pair;
    int lane[LANES];  // the value of these men, before the terms that compare the sides

    bool bare() const { return minors == 0 && heavy == 0 && pawns == 0; }
    // No heavy piece, no knight, at most one bishop: the special endgame checks apply.
    bool special() const { return heavy == 0 && knights == 0 && bishops <= 1; }
};

Army make_army(int q, int r, int lb, int db, int n, int p) {
    Army a;
    a.queens = q;
    a.rooks = r;
    a.light_bishops = lb;
    a.dark_bishops = db;
    a.knights = n;
    a.pawns = p;
    a.bishops = lb + db;
    a.minors = a.bishops + n;
    a.heavy = r + q;
    a.points = 10 * q + 5 * r + 3 * a.minors;
    a.bishop_pair = a.bishops == 2 ? 1 : 0;
    for (int k = 0; k < LANES; k++) {
        const LaneValues& v = lane_values[k];
        a.lane[k] = v.pawn * p + v.knight * n + v.bishop * a.bishops + v.rook * r + v.queen * q +
                    v.bishop_pair * a.bishop_pair - v.heavy_pair * (2 * (r == 2) + (a.heavy >= 2)) +
                    v.pair_per_pawn_missing * (5 - p) * a.bishop_pair +
                    v.knight_per_pawn_extra * (p - 5) * n + v.rook_per_pawn_missing * (5 - p) * r;
    }
    return a;
}

// A side's value in a lane; the lane is white's value less black's.
inline int army_lane_value(const Army& us, const Army& them, int k) {
    return us.lane[k] + (us.bishops == 2 && them.minors == 0 ? 5 : 0);
}

inline void lower_to(int& value, int limit) {
    if (value > limit) value = limit;
}

// One minor each, and they are bishops on squares of different colours.
bool opposite_single_bishops(const Army& us, const Army& them) {
    return us.minors == 1 && them.minors == 1 &&
           ((us.light_bishops == 1 && them.dark_bishops == 1) || (us.dark_bishops == 1 && them.light_bishops == 1));
}

// A side's stored scale, and the multiplier of the material score when the
// balance favours it.
struct SideScales {
    int scale = 15;
    int multiplier = 15;
};

// What a side's own material says about its winning chances. `sign` is +1
// for white and -1 for black: h is white's view.
void limit_by_material(const Army& us, const Army& them, int sign, SideScales& s, int& h) {
    if (us.pawns < 2) {
        s.scale = 13;
        if (us.rooks == 1 && us.minors == 0 && us.queens == 0 && them.rooks == 1) s.multiplier = 11;
        if (us.pawns == 0) s.scale = 10;
    }
    if (us.pawns == 0 && us.points <= them.points + 3 &&
        !(us.bishops == 2 && them.bishops == 0 && them.heavy == 0 && them.knights <= 1))
        lower_to(s.multiplier, 1);
    if (us.heavy == 0) {
        if (us.minors > 0) {
            if (opposite_single_bishops(us, them)) {
                lower_to(s.scale, 7);
                if (us.pawns - them.pawns <= 1) lower_to(s.scale, 5);
            }
        } else if (us.pawns < them.pawns) {
            h += sign * 125 * (us.pawns - them.pawns);
        }
        if (us.pawns == 0) {
            if (us.minors < 2) {
                s.scale = 0;
            } else if (us.minors == 2 && us.knights == 2) {
                if (them.minors > 0 || them.heavy > 0 || them.pawns == 0) s.scale = 0;
                else lower_to(s.multiplier, 3);
            }
        }
    }
}

// Limits that hold for both sides at once.
void limit_by_balance(const Army& w, const Army& b, SideScales& ws, SideScales& bs) {
    const bool no_queens = w.queens == 0 && b.queens == 0;
    const bool no_minors = w.minors == 0 && b.minors == 0;
    int limit = 15;
    if (w.rooks == 1 && b.rooks == 1 && no_queens && no_minors) lower_to(limit, 11);
    if (w.queens == 1 && b.queens == 1 && w.rooks == 0 && b.rooks == 0 && no_minors) lower_to(limit, 13);
    if (no_queens && w.rooks == 1 && b.rooks == 1 && opposite_single_bishops(w, b)) lower_to(limit, 12);
    lower_to(ws.scale, limit);
    lower_to(bs.scale, limit);
}

// Mating material against a bare king, and a lone queen against little,
// keep their full scale.
void restore_winning_scale(const Army& us, const Army& them, SideScales& s) {
    if (them.bare() && (us.heavy > 0 || (us.knights > 0 && us.bishops > 0) ||
                        (us.light_bishops > 0 && us.dark_bishops > 0)))
        s.scale = 15;
    if (us.queens == 1 && them.pawns == 0 && them.points < 6) s.scale = 15;
}

MaterialEntry compute_entry(const Army& w, const Army& b) {
    const int phase_sum = w.minors + b.minors + 3 * (w.rooks + b.rooks) + 6 * (w.queens + b.queens);
    const int phase = phase_sum < 32 ? phase_sum : 32;

    int lane[LANES];
    for (int k = 0; k < LANES; k++)
        lane[k] = army_lane_value(w, b, k) - army_lane_value(b, w, k);

    int h;
    if (phase < 8) h = (lane[AT_0] * (8 - phase) + lane[AT_8] * phase) / 8;
    else if (phase < 24) h = (lane[AT_8] * (24 - phase) + lane[AT_24] * (phase - 8)) / 16;
    else h = (lane[AT_24] * (32 - phase) + lane[AT_32] * (phase - 24)) / 8;

    // Each rule touches one side's values only (or both alike), so the sides
    // can be taken one after the other.
    SideScales ws, bs;
    limit_by_material(w, b, 1, ws, h);
    limit_by_material(b, w, -1, bs, h);
    limit_by_balance(w, b, ws, bs);
    restore_winning_scale(w, b, ws);
    restore_winning_scale(b, w, bs);

    const int score = h > 0 ? h * ws.multiplier / 15 : h * bs.multiplier / 15;
    MaterialEntry entry = (MaterialEntry)phase << 24 | (MaterialEntry)bs.scale << 20 |
                          (MaterialEntry)ws.scale << 16 | ((MaterialEntry)score & 0xFFFF);
    if (w.special()) entry |= 1u << 30;
    if (b.special()) entry |= 1u << 31;
    return entry;
}

// Every army one side can have, by queens, rooks, light and dark bishops,
// knights and pawns.
Army armies[3][3][2][2][3][9];

}  // namespace

// The index is a mixed-radix number whose lowest digit is the white queens;
// visiting the counts with that digit innermost walks the table in memory
// order. Entries do not depend on each other, so the order changes nothing else.
void init_material_table() {
    for (int q = 0; q <= 2; q++)
    for (int r = 0; r <= 2; r++)
    for (int l = 0; l <= 1; l++)
    for (int d = 0; d <= 1; d++)
    for (int n = 0; n <= 2; n++)
    for (int p = 0; p <= 8; p++) armies[q][r][l][d][n][p] = make_army(q, r, l, d, n, p);

    int index = 0;
    for (int bp = 0; bp <= 8; bp++)
    for (int wp = 0; wp <= 8; wp++)
    for (int bn = 0; bn <= 2; bn++)
    for (int wn = 0; wn <= 2; wn++)
    for (int bd = 0; bd <= 1; bd++)
    for (int wd = 0; wd <= 1; wd++)
    for (int bl = 0; bl <= 1; bl++)
    for (int wl = 0; wl <= 1; wl++)
    for (int br = 0; br <= 2; br++)
    for (int wr = 0; wr <= 2; wr++)
    for (int bq = 0; bq <= 2; bq++)
    for (int wq = 0; wq <= 2; wq++, index++) {
        if (material_table[index] != MATERIAL_NOT_COMPUTED) continue;
        material_table[index] = compute_entry(armies[wq][wr][wl][wd][wn][wp], armies[bq][br][bl][bd][bn][bp]);
    }
}
