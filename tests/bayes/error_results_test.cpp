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

// The mean and population deviation of x, computed directly.
MeanSd direct(const std::vector<double>& x) {
    double m = 0, q = 0;
    for (double a : x) m += a;
    m /= double(x.size());
    for (double a : x) q += (a - m) * (a - m);
    return MeanSd{m, std::sqrt(q / double(x.size()))};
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

// A third layer below the depth the spectrum probes in every recorded state stands as the
// chain started with it, without deviations, marked; one state that probes it is enough to
// keep it. The totals of each state reach its own probed depth: layer 2, across it, counts
// down to it, and a line under the totals gives the mean depth.
TEST_F(ErrorResults, LayerSearchTotalsReachEachStatesProbedDepth) {
    v.run_options.fit_nlayers = 0;
    v.run_options.fit_thickness = 1;
    v.sample.nlay = 3;
    struct Case {
        const char* what;
        int probing_state;  // the one state that probes the whole sample (-1: none)
    };
    for (const Case& c : {Case{"never probed", -1}, Case{"probed once", 7}}) {
        SCOPED_TRACE(c.what);
        v.mcmc_stats.erc.fill(0.0);
        v.mcmc_stats.erc2.fill(0.0);
        v.mcmc_stats.cut_states.fill(0.0);
        v.mcmc_stats.probed_layers = 0;
        v.mcmc_stats.reach_sum = v.mcmc_stats.reach_sum2 = 0.0;
        // The chain started with 12345e15 at/cm2 of 70 % molecule 1 in layer 3.
        v.mcmc_stats.start_nlay = 3;
        v.mcmc_stats.start_layer(3, 1) = 0.7f;
        v.mcmc_stats.start_layer(3, 2) = 0.3f;
        v.mcmc_stats.start_layer(3, 3) = 12345.0f;
        std::mt19937 rng(11);
        std::normal_distribution<float> gauss(0.0f, 1.0f);
        const int n = 200;
        std::vector<double> kept, reach;
        SampleLayer& sl = v.sample_layer;
        for (int k = 0; k < n; ++k) {
            sl.thick(1) = 100.0f + 5.0f * gauss(rng);
            sl.thick(2) = 300.0f + 20.0f * gauss(rng);
            sl.thick(3) = 10000.0f + 500.0f * gauss(rng);
            sl.atconc(1, 1) = 0.6f + 0.05f * gauss(rng);
            sl.atconc(2, 1) = 1.0f - sl.atconc(1, 1);
            sl.atconc(1, 2) = sl.atconc(1, 3) = 0.1f;
            sl.atconc(2, 2) = sl.atconc(2, 3) = 0.9f;
            // Layer 2 reaches from near 100 to near 400, across the depth 200.
            const bool whole = k == c.probing_state;
            const float depth = 200.0f + 10.0f * gauss(rng);
            const double one = double(sl.thick(1)) * sl.atconc(2, 1);
            kept.push_back(whole ? one + double(sl.thick(2)) * 0.9 + double(sl.thick(3)) * 0.9
                                 : one + (double(depth) - sl.thick(1)) * 0.9);
            reach.push_back(whole ? double(sl.thick(1)) + sl.thick(2) + sl.thick(3) : double(depth));
            ERMEDAV(v, whole ? 1e6f : depth);
        }
        ERFINAL(v, n);
        const std::vector<std::string> lines = read_lines("abmcmc01.dat");
        const bool marked = c.probing_state < 0;
        // header, three layers, [note], total, depth
        ASSERT_EQ(lines.size(), marked ? 7u : 6u);
        const double mean_reach = direct(reach).mean;
        const std::size_t to = lines[2].find("   probed to ");
        ASSERT_NE(to, std::string::npos) << lines[2];
        EXPECT_NEAR(std::stod(lines[2].substr(to + 13)), mean_reach, 1e-3 * mean_reach);
        const std::vector<double> l3 = testing::error_line_numbers(lines[3]);
        if (marked) {
            // The values of the chain's start, their deviations blanks.
            EXPECT_EQ(lines[3].substr(0, 22), "0.1234E+05            ");
            EXPECT_EQ(lines[3].substr(22, 19), "  70.0000          ");
            EXPECT_EQ(lines[3].substr(lines[3].size() - 13), "   not probed");
            ASSERT_EQ(l3.size(), 3u);
            EXPECT_EQ(lines[4], "not probed, left out of the total: layer 3");
        } else {
            // Seen in one state and wholly below the depth in the others: measured only in
            // part over the chain, and marked as layer 2 is.
            const std::size_t to3 = lines[3].find("   probed to ");
            ASSERT_NE(to3, std::string::npos) << lines[3];
            EXPECT_EQ(testing::error_line_numbers(lines[3].substr(0, to3)).size(), 6u);
            EXPECT_NEAR(std::stod(lines[3].substr(to3 + 13)), mean_reach, 1e-3 * mean_reach);
        }
        const std::vector<double> tot = testing::error_line_numbers(lines[lines.size() - 2]);
        ASSERT_EQ(tot.size(), 5u);
        EXPECT_NEAR(tot[3], direct(kept).mean, 1e-3 * direct(kept).mean);
        EXPECT_NEAR(tot[4], direct(kept).sd, 0.05 * direct(kept).sd);  // two digits (E7.2)
        const std::vector<double> depth = testing::error_line_numbers(lines.back());
        ASSERT_EQ(depth.size(), 3u) << lines.back();  // 1e15, mean, deviation
        EXPECT_NEAR(depth[1], mean_reach, 1e-3 * mean_reach);
        EXPECT_NEAR(depth[2], direct(reach).sd, 0.05 * direct(reach).sd);
    }
}

// Whether the totals hold the layers whole or cut at each state's probed depth is decided
// once, by the state the chain starts from: a fitted roughness near a fifth of its layer
// makes the layers gamma-distributed in some states only, and the note under the totals
// follows the chain's rule, not the last state's layers.
TEST_F(ErrorResults, TheTotalsRuleIsTheChainStartsAndTheNoteFollowsIt) {
    v.run_options.fit_nlayers = 0;
    v.run_options.fit_thickness = 1;
    SampleLayer& sl = v.sample_layer;
    for (const bool start_gamma : {false, true}) {
        SCOPED_TRACE(start_gamma ? "started gamma-distributed" : "started plain");
        sl.flag_gamma_thick(2) = start_gamma;
        MCMC_INI_MCMC(v);
        EXPECT_EQ(v.mcmc_stats.whole_layers, start_gamma);
        for (int k = 0; k < 10; ++k) {
            sl.thick(1) = 100.0f;
            sl.thick(2) = 300.0f + float(k);
            sl.atconc(1, 1) = sl.atconc(1, 2) = 0.5f;
            sl.atconc(2, 1) = sl.atconc(2, 2) = 0.5f;
            sl.flag_gamma_thick(2) = k % 2 == 1;  // the states flip
            ERMEDAV(v, v.mcmc_stats.whole_layers ? 1e6f : 250.0f);
        }
        ERFINAL(v, 10);
        const std::vector<std::string> lines = read_lines("abmcmc01.dat");
        bool note = false, cut = false;
        for (const std::string& l : lines) {
            note = note || l.find("gamma-distributed") != std::string::npos;
            cut = cut || l.rfind("total down to the probed depth", 0) == 0;
        }
        EXPECT_EQ(note, start_gamma);
        EXPECT_EQ(cut, !start_gamma);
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
