// A fit that moves the angles of a general geometry, tried as a user would: 100e15 at/cm2 Au
// on Si, 2000 keV 4He, 15 keV FWHM, 4 keV per channel, window 100-500, the data simulated
// by vlk at General 60 160 79 (noise free), fitted by the local search of "vlk.tcn" (run
// mode 2) with only the angles free, from General 60 165 75, under three sets of angle
// amplitudes. With 60 and 165 the exit angle can only lie 45 to 75 degrees from the normal.
// Each fit ends on angles that form a set-up within their amplitudes: the results file's
// three angles, written on line 7 of a geometry file, are read without a word; and the set-up
// of the fit says how far the angles can move. Before the fit kept the rule, the three ended
// at 60 / 165 / 78.5, 60.32 / 163 / 78.68 and 60 / 171 / 75, none a set-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "datamodel/general_angles.h"
#include "support/example_run.h"
#include "support/file_lines.h"
#include "support/run_vlk.h"
#include "support/scratch_dir.h"

namespace vlk::general_angles_fit_run {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

void write_geometry(const fs::path& dir, const std::string& angles) {
    write(dir / "g.geo", "12\n100 500\n4He 4He\n2000\n15\nGeneral\n" + angles + "\n3\n4 0\n");
}

// Local search from the profile, only the experiment parameters the geometry file marks
// (the angles): gain, offset, charge and the layers held.
constexpr const char* kAnglesOnlyTcn =
    "2\n0 0.05\n0 25\n0 0\n0 0.25\n0 0.5\n"
    "0.9\n0.2 0.5\n15 10\n50000\n0.05 0.005\n10\n0.1\n1.0\n"
    "100\n20000\n20\n0\n1\n0\n0\n0\n2000\n0\n0\n0\n0\n0\n";

struct Angles {
    float incidence = 0, scattering = 0, exit = 0;
};

// The angles of the results file's line "General geometry: angle of incidence = ...".
Angles fitted_angles(const fs::path& res) {
    for (const std::string& l : testing::read_lines(res)) {
        Angles a;
        if (std::sscanf(l.c_str(), "General geometry: angle of incidence = %f, scattering angle = %f, exit angle = %f",
                        &a.incidence, &a.scattering, &a.exit) == 3)
            return a;
    }
    ADD_FAILURE() << "no angles in " << res;
    return {};
}

TEST(GeneralAnglesFitRun, FittedAnglesFormASetUpWithinTheirAmplitudes) {
    ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
    testing::ScratchDir scratch("general_angles_fit");
    const fs::path& dir = scratch.path();
    write(dir / "au.spc", "au.dat 10 g au\n");
    write(dir / "au.str", "1 100000\n2\nAu\n0 0\n0 0\nSi\n0 0\nS\n");
    write(dir / "vlk.prf", "2\n100 1 0\n20000 0 1\n");
    write(dir / "au.dat", testing::empty_layout12_data(512));
    write_geometry(dir, "60 160 79");
    auto r = testing::run_vlk(dir, {"au", "0", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    write(dir / "au.dat", testing::simulated_counts_as_data(dir / "auf0101.dat", 1000));
    write(dir / "vlk.tcn", kAnglesOnlyTcn);

    struct Case {
        const char* amplitudes;  // incidence, scattering, exit
        Angles amplitude;
        const char* said;  // what the set-up says of the angles' reach
    };
    const Case cases[] = {
        {"0 0 6", {0, 0, 6}, "the fit moves the exit angle only from 69 to 75 degrees of 69 to 81 degrees"},
        {"2 2 6", {2, 2, 6}, "the fit moves the exit angle only from 69 to 79 degrees of 69 to 81 degrees"},
        {"0 6 0", {0, 6, 0}, "the fit moves the scattering angle only from 159 to 165 degrees of 159 to 171 degrees"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amplitudes);
        write_geometry(dir, std::string("60 165 75 ") + c.amplitudes);
        r = testing::run_vlk(dir, {"au", "6", "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find(" Geometry g.geo, line 7: " + std::string(c.said)), std::string::npos) << r.output;
        const Angles a = fitted_angles(dir / "au01.res");
        EXPECT_LE(std::abs(a.incidence - 60), c.amplitude.incidence + 0.005f) << a.incidence;
        EXPECT_LE(std::abs(a.scattering - 165), c.amplitude.scattering + 0.005f) << a.scattering;
        EXPECT_LE(std::abs(a.exit - 75), c.amplitude.exit + 0.005f) << a.exit;
        // The three as printed (two decimals) miss the rule by no more than their rounding.
        EXPECT_LE(size_miss(a.exit, general_exit_sizes(a.incidence, a.scattering, 180.0f)), 0.015f)
            << a.incidence << " " << a.scattering << " " << a.exit;
        // And line 7 takes them: a simulation at the fitted angles runs.
        char line[64];
        std::snprintf(line, sizeof line, "%.2f %.2f %.2f", a.incidence, a.scattering, a.exit);
        write_geometry(dir, line);
        const auto sim = testing::run_vlk(dir, {"au", "0", "0", "1", "0", "0", "0"});
        EXPECT_EQ(sim.status, 0) << line << "\n" << sim.output;
    }
}

// The results file's angles, of any form: incidence, scattering, exit.
Angles fitted_angles_of(const fs::path& res, const std::string& form) {
    const std::string pattern =
        form + " geometry: angle of incidence = %f, scattering angle = %f, exit angle = %f";
    for (const std::string& l : testing::read_lines(res)) {
        Angles a;
        if (std::sscanf(l.c_str(), pattern.c_str(), &a.incidence, &a.scattering, &a.exit) == 3) return a;
    }
    ADD_FAILURE() << "no angles in " << res;
    return {};
}

double printed_value(const fs::path& res, const std::string& label) {
    for (const std::string& l : testing::read_lines(res))
        if (l.rfind(label, 0) == 0) return std::stod(l.substr(label.size()));
    ADD_FAILURE() << "no \"" << label << "\" in " << res;
    return -1;
}

// Fits whose amplitudes reach set-ups that line 7 refuses, as reported: 800e15 at/cm2 HfO2 on
// Si (a substrate) and 100e15 Au on Si, 2000 keV 4He, calibration and charge held, data
// simulated with Poisson noise. Before the fits kept to line 7 they ended at IBM 80.96 170 (a
// transmission set-up under a substrate), General 80.96 170 90.96 (the same) and IBM 90.72
// 179 (no beam into the sample), with exit 0 and no word. Now the set-up names each amplitude
// with the file and line 7 and the values it reaches; the fit ends on angles line 7 takes,
// and a simulation-only run of them (the profile the fit wrote, the printed angles) gives the
// fit's figure. While the depth step did not follow the exit angle the Au fit ended at the
// edge, IBM 88.98 179 (exit 89.98), on 5699; then at 85.99 (data at 86) on 0.5939, where a run
// of 85.99 gave 0.6090: the fit ended between the printed digits. It ends on 85.99 itself.
TEST(Line7EdgesFitRun, FitsWhoseAmplitudesReachRefusedAnglesEndOnSetUpsLine7Takes) {
    ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
    struct Case {
        const char* sample;  // hfo: HfO2 on Si, 2 keV per channel; au: Au on Si, 4 keV per channel
        const char* form;
        const char* truth;
        const char* start;
        const char* option;
        const char* said;
    };
    const Case cases[] = {
        {"hfo", "IBM", "78 170", "79.9 170 5 0", "x",
         "the fit moves the incidence angle only from 74.9 to 79.98 degrees of 74.9 to 84.9 degrees"},
        {"hfo", "General", "78 170 88", "79.9 170 89.9 5 0 5", "x",
         "the fit moves the exit angle only from 84.9 to 89.98 degrees of 84.9 to 94.9 degrees"},
        {"au", "IBM", "86 179", "88 179 3 0", "1",
         "the fit moves the incidence angle only from 85 to 88.98 degrees of 85 to 91 degrees"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " " + c.start);
        testing::ScratchDir scratch("line7_edges_fit");
        const fs::path& dir = scratch.path();
        const bool hfo = std::string(c.sample) == "hfo";
        const std::string name = c.sample;
        const int channels = hfo ? 1024 : 512;
        auto geometry = [&](const fs::path& d, const std::string& angles) {
            write(d / "g.geo", std::string("12\n") + (hfo ? "50 980" : "60 500") + "\n4He 4He\n2000\n15\n" + c.form +
                                   "\n" + angles + "\n3\n" + (hfo ? "2" : "4") +
                                   " 0\nflagvar_co off\nflagvar_of off\nflagvar_ch off\n");
        };
        auto sample = [&](const fs::path& d) {
            fs::create_directories(d);
            write(d / (name + ".spc"), name + ".dat 10 g " + name + "\n");
            write(d / (name + ".str"), hfo ? "1 100000\n3\nHf\n0 0\n0 0\nO\n0 0\n0 0\nSi\n0 0\nS\n"
                                           : "1 100000\n2\nAu\n0 0\n0 0\nSi\n0 0\nS\n");
            write(d / "vlk.prf", hfo ? "2\n800 1 2 0\n20000 0 0 1\n" : "2\n100 1 0\n20000 0 1\n");
        };
        sample(dir);
        write(dir / (name + ".dat"), testing::empty_layout12_data(channels));
        geometry(dir, c.truth);
        auto r = testing::run_vlk(dir, {name, "0p", "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        const std::string data = testing::simulated_counts_as_data(dir / (name + "f0101.dat"), 1000);

        const fs::path fit = dir / "fit", run = dir / "run";
        sample(fit);
        write(fit / (name + ".dat"), data);
        geometry(fit, c.start);
        r = testing::run_vlk(fit, {name, c.option, "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find(" Geometry g.geo, line 7: " + std::string(c.said)), std::string::npos) << r.output;
        const fs::path res = fit / (name + "01.res");
        const Angles a = fitted_angles_of(res, c.form);
        const double figure = printed_value(res, "Figure of merit of the fit ");

        // The fit ends on the angles it prints: a run of them, as printed, gives its figure (at
        // a steep minimum near a grazing angle the two decimals matter: the IBM 88 179 fit
        // ended at 85.99 on 0.5939 while a run at 85.99 gave 0.6090).
        sample(run);
        write(run / (name + ".dat"), data);
        fs::copy_file(fit / (name + "01.prf"), run / "vlk.prf", fs::copy_options::overwrite_existing);
        char line[64] = "";
        if (std::string(c.form) == "General") {
            std::snprintf(line, sizeof line, "%.2f %.2f %.2f", a.incidence, a.scattering, a.exit);
        } else {
            std::snprintf(line, sizeof line, "%.2f %.2f", a.incidence, a.scattering);
        }
        geometry(run, line);
        r = testing::run_vlk(run, {name, "0", "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << line << "\n" << r.output;
        const double partial = printed_value(run / (name + "01.res"), "Partial chisquared ");
        // Both printed to four figures; the General row ends at an exit of 89.01 degrees, where
        // the fit's depth step, made for the reach of the exit angle's amplitude of 5, moves
        // its figure by 0.3 % from a run's (a fit with amplitudes of 0.001 gives a run's).
        EXPECT_NEAR(partial / figure, 1, std::string(c.form) == "General" ? 4e-3 : 1.5e-3)
            << line << ": a run gives " << partial << ", the fit " << figure;
    }
}

// The sum of the simulated counts of the fit file's channels lo .. hi.
double simulated_counts(const fs::path& fit_file, int lo, int hi) {
    double sum = 0;
    for (const std::string& l : testing::read_lines(fit_file)) {
        int channel = 0;
        double measured = 0, simulated = 0;
        if (std::sscanf(l.c_str(), "%d %lf %lf", &channel, &measured, &simulated) == 3 && channel >= lo && channel <= hi)
            sum += simulated;
    }
    return sum;
}

// A fit at a grazing exit: 100e15 at/cm2 Au on Si, data simulated at IBM 77 170 (noise free),
// the local search on the angles from IBM 79.97 170 with an amplitude of 0.001 (exit 89.97,
// 1/cos 1,910). Its figure is that of its state: the figure of merit of the fit is the partial
// chi-squared of the spectrum it writes, which holds the gold's counts in the window. Before
// the depth step followed the exit, the fit printed 1935, the figure of an empty window, and
// its final simulation gave 4454 (66,845 counts): one slab spanned the gold's signal, and the
// fit's grid, ending at the windows, left it out.
TEST(GrazingExitFitRun, TheFitsFigureIsThatOfTheSpectrumItWrites) {
    ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
    testing::ScratchDir scratch("grazing_exit_fit");
    const fs::path& dir = scratch.path();
    const auto geometry = [&](const std::string& angles) {
        write(dir / "g.geo", "12\n100 500\n4He 4He\n2000\n15\nIBM\n" + angles + "\n3\n4 0\n");
    };
    write(dir / "au.spc", "au.dat 10 g au\n");
    write(dir / "au.str", "1 100000\n2\nAu\n0 0\n0 0\nSi\n0 0\nS\n");
    write(dir / "vlk.prf", "2\n100 1 0\n20000 0 1\n");
    write(dir / "au.dat", testing::empty_layout12_data(512));
    geometry("77 170");
    auto r = testing::run_vlk(dir, {"au", "0", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    write(dir / "au.dat", testing::simulated_counts_as_data(dir / "auf0101.dat", 1000));
    write(dir / "vlk.tcn", kAnglesOnlyTcn);
    geometry("79.97 170 0.001 0");
    r = testing::run_vlk(dir, {"au", "6", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    const fs::path res = dir / "au01.res";
    const double figure = printed_value(res, "Figure of merit of the fit ");
    const double partial = printed_value(res, "Partial chisquared ");
    EXPECT_NEAR(figure / partial, 1, 1e-3) << "the fit " << figure << ", its spectrum " << partial;
    // The gold's signal in the window: tens of thousands of counts.
    EXPECT_GT(simulated_counts(dir / "auf0101.dat", 100, 500), 3e4);
}

}  // namespace
}  // namespace vlk::general_angles_fit_run
