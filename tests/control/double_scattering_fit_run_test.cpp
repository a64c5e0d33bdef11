// A fit with a double-scattering background, tried as a user would: 650e15 at/cm2 HfO2 (Hf,
// O and Si as molecules of one element each) on 10e15 SiO2 on Si, 2000 keV 4He, IBM 60 165
// (a tilted sample, where twice-scattered particles weigh most), 15 keV FWHM, 3 msr, 10 uC,
// 2 keV per channel, window 50-980, calibration and charge held. The measured spectrum is
// vlk's own simulation of the truth with `ds full` and Poisson noise; the fit (option 3)
// computes its background with `ds normal`.
//
// The fit's figure is the figure of its final state under the background computed for that
// state: the "Figure of merit of the fit" of the results file is then the partial
// chi-squared of the spectrum written beside it, whose background the final simulation
// computes for the same state. When the search ended on the figure it had found under the
// background of an earlier state, the two differed by 3 % on this sample (9 % with `ds full`
// in the fit).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/example_run.h"
#include "support/file_lines.h"
#include "support/run_vlk.h"
#include "support/scratch_dir.h"

namespace vlk::double_scattering_fit_run {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

void write_geometry(const fs::path& dir, const std::string& mode) {
    write(dir / "ibm60.geo", "12\n50 980\n4He 4He\n2000\n15\nIBM\n60 165\n3\n2 0\nds " + mode +
                                 "\nflagvar_co off\nflagvar_of off\nflagvar_ch off\n");
}

double printed(const fs::path& res, const std::string& label) {
    for (const std::string& l : testing::read_lines(res))
        if (l.rfind(label, 0) == 0) return std::stod(l.substr(label.size()));
    ADD_FAILURE() << "no \"" << label << "\" in " << res;
    return -1;
}

TEST(DoubleScatteringFit, FiguresOfTheFitAndOfTheSpectrumWrittenAgree) {
    ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
    testing::ScratchDir scratch("ds_fit");
    const fs::path& dir = scratch.path();
    write(dir / "hfo.spc", "hfo.dat 10 ibm60 hfo\n");
    write(dir / "hfo.str", "1 100000\n3\nHf\n0 0\n0 0\nO\n0 0\n0 0\nSi\n0 0\nS\n");
    write(dir / "vlk.prf", "3\n650 1 2 0\n10 0 2 1\n20000 0 0 1\n");
    write(dir / "hfo.dat", testing::empty_layout12_data(1024));
    write_geometry(dir, "full");
    auto r = testing::run_vlk(dir, {"hfo", "0p", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    write(dir / "hfo.dat", testing::simulated_counts_as_data(dir / "hfof0101.dat", 1000));

    write_geometry(dir, "normal");
    r = testing::run_vlk(dir, {"hfo", "3", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    const double partial = printed(dir / "hfo01.res", "Partial chisquared ");
    const double fit = printed(dir / "hfo01.res", "Figure of merit of the fit ");
    ASSERT_GT(partial, 0);
    EXPECT_NEAR(fit / partial, 1, 1e-3) << "partial chi-squared " << partial << ", the fit's figure " << fit;
    // The truth's noise: a good fit of it scores near 1.
    EXPECT_LT(partial, 1.5);
}

}  // namespace
}  // namespace vlk::double_scattering_fit_run
