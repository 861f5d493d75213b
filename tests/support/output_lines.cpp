/*
 * Splits text at newlines: "a\n\nb\n" gives "a", an empty line and "b", with nothing after the
 * last newline.
 */
#include "support/output_lines.h"

#include <sstream>

std::vector<std::string> output_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}
