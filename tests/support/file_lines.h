// The lines of a text file, without their line ends; none when the file cannot be read.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vlk::testing {

inline std::vector<std::string> read_lines(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

}  // namespace vlk::testing
