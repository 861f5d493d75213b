// Material signatures and the shared material table.
#pragma once

#include "board/types.h"

// Weight of each PieceCode in PlyState.material_index.
extern const int32_t material_index_weight[16];

const int32_t MATERIAL_TABLE_ENTRIES = 944784;

// One entry: score (bits 0-15, signed), white scale (16-19), black scale
// (20-23), phase (24-29), white special (30), black special (31).
typedef uint32_t MaterialEntry;

// The mark of an entry not yet computed; no computed entry equals it, since
// its phase never exceeds 32.
const MaterialEntry MATERIAL_NOT_COMPUTED = 0xFFFFFFFFu;

// View of the shared table (parent: created and filled; child: mapped).
extern MaterialEntry* material_table;

inline int material_score(MaterialEntry e) { return (int16_t)(uint16_t)(e & 0xFFFF); }
inline int material_white_scale(MaterialEntry e) { return (e >> 16) & 15; }
inline int material_black_scale(MaterialEntry e) { return (e >> 20) & 15; }
inline int material_phase(MaterialEntry e) { return (e >> 24) & 63; }
inline int material_white_special(MaterialEntry e) { return (e >> 30) & 1; }
inline int material_black_special(MaterialEntry e) { return (e >> 31) & 1; }

// Computes every entry of material_table still marked MATERIAL_NOT_COMPUTED
// (parent only, at start-up).
void init_material_table();
