#include "search/threats.h"
template <int Us> int answers_threat(Move, SquareSet) { return 0; }
template int answers_threat<WHITE>(Move, SquareSet);
template int answers_threat<BLACK>(Move, SquareSet);
int passed_push_extension(Move, int32_t) { return 0; }
int passed_push_extension_pv(Move, int32_t) { return 0; }
