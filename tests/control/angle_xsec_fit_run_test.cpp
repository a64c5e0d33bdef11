// Fits that move the scattering angle of spectra whose cross sections the set-up makes at the
// angle it reads, tried as a user would: noise-free data simulated by vlk at the truth, a local
// search ("vlk.tcn" run mode 2) on the angle and the charge from the other angle. The fit's
// figure is that of a simulation-only run of its printed state, and the fitted charge is the
// truth's (10 and 30, printed to 5 digits).
//  - 100e15 at/cm2 Au on Si, 2000 keV 4He, Cornell 0 165 +- 10, a 250 mb/sr table for Si, the
//    data at 155. Before, the table was a ratio to the Rutherford cross section at 165: the
//    fit ended on 155 with a figure of 1.289 and a charge of 9.453 (a run of it: 8.62).
//  - 30000e15 at/cm2 of 5 % 2H in Si, 3000 keV 3He, the built-in D(3He,p)4He table, protons
//    detected at IBM 0 135 +- 20, the data at 150. Before, the table kept its angular factor
//    and its frame factor of 135: 0.005109 and a charge of 29.25 (a run of it: 0.03632).
//  - the recoil example's sample (C8H8 on Si), 2600 keV 4He, General 75 30 75 with the recoil
//    and exit angles fitted within 3 degrees, a 400 mb/sr table for 1H, data with Poisson noise
//    at 75 28 77. Before, the fit printed a figure between the printed digits of its angles:
//    on noise-free data 3.773e-4 at 75.00 28.00 77.04, where a run gives 2.301e-3.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "support/example_run.h"
#include "support/file_lines.h"
#include "support/run_vlk.h"
#include "support/scratch_dir.h"

namespace vlk::angle_xsec_fit_run {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

// Local search from the profile: the charge and the angles the geometry file marks.
constexpr const char* kAngleAndChargeTcn =
    "2\n0 0.05\n0 25\n0 0\n1 0.25\n0 0.5\n"
    "0.9\n0.2 0.5\n15 10\n50000\n0.05 0.005\n10\n0.1\n1.0\n"
    "100\n20000\n20\n0\n1\n0\n0\n0\n2000\n0\n0\n0\n0\n0\n";

// The first number after `label` in the results file.
double printed(const fs::path& res, const std::string& label) {
    for (const std::string& l : testing::read_lines(res)) {
        const std::size_t at = l.find(label);
        if (at != std::string::npos) return std::stod(l.substr(at + label.size()));
    }
    ADD_FAILURE() << "no \"" << label << "\" in " << res;
    return -1;
}

// The angles of the results file as printed, as line 7 takes them: the incidence and
// scattering angles, and the exit angle of a general geometry.
std::string printed_angles(const fs::path& res, const std::string& form) {
    const std::regex angles(form +
                            " geometry: angle of incidence = +(\\S+), scattering angle = +(\\S+), exit angle = +(\\S+)");
    for (const std::string& l : testing::read_lines(res)) {
        std::smatch m;
        if (!std::regex_search(l, m, angles)) continue;
        return m[1].str() + " " + m[2].str() + (form == "General" ? " " + m[3].str() : "");
    }
    ADD_FAILURE() << "no angles in " << res;
    return "";
}

TEST(AngleXsecFitRun, FitOfTheAngleEndsOnItsStatesFigureAndTheTruthsCharge) {
    ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
    struct Case {
        const char *name, *form, *structure, *profile, *geometry, *truth, *start;
        double charge;
        int channels;
        const char* extra_file;  // name and text of a cross-section file, or empty
        const char* extra_text;
        const char* truth_run;  // the data: noise-free ("0") or with Poisson noise ("0p")
        double charge_within, figure_below;
        double run_within;  // the run's figure relative to the fit's
    };
    const Case cases[] = {
        {"au", "Cornell", "1 100000\n2\nAu\n0 0\n0 0\nSi\n0 0\nS\n", "2\n100 1 0\n20000 0 1\n",
         "12\n60 500\n4He 4He\n2000\n15\nCornell\n{}\n3\n4 0\nSi si.txt\n", "0 155", "0 165 0 10", 10, 512, "si.txt",
         "mb\n10 250\n5000 250\n", "0", 1e-3, 1e-5, 1.5e-3},
        {"d", "IBM", "1 100000\n2\n2H\n0 0\n0 0\nSi\n0 0\nS\n", "2\n30000 0.05 0.95\n20000 0 1\n",
         "12\n100 1000\n2H 3He 1H 4He 18353 1H\n3000\n20\nIBM\n{}\n20\n15 0\n", "0 150", "0 135 0 20", 30, 1024, "",
         "", "0", 1e-3, 1e-5, 1.5e-3},
        {"ps", "General", "1 100000\n2\nC 8 1H 8 9.71\n0 0\n0 0\nSi\n0 0\nS\n", "2\n3000 1 0\n100000 0 1\n",
         "12\n300 460\n4He 1H\n2600\n18\nG\n{}\n5\n2 0\nfoil 115000\nC 10 H 8 O 4\n1H h.txt\n", "75 28 77",
         "75 30 75 0 3 3", 0.5, 512, "h.txt", "mb\n10 400\n5000 400\n", "0p", 0.05, 2, 3e-3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScratchDir scratch("angle_xsec_fit");
        const std::string name = c.name;
        const auto sample = [&](const fs::path& d, const std::string& angles, const std::string& data, double charge) {
            fs::create_directories(d);
            char spc[128];
            std::snprintf(spc, sizeof spc, "%s.dat %.5g g %s\n", c.name, charge, c.name);
            write(d / (name + ".spc"), spc);
            write(d / (name + ".str"), c.structure);
            write(d / "vlk.prf", c.profile);
            std::string geometry = c.geometry;
            geometry.replace(geometry.find("{}"), 2, angles);
            write(d / "g.geo", geometry);
            if (*c.extra_file) write(d / c.extra_file, c.extra_text);
            write(d / (name + ".dat"), data);
        };
        const fs::path truth = scratch.path() / "truth", fit = scratch.path() / "fit", run = scratch.path() / "run";
        sample(truth, c.truth, testing::empty_layout12_data(c.channels), c.charge);
        auto r = testing::run_vlk(truth, {name, c.truth_run, "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        const std::string data = testing::simulated_counts_as_data(truth / (name + "f0101.dat"), 1000);

        sample(fit, c.start, data, c.charge);
        write(fit / "vlk.tcn", kAngleAndChargeTcn);
        r = testing::run_vlk(fit, {name, "6", "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        const fs::path res = fit / (name + "01.res");
        const double figure = printed(res, "Figure of merit of the fit ");
        const double charge = printed(res, "Charge =");
        const std::string angles = printed_angles(res, c.form);
        EXPECT_NEAR(charge / c.charge, 1, c.charge_within) << angles;

        sample(run, angles, data, charge);
        fs::copy_file(fit / (name + "01.prf"), run / "vlk.prf", fs::copy_options::overwrite_existing);
        r = testing::run_vlk(run, {name, "0", "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << angles << "\n" << r.output;
        const double partial = printed(run / (name + "01.res"), "Partial chisquared ");
        // The same to the four figures they are printed with (both near 0 on noise-free data):
        // the fit's figure is its printed state's, not one of a cross section made at the
        // start's angle, nor one of angles between the printed digits. The recoil spectrum's
        // data carry noise: on noise-free data its figure, some 5e-5, is the fit target's
        // floor rather than a misfit, and a fit without fitted angles puts it 30 % off a run.
        // Its figure also follows the recoil tables, which a fit makes for the angles' whole
        // amplitude: 0.2 % from a run's with amplitudes of 3 degrees, 0.08 % with none.
        EXPECT_NEAR(partial / figure, 1, c.run_within) << angles << ": a run gives " << partial << ", the fit " << figure;
        EXPECT_LT(figure, c.figure_below) << angles;
    }
}

}  // namespace
}  // namespace vlk::angle_xsec_fit_run
