// Collects what a piece of engine code writes to standard output.
#pragma once

#include <functional>
#include <string>
#include <vector>

std::string capture_stdout(const std::function<void()>& run);

// The lines of a captured text, without their line ends.
std::vector<std::string> output_lines(const std::string& text);
