// Line input from a descriptor, read with read(2) into the engine's own
// buffer so that the search's poll can see a line that has already arrived
// (a stdio buffer would hide it), and the output side of the streams.
#pragma once

#include <stdint.h>

const int32_t INPUT_LINE_MAX = 65535;  // longest line kept; longer ones are dropped whole

struct InputStream {
    int32_t fd;
    int32_t start;       // unread bytes are buffer[start, end)
    int32_t end;
    int32_t discarding;  // inside an overlong line, dropped up to its line end
    int32_t ended;       // read() has reported the end of input
    char buffer[2 * (INPUT_LINE_MAX + 1)];
};

extern InputStream standard_input;

void input_stream_init(InputStream* stream, int32_t fd);

// Reads the next line into line (room for INPUT_LINE_MAX + 1 characters),
// without its line end, trailing carriage return and trailing blanks.
// Waits until a whole line has arrived. Returns 0 at the end of input; a last
// line without a line end is not returned.
int32_t input_read_line(InputStream* stream, char* line);

// Takes what the descriptor has without waiting, and tells whether
// input_read_line would return at once: 1 when a whole line is buffered or
// the input has ended (so that the reader sees it), 0 while a line is
// incomplete or nothing has come.
int32_t input_pending(InputStream* stream);

// Flushes standard output; 0 when its reader has gone.
int32_t output_flush();
