// Records of numbers whose commas may split one number ("1,98", "1,234.5"): one record read
// from a text, and either the refusal that names the word or the values read.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/stop_message.h"
#include "toolbox/free_form.h"

namespace vlk::testing {

struct CommaRecord {
    const char* text;
    int values;           // numbers the record reads
    const char* refused;  // the word named, or nullptr when the record reads
    double first, last;   // the first and last value read, when it reads
};

// Reads c.text (as file "t.tcn") into c.values doubles in one record; with c.refused the
// run must stop naming the file and the word as `kind` ("a decimal comma?"), otherwise the
// record must read c.first and c.last.
inline void expect_comma_record(const CommaRecord& c, const std::string& kind) {
    std::vector<double> x(static_cast<std::size_t>(c.values), 0.0);
    std::vector<FreeFormReader::Target> targets;
    for (double& d : x) targets.emplace_back(&d);
    const std::string got = stop_message([&] { FreeFormReader::from_text("t.tcn", c.text)->read_list(targets); });
    if (c.refused) {
        EXPECT_NE(got.find(std::string("\"") + c.refused + "\": " + kind), std::string::npos) << c.text << ": " << got;
        EXPECT_EQ(got.rfind("Error reading t.tcn, line ", 0), 0u) << got;
    } else {
        EXPECT_EQ(got, "") << c.text;
        EXPECT_EQ(x.front(), c.first) << c.text;
        EXPECT_EQ(x.back(), c.last) << c.text;
    }
}

}  // namespace vlk::testing
