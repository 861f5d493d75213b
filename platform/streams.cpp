/*
 * Replaces stdout with an unbuffered stream whose writes go straight to descriptor 1, so that a
 * closed reader is noticed at the write that meets it. streams_set_up stores the handler first and
 * ignores SIGPIPE, which turns that case into an EPIPE error for write_standard_output to act on.
 */
#include "platform/streams.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

static void (*output_closed_handler)();

// Writes everything or ends the engine when the reader has gone.
static ssize_t write_standard_output(void*, const char* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(1, bytes + done, size - done);
        if (n > 0) {
            done += (size_t)n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EPIPE && output_closed_handler) output_closed_handler();
        return done ? (ssize_t)done : -1;
    }
    return (ssize_t)done;
}

void streams_set_up(void (*output_closed)()) {
    output_closed_handler = output_closed;
    signal(SIGPIPE, SIG_IGN);
    // Text still buffered in the old stdout goes out before the stream is replaced.
    fflush(nullptr);
    setvbuf(stdin, nullptr, _IONBF, 0);
    cookie_io_functions_t functions = {nullptr, write_standard_output, nullptr, nullptr};
    FILE* output = fopencookie(nullptr, "w", functions);
    if (output) {
        setvbuf(output, nullptr, _IONBF, 0);
        stdout = output;
    } else {
        setvbuf(stdout, nullptr, _IONBF, 0);
    }
}

bool input_is_terminal() { return isatty(0) == 1; }
