// Element pairs from the layer order, the beam loss, the paths between the two events and
// their projection onto the channels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <numbers>
#include <vector>

#include "dscatt/ds_loss.h"
#include "dscatt/ds_pairs.h"
#include "dscatt/ds_paths.h"
#include "dscatt/ds_projection.h"
#include "dscatt/ds_sum.h"
#include "dscatt/ds_oracles.h"
#include "physics/stopping_grid.h"
#include "simulation/sample_fixture.h"

namespace vlk {
namespace {

using namespace testing;

void all_elements(DsWork& w, int nels) {
    w.el_lo[1] = w.el_lo[2] = 1;
    w.el_hi[1] = w.el_hi[2] = nels;
    for (int i = 1; i <= nels; ++i) w.allow1(i) = true;
}

TEST(DsPairs, FollowTheLayerOrder) {
    // Au only in layer 1, Si only in layer 2: (Au, Si) forward, (Si, Au) backward; each
    // element with itself both ways.
    SimSample s({kGoldDef, kSiliconDef}, {{100.0f, {1.0f, 0.0f}}, {100.0f, {0.0f, 1.0f}}});
    DsWork w;
    w.g = 1;  // the spectrum of the fixture
    w.allocate(2);
    all_elements(w, 2);
    s.v.ds_setup.ds_screening_off(1) = false;  // codes of the geometry file, all 1
    for (int i = 1; i <= 2; ++i) s.v.ds_tables.calc_ds(1, i) = 1;
    PRECEDENCES(s.v, w);
    EXPECT_TRUE(w.prec_fwd(1, 2));
    EXPECT_FALSE(w.prec_bwd(1, 2));
    EXPECT_FALSE(w.prec_fwd(2, 1));
    EXPECT_TRUE(w.prec_bwd(2, 1));
    EXPECT_TRUE(w.prec_fwd(1, 1) && w.prec_bwd(1, 1) && w.prec_fwd(2, 2) && w.prec_bwd(2, 2));
    // Codes: -1 removes an element both ways, 4 only its pair with itself.
    s.v.ds_tables.calc_ds(1, 2) = -1;
    s.v.ds_tables.calc_ds(1, 1) = 4;
    PRECEDENCES(s.v, w);
    EXPECT_FALSE(w.prec_fwd(1, 2) || w.prec_bwd(2, 1) || w.prec_fwd(2, 2) || w.prec_fwd(1, 1));
    EXPECT_FALSE(w.allow1(1) || w.allow1(2));
}

TEST(DsPairs, WeightsRejectOnlyWeakPairs) {
    SimSample s({kGoldDef, kSiliconDef}, {{100.0f, {0.001f, 0.999f}}});
    DsWork w;
    w.g = 1;  // the spectrum of the fixture
    w.allocate(2);
    all_elements(w, 2);
    w.nslab = 3;
    w.slab_layer(2) = 1;
    w.dx(2) = 100.0f;
    w.ebeam(2) = 2000.0f;
    w.ebeam(3) = 1990.0f;
    s.v.ds_setup.ds_screening_off(1) = true;  // pairs by weight
    s.v.ds_setup.ds_reject(1) = 0.0f;
    PRECEDENCES(s.v, w);
    for (int i = 1; i <= 2; ++i)
        for (int k = 1; k <= 2; ++k) EXPECT_TRUE(w.prec_fwd(i, k) && w.prec_bwd(i, k));
    // Weights z1^2 z2^2 c1 c2: Au-Au 0.001^2 * 79^4 = 39, Au-Si 0.000999 * 79^2 14^2 = 1222,
    // Si-Si 0.998 * 14^4 = 38339, forward and backward alike: Au-Au is 0.095 per cent of the
    // total, Au-Si 3 per cent. Any share from 0.1 per cent up drops Au-Au both ways and
    // nothing else: the pairs give up at most 0.1 per cent of their weight, whatever the
    // directions give up (6 per cent would have dropped Au-Si too).
    for (float reject : {0.001f, 0.03f, 0.06f}) {
        s.v.ds_setup.ds_reject(1) = reject;
        PRECEDENCES(s.v, w);
        EXPECT_FALSE(w.prec_fwd(1, 1) || w.prec_bwd(1, 1)) << reject;
        EXPECT_TRUE(w.prec_fwd(2, 2) && w.prec_fwd(1, 2) && w.prec_bwd(2, 1) && w.prec_fwd(2, 1) && w.prec_bwd(1, 2))
            << reject;
    }
}

// A layer below a film in which the beam loses a tenth of its energy keeps its pairs: the
// layers weigh from their own tops. Under 2000e15 at/cm2 of gold at 2 MeV (240 keV lost in
// the film) the silicon weighed nothing, and every pair with silicon was dropped by any
// share, that of "full" too: half the background.
TEST(DsPairs, ALayerUnderAFilmThatSlowsTheBeamKeepsItsPairs) {
    SimSample s({kGoldDef, kSiliconDef}, {{2000.0f, {1.0f, 0.0f}}, {100000.0f, {0.0f, 1.0f}}});
    DsWork w;
    w.g = 1;  // the spectrum of the fixture
    w.allocate(2);
    all_elements(w, 2);
    const float dx[] = {1000.0f, 1000.0f, 1000.0f, 1000.0f, 1000.0f};
    const float ebeam[] = {2000.0f, 1880.0f, 1760.0f, 1715.0f, 1670.0f, 1625.0f};
    const int layer[] = {1, 1, 2, 2, 2};
    for (int k = 2; k <= 6; ++k) {
        w.slab_layer(k) = layer[k - 2];
        w.dx(k) = dx[k - 2];
        w.ebeam(k) = ebeam[k - 2];
    }
    w.ebeam(7) = ebeam[5];
    w.nslab = 7;
    s.v.ds_setup.ds_screening_off(1) = true;  // pairs by weight
    s.v.ds_setup.ds_reject(1) = 1e-5f;
    PRECEDENCES(s.v, w);
    // Gold lies above silicon: gold then silicon forward, silicon then gold backward, each
    // element with itself both ways.
    EXPECT_TRUE(w.prec_fwd(1, 1) && w.prec_bwd(1, 1) && w.prec_fwd(2, 2) && w.prec_bwd(2, 2));
    EXPECT_TRUE(w.prec_fwd(1, 2) && w.prec_bwd(2, 1));
    EXPECT_TRUE(w.allow1(2));
}

// A slab grid and a path, ready for the path routines.
struct PathCase : SimSample {
    DsWork w;
    explicit PathCase(float thick, float theta = 165.0f)
        : SimSample({kGoldDef}, {{thick, {1.0f}}}, {.theta = theta, .step = 10.0f}) {
        w.g = 1;  // the spectrum of the fixture
        w.allocate(1);
        all_elements(w, 1);
        v.ds_setup.xdmin_ds(1) = 1.0f;
        v.geometry_setup.beam_energy_range(1, 1) = 10.0f;
        v.geometry_setup.beam_energy_range(1, 2) = 10.0f;
        build_slab_grid(v, w);
        build_exit_table(v, w, 2000.0f);
    }
};

TEST(DsSlabGrid, CutsLayersIntoSlabsAndFollowsTheBeam) {
    const struct {
        float thick;
        int slabs;
    } cases[] = {{100.0f, 10}, {15.0f, 2}, {0.0f, 2}};
    for (const auto& c : cases) {
        PathCase p(c.thick);
        EXPECT_EQ(p.w.grid_end - 2, c.slabs) << c.thick;
        EXPECT_FALSE(p.w.grid_cut);
    }
    PathCase p(1000.0f);
    for (int k = 2; k < p.w.nslab; ++k) ASSERT_LT(p.w.ebeam(k + 1), p.w.ebeam(k));
    EXPECT_NEAR(p.w.path_in(p.w.grid_end - 1), 1000.0f, 0.01f);
    // The layer cut short keeps the slabs above the cut (those of the step from its top, what
    // is left below the last a slab of its own) and the beam's energies on them: the
    // background of a sample cut below the depth it is seen to does not follow the cut.
    // (Slabs of equal thickness, 437 / 43, moved every slab.)
    PathCase shorter(437.0f);
    ASSERT_EQ(shorter.w.grid_end - 2, 44);
    for (int k = 2; k <= 45; ++k) {
        if (k < 45) {
            EXPECT_EQ(shorter.w.dx(k), p.w.dx(k)) << "slab " << k;
        }
        EXPECT_EQ(shorter.w.ebeam(k), p.w.ebeam(k)) << "slab " << k;
        EXPECT_EQ(shorter.w.rem(k), p.w.rem(k) - (1000.0f - 437.0f)) << "slab " << k;
    }
    EXPECT_NEAR(shorter.w.dx(45), 7.0f, 1e-3f);
    EXPECT_NEAR(shorter.w.path_in(shorter.w.grid_end - 1), 437.0f, 0.01f);
    // Slabs at the step (100) that would run out above the sample's bottom grow: the grid
    // still reaches it, within its limit.
    PathCase few(1000.0f);
    few.w.max_slabs = 50;
    EXPECT_FALSE(build_slab_grid(few.v, few.w));
    EXPECT_LE(few.w.grid_end, 50);
    EXPECT_NEAR(few.w.path_in(few.w.grid_end - 1), 1000.0f, 0.01f);
    // Where not even two slabs a layer fit, the grid is cut and says so.
    SimSample three({kGoldDef}, {{1000.0f, {1.0f}}, {1000.0f, {1.0f}}, {1000.0f, {1.0f}}}, {.step = 10.0f});
    DsWork cut;
    cut.g = 1;
    cut.allocate(1);
    all_elements(cut, 1);
    three.v.ds_setup.xdmin_ds(1) = 1.0f;
    cut.max_slabs = 5;
    EXPECT_TRUE(build_slab_grid(three.v, cut));
    EXPECT_EQ(cut.grid_end, 5);
}

// Behind many thin first-event slabs the exit energies keep the energy that just gets a
// particle out: the table of exit energies, built slab on slab, rounded it up to a node of
// its energy grid at every slab, and a particle from 1000 slabs down needed some 5 MeV more
// than it does to get out (the background of the deep paths vanished as the slabs thinned).
// The floor follows the walk out through every slab within a node of the grid (5 keV).
TEST(DsPaths, ExitFloorOfManyThinSlabsFollowsTheWalkOut) {
    PathCase p(1000.0f);
    p.w.max_slabs = 2000;
    p.v.geometry_setup.sublayer_step(1) = 1.0f;  // slabs of 1e15 at/cm2
    build_slab_grid(p.v, p.w);
    build_exit_table(p.v, p.w, 2000.0f);
    const DsWork& w = p.w;
    ASSERT_GE(w.grid_end, 900);
    const float f2 = p.v.derived_tables.factg2(1);
    const int c = w.grid_end - 1;
    // The walk out of slab c from energy e; 0 once at or below the cut energy.
    auto walk = [&](float e) {
        for (int m = c; m >= 2 && e > w.exit_cut; --m) e -= w.dx(m) * f2 * stopping_at(p.v, 1, e, 1, 2);
        return e > w.exit_cut ? e : 0.0f;
    };
    const float floor = w.exit_floor(c);
    EXPECT_GT(walk(floor + 5.0f), 0.0f);
    EXPECT_EQ(walk(floor - 5.0f), 0.0f);
    EXPECT_GT(exit_energy(w, c, floor + 5.0f), 0.0f);
    EXPECT_EQ(exit_energy(w, c, floor - 0.5f), 0.0f);
}

TEST(DsPaths, CoverTheRestOfTheSampleAlongTheDirection) {
    PathCase p(1000.0f);
    DsWork& w = p.w;
    const int k = 20;
    w.pathfac(1) = 2.0f;  // 60 degrees from the normal
    w.recoi1(1, 1) = 1.0f;  // the particle keeps its energy: the path ends at the sample's end
    LAYERM_SAMPLE(p.v, w, w.path, k, true, 1);
    EXPECT_NEAR(w.path.cum_len(w.path.nsub), w.rem(k) * 2.0f, 1e-2f);
    for (int s = 3; s < w.path.nsub; ++s) ASSERT_GE(w.path.sub_slab(s), w.path.sub_slab(s - 1));
    LAYERM_SAMPLE(p.v, w, w.path, k, false, 1);
    EXPECT_NEAR(w.path.cum_len(w.path.nsub), (1000.0f - w.rem(k)) * 2.0f, 1e-2f);
    for (int s = 3; s < w.path.nsub; ++s) ASSERT_LE(w.path.sub_slab(s), w.path.sub_slab(s - 1));
    // From the top slab nothing lies above.
    LAYERM_SAMPLE(p.v, w, w.path, 2, false, 1);
    EXPECT_EQ(w.path.nsub, 2);
    // A path of 5000 steps is cut to the sub-slab limit, the last entry its end marker.
    w.pathfac(1) = 50.0f;
    w.max_subslabs = 500;
    LAYERM_SAMPLE(p.v, w, w.path, 2, true, 1);
    EXPECT_EQ(w.path.nsub, w.max_subslabs);
    EXPECT_EQ(w.path.sub_len(w.path.nsub), 0.0f);
}

TEST(DsPaths, ExitTableFollowsTheSlabBySlabWalkOut) {
    // The table replaces the walk back to the surface through every slab; on the stopping
    // grid of 5 keV it stays within 0.5 keV of the walk (0.1 per cent at 500 keV).
    PathCase p(1000.0f);
    const DsWork& w = p.w;
    const float f2 = p.v.derived_tables.factg2(1);
    for (int c : {2, 10, 40, 90}) {
        for (float e0 : {500.0f, 1234.5f, 1800.0f}) {
            float e = e0;
            for (int k = c; k >= 2; --k) e -= w.dx(k) * f2 * stopping_at(p.v, 1, e, 1, 2);
            EXPECT_NEAR(exit_energy(w, c, e0), e, 0.5f) << c << " " << e0;
        }
    }
    // Near the least energy that gets out the walk is followed too (30 keV through 900e15
    // at/cm2 of gold leaves 10.6 keV, the cut energy 10), and a particle that the walk stops
    // gives 0.
    for (float e0 : {30.0f, 25.0f}) {
        float e = e0;
        for (int k = 90; k >= 2 && e > w.exit_cut; --k) e -= w.dx(k) * f2 * stopping_at(p.v, 1, e, 1, 2);
        if (e > w.exit_cut) EXPECT_NEAR(exit_energy(w, 90, e0), e, 0.5f) << e0;
        else EXPECT_EQ(exit_energy(w, 90, e0), 0.0f) << e0;
    }
    EXPECT_EQ(exit_energy(w, 90, 25.0f), 0.0f);
}

TEST(DsPaths, EnergiesFallAlongThePathAndAtTheDetector) {
    PathCase p(1000.0f);
    DsWork& w = p.w;
    w.pathfac(1) = 1.0f;
    w.recoi1(1, 1) = 0.95f;
    w.recoi2(1, 1) = 0.95f;
    const int k = 30;
    LAYERM_SAMPLE(p.v, w, w.path, k, true, 1);
    ELOSS_SAMPLE(p.v, w, w.path, k, 1);
    ELOSS_OUT(p.v, w, w.path, 1, 1);
    const int l = w.path.last_point(1);
    ASSERT_GT(l, 3);
    for (int s = 2; s < w.path.nsub - 1; ++s) ASSERT_LT(w.path.e1(s, 1), w.path.e1(s - 1, 1));
    // Deeper second events leave with less energy: a falling path.
    EXPECT_FALSE(w.path.rising(1));
    EXPECT_EQ(w.path.esign(1), 1);
    for (int s = 3; s <= l; ++s) ASSERT_LE(w.path.e2(s, 1), w.path.e2(s - 1, 1));
    EXPECT_EQ(w.path.trend[2], 1);
}

TEST(DsPaths, APathBackUnderAGrazingExitStartsWhereItsParticlesGetOut) {
    // IBM 0 100, an exit 80 degrees from the normal: from a first event 3000e15 at/cm2 deep
    // in gold a second event close by leaves 5.8 times its depth to cross and stops on the way
    // out; on the way straight up the way out shortens, and the later second events get out.
    // The path starts at its first point whose particle gets out (it ended at its first point
    // whose particle does not, and counted nothing).
    PathCase p(4000.0f, 100.0f);
    DsWork& w = p.w;
    w.pathfac(1) = 1.0f;
    w.theta_in(1) = std::numbers::pi_v<float>;  // straight back to the surface
    w.recoi1(1, 1) = 0.95f;
    w.recoi2(1, 1) = 0.95f;
    const int k = 302;
    ASSERT_NEAR(w.path_in(k), 3010.0f, 1.0f);
    LAYERM_SAMPLE(p.v, w, w.path, k, false, 1);
    ELOSS_SAMPLE(p.v, w, w.path, k, 1);
    ELOSS_OUT(p.v, w, w.path, 1, 1);
    const int f = w.path.first_point(1), l = w.path.last_point(1);
    const float ecut = ds_cut_energy(p.v, 1);
    ASSERT_GT(f, 3);
    ASSERT_GT(l, f + 10);
    for (int s = 2; s < f; ++s) ASSERT_LE(w.path.e2(s, 1), ecut) << s;
    for (int s = f; s <= l; ++s) ASSERT_GT(w.path.e2(s, 1), ecut) << s;
    EXPECT_TRUE(w.path.rising(1));
    // Going on the other way, deeper, no second event gets out: nothing to project.
    LAYERM_SAMPLE(p.v, w, w.path, k, true, 1);
    ELOSS_SAMPLE(p.v, w, w.path, k, 1);
    w.theta_in(1) = 0.0f;
    ELOSS_OUT(p.v, w, w.path, 1, 1);
    EXPECT_LT(w.path.last_point(1), w.path.first_point(1));
}

// 300e15 at/cm2 of AuSi (1:1) on 3000e15 at/cm2 of Si at 1 MeV, first-event slabs and
// sub-slabs of 40e15 at/cm2: a pass over both elements with its slab grid.
struct AuSiPaths {
    SimSample sample{{kGoldDef, kSiliconDef}, {{300.0f, {0.5f, 0.5f}}, {3000.0f, {0.0f, 1.0f}}}, {.e0 = 1000.0f, .step = 40.0f}};
    Vlkcom& v = sample.v;
    DsWork w;
    AuSiPaths() {
        w.g = 1;  // the spectrum of the fixture
        w.allocate(2);
        all_elements(w, 2);
        v.ds_setup.xdmin_ds(1) = 1.0f;
        for (int leg = 1; leg <= 2; ++leg) v.geometry_setup.beam_energy_range(1, leg) = 40.0f;
        build_slab_grid(v, w);
    }
};

TEST(DsPaths, ASecondElementLeftOutOfThePairsIsFollowedOnlyToItsTrend) {
    // Au then Si as second elements after Au: with Si left out of the direction's pairs,
    // Au's energies, last point and the path's furthest point are what they are with both
    // followed, Si ends at point 2, and the paths that reach a third point are counted as
    // before (the sum over the slabs ends when a slab adds none).
    AuSiPaths p;
    Vlkcom& v = p.v;
    DsWork& w = p.w;
    build_exit_table(v, w, 1000.0f);
    w.pathfac(1) = 1.5f;
    w.recoi1(1, 1) = w.recoi1(2, 1) = 0.9f;
    w.recoi2(1, 1) = 0.92f;  // Au
    w.recoi2(2, 1) = 0.6f;   // Si
    LAYERM_SAMPLE(v, w, w.path, 5, true, 1);
    ELOSS_SAMPLE(v, w, w.path, 5, 1);
    DsPath both = w.path;
    ELOSS_OUT(v, w, both, 1, 1);
    FArray<bool, 2> pairs;
    pairs.allocate("pairs", 2, 2);
    pairs(1, 1) = true;
    pairs(1, 2) = false;
    ELOSS_OUT(v, w, w.path, 1, 1, &pairs);
    const DsPath& au = w.path;
    ASSERT_GT(both.last_point(1), 5);
    ASSERT_GT(both.last_point(2), 3);
    EXPECT_EQ(au.last_point(1), both.last_point(1));
    for (int s = 2; s <= au.last_point(1); ++s) ASSERT_EQ(au.e2(s, 1), both.e2(s, 1)) << s;
    EXPECT_EQ(au.rising(1), both.rising(1));
    EXPECT_EQ(au.last_point(2), 2);
    EXPECT_EQ(au.nsub_el(1), std::max(both.last_point(1), 2));
    EXPECT_EQ(au.trend[1] + au.trend[2], both.trend[1] + both.trend[2]);
    EXPECT_EQ(au.trend[1] + au.trend[2], 2);
}

TEST(DsPaths, RecoilPassFollowsOnlyTheFirstEventElements) {
    // The recoil pass of an ERDA spectrum: the first event is element 1 only, the second any
    // element. Element 2's kinematic factor is left from an earlier pass; it must neither be
    // followed nor stretch the path beyond what element 1 reaches.
    SimSample s({kGoldDef, kSiliconDef}, {{2000.0f, {0.5f, 0.5f}}}, {.step = 10.0f});
    DsWork w;
    w.g = 1;  // the spectrum of the fixture
    w.allocate(2);
    s.v.ds_setup.xdmin_ds(1) = 1.0f;
    for (int leg = 1; leg <= 2; ++leg) s.v.geometry_setup.beam_energy_range(1, leg) = 10.0f;
    build_slab_grid(s.v, w);
    w.ipart = 2;
    w.el_lo[1] = w.el_hi[1] = 1;
    w.el_lo[2] = 1;
    w.el_hi[2] = 2;
    w.allow1(1) = w.allow1(2) = true;
    w.pathfac(1) = 1.0f;
    w.recoi1(1, 1) = 0.02f;  // about 40 keV: stops within the path
    w.recoi1(2, 1) = 0.95f;  // would cross the whole sample
    w.path.e1(5, 2) = -7.0f;
    LAYERM_SAMPLE(s.v, w, w.path, 2, true, 1);
    const int full = w.path.nsub;
    ELOSS_SAMPLE(s.v, w, w.path, 2, 1);
    const int l = w.path.last_point(1);
    ASSERT_GT(l, 2);
    ASSERT_LT(l, full);
    EXPECT_EQ(w.path.nsub, l);
    EXPECT_EQ(w.path.e1(5, 2), -7.0f);
}

// The first leg's energies e(1..) of element i along the laid path from slab k, walked here
// by hand as the calculation walks them (the stopping of each sub-slab's layer, at the
// energy of its start, or of its middle found with the sub-slab before when w.coarse), to
// the first point at or below the floor; returns that point's index before it (the
// element's last point), or path.nsub when it never falls before the path's end.
int walk_first_leg_by_hand(const Vlkcom& v, const DsWork& w, const DsPath& path, int k, int i, std::vector<float>& e) {
    const float ecut = ds_cut_energy(v, w.g);
    const StoppingGrid grid = stopping_grid(v, w.g, w.ipart);
    const int innstop = v.sizing.innstop;
    e.assign(static_cast<std::size_t>(path.nsub) + 1, 0.0f);
    e[1] = w.first_energy(k) * w.recoi1(i, 1);
    float last_stop = -1.0f;
    for (int s = 2; s <= path.nsub - 1; ++s) {
        if (e[static_cast<std::size_t>(s) - 1] <= ecut) return s - 1;
        const float len = path.sub_len(s);
        const int layer = path.sub_layer(s);
        float at = e[static_cast<std::size_t>(s) - 1];
        if (w.coarse && w.layer_stops && last_stop >= 0.0f) at = std::max(at - 0.5f * len * 0.001f * last_stop, 0.0f);
        float stop = 0;
        if (w.layer_stops) {
            stop = w.stop_in(grid.index(at, innstop), layer);
        } else {
            const int n = grid.index(at, innstop);
            for (int el = 1; el <= v.sizing.nels; ++el)
                stop += v.depth_slab.amnt(el, layer) * stopping_power(v, el, n, w.g, w.ipart);
            stop = std::max(stop, 0.0f);
        }
        last_stop = stop;
        e[static_cast<std::size_t>(s)] = e[static_cast<std::size_t>(s) - 1] - len * 0.001f * stop;
    }
    return path.nsub;
}

TEST(DsPaths, EndShortlyAfterTheFirstLegFallsWithTheEnergiesOfTheWholePath) {
    // A path that the particle cannot cross ends two sub-slabs after the furthest point at
    // which a followed element still has energy, and what ELOSS_SAMPLE and ELOSS_OUT read
    // of it is bit for bit what they would read of the path laid to its geometric end (laid
    // with kinematic factors that never fall, then walked by hand with the real ones). Au is absent from
    // the substrate: a path from there is not held by Au's longer walk. Factors of 0.004
    // leave 4 keV, below the floor of 5 keV, from the start: point 2 is the furthest.
    const struct {
        int k;  // the first-event slab: 5 in the AuSi layer, 70 in the Si substrate
        bool forward, tables;
        float au, si;  // kinematic factors
    } cases[] = {{5, true, true, 0.9f, 0.5f},   {5, true, false, 0.9f, 0.5f},      {70, false, true, 0.9f, 0.5f},
                 {70, false, false, 0.9f, 0.5f}, {5, true, true, 0.004f, 0.004f}, {70, false, true, 0.9f, 0.004f}};
    for (const auto& c : cases) {
        AuSiPaths p;
        Vlkcom& v = p.v;
        DsWork& w = p.w;
        w.coarse = c.tables;  // the middle-of-sub-slab stopping needs the tables
        if (c.tables) build_layer_stopping(v, w);
        w.pathfac(1) = 10.0f;
        const float kin[] = {c.au, c.si};
        DsPath whole;
        whole.allocate(2);
        for (int i = 1; i <= 2; ++i) w.recoi1(i, 1) = 1e4f;
        LAYERM_SAMPLE(v, w, whole, c.k, c.forward, 1);
        const int whole_laid = whole.nsub;
        for (int i = 1; i <= 2; ++i) w.recoi1(i, 1) = kin[i - 1];
        // ELOSS_SAMPLE on the whole path, by hand: each followed element's last point and
        // energies, the furthest point.
        int whole_last[3] = {0, 2, 2};
        std::vector<float> whole_e[3];
        int furthest = 2;
        for (int i = 1; i <= 2; ++i) {
            if (!(w.allow1(i) && w.conc(c.k, i) > 0.0f)) continue;
            whole_last[i] = walk_first_leg_by_hand(v, w, whole, c.k, i, whole_e[i]);
            furthest = std::max(furthest, whole_last[i]);
        }
        LAYERM_SAMPLE(v, w, w.path, c.k, c.forward, 1);
        const int laid = w.path.nsub;
        ELOSS_SAMPLE(v, w, w.path, c.k, 1);
        const DsPath& cut = w.path;
        const std::string at = "slab " + std::to_string(c.k) + (c.tables ? " tables " : " mixture ") +
                               std::to_string(c.au) + " " + std::to_string(c.si);
        ASSERT_GT(cut.nsub, c.si > 0.1f ? 10 : 1) << at;
        EXPECT_EQ(laid, cut.nsub + 2) << at;
        EXPECT_LT(laid + 20, whole_laid) << at;  // well before the geometric end
        EXPECT_EQ(cut.nsub, furthest) << at;
        for (int i = 1; i <= 2; ++i) {
            EXPECT_EQ(cut.last_point(i), whole_last[i]) << at << " element " << i;
            if (whole_e[i].empty()) continue;
            for (int s = 1; s <= cut.nsub; ++s) {
                const float want = s <= whole_last[i] ? whole_e[i][static_cast<std::size_t>(s)] : 0.0f;
                ASSERT_EQ(cut.e1(s, i), want) << at << " point " << s;
            }
        }
        if (c.k == 70) {
            EXPECT_EQ(cut.last_point(1), 2) << at;  // Au: no first event there
        }
        for (int s = 1; s <= cut.nsub + 1; ++s) {
            ASSERT_EQ(cut.sub_len(s), whole.sub_len(s)) << at << " sub-slab " << s;
            ASSERT_EQ(cut.sub_slab(s), whole.sub_slab(s)) << at << " sub-slab " << s;
            ASSERT_EQ(cut.sub_part(s), whole.sub_part(s)) << at << " sub-slab " << s;
            ASSERT_EQ(cut.cum_len(s), whole.cum_len(s)) << at << " sub-slab " << s;
            ASSERT_EQ(cut.sub_conc(s, 2), whole.sub_conc(s, 2)) << at << " sub-slab " << s;
        }
    }
}

TEST(DsProjection, PathCutFactorRampsBetweenTheWindowAndTheCutOff) {
    const struct {
        float r, want;
    } cases[] = {{1.0f, 0.0f}, {0.98f, 0.0f}, {1.03f, 0.0f}, {1.5f, 1.0f}, {3.0f, 1.0f},
                 {0.5f, 1.0f}, {1.2f, 0.36019f}, {0.8f, 0.56020f}};
    for (const auto& c : cases) EXPECT_NEAR(ds_path_cut_factor(c.r, 1.5f), c.want, 1e-4f) << c.r;
}

// Loads a path of n points whose detected energies run from e_lo to e_hi (upwards or
// downwards along the path), with a atoms per sub-slab and a constant arrival energy.
void load_path(DsWork& w, int n, float e_first, float e_last, float a, float arrival) {
    w.path.nsub_el(1) = n;
    w.path.last_point(1) = n;
    w.path.first_point(1) = 2;
    w.path.rising(1) = e_last > e_first;
    w.path.esign(1) = w.path.rising(1) ? -1 : 1;
    w.path.slab_atoms(1) = 0.0f;
    for (int s = 2; s <= n; ++s) w.path.slab_atoms(s) = a;
    for (int s = 1; s <= n + 1; ++s) {
        const int t = std::clamp(s, 2, n);
        w.path.eout_iso(s) = e_first + (e_last - e_first) * float(t - 2) / float(n - 2);
        w.path.e1(s, 1) = arrival;
    }
    w.path.yield = 1.0f;
    w.cs2(1, 1) = 1.0f;
    w.cut(1) = false;
    w.ebeam(2) = 2000.0f;
}

TEST(DsProjection, EveryAtomOfThePathLandsInOneBin) {
    // With unit factors an energy bin receives the atoms whose second events it detects
    // over the arrival energy squared: the bins hold the path's atoms between the lowest
    // detected energy and the end, whichever way the energy runs, whatever the spectrum's
    // channels. The coarse walk (normal, fast), each piece between two points spread evenly
    // over its energies, puts the same atoms in every bin: the energy here runs evenly along
    // the path.
    const struct {
        float first, last;
    } cases[] = {{400.0f, 1500.0f}, {1500.0f, 400.0f}, {-300.0f, 900.0f}, {2500.0f, 1900.0f}};
    for (const auto& c : cases) {
        SimSample s({kGoldDef}, {{1000.0f, {1.0f}}}, {.nch = 1000});
        Vlkcom& v = s.v;
        for (int i = 0; i <= v.sizing.icross; ++i) v.xsec_table.nonrutcs_ds(1, i, 1) = 1.0f;
        DsWork w;
        w.g = 1;  // the spectrum of the fixture
        w.allocate(1);
        all_elements(w, 1);
        const int n = 300;
        const float a = 2.0f, arrival = 1000.0f;
        load_path(w, n, c.first, c.last, a, arrival);
        w.bin_width = 1.0f;
        DsCounts out[2];
        for (int k = 0; k < 2; ++k) {
            w.coarse = k == 1;
            out[k].allocate();
            EXPAND_DS(v, w, w.path, 2, 1, 1, 1, out[k]);
            out[k].settle();
            double total = 0;
            for (int ch = 1; ch <= kDsBins; ++ch) {
                ASSERT_GE(out[k].counts(ch), 0.0f);
                ASSERT_TRUE(out[k].counts(ch) == 0.0f || (out[k].lo <= ch && ch <= out[k].hi)) << ch;
                total += out[k].counts(ch);
            }
            // Atoms whose detected energy lies on the grid (0 to kDsBins keV).
            const double lo = std::max(0.0f, std::min(c.first, c.last));
            const double hi = std::min(static_cast<float>(kDsBins), std::max(c.first, c.last));
            const double share = hi > lo ? (hi - lo) / std::fabs(c.last - c.first) : 0.0;
            const double want = share * a * (n - 2) / (arrival * arrival);
            EXPECT_NEAR(total, want, 0.01 * want + 1e-12) << c.first << " " << c.last << (w.coarse ? " coarse" : " fine");
        }
        float top = 0;
        for (int ch = 1; ch <= kDsBins; ++ch) top = std::max(top, out[0].counts(ch));
        for (int ch = 1; ch <= kDsBins; ++ch)
            ASSERT_NEAR(out[1].counts(ch), out[0].counts(ch), 1e-4f * top) << c.first << " " << c.last << " bin " << ch;
    }
}

TEST(DsLoss, ThinLightSamplesKeepTheBeamAndTheLossIgnoresTheCharge) {
    PathCase p(1000.0f);
    DsWork& w = p.w;
    p.v.detector_setup.omega(1) = 1.0f;
    for (int j = 1; j <= 100; ++j) {
        w.regular(j) = true;
        w.psi1(j) = 0.2f + 0.02f * float(j);
        w.wring(j) = 1.0f;
    }
    w.np = 100;
    PARTICLE_LOSS(p.v, w);
    const int nslab = w.nslab;
    const float last = w.trans(nslab - 1);
    // The ions scattered out of the beam: atoms per cm2 times the Rutherford cross section
    // integrated over the directions (4 pi / 100 each).
    double lost = 0;
    for (int k = 2; k < nslab; ++k)
        for (int j = 1; j <= 100; ++j)
            lost += w.dx(k) * 1e15 * rutherford_lab_cm2(2, 79, kHe4, kAu197, w.psi1(j), w.ebeam(k)) * 4 * std::numbers::pi / 100;
    EXPECT_NEAR(1.0 - last, lost, 0.002 * lost);
    EXPECT_LT(last, 1.0f);
    EXPECT_GT(last, 0.5f);
    for (int k = 3; k < nslab; ++k) ASSERT_LE(w.trans(k), w.trans(k - 1));
    p.v.geo_params.exp_par(exp_slot::kCharge, 1) *= 7.0f;
    PARTICLE_LOSS(p.v, w);
    EXPECT_NEAR(w.trans(nslab - 1), last, 1e-5f);
    // Directions that are neither regular nor kept remove nothing.
    for (int j = 1; j <= 100; ++j) w.regular(j) = false;
    PARTICLE_LOSS(p.v, w);
    EXPECT_EQ(w.trans(nslab - 1), 1.0f);
}

}  // namespace
}  // namespace vlk
