// Standard input and output of the engine.
#pragma once

// SIGPIPE is ignored, standard input and output are unbuffered, and a write
// to an output whose reader has gone calls output_closed (which must not
// return) instead of failing unseen.
void streams_set_up(void (*output_closed)());

// Whether standard input is a terminal.
bool input_is_terminal();
