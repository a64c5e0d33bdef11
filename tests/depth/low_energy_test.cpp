// The low-energy correction of the depth grid: the beam's variance built up by Bohr
// straggling, the mean of the part of the beam above zero energy against the truncated
// Gaussian, energies unchanged while the distribution stays clear of zero, and detected
// energies that always fall with depth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "depth/depth_energies.h"
#include "depth/depth_grid.h"
#include "depth/low_energy.h"
#include "depth/slab_stopping.h"
#include "depth/spread_rows.h"
#include "simulation/spectrum_rbs.h"
#include "depth/stopping_lookup.h"
#include "simulation/sample_fixture.h"
#include "support/spread_tables.h"

namespace vlk {
namespace {

using namespace testing;

const ElementDef kSi{14, 28.0855f, {{28.0855f, 1.0f}}};

// Depth-dependent straggling by Bohr's rule, tables ready, low-energy correction on.
void low_energy_on(Vlkcom& v, float beam_fwhm) {
    SpreadSetup& s = v.spread_setup;
    s.flag_lowe(1) = true;
    s.stragg_model(1) = StragglingModel::kBohr;
    s.f_strag(1) = 1.0f;
    s.md_bes(1) = beam_fwhm;
    for (int e = 1; e <= v.sizing.nels; ++e) v.depth_tables.depth_mode(1, e) = DepthMode::kComputed;
    v.simulation.spread_ready = true;
}

// Counts of the simulated spectrum; every channel must be finite.
double total(SimSample& s) {
    LAYERM(s.v, s.v.iong);
    SPCTRM(s.v, s.v.iong);
    double sum = 0;
    for (int c = 1; c <= s.v.geometry_setup.nch(1); ++c) {
        EXPECT_TRUE(std::isfinite(s.counts(c))) << c;
        sum += s.counts(c);
    }
    return sum;
}

// Mean of a Gaussian (mean e, standard deviation s) cut at zero energy.
double truncated_mean(double e, double s) {
    const double a = e / s;
    const double pdf = std::exp(-0.5 * a * a) / std::sqrt(2.0 * 3.14159265358979);
    const double cdf = 0.5 * std::erfc(-a / std::sqrt(2.0));
    return e + s * pdf / cdf;
}

// 1 MeV 4He stopped in silicon: without Tschalar's scaling the beam variance grows by
// Bohr's 0.26 Z1^2 Z2 keV^2 per 1e18 at/cm2 of path; near the end of the range the mean
// energy carried is that of the Gaussian above zero, and the beam steps with it.
TEST(LowEnergyBeam, BohrVarianceAndTruncatedMean) {
    SimSample s({kSi}, {{30000.0f, {1.0f}}}, {.e0 = 1000.0f, .step = 40.0f, .inlays = 1500});
    Vlkcom& v = s.v;
    low_energy_on(v, 20.0f);
    v.spread_setup.tschalar_on(1) = false;
    LAYERM(v, v.iong);
    build_slab_stopping(v, v.iong);
    low_energy_beam(spectrum_evaluation(v, 1), detected_range(v, 1));
    const DepthSlab& ds = v.depth_slab;
    ASSERT_GT(ds.nslab, 100);
    ASSERT_LT(ds.nslab, 1000);  // the beam stopped inside the layer
    const float var0 = 20.0f * 20.0f / 5.5451775f;
    const float f1 = v.derived_tables.factg1(1);
    float path = 0;  // 1e18 at/cm2
    int truncated = 0;
    for (int i = 2; i <= ds.nslab; ++i) {
        path += f1 * ds.slab_thick(i);
        // Each slab adds Bohr's variance times the square of the fraction above zero.
        if (ds.ein_lowe(i + 1) == ds.EIN(i + 1)) {
            ASSERT_NEAR(ds.lowe_strag(1, i + 1), var0 + 0.26f * 4 * 14 * path, 2e-4f * (var0 + 14.56f * path)) << i;
        }
        const float step = ds.EIN(i) - f1 * ds.slab_thick(i) * SE(v, v.iong, ds.ein_lowe(i), i, 1);
        ASSERT_EQ(ds.EIN(i + 1), i < ds.nslab ? step : std::max(step, 0.0f)) << i;
        const double sd = std::sqrt(static_cast<double>(ds.lowe_strag(1, i)));
        if (ds.EIN(i + 1) - 4.8 * sd < 0.0 && ds.EIN(i + 1) > 0.0f) {
            ++truncated;
            EXPECT_NEAR(ds.ein_lowe(i + 1), truncated_mean(ds.EIN(i + 1), sd), 0.01 * sd) << i;
            EXPECT_GT(ds.ein_lowe(i + 1), ds.EIN(i + 1));
        }
    }
    EXPECT_GT(truncated, 3);
    EXPECT_LE(ds.EIN(ds.nslab + 1), 0.0f + 1e-6f);
}

// A resonance-profiling beam stopped in silicon: each slab's flux is the part of the
// beam's Gaussian (variance at the top of the slab) still above zero energy after it.
TEST(LowEnergyBeam, ResonanceProfilingFluxIsTheFractionAboveZero) {
    SimSample s({kSi}, {{30000.0f, {1.0f}}}, {.e0 = 1000.0f, .step = 40.0f, .inlays = 1500, .nrp_points = 1});
    Vlkcom& v = s.v;
    low_energy_on(v, 20.0f);
    v.spread_setup.tschalar_on(1) = false;
    LAYERM(v, v.iong);
    build_slab_stopping(v, v.iong);
    v.geometry_setup.is_nrp(1) = true;  // the grid of the backscattering set-up
    DepthSlab& ds = v.depth_slab;
    ds.flux_nrp.fill(-1.0f);
    v.simulation.nrp_yield_on = true;
    low_energy_beam(spectrum_evaluation(v, 1), detected_range(v, 1));
    ASSERT_GT(ds.nslab, 100);
    int partial = 0;
    // The deepest slab's beam energy is clamped at zero after its fraction is taken.
    for (int i = 2; i < ds.nslab; ++i) {
        const double sd = std::sqrt(static_cast<double>(ds.lowe_strag(1, i)));
        const double above = 0.5 * std::erfc(-ds.EIN(i + 1) / (sd * std::sqrt(2.0)));
        ASSERT_NEAR(ds.flux_nrp(i - 1), above, 2e-3) << i;
        if (above < 0.99) ++partial;
    }
    EXPECT_GT(partial, 3);

    // Without the yield switched on the table is left alone.
    ds.flux_nrp.fill(-1.0f);
    v.simulation.nrp_yield_on = false;
    low_energy_beam(spectrum_evaluation(v, 1), detected_range(v, 1));
    EXPECT_EQ(ds.flux_nrp(1), -1.0f);
}

// Gold on silicon at 2 MeV: where neither the beam nor the detected particles come near
// zero energy the corrected grid is the plain one, energy for energy; the spread tables the
// pass rebuilds are the evaluation's, the set-up's stay as they were.
TEST(LowEnergyEDOUT, ClearOfZeroEnergiesAreThePlainOnes) {
    SimSample plain({kGoldDef, kSi}, {{100.0f, {1.0f, 0.0f}}, {5000.0f, {0.0f, 1.0f}}}, {.step = 20.0f});
    SimSample low({kGoldDef, kSi}, {{100.0f, {1.0f, 0.0f}}, {5000.0f, {0.0f, 1.0f}}}, {.step = 20.0f});
    low_energy_on(low.v, 10.0f);
    LAYERM(plain.v, plain.v.iong);
    EDOUT(plain.v, plain.v.iong);
    // The low-energy pass runs on the evaluation's const view of the state.
    LAYERM(low.v, low.v.iong);
    const DepthTables tables = low.v.depth_tables;
    EDOUT(spectrum_evaluation(low.v, 1));
    EXPECT_TRUE(low.v.depth_tables == tables);
    const DepthSlab& a = plain.v.depth_slab;
    const DepthSlab& b = low.v.depth_slab;
    ASSERT_EQ(a.nslab, b.nslab);
    for (int i = 2; i <= a.nslab; ++i) ASSERT_EQ(a.EIN(i), b.EIN(i)) << i;
    for (int el = 1; el <= 2; ++el) {
        ASSERT_EQ(plain.v.depth_slab.last_point(1, el), low.v.depth_slab.last_point(1, el));
        for (int i = 2; i <= plain.v.depth_slab.last_point(1, el); ++i) {
            ASSERT_EQ(a.eout_el(i, el), b.eout_el(i, el)) << el << " " << i;
            ASSERT_EQ(low.v.depth_slab.lowe_fluence(1, el, i), 1.0f);
        }
        // The element's spread table, as the synthesis reads it, now holds the low-energy
        // variances with the detector's; the set-up's is left as it was.
        const float res = low.v.geo_params.exp_par(exp_slot::kFwhm, 1) / 2.35482f;
        const DepthTables& t = low.v.depth_tables;
        ASSERT_TRUE(low_energy_spread_held(b, 1, el));
        EXPECT_FLOAT_EQ(spread_table(b, low.v.derived_tables, 1, el)(1, el, 3, 5), b.lowe_strag(el, 6) + res * res);
        EXPECT_EQ(spread_npts(b, t, 1, el), low.v.depth_slab.last_point(1, el) - 1);
        EXPECT_EQ(&spread_table(a, plain.v.derived_tables, 1, el), &plain.v.derived_tables.spread);
    }
}

// The whole synthesis on the corrected grid: the spread tables rebuilt from the corrected
// variances carry the spectrum's counts, every channel finite; 1 msr, 1e13 ions.
TEST(LowEnergyEDOUT, SpectrumOnTheCorrectedGrid) {
    SimSample plain({kGoldDef}, {{10.0f, {1.0f}}});
    SimSample low({kGoldDef}, {{10.0f, {1.0f}}});
    low_energy_on(low.v, 10.0f);
    EXPECT_NEAR(total(low) / total(plain), 1.0, 1e-3);
    EXPECT_NEAR(total(plain) / 836.9, 1.0, 0.003);
}

// A slab of no thickness gives two points the same detected energy; the deeper one is
// lowered by 0.01 keV so that energies fall strictly with depth.
TEST(LowEnergyEDOUT, DetectedEnergiesFallStrictly) {
    SimSample s({kSi}, {{2000.0f, {1.0f}}}, {.step = 50.0f});
    low_energy_on(s.v, 10.0f);
    LAYERM(s.v, s.v.iong);
    DepthSlab& ds = s.v.depth_slab;
    ds.slab_thick(10) = 0.0f;
    EDOUT(s.v, s.v.iong);
    EXPECT_NEAR(ds.eout_el(11, 1), ds.eout_el(10, 1) - 0.01f, 1e-3f);
    for (int i = 3; i <= s.v.depth_slab.last_point(1, 1); ++i) ASSERT_LT(ds.eout_el(i, 1), ds.eout_el(i - 1, 1));
}

// Deep in a thick silicon sample hit at low energy the detected particles' distribution
// reaches zero: the paths end where less than a tenth of them survives or their mean falls
// below the limit, the fluence falls with depth, and the means never exceed the start.
TEST(LowEnergyEDOUT, PathsEndWhereTheParticlesDie) {
    SimSample s({kSi}, {{30000.0f, {1.0f}}}, {.e0 = 600.0f, .step = 20.0f, .inlays = 2000});
    low_energy_on(s.v, 60.0f);
    LAYERM(s.v, s.v.iong);
    EDOUT(s.v, s.v.iong);
    const DepthSlab& ds = s.v.depth_slab;
    const int last = s.v.depth_slab.last_point(1, 1);
    ASSERT_GT(last, 10);
    float previous = 1.0f;
    for (int i = 2; i <= last + 1 && i <= ds.nslab + 1; ++i) {
        const float fr = s.v.depth_slab.lowe_fluence(1, 1, i);
        EXPECT_LE(fr, previous + 1e-6f) << i;
        EXPECT_GE(ds.eout_lowe(1, i), 0.0f);
        EXPECT_TRUE(std::isfinite(ds.eout_el(i, 1)));
        previous = fr;
    }
    EXPECT_LT(previous, 1.0f);  // some particles were lost
    // The synthesis maps the grid down to its last point without a non-finite channel.
    EXPECT_GT(total(s), 0.0);
}

// Spread read off a table (depth mode 3): the beam's variance is the table's at the beam
// energy, and a detected particle's variance moves along its Zeq^2-weighted path from the
// beam's to the table value of its point, reaching it at the surface.
TEST(LowEnergyEDOUT, TabledSpreadFollowsTheTable) {
    SimSample s({kSi}, {{3000.0f, {1.0f}}}, {.step = 30.0f});
    Vlkcom& v = s.v;
    low_energy_on(v, 10.0f);
    DepthTables& t = v.depth_tables;
    t.depth_mode(1, 1) = DepthMode::kFile;
    // Energies 2000 .. 0 keV; beam variance 50 + 0.2 (2000 - E), detected 80 + 0.3 (2000 - E).
    const int rows = 21;
    t.depth_npts(1, 1) = rows;
    for (int k = 1; k <= rows; ++k) {
        const float e = 2000.0f - 100.0f * static_cast<float>(k - 1);
        t.depth(1, 1, 1, k) = e;
        t.de_depth(1, 1, 2, k) = 50.0f + 0.2f * (2000.0f - e);
        t.depth(1, 1, 3, k) = 80.0f + 0.3f * (2000.0f - e);
    }
    testing::take_spread_tables(v);
    LAYERM(v, v.iong);
    build_slab_stopping(v, v.iong);
    const DetectedRange r = detected_range(v, 1);
    low_energy_beam(spectrum_evaluation(v, 1), r);
    const DepthSlab& ds = v.depth_slab;
    for (int i = 2; i < ds.nslab; ++i)
        ASSERT_NEAR(ds.lowe_strag(1, i + 1), 50.0f + 0.2f * (2000.0f - ds.ein_lowe(i)), 0.02f) << i;
    LAYERM(v, v.iong);
    EDOUT(v, v.iong);
    const int last = v.depth_slab.last_point(1, 1);
    ASSERT_GT(last, 50);
    for (int i = 3; i <= last; ++i)
        ASSERT_NEAR(ds.lowe_strag(1, i), 80.0f + 0.3f * (2000.0f - ds.EIN(i)), 0.03f) << i;
    // Zeq^2 of pure silicon times the slab thickness, summed from the surface.
    EXPECT_NEAR(ds.tz(3), 196.0f * ds.slab_thick(3), 0.05f * ds.slab_thick(3));
    EXPECT_FLOAT_EQ(ds.tz_tot(3), ds.tz(2) + ds.tz(3));
}

}  // namespace
}  // namespace vlk
