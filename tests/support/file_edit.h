// Edits of a test's copy of an input file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/scratch_dir.h"

namespace vlk::testing {

// Replaces the first occurrence of `from` in file p by `to`; a failure of the test when
// the file does not hold `from`.
inline void replace_in(const std::filesystem::path& p, const std::string& from, const std::string& to) {
    std::string text = read_text(p);
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(p, std::ios::trunc) << text;
}

}  // namespace vlk::testing
