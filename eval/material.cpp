#include "eval/material.h"

MaterialEntry* material_table;

const int32_t material_index_weight[16] = {
    0, 0, 11664, 104976, 1296, 3888, 81, 162, 324, 648, 9, 27, 1, 3, 0, 0,
};
