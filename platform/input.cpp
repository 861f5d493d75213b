#include "platform/input.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

InputStream standard_input = {0, 0, 0, 0, 0, {0}};

void input_stream_init(InputStream* stream, int32_t fd) {
    stream->fd = fd;
    stream->start = 0;
    stream->end = 0;
    stream->discarding = 0;
    stream->ended = 0;
}

static const char* find_line_end(const InputStream* stream, int32_t from) {
    return (const char*)memchr(stream->buffer + from, '\n', (size_t)(stream->end - from));
}

// Drops what belongs to overlong lines, so that the buffer begins with a line
// that is kept, whole or still arriving, and holds at most INPUT_LINE_MAX
// bytes without a line end.
static void drop_overlong_lines(InputStream* stream) {
    for (;;) {
        const char* nl = find_line_end(stream, stream->start);
        if (stream->discarding) {
            if (!nl) {
                stream->start = stream->end = 0;
                return;
            }
            stream->discarding = 0;
        } else if (nl) {
            if (nl - (stream->buffer + stream->start) <= INPUT_LINE_MAX) return;
        } else {
            // No line end in sight: this line is too long to keep.
            if (stream->end - stream->start > INPUT_LINE_MAX) stream->discarding = 1;
            else return;
            continue;
        }
        stream->start = (int32_t)(nl - stream->buffer) + 1;
    }
}

// One read() behind the buffered bytes; it blocks while none have arrived.
// Returns 0 once the input has ended (or failed for good).
static int32_t read_more(InputStream* stream) {
    if (stream->start > 0) {
        memmove(stream->buffer, stream->buffer + stream->start, (size_t)(stream->end - stream->start));
        stream->end -= stream->start;
        stream->start = 0;
    }
    for (;;) {
        const ssize_t n = read(stream->fd, stream->buffer + stream->end, sizeof stream->buffer - (size_t)stream->end);
        if (n > 0) {
            stream->end += (int32_t)n;
            drop_overlong_lines(stream);
            return 1;
        }
        if (n < 0 && errno == EINTR) continue;
        // A terminal's end of input is read once: remember it.
        stream->ended = 1;
        return 0;
    }
}

static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

int32_t input_read_line(InputStream* stream, char* line) {
    for (;;) {
        drop_overlong_lines(stream);
        const char* nl = find_line_end(stream, stream->start);
        if (nl) {
            const int32_t at = (int32_t)(nl - stream->buffer);
            const char* text = stream->buffer + stream->start;
            int32_t n = at - stream->start;
            stream->start = at + 1;
            while (n > 0 && is_blank(text[n - 1])) n--;
            memcpy(line, text, (size_t)n);
            line[n] = 0;
            return 1;
        }
        if (stream->ended || !read_more(stream)) return 0;
    }
}

// Whether read() would return at once: data, the end of input or an error.
static bool readable_now(const InputStream* stream) {
    struct pollfd p;
    p.fd = stream->fd;
    p.events = POLLIN;
    p.revents = 0;
    const int r = poll(&p, 1, 0);
    if (r < 0) return errno != EINTR;
    return r > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Reads per poll are bounded, so that a stream of input cannot hold up a
// search; what is left is read at the next poll.
const int32_t READS_PER_POLL = 8;

int32_t input_pending(InputStream* stream) {
    drop_overlong_lines(stream);
    for (int32_t reads = 0; reads < READS_PER_POLL; reads++) {
        if (stream->ended || find_line_end(stream, stream->start) || !readable_now(stream)) break;
        read_more(stream);
    }
    return stream->ended || find_line_end(stream, stream->start) != nullptr;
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
