// Material signatures: the weights that make PlyState.material_index.
#pragma once

#include "board/types.h"

extern const int32_t material_index_weight[16];

const int32_t MATERIAL_TABLE_ENTRIES = 944784;
