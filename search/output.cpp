// Placeholder until the search output is built.
#include "search/output.h"

Move pv_line[65];
int32_t pv_length;
int32_t pv_capacity;
char info_word[16];
int32_t output_enabled = 1;

void report_pv(int32_t, int32_t, int32_t, int32_t) {}
void report_multipv(int32_t, int32_t) {}
void extend_pv_from_hash() {}
