// The fitting run end to end: the bundled RBS sample fitted by the local grid search from a
// profile file that is off, against a spectrum simulated from the shipped profile (so the
// shipped thicknesses are the exact answer) and rounded to counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_lines.h"
#include "support/example_run.h"
#include "support/thickness_search_tcn.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

using testing::read_lines;

double first_number(const std::string& line) {
    std::istringstream in(line);
    double x = 0;
    in >> x;
    return x;
}

// The values of the grid search's progress lines " X2 = .1234E+05", in order.
std::vector<double> progress_values(const testing::RunResult& r) {
    std::vector<double> x2;
    for (const std::string& l : r.lines()) {
        if (l.rfind(" X2 = ", 0) == 0) x2.push_back(std::stod(l.substr(6)));
    }
    return x2;
}

class LocalSearchFit : public ::testing::Test {
protected:
    void SetUp() override {
        // The "measured" spectrum: the simulation of the shipped profile, rounded to counts.
        const auto sim = example_.run({"ausio2si", "0", "0", "1", "0", "0", "0"});
        ASSERT_EQ(sim.status, 0) << sim.output;
        ASSERT_EQ(testing::write_rounded_counts(dir() / "ausf0101.dat", dir() / "rbs_2027keV_He_AuSiO2Si.dat"), 8192u);
        shipped_ = read_lines(dir() / "vlk.prf");
        for (const auto& entry : fs::directory_iterator(dir())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("aus", 0) == 0 && name != "ausio2si.spc" && name != "ausio2si.str") {
                fs::remove(entry.path());
            }
        }
        std::ofstream(dir() / "vlk.tcn") << testing::kThicknessSearchTcn;
        // The fitting window is the Au peak alone, starting where the spectrum is empty.
        ASSERT_EQ(read_lines(dir() / "rbs160.geo")[1], "201 450 451 701 1051 1111");
        set_windows("1051 1111");
    }
    // The geometry file's fitting windows.
    void set_windows(const std::string& windows) {
        std::vector<std::string> geo = read_lines(dir() / "rbs160.geo");
        geo[1] = windows;
        std::ofstream out(dir() / "rbs160.geo");
        for (const std::string& l : geo) out << l << '\n';
    }
    const fs::path& dir() const { return example_.path(); }
    // The profile with layer `layer`'s thickness scaled by f.
    void write_profile(int layer, double f) {
        std::vector<std::string> p = shipped_;
        std::istringstream in(p[static_cast<std::size_t>(layer)]);
        double t = 0;
        in >> t;
        std::string rest;
        std::getline(in, rest);
        p[static_cast<std::size_t>(layer)] = std::to_string(t * f) + rest;
        std::ofstream out(dir() / "vlk.prf");
        for (const std::string& l : p) out << l << '\n';
    }
    double shipped_thickness(int layer) const { return first_number(shipped_[static_cast<std::size_t>(layer)]); }

    testing::ExampleFolder example_{"rbs"};
    std::vector<std::string> shipped_;
};

TEST_F(LocalSearchFit, AuThicknessTwentyPercentOffReturnsToTheTruth) {
    write_profile(1, 1.2);
    const auto r = example_.run({"ausio2si", "6"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(" Local search with prf file as initial guess"), std::string::npos);
    EXPECT_NE(r.output.find(" Start local grid search"), std::string::npos);

    // The figure of merit falls from the start profile's to (nearly) nothing.
    const std::vector<double> x2 = progress_values(r);
    ASSERT_GE(x2.size(), 2u) << r.output;
    EXPECT_LT(x2.back(), x2.front() / 100);
    for (std::size_t k = 2; k < x2.size(); ++k) EXPECT_LE(x2[k], x2[k - 1] * (1 + 1e-3)) << k;

    // The fitted profile written back: the Au film within 0.2 % of the truth.
    const std::vector<std::string> prf = read_lines(dir() / "aus01.prf");
    ASSERT_GE(prf.size(), 4u);
    EXPECT_EQ(prf[0], " 3");
    EXPECT_NEAR(first_number(prf[1]), shipped_thickness(1), 0.002 * shipped_thickness(1));

    for (const char* name : {"aus01.res", "aus01.log", "ausf0101.dat", "ausx0101.dat", "ausp01.dat"}) {
        EXPECT_TRUE(fs::exists(dir() / name)) << name;
    }
    for (const auto& entry : fs::directory_iterator(dir())) {
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    }
    // The log has the sample's frame and the progress lines.
    const std::vector<std::string> log = read_lines(dir() / "aus01.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].rfind(" Starting date and time: ", 0), 0u) << log[0];
    EXPECT_EQ(log.back().rfind(" Ending   date and time: ", 0), 0u) << log.back();
    EXPECT_NE(std::find(log.begin(), log.end(), " Start local grid search"), log.end());
}

// The values of the annealing's progress lines " T=.150E+04  X2=.5001E+06  Best=...": the
// best figure of merit at each temperature, in order.
std::vector<double> annealing_best_values(const testing::RunResult& r) {
    std::vector<double> best;
    for (const std::string& l : r.lines()) {
        const std::size_t b = l.find("Best=");
        if (l.rfind(" T=", 0) == 0 && b != std::string::npos) best.push_back(std::stod(l.substr(b + 5)));
    }
    return best;
}

// The annealing of option 1 (the preset's even guess of twenty layers, thicknesses and
// compositions fitted), then the grid search, over the Au peak: the figure of merit falls by
// orders of magnitude and does not rise between temperatures (each restarts from the best
// state, re-evaluated with straggling rebuilt for it, which may move it a little: the
// console says so whenever it does, and a "Best" above the one before comes only with that
// line), and the result files are written whole. About 2 s optimised; optimised builds only:
// under the sanitizers it takes two to three minutes, and the annealing's code runs there in
// the shorter fits of tests/fit, FigureOfMerit and the mutated fitting runs.
TEST_F(LocalSearchFit, AnnealingFromAnEvenGuessFitsTheAuPeak) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "runs in the optimised build (a whole annealing: minutes under the sanitizers)";
#endif
    // The fit starts the resolution shift (7 or 8 channels here) above the window's first
    // channel; the window starts that much lower, so that the empty channels just below the
    // peak (from 1051) still tell the annealing that the gold is not deeper.
    set_windows("1044 1111");
    // From the even guess, about one annealing in five on this window ends in a thick Au-Si
    // mixture (figure 404) that no move leaves; these seeds' does not (the default seeds'
    // did until the fit's synthesis took in the yield just below its window).
    std::ofstream(dir() / "iseed") << "1 2\n";
    const auto r = example_.run({"ausio2si", "1", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(" LMarkov =    415"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" Start simulated annealing"), std::string::npos);
    EXPECT_NE(r.output.find(" Start local grid search"), std::string::npos);
    const std::vector<double> best = annealing_best_values(r);
    ASSERT_GE(best.size(), 3u) << r.output;
    EXPECT_LT(best.back(), best.front() * 1e-4);
    for (std::size_t k = 1; k < best.size(); ++k) EXPECT_LE(best[k], best[k - 1] * 1.01) << k;
    // " Best figure .4604E+02 recomputed after renewing the straggling tables for the best
    // state: .4589E+02" between two temperatures whose best it changed; the best state itself
    // comes back with its own figure.
    std::vector<double> told;  // per " T=" line: the figure told just before it, or 0
    double pending = 0;
    int renewals = 0;
    for (const std::string& l : r.lines()) {
        EXPECT_EQ(l.find("came back as"), std::string::npos) << l;
        if (l.rfind(" Best figure ", 0) == 0 && l.find(" recomputed ") != std::string::npos) {
            renewals += l.find("after renewing the straggling tables") != std::string::npos ? 1 : 0;
            pending = std::stod(l.substr(l.rfind(':') + 1));
        } else if (l.rfind(" T=", 0) == 0 && l.find("Best=") != std::string::npos) {
            told.push_back(pending);
            pending = 0;
        }
    }
    ASSERT_EQ(told.size(), best.size());
    // The last line follows the end of the annealing, not a temperature.
    for (std::size_t k = 1; k + 1 < best.size(); ++k) {
        if (told[k] != 0) {
            EXPECT_EQ(told[k], best[k]) << k;
        }
        if (best[k] > best[k - 1]) {
            EXPECT_EQ(told[k], best[k]) << k << " rose without a word";
        }
    }
    EXPECT_GT(renewals, 0) << r.output;
    const std::vector<double> x2 = progress_values(r);
    ASSERT_FALSE(x2.empty());
    EXPECT_LE(x2.back(), best.back() * (1 + 1e-3));
    for (const char* name : {"aus01.res", "aus01.log", "aus01.prf", "ausf0101.dat"}) {
        EXPECT_TRUE(fs::exists(dir() / name)) << name;
    }
    for (const auto& entry : fs::directory_iterator(dir())) {
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    }
}

// The annealing of option 3 (slower cooling than options 1 and 2) from the even guess, over
// the whole spectrum: the fitted structure holds the shipped amounts of Au and SiO2 within
// three standard errors of the Au peak's counts (24,669 counts: 1.9 %). Options 1 and 2 can
// end in a local minimum on this sample. Optimised builds only: unoptimised and under the
// sanitizers the whole annealing takes a quarter of an hour.
TEST_F(LocalSearchFit, SlowerAnnealingRecoversTheAuAndOxideAmounts) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "runs in the optimised build";
#endif
    set_windows("1 1200");
    const auto r = example_.run({"ausio2si", "3", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    // Per layer: thickness, then the Au, SiO2 and Si fractions in per cent.
    const std::vector<std::string> prf = read_lines(dir() / "aus01.prf");
    ASSERT_FALSE(prf.empty());
    const int nlay = static_cast<int>(first_number(prf[0]));
    ASSERT_GE(nlay, 2);
    ASSERT_GT(prf.size(), static_cast<std::size_t>(nlay));
    double au = 0, oxide = 0;
    for (int l = 1; l < nlay; ++l) {  // the last layer is the substrate
        std::istringstream in(prf[static_cast<std::size_t>(l)]);
        double t = 0, f_au = 0, f_oxide = 0;
        in >> t >> f_au >> f_oxide;
        au += t * f_au / 100;
        oxide += t * f_oxide / 100;
    }
    EXPECT_NEAR(au, shipped_thickness(1), 0.019 * shipped_thickness(1));
    EXPECT_NEAR(oxide, shipped_thickness(2), 0.019 * shipped_thickness(2));
}

// The Markov-chain error analysis after the local search ("mcmc.bi": 1000 samples, layer
// thicknesses): the chain's mean Au thickness is the fit's, and its spread is what counting
// statistics allow, thickness / sqrt(counts of the Au peak), within 30 %. The fitted
// structure, not the chain's last state, is written to the profile. Optimised builds only:
// under the sanitizers the thousand samples take three minutes; the chain's code runs there
// in the short chain below and in the tests of tests/bayes.
TEST_F(LocalSearchFit, MarkovChainGivesTheAuThicknessSpreadOfCountingStatistics) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "runs in the optimised build (a thousand chain samples: minutes under the sanitizers)";
#endif
    set_windows("1 1200");
    std::ofstream(dir() / "mcmc.bi") << "1000 2 0 0\n";
    const auto r = example_.run({"ausio2si", "6"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Start MCMC error calculation"), std::string::npos);
    double au_counts = 0;
    {
        std::ifstream data(dir() / "rbs_2027keV_He_AuSiO2Si.dat");
        int c = 0;
        double n = 0;
        while (data >> c >> n) {
            if (c >= 1051 && c <= 1111) au_counts += n;
        }
    }
    ASSERT_GT(au_counts, 1e4);
    // "0.3000E+02(0.1539E+00) 100.0000(  0.0000) ...": thickness (sd), then the fractions.
    const std::vector<std::string> layers = read_lines(dir() / "ausmcmc01.dat");
    ASSERT_GE(layers.size(), 5u);
    const std::string& au = layers[1];
    const double mean = first_number(au);
    const double sd = std::stod(au.substr(au.find('(') + 1));
    const double counting = shipped_thickness(1) / std::sqrt(au_counts);
    EXPECT_NEAR(mean, shipped_thickness(1), 3 * counting);
    EXPECT_NEAR(sd, counting, 0.3 * counting) << au;
    EXPECT_NEAR(first_number(read_lines(dir() / "aus01.prf")[1]), shipped_thickness(1), 0.01);
    for (const char* name : {"ausburnc01.dat", "ausburne01.dat", "ausmainc0100.dat", "ausmaine0100.dat"}) {
        EXPECT_TRUE(fs::exists(dir() / name)) << name;
    }
    for (const auto& entry : fs::directory_iterator(dir())) {
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    }
}

// The console of a fit followed by a short chain ("mcmc.bi": 40 samples) holds what a person
// reads (settings, progress lines, the final "write writing"), not the traces: the chain's
// acceptance tests, its step lengths and group checks, and the result files rewritten after
// every sweep are noted in the sample's log only.
TEST_F(LocalSearchFit, ConsoleOfAFitAndChainHoldsProgressAndTheLogTheTraces) {
    std::ofstream(dir() / "mcmc.bi") << "40 2 0 0\n";
    const auto r = example_.run({"ausio2si", "6"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Start MCMC error calculation"), std::string::npos);
    const auto is_trace = [](const std::string& l) {
        for (const char* t : {" accept lt", " accept gt", " reject gt", " save_sl_ta", "  perturbl_", " par ",
                              " change nprop", " no good transition", " merge layers"}) {
            if (l.find(t) != std::string::npos) return true;
        }
        return false;
    };
    int writes = 0;
    for (const std::string& l : r.lines()) {
        EXPECT_FALSE(is_trace(l)) << l;
        writes += l.rfind(" write writing ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(writes, 1) << r.output;  // the results of the fitted state
    const std::vector<std::string> log = read_lines(dir() / "aus01.log");
    EXPECT_GT(std::count_if(log.begin(), log.end(), is_trace), 40);
    EXPECT_GT(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.rfind(" write writing ", 0) == 0; }),
              1);
}

// The chain on fake data ("mcmc.bi": 1000 2 1 0, the fitted simulation plus one Poisson
// fluctuation of the data): the chain's means stay at the fitted state, within a few counting
// deviations for Au and within 2 % for the oxide. The fake data must be made from the fitted
// state, not from whatever the fit evaluated last. Optimised builds only (2 s there).
TEST_F(LocalSearchFit, MarkovChainOnFakeDataSamplesAroundTheFit) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "runs in the optimised build";
#endif
    set_windows("1 1200");
    std::ofstream(dir() / "mcmc.bi") << "1000 2 1 0\n";
    const auto r = example_.run({"ausio2si", "6"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Markov Chain fake data"), std::string::npos);
    const std::vector<std::string> layers = read_lines(dir() / "ausmcmc01.dat");
    ASSERT_GE(layers.size(), 5u);
    EXPECT_NEAR(first_number(layers[1]), shipped_thickness(1), 0.03 * shipped_thickness(1)) << layers[1];
    EXPECT_NEAR(first_number(layers[2]), shipped_thickness(2), 0.02 * shipped_thickness(2)) << layers[2];
}

}  // namespace
}  // namespace vlk
