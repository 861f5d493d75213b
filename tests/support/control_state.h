// Test support for the command reader: standard output captured while a
// function runs, standard input replaced by a pipe, and the globals that
// commands change saved and put back around each test.
#pragma once

#include <functional>
#include <string>

// What the function writes to standard output.
std::string capture_output(const std::function<void()>& run);

// The engine idle in the start position after a new game: empty hash tables,
// no search, no best move, output on, node total 0.
void start_idle_engine();

// Saves every option, limit and search global a command may change, and
// puts them back (the main hash keeps its real size).
class ControlStateGuard {
public:
    ControlStateGuard();
    ~ControlStateGuard();

private:
    struct Saved;
    Saved* saved_;
};

// While it lives, the engine's standard input is an empty pipe that stays
// open, so that a search's poll finds nothing to read (and no end of input).
class QuietInput {
public:
    QuietInput();
    ~QuietInput();
    // Writes text into the pipe, as if it arrived on standard input.
    void send(const std::string& text);

private:
    int read_fd_ = -1;
    int write_fd_ = -1;
    int saved_fd_ = 0;
};
