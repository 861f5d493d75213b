/*
 * Points descriptor 1 at a temporary file while a function runs, then reads the file back, so
 * stdio output and direct writes to the descriptor are both collected.
 */
#include "support/capture_output.h"

#include <stdio.h>
#include <unistd.h>

#include <sstream>
#include <vector>

std::string capture_stdout(const std::function<void()>& run) {
    // Text already buffered must leave first, or it would end up in the capture.
    fflush(stdout);
    FILE* file = tmpfile();
    if (!file) return "";
    const int saved = dup(1);
    dup2(fileno(file), 1);
    run();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string text;
    rewind(file);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    fclose(file);
    return text;
}

std::vector<std::string> output_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}
