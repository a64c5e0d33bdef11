// A chain whose recorded states are all the state the set-up left (the fit's, as far as the
// chain knows): the depth its totals reach is the depth the result files name for that
// state, whatever channels the synthesis worked on. A summed spectrum's synthesis works on
// the channels of its data file; the depth must not follow the first fitted channel read
// on the other scale. With double scattering the depth takes in what its background brings
// into the windows, for the chain as for the result files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bayes/chain_driver.h"
#include "simulation/probed_depth.h"
#include "support/file_lines.h"
#include "support/objective_sample.h"

namespace vlk {
namespace {

struct DepthCase {
    const char* name;
    const char* folder;
    const char* batch;
    const char* geometry;  // the geometry file, line 1 replaced
    const char* line1;     // "12 4096": the file's channels summed by two
    const char* chain_file;
    const char* keywords = nullptr;  // the keyword section, when not the example's
};

// The example's geometry file with its first line replaced (and its keyword section).
std::vector<std::pair<std::string, std::string>> edited_geometry(const DepthCase& c) {
    std::ifstream in(std::string(VLK_SOURCE_DIR) + "/examples/" + c.folder + "/" + c.geometry);
    std::string line;
    std::getline(in, line);
    std::ostringstream text;
    text << c.line1 << '\n';
    for (int n = 2; n <= 9 && std::getline(in, line); ++n) text << line << '\n';
    if (c.keywords) {
        text << c.keywords << '\n';
    } else {
        text << in.rdbuf();
    }
    return {{c.geometry, text.str()}, {"mcmc.bi", "6 2 0 1\n"}};
}

// The chain on the case's sample: every sweep moves nothing, simulates the state again as a
// sweep ends and is recorded.
void expect_chain_totals_reach_the_named_depth(const DepthCase& c) {
    SCOPED_TRACE(c.name);
    testing::ObjectiveSample s(c.folder, c.batch, edited_geometry(c));
    Vlkcom& v = s.v;
    v.mcmc_settings.mcmc_length = 6;
    v.mcmc_settings.bi_mcmc = true;
    v.mcmc_settings.bi_search = 2;
    v.run_options.fit_nlayers = v.run_options.fit_composition = 0;
    v.run_options.fit_thickness = 1;
    ChainHooks hooks;
    hooks.sweep = [](Vlkcom& state, float& x2) {
        x2 = testing::evaluate(state);
        state.chain.sweep_acc_any = true;
    };
    hooks.perturb = [](Vlkcom&, float&) {};
    hooks.write = [](Vlkcom&, float) {};
    // The depth the result files name: the set-up's final simulation put it in the memory.
    const float named = deepest_probed_depth(v);
    ASSERT_LT(named, 1e6f);
    const ChainRun r = NEWBAG_LATENT(v, hooks);
    ASSERT_EQ(r.main_recorded, 6);
    const std::vector<std::string> lines = testing::read_lines(c.chain_file);
    ASSERT_GE(lines.size(), 2u);
    const std::string& last = lines.back();
    ASSERT_EQ(last.rfind("total down to the probed depth (1e15 /cm2):", 0), 0u) << last;
    const std::vector<double> depth = testing::error_line_numbers(last.substr(43));
    ASSERT_EQ(depth.size(), 2u) << last;
    EXPECT_NEAR(depth[0], named, 6e-4 * named) << last;  // printed in four digits
    EXPECT_EQ(depth[1], 0.0) << last;
    // The totals of the molecules add up to it.
    const std::vector<double> total = testing::error_line_numbers(lines[lines.size() - 2].substr(22));
    double sum = 0.0;
    for (std::size_t k = 0; k < total.size(); k += 2) sum += total[k];
    EXPECT_NEAR(sum, named, 2e-3 * named) << lines[lines.size() - 2];
}

TEST(ChainOnTheFitsState, RbsTotalsReachTheDepthOfTheResultFilesSummedOrNot) {
    for (const DepthCase& c : {DepthCase{"Rbs", "rbs", "ausio2si", "rbs160.geo", "12", "ausmcmc01.dat"},
                               DepthCase{"RbsSummedBy2", "rbs", "ausio2si", "rbs160.geo", "12 4096", "ausmcmc01.dat"}})
        expect_chain_totals_reach_the_named_depth(c);
}

// The set-ups of the EBS example (an R33 table), of the ERDA one (a foil) and a double-
// scattering background take seconds each under the sanitizers: optimised builds only.
TEST(ChainOnTheFitsState, EbsErdaAndDoubleScatteringTotalsReachTheDepthOfTheResultFiles) {
    for (const DepthCase& c : {DepthCase{"EbsSummedBy4", "ebs", "ausio2si", "ebs160.geo", "12 512", "ausmcmc01.dat"},
                               DepthCase{"ErdaSummedBy2", "erda", "erda", "erda30.geo", "12 512", "erdmcmc01.dat"},
                               DepthCase{"RbsDoubleScattering", "rbs", "ausio2si", "rbs160.geo", "12",
                                         "ausmcmc01.dat", "ds normal"}})
        expect_chain_totals_reach_the_named_depth(c);
}

}  // namespace
}  // namespace vlk
