// Resonance profiling of a thick aluminium target through a narrow resonance, against the
// thick-target yield: far above the resonance the yield is
//     Y = (Q/e) Omega integral(sigma dE) / eps(E_R),
// eps the stopping cross section at the resonance energy (vlk's own stopping), and the
// front edge follows the beam energy distribution: for a Gaussian beam of spread s the
// yield is Y Phi((E0 - E_R) / s), whose 10 % to 90 % rise is 2.563 s wide.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physics/xsec_tables.h"
#include "simulation/simulation_driver.h"
#include "depth/spectrum_nrp.h"
#include "depth/stopping_lookup.h"
#include "simulation/sample_fixture.h"
#include "support/fake_platform.h"
#include "toolbox/constants.h"

namespace vlk {
namespace {

using namespace testing;

const ElementDef kAluminiumDef{13, 26.981538f, {{26.981538f, 1.0f}}};
constexpr float kEr = 992.0f;      // resonance energy, keV
constexpr float kPeak = 100.0f;    // mb/sr
constexpr float kHalf = 0.05f;     // half width of the triangle, keV
constexpr double kArea = kPeak * kHalf;  // mb/sr keV
constexpr float kThick = 8000.0f;  // 1e15 at/cm2: about 60 keV of 1 MeV protons

struct NrpTarget {
    SimSample s;
    Vlkcom& v;

    // spread: beam energy spread (standard deviation, keV) at every depth, deep_spread at 50
    // keV below the beam energy; 0 switches the averaging off.
    NrpTarget(const std::vector<float>& energies, float spread, StragglingShape shape = StragglingShape::kGaussian,
              float deep_spread = -1.0f, float alpha = 0.0f)
        : s({kAluminiumDef}, {{kThick, {1.0f}}}, options(energies, alpha)), v(s.v) {
        const int n = static_cast<int>(energies.size());
        GeometrySetup& gs = v.geometry_setup;
        gs.is_rbs(1) = false;
        gs.is_nrp(1) = true;
        gs.nr_el(1) = 1;
        gs.pointer_nrp_iong(1) = 1;
        gs.nch(1) = n;
        XsecTable& t = v.xsec_table;
        const float pts[][2] = {{100.0f, 0.0f}, {kEr - kHalf, 0.0f}, {kEr, kPeak}, {kEr + kHalf, 0.0f}, {3000.0f, 0.0f}};
        t.nxnr(1, 1) = 5;
        t.xnr(0, 1, 1) = t.ynr(0, 1, 1) = 0.0f;
        for (int k = 1; k <= 5; ++k) {
            t.xnr(k, 1, 1) = pts[k - 1][0];
            t.ynr(k, 1, 1) = pts[k - 1][1];
        }
        t.nonrut_on(1, 1) = true;
        MAKE_NONRUTCS(v, 1, 1);
        t.res_active(1, 1) = spread > 0.0f;
        v.spread_setup.bes(1) = spread * spread;
        v.spread_setup.stragg_shape(1) = shape;
        v.detector_setup.effi(1, 1) = 0.0f;  // counts as efficiency 1
        NrpXsec& x = v.nrp_xsec;
        for (int ie = 1; ie <= n; ++ie) {
            const float e0 = energies[static_cast<std::size_t>(ie - 1)];
            x.e0_nrp(1, ie) = x.e0_nrp_file(1, ie) = e0;
            x.idepth_nrp(1, ie) = 2;
            x.de_depth_nrp(1, ie, 1, 1) = e0;
            x.de_depth_nrp(1, ie, 2, 1) = spread;
            x.de_depth_nrp(1, ie, 1, 2) = e0 - 50.0f;
            x.de_depth_nrp(1, ie, 2, 2) = deep_spread >= 0.0f ? deep_spread : spread;
        }
    }

    static SampleOptions options(const std::vector<float>& energies, float alpha) {
        SampleOptions o{.e0 = 1040.0f, .theta = 150.0f, .alpha = alpha, .step = 20.0f, .inlays = 2000};
        o.z_beam = o.z_out = 1;
        o.m_beam = o.m_out = kM1H;
        o.beam_name = o.out_name = "1H";
        o.nrp_points = static_cast<int>(energies.size());
        return o;
    }

    std::vector<double> scan() {
        CALC_FUNCTION_IONG(v);
        std::vector<double> y;
        for (int c = 1; c <= v.geometry_setup.nch(1); ++c) y.push_back(v.spectrum_set.totspc(c, 1));
        return y;
    }

    // Thick-target yield with vlk's stopping of the grid's first slab at E_R.
    double plateau() const {
        const double eps = SE(v, v.iong, kEr, 3, 1) / 1000.0;  // keV per 1e15 at/cm2
        return 0.0062415097 * v.geo_params.exp_par(exp_slot::kCharge, 1) * kArea / eps;
    }
};

std::vector<float> range(float from, float to, float step) {
    std::vector<float> e;
    for (float x = from; x <= to + step / 2; x += step) e.push_back(x);
    return e;
}

TEST(ResonanceProfiling, ThickTargetPlateau) {
    // Without averaging and with a Gaussian beam spread; normal and tilted incidence (the
    // path factor cancels against the stopping along the path).
    for (float alpha : {0.0f, 45.0f}) {
        for (float spread : {0.0f, 0.85f}) {
            NrpTarget t({980.0f, 1005.0f, 1015.0f, 1030.0f}, spread, StragglingShape::kGaussian, -1.0f, alpha);
            const std::vector<double> y = t.scan();
            const double p = t.plateau();
            SCOPED_TRACE(::testing::Message() << "alpha=" << alpha << " spread=" << spread);
            EXPECT_NEAR(y[0], 0.0, 1e-6 * p);  // below the resonance
            for (std::size_t k = 1; k < y.size(); ++k) EXPECT_NEAR(y[k], p, 0.01 * p) << "E0=" << k;
        }
    }
}

double phi(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

TEST(ResonanceProfiling, FrontEdgeFollowsTheBeamSpread) {
    const float s = 0.85f;
    const std::vector<float> e = range(kEr - 4.0f, kEr + 4.0f, 0.25f);
    NrpTarget t(e, s);
    const std::vector<double> y = t.scan();
    const double p = t.plateau();
    for (std::size_t k = 0; k < e.size(); ++k)
        EXPECT_NEAR(y[k] / p, phi((e[k] - kEr) / s), 0.02) << "E0=" << e[k];
    // 10 % to 90 % rise, interpolated in the scan.
    auto crossing = [&](double level) {
        for (std::size_t k = 1; k < e.size(); ++k)
            if (y[k] / p >= level) return e[k - 1] + (level - y[k - 1] / p) / ((y[k] - y[k - 1]) / p) * (e[k] - e[k - 1]);
        return 0.0;
    };
    EXPECT_NEAR(crossing(0.9) - crossing(0.1), 2.563 * s, 0.05 * 2.563 * s);
}

// A fitted beam energy (slot 6) moves every point of the scan by its offset from the scan's
// highest energy read: the curve is that of the data energies moved by the offset, and its
// front edge lies that much lower in the energies read.
TEST(ResonanceProfiling, FittedBeamEnergyMovesEveryPointOfTheScan) {
    const float s = 0.85f, d = 2.5f;
    const std::vector<float> e = range(kEr - 6.0f, kEr + 2.0f, 0.5f);
    NrpTarget moved(e, s);
    moved.v.geo_params.exp_par(exp_slot::kBeamEnergy, 1) += d;
    const std::vector<double> y = moved.scan();
    std::vector<float> shifted;
    for (float x : e) shifted.push_back(x + d);
    NrpTarget read(shifted, s);
    const std::vector<double> z = read.scan();
    const double p = read.plateau();
    for (std::size_t k = 0; k < e.size(); ++k) {
        EXPECT_NEAR(y[k], z[k], 1e-6 * p) << "E0=" << e[k];
        EXPECT_NEAR(y[k] / p, phi((e[k] + d - kEr) / s), 0.02) << "E0=" << e[k];
    }
}

// A fitted beam spread (slot 10, FWHM) replaces the beam's variance in every row of the
// spread tables, which hold the spread read plus the straggling: the curve is that of a
// scan set up with the fitted spread, and the front edge follows the new spread.
TEST(ResonanceProfiling, FittedBeamSpreadReplacesTheBeamVarianceAtEveryDepth) {
    const float s1 = 1.0f, s2 = 0.8f, deep1 = 2.5f;  // standard deviations, keV
    const float deep2 = std::sqrt(deep1 * deep1 - s1 * s1 + s2 * s2);
    const std::vector<float> e = range(kEr - 3.0f, kEr + 30.0f, 0.5f);
    auto read_spread = [](NrpTarget& t, float sigma) {
        t.v.spread_setup.md_bes(1) = sigma * kFwhmPerSigma;
        t.v.spread_setup.bes(1) = sigma * kFwhmPerSigma * sigma * kFwhmPerSigma / kFwhmSquaredPerVariance;
        t.v.geo_params.exp_par(exp_slot::kFwhm, 1) = t.v.spread_setup.md_bes(1);
    };
    NrpTarget moved(e, s1, StragglingShape::kGaussian, deep1);
    read_spread(moved, s1);
    const std::vector<double> before = moved.scan();
    moved.v.geo_params.exp_par(exp_slot::kFwhm, 1) = s2 * kFwhmPerSigma;
    const std::vector<double> y = moved.scan();
    NrpTarget read(e, s2, StragglingShape::kGaussian, deep2);
    read_spread(read, s2);
    const std::vector<double> z = read.scan();
    const double p = read.plateau();
    double changed = 0;
    for (std::size_t k = 0; k < e.size(); ++k) {
        // (Between two rows the tables are interpolated in the spread, not in its square:
        // a few parts in a thousand apart where the spread grows.)
        EXPECT_NEAR(y[k], z[k], 3e-3 * p) << "E0=" << e[k];
        changed = std::max(changed, std::fabs(y[k] - before[k]) / p);
        if (e[k] <= kEr + 2.0f) {
            EXPECT_NEAR(y[k] / p, phi((e[k] - kEr) / s2), 0.02) << "E0=" << e[k];
        }
    }
    EXPECT_GT(changed, 0.03);  // the spread moved the curve
}

TEST(ResonanceProfiling, GammaShapedLossKeepsThePlateau) {
    // Spread growing with depth: the gamma-shaped straggling folded with the beam spread.
    NrpTarget t({985.0f, 1015.0f}, 0.85f, StragglingShape::kGamma, 3.0f);
    const std::vector<double> y = t.scan();
    const double p = t.plateau();
    EXPECT_NEAR(y[0], 0.0, 1e-3 * p);
    EXPECT_NEAR(y[1], p, 0.02 * p);
}

TEST(ResonanceProfiling, ProgressOnTheConsole) {
    // Shown for the final simulation of a sample; an evaluation of a fit or a chain says
    // nothing.
    for (int n : {20, 51}) {
        NrpTarget t(range(1000.0f, 1000.0f + 0.5f * static_cast<float>(n - 1), 0.5f), 0.0f);
        auto* console = dynamic_cast<FakePlatform*>(t.v.platform.get());
        ASSERT_NE(console, nullptr);
        t.scan();
        write_notes(*t.v.platform, t.v.simulation.notes);
        EXPECT_EQ(console->console, "") << "an evaluation of a fit, n=" << n;
        t.v.simulation.flag_final = true;
        t.scan();
        EXPECT_EQ(console->console, "");  // the scan's notes wait for its caller
        write_notes(*t.v.platform, t.v.simulation.notes);
        if (n == 20) {
            EXPECT_EQ(console->console, " 50.00%... 100.00%... ");
        } else {
            EXPECT_EQ(console->console,
                      " Done:  19.61%...  39.22%...  58.82%...  78.43%...  98.04%...   \n");
        }
    }
}

TEST(ResonanceProfiling, YieldOfSlabTerms) {
    const float ntot[] = {2.0f, 3.0f, 5.0f};
    const float sigma[] = {10.0f, 20.0f, 30.0f};
    const float flux[] = {1.0f, 1.0f, 0.5f};
    const double sum = 2 * 10 + 3 * 20 + 5 * 30 * 0.5;
    EXPECT_NEAR(NRP_NPB(3, ntot, 1.5f, sigma, flux, 4.0f, 0.8f), 0.0062415097 * 1.5 * 4 * 0.8 * sum, 1e-5);
    EXPECT_EQ(NRP_NPB(0, ntot, 1.5f, sigma, flux, 4.0f, 0.8f), 0.0f);
}

}  // namespace
}  // namespace vlk

namespace vlk {
namespace {

using namespace testing;

TEST(ResonanceProfiling, EfficiencyScalesTheYield) {
    NrpTarget t({1015.0f}, 0.0f);
    t.v.detector_setup.effi(1, 1) = 0.25f;
    const double y = t.scan()[0];
    const double p = t.plateau();  // after the scan: the grid's stopping
    EXPECT_NEAR(y, 0.25 * p, 0.01 * p);
}

TEST(ResonanceProfiling, LowEnergySwitchWithoutItsFractionsCountsTheWholeBeam) {
    NrpTarget t({1015.0f}, 0.0f);
    t.v.spread_setup.flag_lowe(1) = true;
    const double y = t.scan()[0];
    EXPECT_NEAR(y, t.plateau(), 0.01 * t.plateau());
}

TEST(ResonanceProfiling, SlabWhereTheBeamStopsDoesNotCount) {
    // The resonance lies in the first slab; with the energy limit inside that slab the beam
    // stops there and nothing is counted.
    NrpTarget t({kEr + 0.1f}, 0.0f);
    EXPECT_GT(t.scan()[0], 0.0);
    t.v.geometry_setup.emin_geo(1) = kEr + 0.05f;
    EXPECT_EQ(t.scan()[0], 0.0);
    EXPECT_EQ(t.v.depth_slab.nslab, 2);
}

TEST(ResonanceProfiling, GammaSpreadBelowTheBeamSpreadIsLoggedAndPassedOver) {
    // The spread table says 0.5 keV where the beam alone has 0.85 keV: every point of the
    // gamma average is refused; the batch run logs it once per beam energy and goes on.
    NrpTarget t({1000.0f, 1010.0f}, 0.85f, StragglingShape::kGamma, 0.5f);
    for (int ie = 1; ie <= 2; ++ie) t.v.nrp_xsec.de_depth_nrp(1, ie, 2, 1) = 0.5f;
    auto* console = dynamic_cast<FakePlatform*>(t.v.platform.get());
    const std::vector<double> y = t.scan();
    write_notes(*t.v.platform, t.v.simulation.notes);
    EXPECT_EQ(y[0], 0.0);
    EXPECT_EQ(y[1], 0.0);
    const std::string line = "Something is wrong in resonance_nrp; sigma is smaller than beam energy spread\n"
                             "Will ignore this energy and continue to next value\n";
    EXPECT_EQ(console->console, line + line);
}

}  // namespace
}  // namespace vlk
