/*
 * Runs the evaluation for the sets it leaves behind, not for a score.
 */
#include "support/node_summary.h"

#include "eval/evaluate.h"

void prepare_node() { evaluate_position(); }
