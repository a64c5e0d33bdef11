// The bundled example batches go through the per-sample set-up as a run does it: sizing,
// structure, INIT (every geometry file and every physics table), measured spectra. INIT
// prints no warning or error for them, only its information lines (the straggling model,
// the SigmaCalc table of the EBS oxygen), and the tables it builds are those of the
// measurement.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "control/sample_init.h"
#include "datamodel/alloc_blocks.h"
#include "datamodel/batch_tables.h"
#include "input/measured_spectra.h"
#include "input/structure_init.h"
#include "support/bundled_example.h"
#include "toolbox/format.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

TEST(SampleInit, AMissingGeometryFileEndsTheRunNamingIt) {
    testing::BundledExample ex("rbs");
    INITSTRUCTURE(ex.v);
    fs::remove(ex.here.path() / "rbs160.geo");
    EXPECT_EQ(testing::stop_message([&] { INIT(ex.v); }), " ");
    const std::vector<std::string> lines = ex.console->console_lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
              " Problem with geometry file " + fmt::pad("rbs160.geo", 132) + " number  1 of sample  1");
    EXPECT_EQ(lines.back(), " The geometry file rbs160.geo does not exist (named in the batch file ausio2si.spc, "
                            "line 1, word 3 with \".geo\" added)");
}

TEST(SampleInit, BundledExamplesInitialiseWithoutAMessage) {
    for (const char* folder : {"rbs", "ebs"}) {
        SCOPED_TRACE(folder);
        testing::BundledExample ex(folder);
        Vlkcom& v = ex.v;
        testing::FakePlatform* console = ex.console;
        INITSTRUCTURE(v);
        const std::size_t before = console->console_lines().size();
        INIT(v);
        const auto lines = console->console_lines();
        const std::string geo = std::string(folder) + "160.geo";
        std::vector<std::string> expected{" Geometry   1 " + fmt::pad(geo, 132) + " has Gaussian straggling"};
        if (std::string(folder) == "ebs") {
            expected.push_back(" File seems to be R33:sigmacalc_16O_alpha_alpha_16O_160deg.r33");
            expected.push_back(" Resonance calculation for O     from geometry " + fmt::pad(geo, 20));
        }
        EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()), expected);
        READDATA(v);

        EXPECT_EQ(v.iong, 2);
        EXPECT_FLOAT_EQ(v.sample.n_spectra_fit, 1.0f);
        const float e0 = v.geo_params.exp_par(exp_slot::kBeamEnergy, 1);
        EXPECT_FLOAT_EQ(v.sample.max_beam_energy, e0);
        // Angles in radians after the set-up; 160 degrees scattering.
        EXPECT_NEAR(v.geo_params.exp_par(exp_slot::kScatteringAngle, 1), 160.0 * M_PI / 180.0, 1e-5);
        // Charge x solid angle x live-time ratio.
        EXPECT_FLOAT_EQ(v.geo_params.exp_par(exp_slot::kCharge, 1),
                        v.batch_entry.carga(1, 1) * v.detector_setup.omega(1) * v.pileup_setup.live_real(1));
        // Kinematic factor of Au for the beam: the analytic elastic one.
        int gold = 0;
        for (int i = 1; i <= v.sizing.nels; ++i)
            if (v.sample_element.z2(i) == 79) gold = i;
        ASSERT_GT(gold, 0);
        const double m1 = 4.0026, m2 = 196.9666, th = 160.0 * M_PI / 180.0;
        const double k_root = (std::sqrt(m2 * m2 - m1 * m1 * std::sin(th) * std::sin(th)) + m1 * std::cos(th)) / (m1 + m2);
        EXPECT_NEAR(v.derived_tables.recoi(gold, 1), k_root * k_root, 2e-4);
        EXPECT_GT(v.sample.last_thick_min, 0.0f);
        EXPECT_NEAR(v.sample.last_thick_max / v.sample.last_thick_min, 100.0f, 1e-3f);
        EXPECT_GT(v.geometry_setup.emax_inout(1, 1), e0);
        EXPECT_GT(v.geometry_setup.emin_fix(1), 0.0f);
        EXPECT_LT(v.geometry_setup.emin_fix(1), e0);
        DEALLOC_VARS(v);
        DEALLOC_VARS_SPEC(v);
    }
}

}  // namespace
}  // namespace vlk
