// The pieces of the synthesis on small hand-made cases: the depth grid, the slab stopping,
// the exit energies against plain stepping, the slab-driven mapping, the driver's sums and
// the figure of merit.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <algorithm>

#include "depth/auto_sublayers.h"
#include "depth/depth_energies.h"
#include "depth/depth_grid.h"
#include "simulation/objective.h"
#include "simulation/simulation_driver.h"
#include "depth/stopping_lookup.h"
#include "simulation/yield_mapping.h"
#include "sample_fixture.h"
#include "control/spectrum_selection.h"

namespace vlk {
namespace {

using namespace testing;

const ElementDef kSi{14, 28.0855f, {{28.0855f, 1.0f}}};

// Step 10 along the beam at normal incidence.
struct GridCase {
    const char* what;
    std::vector<float> thick;
    int nslab;
    std::vector<float> first_slabs;  // thicknesses of entries 2, 3, ...
};

TEST(LAYERM, SlabsPerLayer) {
    const GridCase cases[] = {
        {"thin layer: two half slabs", {15.0f}, 4, {7.5f, 7.5f}},
        {"zero thickness: two empty slabs", {0.0f}, 4, {0.0f, 0.0f}},
        {"single layer: full step", {35.0f}, 5, {35.0f / 3, 35.0f / 3, 35.0f / 3}},
        {"first of two layers: half step", {20.0f, 20.0f}, 8, {5.0f, 5.0f, 5.0f, 5.0f, 10.0f, 10.0f}},
    };
    for (const GridCase& c : cases) {
        std::vector<LayerDef> layers;
        for (float t : c.thick) layers.push_back({t, {1.0f}});
        SimSample s({kSi}, layers, {.step = 10.0f});
        LAYERM(s.v, s.v.iong);
        const DepthSlab& ds = s.v.depth_slab;
        EXPECT_EQ(ds.nslab, c.nslab) << c.what;
        EXPECT_EQ(ds.slab_layer(1), 0) << c.what;
        for (std::size_t k = 0; k < c.first_slabs.size(); ++k)
            EXPECT_FLOAT_EQ(ds.slab_thick(static_cast<int>(k) + 2), c.first_slabs[k]) << c.what << " " << k;
        EXPECT_EQ(ds.slab_thick(ds.nslab), 0.0f) << c.what;
    }
}

// Slabs at the step that would run out above the bottom (100 of 10 in 1000 of Si, 20 at
// hand) grow: the grid reaches the bottom.
TEST(LAYERM, SlabsThatWouldRunOutGrowToReachTheBottom) {
    SimSample s({kSi}, {{1000.0f, {1.0f}}}, {.step = 10.0f, .inlays = 20});
    LAYERM(s.v, s.v.iong);
    const DepthSlab& ds = s.v.depth_slab;
    EXPECT_LE(ds.nslab, 20);
    float total = 0;
    for (int k = 2; k <= ds.nslab; ++k) total += ds.slab_thick(k);
    EXPECT_NEAR(total, 1000.0f, 0.01f);
    EXPECT_GT(ds.slab_thick(2), 10.0f);
}

// Far thicker than the beam's range, the layer's slabs grow only as far as the depth the
// spectrum needs (the beam falls to the lowest channel tens of thousands of 1e15 at/cm2 down,
// the particles from deeper leave below it): the cap ends the grid inside the layer, below
// that depth.
TEST(LAYERM, CapEndsTheGridInsideALayerBelowTheDepthItNeeds) {
    SimSample s({kSi}, {{1e6f, {1.0f}}}, {.step = 10.0f, .inlays = 20});
    LAYERM(s.v, s.v.iong);
    const DepthSlab& ds = s.v.depth_slab;
    EXPECT_EQ(ds.nslab, 20);
    EXPECT_GT(ds.needed_depth, 1000.0f);
    EXPECT_LT(ds.needed_depth, 1e5f);
    float total = 0;
    for (int k = 2; k <= ds.nslab; ++k) total += ds.slab_thick(k);
    EXPECT_GE(total, ds.needed_depth);
    EXPECT_LT(total, 1e6f);
}

// A recoil spectrum's grid ends after the deepest layer holding the recoil element; the
// closing entry belongs to the first layer left out.
TEST(LAYERM, RecoilGridEndsAtTheDeepestLayerOfTheElement) {
    SimSample s({kGoldDef, kSi}, {{20.0f, {0.0f, 1.0f}}, {20.0f, {1.0f, 0.0f}}, {20.0f, {0.0f, 1.0f}}},
                {.step = 10.0f});
    s.v.geometry_setup.is_rbs(1) = false;
    s.v.geometry_setup.is_erda(1) = true;
    s.v.geometry_setup.recoil_el(1) = 1;
    LAYERM(s.v, s.v.iong);
    const DepthSlab& ds = s.v.depth_slab;
    EXPECT_EQ(ds.nlay_grid, 2);
    EXPECT_EQ(ds.nslab, 8);  // 4 half slabs, 2 slabs, the closing entry
    EXPECT_EQ(ds.slab_layer(ds.nslab), 3);
}

TEST(SE, SurfaceEntryClampedEnergiesAndEmptySlabs) {
    SimSample s({kSi}, {{20.0f, {1.0f}}, {20.0f, {0.0f}}}, {.step = 10.0f});
    Vlkcom& v = s.v;
    LAYERM(v, v.iong);
    const int top = v.sizing.innstop;
    EXPECT_EQ(SE(v, v.iong, 1000.0f, 1, 1), 1e-6f);
    EXPECT_EQ(SE(v, v.iong, 0.0f, 2, 1), v.stopping_set.nnstop(1, 0, 1, 1));
    EXPECT_EQ(SE(v, v.iong, -5.0f, 2, 2), v.stopping_set.nnstop(1, 0, 1, 2));
    EXPECT_EQ(SE(v, v.iong, 1e9f, 2, 1), v.stopping_set.nnstop(1, top, 1, 1));
    EXPECT_EQ(SE(v, v.iong, 1002.6f, 2, 1), v.stopping_set.nnstop(1, 201, 1, 1));  // nearest of 5 keV steps
    EXPECT_EQ(SE(v, v.iong, 1000.0f, 7, 1), 0.0f);  // a slab of a layer without elements
    EXPECT_FLOAT_EQ(DE_EPSIL(v, v.iong, 2), 0.0f + SE(v, v.iong, v.depth_slab.EIN(2), 2, 1) * v.derived_tables.factg1(1));
}

// Below the reaction's threshold the emitted energy is 0, not a NaN.
TEST(SE, ReactionEnergyBelowThresholdIsZero) {
    SimSample s({kSi}, {{20.0f, {1.0f}}});
    s.v.derived_tables.anra_model(1) = 0.1f;
    s.v.geometry_setup.bnra(1) = -2.0f;
    s.v.geometry_setup.cnra(1) = 0.5f;
    EXPECT_EQ(reaction_energy(s.v, s.v.derived_tables, 1, 100.0f), 0.0f);
    EXPECT_GT(reaction_energy(s.v, s.v.derived_tables, 1, 8000.0f), 0.0f);
}

// The exit energies of the blocked stepping are those of stepping each point alone with SE.
TEST(EDOUT, ExitEnergiesEqualPlainStepping) {
    SimSample s({kGoldDef, kSi}, {{50.0f, {1.0f, 0.0f}}, {3000.0f, {0.3f, 0.7f}}}, {.step = 15.0f});
    Vlkcom& v = s.v;
    LAYERM(v, v.iong);
    EDOUT(v, v.iong);
    const DepthSlab& ds = v.depth_slab;
    const float f2 = v.derived_tables.factg2(1);
    for (int el = 1; el <= 2; ++el) {
        const int last = v.depth_slab.last_point(1, el);
        ASSERT_GT(last, 20) << el;
        const float k = v.derived_tables.recoi(el, 1);
        for (int i = 3; i <= last; ++i) {
            float e = k * ds.EIN(i);
            for (int j = i - 1; j >= 2; --j) e = e - f2 * ds.slab_thick(j) * SE(v, v.iong, e, j, 2);
            ASSERT_EQ(ds.eout_el(i, el), e) << el << " " << i;
        }
    }
    for (int i = 2; i < ds.nslab; ++i)
        ASSERT_EQ(ds.EIN(i + 1), ds.EIN(i) - v.derived_tables.factg1(1) * ds.slab_thick(i) * SE(v, v.iong, ds.EIN(i), i, 1));
}

TEST(EDOUT, BeamStoppedInTheFirstSlab) {
    SimSample s({kSi}, {{1000.0f, {1.0f}}}, {.step = 100.0f});
    // The floor of a backscattering grid: emin_fix lowered by the isotopes' spread of the
    // state (physics/energy_limits.h).
    s.v.geometry_setup.emin_fix(1) = 1999.0f;
    LAYERM(s.v, s.v.iong);
    EDOUT(s.v, s.v.iong);
    EXPECT_EQ(s.v.depth_slab.nslab, 2);
    EXPECT_EQ(s.v.depth_slab.grid_total_depth(1), s.v.depth_slab.slab_thick(2));
    EXPECT_GE(s.v.depth_slab.EIN(3), 0.0f);
    EXPECT_LT(s.v.depth_slab.EIN(3), 1999.0f);
}

// A slab spanning channel positions 3.4 to 6.7 gives 0.6/3.3 of its atoms to channel 4,
// 1/3.3 to channels 5 and 6, 0.7/3.3 to channel 7; a slab reaching beyond the last channel
// keeps the part of its atoms that falls on the spectrum.
TEST(EXPANDAUTOL, SlabSharesOverChannels) {
    SimSample s({kGoldDef}, {{10.0f, {1.0f}}});
    Vlkcom& v = s.v;
    DepthSlab& ds = v.depth_slab;
    auto run = [&](float top, float bottom) {
        for (int c = 1; c <= 1024; ++c) v.channel_work.counts(c) = 0;
        ds.nslab = 4;
        v.depth_slab.last_point(1, 1) = 4;
        for (int j = 2; j <= 4; ++j) {
            ds.EIN(j) = 1000.0f;
            ds.slab_layer(j) = 1;
        }
        ds.slab_atoms(2) = 3.3f;
        ds.slab_atoms(3) = 0.0f;
        ds.eout_iso(2) = top;
        ds.eout_iso(3) = bottom;
        ds.eout_iso(4) = bottom - 1.0f;
        EXPANDAUTOL(v, v.iong, 1e6f, 1, 1);
    };
    run(13.4f, 6.8f);  // gain 2 keV: positions 6.7 and 3.4
    const float unit = 1e6f / (1000.0f * 1000.0f);
    EXPECT_NEAR(v.channel_work.counts(4) / unit, 0.6f, 1e-4f);
    EXPECT_NEAR(v.channel_work.counts(5) / unit, 1.0f, 1e-4f);
    EXPECT_NEAR(v.channel_work.counts(6) / unit, 1.0f, 1e-4f);
    EXPECT_NEAR(v.channel_work.counts(7) / unit, 0.7f, 1e-4f);
    EXPECT_EQ(v.channel_work.counts(3) + v.channel_work.counts(8), 0.0f);
    run(2060.0f, 2040.0f - 0.0f);  // positions 1020 .. 1030 of 1024 channels
    float inside = 0;
    for (int c = 1; c <= 1024; ++c) inside += v.channel_work.counts(c);
    EXPECT_NEAR(inside / unit, 3.3f * 4.0f / 10.0f, 1e-3f);
}

// Spectrum 1 is summed into spectrum 2, which comes later in the sample: every flagged
// spectrum is simulated before the sums are made, so the target holds both.
TEST(CALC_TOTSPC, LinkedSpectrumIsAddedWhateverTheOrder) {
    SimSample s({kGoldDef}, {{10.0f, {1.0f}}}, {.ngeom = 2});
    Vlkcom& v = s.v;
    v.batch_entry.link1(1, 1) = 2;
    select_spectrum(v, 1);
    CALC_TOTSPC(v);
    EXPECT_EQ(v.iong, 1);
    float own = 0;
    float target = 0;
    for (int c = 1; c <= 1024; ++c) {
        own += v.spectrum_set.totspc(c, 1);
        target += v.spectrum_set.totspc(c, 2);
    }
    EXPECT_NEAR(own / 836.9f, 1.0f, 0.003f);
    EXPECT_FLOAT_EQ(target, 2.0f * own);
    // The figure counts the target only.
    v.run_options.x2_plain = true;
    v.simulation.layer_penalty_ref = 100.0f;
    for (int c = 1; c <= 1024; ++c) v.fit_target.mcmcvar(c, 2) = 1.0f;
    float x2 = 0;
    NXRIDODA(v, x2);
    EXPECT_FLOAT_EQ(x2, v.spectrum_set.chig(2));
    EXPECT_EQ(v.iong, 1);  // the current position stays the caller's
}

TEST(CHECK_RECALC_IONG, FlagsSpreadAlongLinks) {
    SimSample s({kGoldDef}, {{10.0f, {1.0f}}});
    Vlkcom& v = s.v;
    v.sizing.ngeom(1) = 4;
    BatchEntry& b = v.batch_entry;
    for (auto* l : {&b.link1, &b.link2, &b.link3}) l->allocate("link", 1, 4);
    v.fit_flags.recalc.allocate("recalc", 4);
    b.link1(1, 2) = 1;  // 2 into 1
    b.link1(1, 3) = 1;  // 3 into 1
    b.link2(1, 4) = 3;  // 4 linked to 3
    CHECK_RECALC_IONG(v, 2);
    for (int g = 1; g <= 4; ++g) EXPECT_TRUE(v.fit_flags.recalc(g)) << g;
    v.fit_flags.recalc.fill(false);
    CHECK_RECALC_IONG(v, 4);
    EXPECT_TRUE(v.fit_flags.recalc(3));
    EXPECT_TRUE(v.fit_flags.recalc(4));
    EXPECT_FALSE(v.fit_flags.recalc(1));
}

// Figure of merit of a hand-made spectrum: the log-damped term is continuous at the
// cut-off, a channel without variance is left out, no points give 0 when normalised, and
// a layer penalty with no room left keeps the figure as it is.
TEST(FigureOfMerit, TermsVariancesAndPenalty) {
    SimSample s({kGoldDef}, {{10.0f, {1.0f}}});
    Vlkcom& v = s.v;
    GeometrySetup& gs = v.geometry_setup;
    gs.roi_lo(1, 1) = v.synthesis_memory(1).fit_lo(1) = 10;
    gs.roi_hi(1, 1) = 12;
    for (int c = 10; c <= 12; ++c) {
        v.spectrum_set.totspc(c, 1) = 0.0f;
        v.fit_target.mcmcvar(c, 1) = 1.0f;
    }
    v.fit_target.mcmcdata(10, 1) = 2.0f;  // x = 4 = c
    v.fit_target.mcmcdata(11, 1) = 3.0f;  // x = 9 > c
    v.fit_target.mcmcvar(12, 1) = 0.0f;   // left out
    v.fit_target.mcmcdata(12, 1) = 5.0f;
    v.run_options.log_cutoff_sq = 4.0f;
    CALC_IONG_LOG(v, 1);
    EXPECT_FLOAT_EQ(v.spectrum_set.chig(1), 4.0f + 4.0f + std::log(1.0f + 5.0f));
    EXPECT_EQ(v.simulation.npts_x2, 2.0f);
    CALC_IONG_PURE(v, 1);
    EXPECT_FLOAT_EQ(v.spectrum_set.chig(1), 13.0f);

    v.run_options.x2_normalised = true;
    for (int c = 10; c <= 12; ++c) v.fit_target.mcmcvar(c, 1) = 0.0f;
    CALC_IONG_PURE(v, 1);
    EXPECT_EQ(v.spectrum_set.chig(1), 0.0f);
    EXPECT_EQ(v.simulation.npts_x2, 0.0f);
}

TEST(NXRIDODA, LayerPenaltyNeverDividesByZero) {
    SimSample s({kGoldDef}, {{10.0f, {1.0f}}});
    Vlkcom& v = s.v;
    v.run_options.x2_plain = true;
    for (int c = 1; c <= 1024; ++c) v.fit_target.mcmcvar(c, 1) = 1.0f;
    v.simulation.layer_penalty_ref = 50.0f;
    v.run_options.schedule.layer_penalty = 100.0f;  // 100 - 1 x 100 = 0
    float x2 = 0;
    NXRIDODA(v, x2);
    EXPECT_TRUE(std::isfinite(x2));
    EXPECT_GT(x2, 0.0f);
    v.run_options.schedule.layer_penalty = 50.0f;  // factor 50 / 50
    float x2b = 0;
    NXRIDODA(v, x2b);
    EXPECT_FLOAT_EQ(x2b, x2);
}

TEST(X2_FITSC, MeasuredStoppingAgainstTheTable) {
    SimSample s({kSi}, {{10.0f, {1.0f}}});
    Vlkcom& v = s.v;
    float x2 = -1;
    X2_FITSC(v, x2);
    EXPECT_EQ(x2, 0.0f);
    EXPECT_EQ(v.iong, 1);
}

}  // namespace
}  // namespace vlk

namespace vlk {
namespace {

using namespace testing;

// A silicon layer whose cross-section table has points at 1900, 1800 and (twice) 1700 keV:
// grid points come to lie at those beam energies; the repeated energy makes a zero slab,
// which is reported and removed.
TEST(LAYERMAUTO, GridPointsAtTableEnergies) {
    SimSample s({{14, 28.0855f, {{28.0855f, 1.0f}}}}, {{8000.0f, {1.0f}}}, {.step = 400.0f});
    Vlkcom& v = s.v;
    v.xsec_table.nonrut_file(1, 1, 1) = "si.r33";
    const float energies[] = {1500.0f, 1700.0f, 1700.0f, 1800.0f, 1900.0f, 2500.0f};
    v.xsec_table.nxnr(1, 1) = 6;
    for (int k = 1; k <= 6; ++k) v.xsec_table.xnr(k, 1, 1) = energies[k - 1];
    LAYERM(v, v.iong);
    EDOUT(v, v.iong);
    const int before = v.depth_slab.nslab;
    const float bottom = v.depth_slab.EIN(before);
    ASSERT_LT(bottom, 1700.0f);
    ASSERT_GT(bottom, 1500.0f);
    LAYERMAUTO(v, v.iong);
    const DepthSlab& ds = v.depth_slab;
    EXPECT_EQ(ds.nslab, before + 3);
    for (float e : {1700.0f, 1800.0f, 1900.0f}) {
        float nearest = 1e9f;
        for (int i = 2; i <= ds.nslab; ++i) nearest = std::min(nearest, std::fabs(ds.EIN(i) - e));
        EXPECT_LT(nearest, 0.5f) << e;
    }
    float total = 0;
    for (int i = 2; i <= ds.nslab; ++i) {
        EXPECT_GT(ds.slab_thick(i) + (i == ds.nslab ? 1.0f : 0.0f), 0.0f) << i;
        total += ds.slab_thick(i);
    }
    EXPECT_NEAR(total, 8000.0f, 0.1f);
    write_notes(*v.platform, v.simulation.notes);
    const auto lines = fake(v).console_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("auto 0 - look at the cross section file around"), std::string::npos);
}

// The resonance width of a scan: every slab whose beam loses more than half the width is cut
// into trunc(loss / half width) + 1 equal parts in its place, with its layer and composition;
// counted from the bottom, a slab whose parts would pass the grid's length stays whole. A
// grid of two layers (Si, then Au on top) against the parts listed slab by slab from the grid
// before.
TEST(LAYERMAUTO, ResonanceWidthCutsSlabsIntoEqualParts) {
    struct Part {
        float thick;
        int layer;
        float gold;
    };
    auto scan_sample = [](int inlays) {
        auto s = std::make_unique<SimSample>(std::vector<ElementDef>{{14, 28.0855f, {{28.0855f, 1.0f}}}, kGoldDef},
                                             std::vector<LayerDef>{{300.0f, {0.0f, 1.0f}}, {3000.0f, {1.0f, 0.0f}}},
                                             SampleOptions{.step = 150.0f, .inlays = inlays});
        Vlkcom& v = s->v;
        v.geometry_setup.is_rbs(1) = false;
        v.geometry_setup.is_nrp(1) = true;
        v.geometry_setup.nr_el(1) = 1;
        v.xsec_table.nonrut_file(1, 1, 1) = "si.r33";
        v.xsec_table.nxnr(1, 1) = 1;
        v.geometry_setup.autol_off_nrp(1) = true;  // no points at the table's energies
        v.geometry_setup.nrp_reswidth(1) = 3.0f;
        LAYERM(v, v.iong);
        EDOUT(v, v.iong);
        v.xsec_table.xnr(1, 1, 1) = (v.depth_slab.EIN(2) + v.depth_slab.EIN(v.depth_slab.nslab)) / 2;
        return s;
    };
    // The parts the grid before asks for, from the bottom up within `inlays`.
    auto expected_parts = [](const Vlkcom& v, int inlays) {
        const DepthSlab& ds = v.depth_slab;
        const int ns = ds.nslab;
        std::vector<int> q(static_cast<std::size_t>(ns + 1), 0);
        int added = 0;
        for (int m = ns - 1; m >= 2; --m) {
            const float de = ds.EIN(m) - ds.EIN(m + 1);
            const int parts = de > 1.5f ? static_cast<int>(de / 1.5f) : 0;
            if (ns + added + parts <= inlays) q[static_cast<std::size_t>(m)] = parts;
            added += q[static_cast<std::size_t>(m)];
        }
        std::vector<Part> out;
        for (int m = 2; m <= ns; ++m) {
            const int n = q[static_cast<std::size_t>(m)] + 1;
            for (int k = 0; k < n; ++k)
                out.push_back({ds.slab_thick(m) / static_cast<float>(n), ds.slab_layer(m), ds.slab_conc(m, 2)});
        }
        return out;
    };
    int uncapped = 0;
    for (const int cap : {0, 8}) {
        SCOPED_TRACE(cap);
        const int inlays = cap == 0 ? 2000 : uncapped - cap;
        auto s = scan_sample(inlays);
        Vlkcom& v = s->v;
        const std::vector<Part> want = expected_parts(v, inlays);
        const int before = v.depth_slab.nslab;
        LAYERMAUTO(v, v.iong);
        const DepthSlab& ds = v.depth_slab;
        ASSERT_EQ(ds.nslab, static_cast<int>(want.size()) + 1);
        EXPECT_GT(ds.nslab, before + 20);
        if (cap == 0) uncapped = ds.nslab;
        for (int i = 2; i <= ds.nslab; ++i) {
            const Part& p = want[static_cast<std::size_t>(i - 2)];
            EXPECT_EQ(ds.slab_thick(i), p.thick) << i;
            EXPECT_EQ(ds.slab_layer(i), p.layer) << i;
            EXPECT_EQ(ds.slab_conc(i, 2), p.gold) << i;
        }
    }
}

// No element with a table file: the grid is left as it is.
TEST(LAYERMAUTO, NoTableLeavesTheGrid) {
    SimSample s({{14, 28.0855f, {{28.0855f, 1.0f}}}}, {{1000.0f, {1.0f}}}, {.step = 100.0f});
    LAYERM(s.v, s.v.iong);
    EDOUT(s.v, s.v.iong);
    const int before = s.v.depth_slab.nslab;
    LAYERMAUTO(s.v, s.v.iong);
    EXPECT_EQ(s.v.depth_slab.nslab, before);
}

}  // namespace
}  // namespace vlk

namespace vlk {
namespace {

using namespace testing;

// Formula mode: slabs across which the formula varies are split, the layer is marked (in the
// work), the total thickness is kept; a formula that is 0 everywhere changes nothing. The
// model and the interpreter are only read.
TEST(LAYERM, FormulaSplitsSlabsWhereItVaries) {
    struct Case {
        const char* formula;
        int nslab;
        bool marked;
    };
    // Silicon with gold (molecule 2) rising with depth as t/40.
    for (const Case& c : {Case{"t/40", 20, true}, Case{"0*t", 6, false}}) {
        SimSample s({{14, 28.0855f, {{28.0855f, 1.0f}}}, kGoldDef}, {{40.0f, {1.0f, 0.0f}}}, {.step = 10.0f});
        Vlkcom& v = s.v;
        v.sizing.flag_formula = true;
        v.sample.formula_mol = 2;
        v.sample.formula_max = 1.0f;
        std::string text = c.formula;
        std::string status;
        INIT_FORMULA(v, text, {"t", "a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9"}, status);
        ASSERT_NE(status, "error");
        const FittedModel model = v.model();
        const InterpreterState interpreter = v.interpreter;
        LAYERM(v, v.iong);
        EXPECT_TRUE(v.model() == model) << c.formula;
        EXPECT_EQ(v.interpreter.stack_top, interpreter.stack_top) << c.formula;
        const DepthSlab& ds = v.depth_slab;
        if (c.marked) {
            EXPECT_GT(ds.nslab, c.nslab) << c.formula;
        } else {
            EXPECT_EQ(ds.nslab, c.nslab) << c.formula;
        }
        EXPECT_EQ(v.depth_slab.formula_layer(1), c.marked) << c.formula;
        float total = 0;
        for (int k = 2; k <= ds.nslab; ++k) {
            total += ds.slab_thick(k);
            if (k == ds.nslab) continue;
            EXPECT_FLOAT_EQ(ds.slab_conc(k, 1) + ds.slab_conc(k, 2), 1.0f) << c.formula << " " << k;
            if (c.marked && k > 2) {
                EXPECT_GT(ds.slab_conc(k, 2), ds.slab_conc(k - 1, 2)) << k;
            }
        }
        EXPECT_NEAR(total, 40.0f, 1e-4f) << c.formula;
        EXPECT_EQ(ds.slab_thick(ds.nslab), 0.0f);
    }
}

}  // namespace
}  // namespace vlk
