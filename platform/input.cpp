/*
 * Splits the bytes of a descriptor into lines inside the InputStream's buffer. input_read_line
 * serves a line from the buffer and calls fill only when no line end is there; input_pending
 * searches the same buffer before it polls, and consumes nothing. Both rely on start and end
 * marking the unread bytes.
 */
#include "platform/input.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

InputStream standard_input = {0, 0, 0, 0, {0}};

void input_stream_init(InputStream* stream, int32_t fd) {
    stream->fd = fd;
    stream->start = 0;
    stream->end = 0;
    stream->discarding = 0;
}

static const char* find_line_end(const InputStream* stream, int32_t from) {
    return (const char*)memchr(stream->buffer + from, '\n', (size_t)(stream->end - from));
}

// Reads more bytes behind the buffered ones; 0 at the end of input or on an
// error that ends it.
static int32_t fill(InputStream* stream) {
    // Moving the unread bytes to the front makes room behind them; pointers into the buffer are
    // stale afterwards.
    if (stream->start > 0) {
        memmove(stream->buffer, stream->buffer + stream->start, (size_t)(stream->end - stream->start));
        stream->end -= stream->start;
        stream->start = 0;
    }
    for (;;) {
        // input_read_line leaves at most 65535 unread bytes, so at least 131072 - 65535 = 65537
        // are free here; a request for 0 bytes would look like the end of input.
        const ssize_t n = read(stream->fd, stream->buffer + stream->end, sizeof stream->buffer - (size_t)stream->end);
        if (n > 0) {
            stream->end += (int32_t)n;
            return 1;
        }
        if (n < 0 && errno == EINTR) continue;
        return 0;
    }
}

static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

int32_t input_read_line(InputStream* stream, char* line) {
    for (;;) {
        const char* nl = find_line_end(stream, stream->start);
        if (nl) {
            const int32_t at = (int32_t)(nl - stream->buffer);
            const int32_t length = at - stream->start;
            const char* text = stream->buffer + stream->start;
            stream->start = at + 1;
            // This line end closes an overlong line whose beginning is already gone, so the tail
            // is dropped with it.
            if (stream->discarding) {
                stream->discarding = 0;
                continue;
            }
            // An overlong line can also arrive with its line end in one piece; 65535 characters
            // and the final zero just fill the caller's array.
            if (length > INPUT_LINE_MAX) continue;
            int32_t n = length;
            while (n > 0 && is_blank(text[n - 1])) n--;
            memcpy(line, text, (size_t)n);
            line[n] = 0;
            return 1;
        }
        if (stream->end - stream->start > INPUT_LINE_MAX) {
            // No line end in sight: this line is too long to keep.
            stream->discarding = 1;
            stream->start = stream->end = 0;
        }
        if (!fill(stream)) return 0;
    }
}

int32_t input_pending(InputStream* stream) {
    int32_t from = stream->start;
    if (stream->discarding) {
        const char* nl = find_line_end(stream, from);
        from = nl ? (int32_t)(nl - stream->buffer) + 1 : stream->end;
    }
    if (find_line_end(stream, from)) return 1;
    struct pollfd p;
    p.fd = stream->fd;
    p.events = POLLIN;
    p.revents = 0;
    const int r = poll(&p, 1, 0);
    // An interrupted poll counts as nothing to read; another failure answers 1, so that the reader
    // meets it in read.
    if (r < 0) return errno != EINTR;
    return r > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}


int32_t output_flush() {
    if (fflush(stdout) == 0) return 1;
    // Any other failure (a full non-blocking pipe) loses output but is no
    // reason to end.
    const bool reader_gone = errno == EPIPE;
    // Left set, the stream's error flag would outlast this one failure.
    clearerr(stdout);
    return !reader_gone;
}
