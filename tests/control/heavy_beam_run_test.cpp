// Whole runs of a heavy beam (40 MeV 35Cl) scattered by atoms lighter than itself. Forward
// of arcsin(M2/M1) a lighter atom scatters the beam into the detector on two kinematic
// branches; the spectrum holds the upper one (the larger root of the kinematics), and the
// set-up says that the lower one is left out, naming the angle line. Behind that angle the
// atom sends nothing into the detector. The oracle is the laboratory Rutherford cross
// section and kinematic factor, worked out here by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/example_run.h"
#include "support/run_vlk.h"
#include "support/scratch_dir.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

constexpr double kBeamKev = 40000.0;
constexpr double kBeamMass = 34.968853;  // 35Cl
constexpr int kBeamZ = 17;
constexpr double kGainKev = 30.0;
constexpr double kPi = 3.14159265358979323846;

// Upper-branch kinematic factor of a beam of mass m1 on a nucleus of mass m2 at theta (rad).
double upper_factor(double m1, double m2, double theta) {
    const double x = m1 / m2;
    const double k = (x * std::cos(theta) + std::sqrt(1.0 - x * x * std::sin(theta) * std::sin(theta))) / (1.0 + x);
    return k * k;
}

// Laboratory Rutherford cross section of the upper branch, cm^2/sr (e^2 = 1.439964 MeV fm).
double upper_rutherford(double m1, double m2, int z2, double e_kev, double theta) {
    const double x = m1 / m2;
    const double s = std::sin(theta);
    const double root = std::sqrt(1.0 - x * x * s * s);
    const double a = kBeamZ * z2 * 1.439964e-10 / (4.0 * e_kev);
    return a * a * 4.0 / (s * s * s * s) * (std::cos(theta) + root) * (std::cos(theta) + root) / root;
}

struct HeavyBeamRun {
    testing::RunResult result;
    std::vector<double> counts;  // simulated counts, channel c at c - 1
};

// 1e15 at/cm2 of the element alone, 40 MeV 35Cl, general geometry with the given angles
// (incidence, scattering, exit), 1 uC, 1 msr, 30 keV a channel, 100 keV FWHM, no screening.
HeavyBeamRun run_heavy_beam(const std::string& element, const std::string& angles) {
    const testing::ScratchDir dir("heavy_beam");
    const fs::path d = dir.path();
    std::ofstream(d / "clo.spc") << "zeros.dat 1.0 clo clo\n";
    std::ofstream(d / "clo.geo") << "6\n1 1024\n35Cl 35Cl\n40000\n100\nGeneral\n" << angles
                                 << "\n1\n30.0 0.0\nscre n\n";
    std::ofstream(d / "clo.str") << "1 100000\n1\n" << element << "\n0 0\n0 0\n";
    std::ofstream(d / "vlk.prf") << "1\n1 1\n";
    {
        std::ofstream zeros(d / "zeros.dat");
        for (int c = 0; c < 1024; ++c) zeros << "0\n";
    }
    ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
    HeavyBeamRun run{testing::run_vlk(d, {"clo", "0", "0", "1", "0", "0", "0"}), {}};
    if (fs::exists(d / "clof0101.dat")) run.counts = testing::fit_file_counts(d / "clof0101.dat", true);
    return run;
}

TEST(HeavyBeamRuns, LighterAtomsScatterTheBeamOnTheUpperBranchAsRutherfordSays) {
    struct Row {
        const char* element;
        double mass;
        int z2;
        const char* angles;
        double incidence, theta;  // degrees
        const char* note;         // the set-up's word on the lower branch; nullptr: none
    };
    // The lower branch's share: ((cos(theta) - sqrt(q)) / (cos(theta) + sqrt(q)))^2 of the
    // two roots' laboratory Rutherford cross sections, q = 1 - (M1/M2)^2 sin^2(theta), worked
    // out by hand: small far from the limit angle, most of the upper one's near it.
    const std::vector<Row> rows = {
        // arcsin(16/35) = 27.2 degrees: the upper branch at 0.7277 E0, the lower at 0.19 E0.
        {"O", 15.9994, 8, "80 20 80", 80, 20,
         " O is lighter than the beam and scatters it into the detector on two kinematic branches (file clo.geo, "
         "line 7): the upper one (K = 0.7280) is simulated, the lower one (K = 0.1903, its Rutherford cross "
         "section 2.9 % of the upper one's) is left out"},
        {"O", 15.9994, 8, "80 25 80", 80, 25,
         "the lower one (K = 0.2515, its Rutherford cross section 16 % of the upper one's) is left out"},
        // arcsin(28/35) = 53.1 degrees.
        {"Si", 28.0855, 14, "70 40 70", 70, 40,
         "lower one (K = 0.0249, its Rutherford cross section 1.5 % of the upper one's) is left out"},
        // Behind arcsin(16/35): no O scatters the beam into the detector.
        {"O", 15.9994, 8, "70 40 70", 70, 40, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.element) + " at " + row.angles);
        const HeavyBeamRun run = run_heavy_beam(row.element, row.angles);
        ASSERT_EQ(run.result.status, 0) << run.result.output;
        ASSERT_EQ(run.counts.size(), 1024u);
        double total = 0, moment = 0;
        for (std::size_t c = 0; c < run.counts.size(); ++c) {
            total += run.counts[c];
            moment += run.counts[c] * (kGainKev * (static_cast<double>(c) + 0.5));  // channel middle
        }
        const double theta = row.theta * kPi / 180.0;
        if (std::sin(theta) * kBeamMass / row.mass >= 1.0) {
            EXPECT_EQ(total, 0.0);
            EXPECT_EQ(run.result.output.find("kinematic branches"), std::string::npos) << run.result.output;
            continue;
        }
        // counts = sigma x atoms on the beam's path x particles x solid angle.
        const double expected = upper_rutherford(kBeamMass, row.mass, row.z2, kBeamKev, theta) * 1e15 /
                                std::cos(row.incidence * kPi / 180.0) * (1e-6 / 1.602176634e-19) * 1e-3;
        EXPECT_NEAR(total / expected, 1.0, 3e-3) << total << " against " << expected;
        // The peak's centroid at K E0, within the channel that the thin layer falls in.
        EXPECT_NEAR(moment / total, upper_factor(kBeamMass, row.mass, theta) * kBeamKev, kGainKev);
        EXPECT_NE(run.result.output.find(row.note), std::string::npos) << run.result.output;
    }
}

}  // namespace
}  // namespace vlk
