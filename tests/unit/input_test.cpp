#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/input.h"

namespace {

// A pipe whose read end an InputStream reads; the write end is ours.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        read_fd_ = fds[0];
        write_fd_ = fds[1];
        stream_ = new InputStream;
        input_stream_init(stream_, read_fd_);
    }
    void TearDown() override {
        delete stream_;
        close(read_fd_);
        if (write_fd_ >= 0) close(write_fd_);
    }
    void send(const std::string& text) {
        ASSERT_EQ(write(write_fd_, text.data(), text.size()), (ssize_t)text.size());
    }
    void close_writer() {
        close(write_fd_);
        write_fd_ = -1;
    }
    // The lines read until the end of input (the writer closed first).
    std::vector<std::string> read_all() {
        std::vector<std::string> lines;
        while (input_read_line(stream_, line_)) lines.push_back(line_);
        return lines;
    }
    int read_fd_ = -1, write_fd_ = -1;
    InputStream* stream_ = nullptr;
    char line_[INPUT_LINE_MAX + 1];
};

TEST_F(InputTest, LineEndsCarriageReturnsAndBlanksAreRemoved) {
    send("isready\r\nstop  \t\n\ngo depth 2 \r\n  uci\nquit");
    close_writer();
    // The last line has no line end and is not read.
    EXPECT_EQ(read_all(), (std::vector<std::string>{"isready", "stop", "", "go depth 2", "  uci"}));
}

TEST_F(InputTest, OverlongLinesAreDroppedWhole) {
    const std::string longest(INPUT_LINE_MAX, 'a');
    const std::string too_long(INPUT_LINE_MAX + 1, 'b');
    const std::string far_too_long(5 * INPUT_LINE_MAX, 'c');
    // More than a pipe holds: written while the stream reads.
    std::thread writer([&] {
        send(longest + "\n" + too_long + "\nisready\n");
        // In small pieces, so that the line is seen growing.
        const std::string text = far_too_long + " go infinite\nstop\n";
        for (size_t at = 0; at < text.size(); at += 1000) send(text.substr(at, 1000));
        send("x" + std::string(INPUT_LINE_MAX + 100, ' ') + "\nquit\n");
        close_writer();
    });
    const std::vector<std::string> lines = read_all();
    writer.join();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], longest);
    EXPECT_EQ(lines[1], "isready");
    EXPECT_EQ(lines[2], "stop");
    EXPECT_EQ(lines[3], "quit");
}

TEST_F(InputTest, PendingSeesBufferedLinesAndTheEndOfInput) {
    EXPECT_EQ(input_pending(stream_), 0);
    send("stop\nisready\n");
    EXPECT_EQ(input_pending(stream_), 1);
    ASSERT_EQ(input_read_line(stream_, line_), 1);
    EXPECT_STREQ(line_, "stop");
    // The pipe is empty now, but the second line was read with the first.
    char probe;
    EXPECT_EQ(fcntl(read_fd_, F_SETFL, O_NONBLOCK), 0);
    EXPECT_EQ(read(read_fd_, &probe, 1), -1);
    EXPECT_EQ(fcntl(read_fd_, F_SETFL, 0), 0);
    EXPECT_EQ(input_pending(stream_), 1);
    ASSERT_EQ(input_read_line(stream_, line_), 1);
    EXPECT_STREQ(line_, "isready");
    EXPECT_EQ(input_pending(stream_), 0);
    close_writer();
    EXPECT_EQ(input_pending(stream_), 1);
    EXPECT_EQ(input_read_line(stream_, line_), 0);
}

// The search's poll takes what has arrived and never waits: a line is
// reported only once it is whole, and an overlong one not at all, whatever
// the pieces it comes in. (A poll that waited would end the test by alarm.)
TEST_F(InputTest, PendingNeverWaitsForTheRestOfALine) {
    alarm(20);
    struct Case {
        const char* what;
        std::vector<std::string> pieces;  // written one by one, a poll after each
        std::vector<std::string> lines;   // the lines read once the last piece is in
    };
    const std::string overlong(INPUT_LINE_MAX + 1, 'x');
    const std::string longest(INPUT_LINE_MAX, 'y');
    const Case cases[] = {
        {"a line in two pieces", {"isr", "eady\n"}, {"isready"}},
        {"a line end alone", {"stop", "", "\n"}, {"stop"}},
        {"an overlong line, then a line", {overlong.substr(0, 40000), overlong.substr(40000), "\nisready\n"},
         {"isready"}},
        {"an overlong line and the next line in one piece", {overlong + "\nstop\n"}, {"stop"}},
        {"an overlong line in many pieces",
         {std::string(30000, 'z'), std::string(30000, 'z'), std::string(30000, 'z'), std::string(30000, 'z'),
          "\n", "go\n"},
         {"go"}},
        {"the longest line kept, in pieces", {longest.substr(0, 1), longest.substr(1), "\n"}, {longest}},
        {"two lines and a piece", {"uci\nisready\nst"}, {"uci", "isready"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InputStream* stream = new InputStream;
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // Room for the longest piece, so that one thread can write and read.
        ASSERT_GE(fcntl(fds[1], F_SETPIPE_SZ, 1 << 18), 1 << 18);
        input_stream_init(stream, fds[0]);
        for (size_t i = 0; i < c.pieces.size(); i++) {
            const std::string& piece = c.pieces[i];
            ASSERT_EQ(write(fds[1], piece.data(), piece.size()), (ssize_t)piece.size());
            // A poll takes at most a few reads: poll until the pipe is empty.
            for (int k = 0; k < 64; k++) {
                const int32_t pending = input_pending(stream);
                if (i + 1 < c.pieces.size()) {
                    ASSERT_EQ(pending, 0) << "after piece " << i;
                } else if (pending) {
                    break;
                }
            }
        }
        EXPECT_EQ(input_pending(stream), 1);
        for (const std::string& want : c.lines) {
            ASSERT_EQ(input_pending(stream), 1);
            ASSERT_EQ(input_read_line(stream, line_), 1);
            EXPECT_EQ(std::string(line_), want);
        }
        EXPECT_EQ(input_pending(stream), 0) << "a line too many";
        close(fds[1]);
        EXPECT_EQ(input_pending(stream), 1) << "the end of input";
        EXPECT_EQ(input_read_line(stream, line_), 0);
        close(fds[0]);
        delete stream;
    }
    alarm(0);
}

// A terminal reports its end once; after it the reader neither waits nor
// reads again.
TEST_F(InputTest, TheEndOfInputIsKept) {
    alarm(20);
    send("isready\nqui");
    close_writer();
    EXPECT_EQ(input_pending(stream_), 1);
    ASSERT_EQ(input_read_line(stream_, line_), 1);
    EXPECT_STREQ(line_, "isready");
    EXPECT_EQ(input_pending(stream_), 1);
    EXPECT_EQ(input_read_line(stream_, line_), 0);
    EXPECT_EQ(stream_->ended, 1);
    EXPECT_EQ(input_pending(stream_), 1);
    EXPECT_EQ(input_read_line(stream_, line_), 0);
    alarm(0);
}

}  // namespace
