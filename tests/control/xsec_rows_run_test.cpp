// Whole runs of the bundled EBS example whose oxygen cross-section file holds a row that
// does not read: the run ends (exit 1) naming the file, the line and the word, where the
// table once ended silently there or took a number of the next line, and the spectrum came
// out of the points that were left.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/example_run.h"
#include "support/file_edit.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

const std::string kEbsOxygenR33 = "sigmacalc_16O_alpha_alpha_16O_160deg.r33";

struct SpoiltXsecFile {
    const char* what;
    std::string from;  // a row of the R33 file, or empty: the oxygen table becomes `to`
    std::string to;
    std::string file;
    std::string message;  // after "Error reading <file>, "
};

TEST(CrossSectionRows, RowsThatDoNotReadEndTheRun) {
    const std::string two = " on the line, a point has 2 (energy, cross section)";
    const SpoiltXsecFile cases[] = {
        {"R33 row of not-a-numbers after the first point", "\n1819.0 0.0 1.006 0.0 \n", "\nnan, 0, nan, 0\n", kEbsOxygenR33,
         "line 25: \"nan\" is not a number"},
        {"R33 row with a typographic minus", "\n2050.0 0.0 1.005 0.0 \n", "\n2050.0 0.0 \u22121.005 0.0\n", kEbsOxygenR33,
         "line 30: \"\u22121.005\" is not a number"},
        {"R33 energy of no beam", "\n1970.0 0.0 1.006 0.0 \n", "\n1e38 0.0 1.006 0.0\n", kEbsOxygenR33,
         "line 29: the energy 1e+38 keV of the point is outside 0 to 1e+06 keV (1 GeV)"},
        {"ratio table with a row of one number", "", "1000 1\n1500 1\n1950\n2000 1\n4000 1\n", "o.xs",
         "line 3: 1 number" + two},
        {"table written with semicolons", "", "mb\n1000;250\n4000;260\n", "o.xs",
         "line 2: \"1000;250\" is not a number"},
    };
    for (const SpoiltXsecFile& c : cases) {
        SCOPED_TRACE(c.what);
        const testing::ExampleFolder example("ebs");
        const fs::path dir = example.path();
        if (c.from.empty()) {
            testing::replace_in(dir / "ebs160.geo", "O " + kEbsOxygenR33, "O " + c.file);
            std::ofstream(dir / c.file) << c.to;
        } else {
            testing::replace_in(dir / kEbsOxygenR33, c.from, c.to);
        }
        const auto r = example.run({"ausio2si", "0", "0", "1", "0", "0", "0"});
        EXPECT_EQ(r.status, 1) << r.output;
        const std::string message = "Error reading " + c.file + ", " + c.message;
        EXPECT_NE(r.output.find(message), std::string::npos) << message << "\n" << r.output;
        EXPECT_FALSE(fs::exists(dir / "aus01.res"));
    }
}

}  // namespace
}  // namespace vlk
