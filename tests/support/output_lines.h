// Captured output as lines.
#pragma once

#include <string>
#include <vector>

// The lines of a text, without their line ends.
std::vector<std::string> output_lines(const std::string& text);
