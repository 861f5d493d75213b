// Compiled with the population-count instruction enabled in every build; the
// counter type has internal linkage, so every function compiled here for it
// stays private to this file.
#include "eval/evaluate.h"
#include "eval/evaluate_terms.h"

namespace {
struct InstructionCount {
    static int count(SquareSet x) { return __builtin_popcountll(x); }
};
}  // namespace

void evaluate_position_popcnt() { Evaluation<InstructionCount>::run(); }
