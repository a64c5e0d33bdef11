// Whole runs on a film of 1200e15 at/cm2 of Si 0.40, N 0.48, H 0.12 on Si 50,000, measured
// by RBS (2000 keV 4He, IBM 0/165 degrees, window 150-620) and by ERDA of the hydrogen
// (2400 keV 4He, 75/30/75 degrees, a Mylar foil, window 100-500), calibration and charge held.
// The ERDA spectrum detects hydrogen alone, and no hydrogen lies below the film: whatever the
// substrate holds changes nothing it sees. The totals must stop where RBS stops seeing with
// both spectra, and with the film when ERDA is alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/example_run.h"
#include "support/file_lines.h"
#include "support/run_vlk.h"
#include "support/scratch_dir.h"

namespace vlk {
namespace recoil_totals_run {

namespace fs = std::filesystem;
using testing::error_line_numbers;
using testing::numbers_after;
using testing::read_lines;
using testing::totals_lines;

constexpr const char* kTotals = testing::kTotalsLabel;
constexpr const char* kReach = testing::kReachLabel;

class RecoilTotalsRun : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
        write("film.str", "1 100000\n3\nN\n0 0\n0 0\n1H\n0 0\n0 0\nSi\n0 0\n0 0\n");
        write("ibm165.geo",
              "12\n150 620\n4He 4He\n2000\n15\nIBM\n0 165\n5\n2 10\n"
              "flagvar_co off\nflagvar_of off\nflagvar_ch off\n");
        write("erda30.geo",
              "12\n100 500\n4He 1H\n2400\n18\nG\n75 30 75\n5\n2 0\nfoil 115000\nC 10 H 8 O 4\n"
              "flagvar_co off\nflagvar_of off\nflagvar_ch off\n");
        // The film in two layers, whose bottom less the top of the second rounds below the
        // second's thickness in single precision.
        write("vlk.prf", "3\n1000.7 0.48 0.12 0.40\n199.3 0.48 0.12 0.40\n50000 0 0 1\n");
        write("iseed", "1 2\n");
        write("rbs.dat", testing::empty_layout12_data(1024));
        write("erd.dat", testing::empty_layout12_data(1024));
        write("both.spc", "rbs.dat 5 ibm165 film\nerd.dat 0.6 erda30\n");
        write("rbs.spc", "rbs.dat 5 ibm165 film\n");
        write("erda.spc", "erd.dat 0.6 erda30 film\n");
    }

    // The simulated counts of a fit file with Poisson noise, as a data file of layout 12.
    void noisy_data_from(const std::string& fit_file, const std::string& data_file) const {
        write(data_file, testing::simulated_counts_as_data(dir() / fit_file, 1000));
    }

    testing::RunResult run(const std::vector<std::string>& args) const { return testing::run_vlk(dir(), args); }
    void write(const std::string& name, const std::string& text) const { std::ofstream(dir() / name) << text; }
    std::vector<std::string> lines(const std::string& name) const { return read_lines(dir() / name); }
    const fs::path& dir() const { return scratch_.path(); }

    testing::ScratchDir scratch_{"recoil_totals"};
};

// Simulations of the true sample: the ERDA spectrum adds nothing to what RBS alone marks,
// and alone it vouches for the film, whose amounts are those of the profile.
TEST_F(RecoilTotalsRun, TotalsOfRbsWithErdaAndOfErdaAlone) {
    for (const char* batch : {"rbs", "both", "erda"}) {
        const testing::RunResult r = run({batch, "0", "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << batch << '\n' << r.output;
    }
    const std::vector<std::string> rbs = lines("rbs01.res");
    const std::vector<double> depth = numbers_after(rbs, kReach);  // the depth, then the unit
    ASSERT_FALSE(depth.empty());
    // Silicon's particles leave the surface at 0.566 x 2000 keV and fall to the window's
    // 310 keV after about 821 keV / (0.566 x 60 + 62 / cos 15 deg) eV/(1e15 at/cm2), some
    // 8,500e15 at/cm2 with the stopping of helium in silicon near 1 MeV.
    EXPECT_GT(depth[0], 8000.0);
    EXPECT_LT(depth[0], 11000.0);
    EXPECT_EQ(totals_lines(lines("bot01.res")), totals_lines(rbs));

    const std::vector<std::string> erda = lines("erd01.res");
    const std::vector<double> film = numbers_after(erda, kTotals);
    ASSERT_EQ(film.size(), 3u);
    EXPECT_NEAR(film[0], 576.0, 0.05);  // N
    EXPECT_NEAR(film[1], 144.0, 0.05);  // H
    EXPECT_NEAR(film[2], 480.0, 0.05);  // Si of the film, none of the substrate
    EXPECT_EQ(numbers_after(erda, kReach).at(0), 1200.0);
    // The film's rows whole and unmarked, the substrate's marked in both tables.
    int cut = 0, unseen = 0;
    for (const std::string& l : erda) {
        cut += l.find("probed to") != std::string::npos ? 1 : 0;
        unseen += l.rfind("   3    50000.000", 0) == 0 && l.find("not probed") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(cut, 0);
    EXPECT_EQ(unseen, 2);
}

// The local search and a short chain on a noisy measurement with both spectra: each state's
// totals stop at the depth RBS sees, however deep the chain lets the substrate go.
// Optimised builds only (under 3 s there, nearly a minute under the sanitizers, where the
// chain's own tests run the same sweeps).
TEST_F(RecoilTotalsRun, ChainOfRbsWithErdaCountsTheSubstrateDownToTheProbedDepth) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "runs in the optimised build (a local search and a chain: a minute under the sanitizers)";
#endif
    ASSERT_EQ(run({"both", "0p", "0", "1", "0", "0", "0"}).status, 0);
    noisy_data_from("botf0101.dat", "rbs.dat");
    noisy_data_from("botf0102.dat", "erd.dat");
    write("mcmc.bi", "40 2 0 1\n");
    const testing::RunResult r = run({"both", "x", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    // The heading, three layers, the totals and the depth they reach.
    const std::vector<std::string> chain = lines("botmcmc01.dat");
    ASSERT_EQ(chain.size(), 6u);
    EXPECT_NE(chain[3].find("   probed to "), std::string::npos) << chain[3];
    const std::vector<double> total = error_line_numbers(chain[4].substr(22));
    ASSERT_EQ(chain[5].rfind("total down to the probed depth (1e15 /cm2):", 0), 0u) << chain[5];
    const std::vector<double> reach = error_line_numbers(chain[5].substr(43));
    ASSERT_EQ(total.size(), 6u);
    ASSERT_EQ(reach.size(), 2u);
    EXPECT_GT(reach[0], 8000.0);
    EXPECT_LT(reach[0], 11000.0);
    EXPECT_NEAR(total[0] + total[2] + total[4], reach[0], 2e-3 * reach[0]);
    EXPECT_NEAR(total[2], 144.0, 15.0);  // the hydrogen of the film
}

// A 4He beam is never scattered backwards by hydrogen (it is four times heavier): a 1H
// molecule in the structure file sends nothing to an RBS detector at 165 degrees and must not
// deepen the grid or the probed depth, which the same sample with an oxygen molecule (whose
// particles come out below silicon's) shows. Both at 0 % in every layer: the same Au/Si.
TEST_F(RecoilTotalsRun, HydrogenSendsNothingBackAndDeepensNoRbsSpectrum) {
    write("w.geo", "12\n400 1024\n4He 4He\n2000\n15\nIBM\n0 165\n1\n2 0\n");
    write("auh.str", "1 100000\n3\nAu\n0 0\n0 0\nSi\n0 0\n0 0\n1H\n0 0\n0 0\n");
    write("auo.str", "1 100000\n3\nAu\n0 0\n0 0\nSi\n0 0\n0 0\nO\n0 0\n0 0\n");
    write("vlk.prf", "2\n100 1 0 0\n100000 0 1 0\n");
    write("auh.spc", "rbs.dat 1 w auh\n");
    write("auo.spc", "rbs.dat 1 w auo\n");
    std::vector<double> depth;
    for (const char* batch : {"auh", "auo"}) {
        const testing::RunResult r = run({batch, "0", "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << batch << '\n' << r.output;
        const std::vector<double> d = numbers_after(lines(std::string(batch) + "01.res"), kReach);
        ASSERT_FALSE(d.empty()) << batch;
        depth.push_back(d[0]);
    }
    EXPECT_NEAR(depth[0], depth[1], 0.02 * depth[1]);  // was 22,670 against 10,190
}

// ERDA of 10e15 O/cm2 on Si with 32 MeV 35Cl (75/30/75 degrees, 30 keV per channel): the O
// recoils come out near 20.6 MeV, above a window of channels 200-600 (6-18 MeV), which
// then sees nothing of the sample: no layer is counted. A window up to channel 800 takes
// them in and vouches for the O layer alone.
TEST_F(RecoilTotalsRun, ALayerWhoseRecoilsLandAboveEveryWindowIsNotProbed) {
    write("cl.str", "1 100000\n2\n16O\n0 0\n0 0\nSi\n0 0\nS\n");
    write("vlk.prf", "2\n10 1 0\n50000 0 1\n");
    write("cl.spc", "erd.dat 1 cl30 cl\n");
    for (const char* window : {"200 600", "200 800"}) {
        write("cl30.geo", std::string("12\n") + window + "\n35Cl 16O\n32000\n100\nG\n75 30 75\n5\n30 0\n");
        const testing::RunResult r = run({"cl", "0", "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << window << '\n' << r.output;
        const std::vector<std::string> res = lines("cl01.res");
        const std::vector<double> depth = numbers_after(res, kReach);
        const std::vector<double> total = numbers_after(res, kTotals);
        ASSERT_FALSE(depth.empty()) << window;
        ASSERT_EQ(total.size(), 2u) << window;
        const bool above = std::string(window) == "200 600";
        EXPECT_EQ(depth[0], above ? 0.0 : 10.0) << window;
        EXPECT_EQ(total[0], above ? 0.0 : 10.0) << window;
        EXPECT_EQ(total[1], 0.0) << window;
        int unseen = 0;
        for (const std::string& l : res) unseen += l.find("   not probed") != std::string::npos ? 1 : 0;
        EXPECT_EQ(unseen, above ? 4 : 2) << window;  // the layers' rows in both tables
    }
}

}  // namespace recoil_totals_run
}  // namespace vlk
