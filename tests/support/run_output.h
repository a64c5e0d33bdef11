// Checks of the console output of a whole run, shared by the tables of whole-run cases.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlk::testing {

// None of `absent` appears in the output, nor a report of the sanitizers or an internal error:
// a refused or warned input ends the run in order.
inline void expect_none_of(const std::string& output, const std::vector<std::string>& absent) {
    for (const std::string& part : absent) EXPECT_EQ(output.find(part), std::string::npos) << part << "\n" << output;
    for (const char* report : {"runtime error", "Sanitizer", "internal error"})
        EXPECT_EQ(output.find(report), std::string::npos) << report << "\n" << output;
}

}  // namespace vlk::testing
