// What every node of a test walk needs before its moves are generated: the
// attack and pin sets in the current record.
#pragma once

// Fills the summary sets of the current record for the move generators.
void prepare_node();
