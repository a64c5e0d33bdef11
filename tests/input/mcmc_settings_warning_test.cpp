// A word of "mcmc.bi" that does not read as an integer leaves the Markov-chain error
// analysis off, as a short file does, but says so: the user asked for a chain. A number
// written with thousands separators ends the run.
#include "input/mcmc_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/run_options_support.h"

namespace vlk {
namespace {

TEST(READMCMCBI, UnreadableWordLeavesTheAnalysisOffWithAWarning) {
    const std::string off = "; no Markov-chain error analysis for this sample";
    const struct {
        const char* text;
        const char* said;  // after " Warning: <file>, "
    } cases[] = {
        {"300,5 2 0 1\n",
         "line 1: \"300,5\": a decimal comma? The comma splits it into two values here; write the decimal "
         "sign as a point (300.5)"},
        {"300;2 0 1\n", "line 1: \"300;2\" is not an integer"},
        {"300abc 2 0 1\n", "line 1: \"300abc\" is not an integer"},
        {"20000\n1 x 0\n", "line 2: \"x\" is not an integer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        testing::RunFolder f("mcmc_warning");
        f.write("mcmc.bi", c.text);
        RunOptions& o = f.v.run_options;
        o.option_number = 3;
        o.fit_thickness = 1;
        READMCMCBI(f.v, f.dir);
        const std::string file = (f.dir / "mcmc.bi").string();
        EXPECT_EQ(f.lines(), std::vector<std::string>{" Warning: " + file + ", " + c.said + off});
        EXPECT_FALSE(f.v.mcmc_settings.bi_mcmc);
        EXPECT_FALSE(f.v.mcmc_settings.bi_profile_search);
        EXPECT_EQ(o.fit_nlayers, 0);
        EXPECT_EQ(o.fit_thickness, 1);
    }
    // The sizing reads the file quietly.
    testing::RunFolder f("mcmc_warning");
    f.write("mcmc.bi", "300;2 0 1\n");
    EXPECT_FALSE(read_mcmc_values(f.v.mcmc_settings, f.dir));
    EXPECT_TRUE(f.lines().empty());
}

TEST(READMCMCBI, ThousandsSeparatorEndsTheRun) {
    for (const char* text : {"20,000.0 1 0 0\n", "1,000,000 1 0 0\n"}) {
        testing::RunFolder f("mcmc_warning");
        f.write("mcmc.bi", text);
        f.v.run_options.option_number = 3;
        const std::string stop = testing::stop_message([&] { READMCMCBI(f.v, f.dir); });
        EXPECT_NE(stop.find("mcmc.bi, line 1: \"" + std::string(text).substr(0, std::string(text).find(' ')) +
                            "\": a thousands separator?"),
                  std::string::npos)
            << text << stop;
        EXPECT_FALSE(f.v.mcmc_settings.bi_mcmc);
    }
}

}  // namespace
}  // namespace vlk
