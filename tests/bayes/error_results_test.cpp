// The sums of the recorded states and what is made of them: means and deviations against a
// direct computation, the depth-bin walk, the file names and the layouts of the result files.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bayes/chain_driver.h"
#include "bayes/chain_start.h"
#include "bayes/chain_statistics.h"
#include "bayes/error_results.h"
#include "support/file_lines.h"
#include "support/sample_setup.h"

namespace vlk {
namespace {

using testing::read_lines;

TEST(MeanAndSd, PopulationDeviationAndRoundingToZero) {
    const MeanSd two = mean_and_sd(1.0 + 3.0, 1.0 + 9.0, 2.0);
    EXPECT_DOUBLE_EQ(two.mean, 2.0);
    EXPECT_DOUBLE_EQ(two.sd, 1.0);  // sqrt(2/2): divided by n, not n - 1
    // Sums whose variance rounds below zero give 0, not NaN.
    EXPECT_EQ(mean_and_sd(0.3, 0.03 - 1e-12, 3).sd, 0.0);
}

struct ErrorResults : ::testing::Test {
    testing::ScratchFolder here;
    testing::SampleState s{1, 2};
    Vlkcom& v = s.v;

    ErrorResults() {
        v.run_options.batch_file = "ab.spc";
        v.sample.nlay = 2;
    }
};

TEST_F(ErrorResults, LayerSearchMeansAndDeviationsMatchTheRecordedStates) {
    v.run_options.fit_nlayers = 0;
    v.run_options.fit_thickness = 1;
    std::mt19937 rng(7);
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    const int n = 400;
    std::vector<double> t1, c11, total2;
    for (int k = 0; k < n; ++k) {
        SampleLayer& sl = v.sample_layer;
        sl.thick(1) = 100.0f + 5.0f * gauss(rng);
        sl.thick(2) = 300.0f + 20.0f * gauss(rng);
        sl.atconc(1, 1) = 0.6f + 0.05f * gauss(rng);
        sl.atconc(2, 1) = 1.0f - sl.atconc(1, 1);
        sl.atconc(1, 2) = 0.1f;
        sl.atconc(2, 2) = 0.9f;
        t1.push_back(sl.thick(1));
        c11.push_back(sl.atconc(1, 1));
        total2.push_back(double(sl.thick(1)) * sl.atconc(2, 1) + double(sl.thick(2)) * sl.atconc(2, 2));
        ERMEDAV(v);
    }
    ERFINAL(v, n);
    const auto direct = [](const std::vector<double>& x) {
        double m = 0, q = 0;
        for (double a : x) m += a;
        m /= double(x.size());
        for (double a : x) q += (a - m) * (a - m);
        return MeanSd{m, std::sqrt(q / double(x.size()))};
    };
    const std::vector<std::string> lines = read_lines("abmcmc01.dat");
    ASSERT_EQ(lines.size(), 4u);  // header, two layers, total
    EXPECT_EQ(lines[0], "t (1e15 /cm2), erro ;  elmto(at%), erro  ; etc");
    const std::vector<double> l1 = testing::error_line_numbers(lines[1]);
    ASSERT_EQ(l1.size(), 6u);
    EXPECT_NEAR(l1[0], direct(t1).mean, 1e-3 * direct(t1).mean);
    EXPECT_NEAR(l1[1], direct(t1).sd, 1e-3 * direct(t1).sd);
    EXPECT_NEAR(l1[2], 100 * direct(c11).mean, 1e-4);
    EXPECT_NEAR(l1[3], 100 * direct(c11).sd, 1e-4);
    // Layer line: E10.4, "(", E10.4, ")", then " F8.4(F8.4)" per molecule and a blank.
    EXPECT_EQ(lines[1].size(), 22u + 2 * 19 + 1);
    EXPECT_EQ(lines[2].substr(22, 19), "  10.0000(  0.0000)");
    const std::vector<double> tot = testing::error_line_numbers(lines[3]);
    ASSERT_EQ(tot.size(), 5u);  // 1e15 of the label, then two molecules
    EXPECT_NEAR(tot[3], direct(total2).mean, 1e-3 * direct(total2).mean);
    EXPECT_NEAR(tot[4], direct(total2).sd, 0.01 * direct(total2).sd);
    // The totals have a row of their own: no layer row is touched by them.
    EXPECT_EQ(v.mcmc_stats.erc(51, 1), 0.0);
}

// A third layer below the depth the spectrum probes in every recorded state gets its means
// without deviations, marked, and the totals are those of the layers above it; one state
// that probes it is enough to keep it.
TEST_F(ErrorResults, LayerSearchLeavesALayerNoStateProbedOutOfTheTotals) {
    v.run_options.fit_nlayers = 0;
    v.run_options.fit_thickness = 1;
    v.sample.nlay = 3;
    struct Case {
        const char* what;
        int probing_state;  // the one state that probes layer 3 (-1: none)
    };
    for (const Case& c : {Case{"never probed", -1}, Case{"probed once", 7}}) {
        SCOPED_TRACE(c.what);
        v.mcmc_stats.erc.fill(0.0);
        v.mcmc_stats.erc2.fill(0.0);
        v.mcmc_stats.erc_above.fill(0.0);
        v.mcmc_stats.erc2_above.fill(0.0);
        v.mcmc_stats.probed_layers = 0;
        std::mt19937 rng(11);
        std::normal_distribution<float> gauss(0.0f, 1.0f);
        const int n = 200;
        std::vector<double> above, all;
        SampleLayer& sl = v.sample_layer;
        for (int k = 0; k < n; ++k) {
            sl.thick(1) = 100.0f + 5.0f * gauss(rng);
            sl.thick(2) = 300.0f + 20.0f * gauss(rng);
            sl.thick(3) = 10000.0f + 500.0f * gauss(rng);
            sl.atconc(1, 1) = 0.6f + 0.05f * gauss(rng);
            sl.atconc(2, 1) = 1.0f - sl.atconc(1, 1);
            sl.atconc(1, 2) = sl.atconc(1, 3) = 0.1f;
            sl.atconc(2, 2) = sl.atconc(2, 3) = 0.9f;
            // Layer 2 starts near 100, layer 3 near 400.
            v.synthesis_memory(1).probed_depth = k == c.probing_state ? 1e6f : 200.0f;
            const double two = double(sl.thick(1)) * sl.atconc(2, 1) + double(sl.thick(2)) * sl.atconc(2, 2);
            above.push_back(two);
            all.push_back(two + double(sl.thick(3)) * sl.atconc(2, 3));
            ERMEDAV(v);
        }
        ERFINAL(v, n);
        const std::vector<std::string> lines = read_lines("abmcmc01.dat");
        const bool marked = c.probing_state < 0;
        ASSERT_EQ(lines.size(), marked ? 6u : 5u);  // header, three layers, [note], total
        EXPECT_EQ(lines[2].find("not probed"), std::string::npos);
        const std::vector<double> l3 = testing::error_line_numbers(lines[3]);
        if (marked) {
            // The means stand where they stood, their deviations are blanks.
            EXPECT_EQ(lines[3].substr(10, 12), std::string(12, ' '));
            EXPECT_EQ(lines[3].substr(22, 19), "  10.0000          ");
            EXPECT_EQ(lines[3].substr(lines[3].size() - 13), "   not probed");
            ASSERT_EQ(l3.size(), 3u);
            EXPECT_EQ(lines[4], "not probed, left out of the total: layer 3");
        } else {
            EXPECT_EQ(l3.size(), 6u);
        }
        const std::vector<double>& kept = marked ? above : all;
        double mean = 0, q = 0;
        for (double a : kept) mean += a;
        mean /= n;
        for (double a : kept) q += (a - mean) * (a - mean);
        const double sd = std::sqrt(q / n);
        const std::vector<double> tot = testing::error_line_numbers(lines.back());
        ASSERT_EQ(tot.size(), 5u);
        EXPECT_NEAR(tot[3], mean, 1e-3 * mean);
        EXPECT_NEAR(tot[4], sd, 0.03 * sd);  // two digits (E7.2)
    }
}

TEST_F(ErrorResults, DepthBinsFollowTheLayerWalkAndStopBelowTheSample) {
    v.run_options.fit_nlayers = 1;
    v.sample_layer.thick(1) = v.sample_layer.thick(2) = 100.0f;
    v.sample_layer.atconc(1, 1) = 1.0f;
    v.sample_layer.atconc(2, 2) = 1.0f;
    for (int b = 1; b <= kDepthBins; ++b) v.mcmc_stats.xerc(b) = 2.0f * float(b - 1);
    ERMEDAV(v);
    ERMEDAV(v);
    const McmcStats& st = v.mcmc_stats;
    EXPECT_EQ(st.erc(51, 1), 2.0);   // depth 100: still layer 1
    EXPECT_EQ(st.erc(52, 2), 2.0);   // depth 102: layer 2
    EXPECT_EQ(st.ercount(101), 2.0);  // depth 200, the bottom of the sample
    EXPECT_EQ(st.ercount(102), 0.0);
    ERFINAL(v, 2);
    for (const char* name : {"abmcmc0101.dat", "abmcmc0102.dat"}) {
        const std::vector<std::string> lines = read_lines(name);
        ASSERT_EQ(lines.size(), 101u) << name;
        EXPECT_EQ(lines[0].size(), 52u);  // four E12.6 fields, each followed by a blank
    }
    EXPECT_EQ(read_lines("abmcmc0101.dat")[50],
              "0.100000E+03 0.100000E+03 0.100000E+03 0.100000E+03 ");
    EXPECT_EQ(read_lines("abmcmc0102.dat")[51],
              "0.102000E+03 0.100000E+03 0.100000E+03 0.100000E+03 ");
}

TEST_F(ErrorResults, FileNamesCarryTheBatchPrefixAndTheSampleCode) {
    v.isample = 12;
    v.stopping_fit.stop_fit_index = 2;
    v.xsec_fit.xnr_fit_el = 1;
    FArray<std::string, 1> names;
    names.allocate("names", 3);
    v.run_options.fit_nlayers = 0;
    v.run_options.fit_thickness = 1;
    ERNOME(v, names, 1);
    EXPECT_EQ(names(1), "abmcmc12.dat");
    ERNOME(v, names, 2);
    EXPECT_EQ(names(2), "abstop12.dat");
    ERNOME(v, names, 3);
    EXPECT_EQ(names(1), "abcros1201.dat");
    v.run_options.fit_nlayers = 1;
    ERNOME(v, names, 1);
    EXPECT_EQ(names(2), "abmcmc1202.dat");
    EXPECT_EQ(chain_file_name(v, 'c', -1), "abburnc12.dat");
    EXPECT_EQ(chain_file_name(v, 'e', 0), "abmaine1200.dat");
    EXPECT_EQ(chain_file_name(v, 'h', 100), "abmainh12100.dat");
    EXPECT_EQ(xsec_sample_file_name(v, 'b', 42), "abb1200042.dat");
    v.isample = 123;
    EXPECT_EQ(chain_file_name(v, 'c', 1), "abmainc" + std::string("c3") + "01.dat");
}

}  // namespace
}  // namespace vlk
