// What every node of a test walk needs before its moves are generated: the
// attack and pin sets in the current record.
#pragma once

// Evaluates the current position, which leaves the sets the generators read.
void prepare_node();
