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

}  // namespace
}  // namespace vlk::general_angles_fit_run
