// A resonance scan's line 5 holds the beam's energy spread and the resonance width (keV),
// not a detector FWHM and a term proportional to the detected energy: the results file and
// the IDF document name them as what they are.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/example_run.h"
#include "support/scratch_dir.h"

namespace vlk {
namespace {

TEST(ScanLabels, ResultsAndIdfNameTheBeamSpreadAndTheResonanceWidth) {
    const testing::ExampleFolder example("nrp");  // line 5: "1.0 0.1"
    const auto r = example.run({"al27pg", "0", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string res = testing::read_text(example.path() / "al201.res");
    EXPECT_NE(res.find("Beam energy spread FWHM 0.10000E+01 keV, resonance width 0.10000E+00 keV,"),
              std::string::npos)
        << res;
    EXPECT_EQ(res.find("E_det"), std::string::npos);
    const std::string idf = testing::read_text(example.path() / "al201.idf");
    EXPECT_NE(idf.find("<vlk:resonancewidth units=\"keV\"> 0.1000000E+00</vlk:resonancewidth>"), std::string::npos);
    EXPECT_EQ(idf.find("keV^-1"), std::string::npos);
}

}  // namespace
}  // namespace vlk
