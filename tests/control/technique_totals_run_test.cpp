// How deep a PIXE spectrum and a resonance scan vouch for the totals of the result files, alone
// and beside a backscattering spectrum of the same sample (whole runs, simulation only).
// - PIXE: the steel film of examples/pixe (its line yields: Fe, Cr, Ni, Mo, Mn, Si) on a thick
//   carbon backing, which has no line of the fit: the yields say nothing of the carbon.
// - A resonance scan: 27Al(p,g) (the model resonance of examples/nrp, 991.9 keV, 0.1 keV wide)
//   scanned from 990 to 995 keV on Al in Ti; the beam of the highest energy has slowed below
//   the resonance some 1000e15 at/cm2 down, while the Al reaches 1500e15.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/example_run.h"
#include "support/file_lines.h"

namespace vlk {
namespace technique_totals_run {

namespace fs = std::filesystem;
using testing::numbers_after;
using testing::read_lines;
using testing::totals_lines;

constexpr const char* kTotals = testing::kTotalsLabel;
constexpr const char* kReach = testing::kReachLabel;

// 2000 keV 4He backscattering at 165 degrees, 2 keV per channel, calibration and charge held.
constexpr const char* kRbsGeometry =
    "12\n1 1024\n4He 4He\n2000\n15\nIBM\n0 165\n5\n2 10\nflagvar_co off\nflagvar_of off\nflagvar_ch off\n";

// The batches "rbs" (kRbsGeometry on an empty spectrum of sample `sample`) and "both" (that
// spectrum with the batch line `other` beside it) in folder f.
void write_rbs_batches(const testing::ExampleFolder& f, const std::string& sample, const std::string& other) {
    std::ofstream(f.path() / "ibm165.geo") << kRbsGeometry;
    std::ofstream(f.path() / "rbs.dat") << testing::empty_layout12_data(1024);
    std::ofstream(f.path() / "rbs.spc") << "rbs.dat 5 ibm165 " << sample << '\n';
    std::ofstream(f.path() / "both.spc") << "rbs.dat 5 ibm165 " << sample << '\n' << other << '\n';
}

// Runs a batch of a folder and gives its results file's lines.
std::vector<std::string> run_batch(const testing::ExampleFolder& f, const std::string& batch) {
    const testing::RunResult r = f.run({batch, "0", "0", "1", "0", "0", "0"});
    EXPECT_EQ(r.status, 0) << batch << '\n' << r.output;
    return read_lines(f.path() / (batch.substr(0, 3) + "01.res"));
}

// Whether the joint runs beside RBS are made: in the optimised build only (under the
// sanitizers each whole run costs seconds, and the deepest of the spectra's depths is the
// rule the recoil totals' runs check there).
constexpr bool kJointRuns =
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    false;
#else
    true;
#endif

TEST(TechniqueTotalsRun, PixeVouchesDownToTheDeepestLayerWithAMeasuredLine) {
    const testing::ExampleFolder f("pixe");
    std::ofstream(f.path() / "vlk.prf") << "2\n850 0.6509 0.1849 0.1156 0.0145 0.0182 0.0158 0\n"
                                           "50000 0 0 0 0 0 0 1\n";
    write_rbs_batches(f, "steel", "steel.gup 1.0 pixe45");
    std::ofstream(f.path() / "pix.spc") << "steel.gup 1.0 pixe45 steel\n";
    // PIXE alone: the steel whole, none of the carbon.
    const std::vector<std::string> pixe = run_batch(f, "pix");
    const std::vector<double> steel = numbers_after(pixe, kTotals);
    ASSERT_EQ(steel.size(), 7u);
    EXPECT_NEAR(steel[0], 0.6509 * 850, 0.1);  // Fe
    EXPECT_EQ(steel[6], 0.0);                   // C
    EXPECT_EQ(numbers_after(pixe, kReach).at(0), 850.0);
    if (!kJointRuns) return;
    // Beside RBS, the totals are those of RBS alone, which sees some way into the carbon.
    const std::vector<std::string> rbs = run_batch(f, "rbs");
    const std::vector<double> depth = numbers_after(rbs, kReach);
    ASSERT_FALSE(depth.empty());
    EXPECT_GT(depth[0], 850.0);
    EXPECT_LT(depth[0], 50850.0);
    EXPECT_EQ(totals_lines(run_batch(f, "both")), totals_lines(rbs));
}

TEST(TechniqueTotalsRun, ResonanceScanVouchesDownToWhereItsHighestBeamFallsBelowTheResonance) {
    const testing::ExampleFolder f("nrp");
    std::ofstream(f.path() / "al27pg.str") << "1 100000\n4\nTi\n0 0\n0 0\nAl\n0 0\n0 0\nSi\n0 0\n0 0\nO\n0 0\n0 0\n";
    std::ofstream(f.path() / "vlk.prf") << "4\n500 0.9 0.1 0 0\n400 0.97 0.03 0 0\n600 0.97 0.03 0 0\n"
                                           "30000 0 0 0.3333 0.6667\n";
    {
        std::ofstream scan(f.path() / "scan.dat");
        for (int i = 0; i <= 10; ++i) scan << 990.0 + 0.5 * i << " 0\n";
    }
    // The scan's eleven points; nrp.geo's window line names them.
    std::vector<std::string> geo = read_lines(f.path() / "nrp.geo");
    geo.at(1) = "1 11";
    {
        std::ofstream out(f.path() / "nrp.geo");
        for (const std::string& l : geo) out << l << '\n';
    }
    write_rbs_batches(f, "al27pg", "scan.dat 10.0 nrp");
    std::ofstream(f.path() / "nrp.spc") << "scan.dat 10.0 nrp al27pg\n";
    const std::vector<std::string> scan = run_batch(f, "nrp");
    // The beam of 995 keV falls below the resonance's low side (991.4 keV, a hundredth of the
    // peak) with all but a thousandth of its protons where S d = 3.6 keV + 3.09 sigma(d):
    // 1 MeV protons lose some 10-11 eV/(1e15 at/cm2) in Ti, and Bohr straggling in Ti
    // (0.26 Z2 keV2 per 1e18 at/cm2) with the beam's 1 keV FWHM gives sigma = 2.4 keV at
    // 1000e15, so d is some 950-1150e15 at/cm2: within layer 3 (900-1500).
    const std::vector<double> depth = numbers_after(scan, kReach);
    ASSERT_FALSE(depth.empty());
    EXPECT_GT(depth[0], 900.0);
    EXPECT_LT(depth[0], 1250.0);
    int cut = 0, unseen = 0;
    for (const std::string& l : scan) {
        cut += l.rfind("   3      600.000", 0) == 0 && l.find("probed to") != std::string::npos ? 1 : 0;
        unseen += l.rfind("   4    30000.000", 0) == 0 && l.find("not probed") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(cut, 2);
    EXPECT_EQ(unseen, 2);
    // The Al counted: layers 1 and 2 whole and the part of layer 3 above the depth.
    const std::vector<double> totals = numbers_after(scan, kTotals);
    ASSERT_EQ(totals.size(), 4u);
    EXPECT_NEAR(totals[1], 50 + 12 + 0.03 * (depth[0] - 900), 0.1);
    // Beside RBS, which sees deeper, the totals are those of RBS alone.
    if (kJointRuns) {
        EXPECT_EQ(totals_lines(run_batch(f, "both")), totals_lines(run_batch(f, "rbs")));
    }
}

}  // namespace technique_totals_run
}  // namespace vlk
