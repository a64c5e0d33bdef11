// The angular spread of the outside multiple-scattering programs in the synthesis: the
// factor lookups of the path-length and kinematic-factor tables, and their effect on the
// beam and detected energies of the depth grid.
#include <gtest/gtest.h>

#include "support/fake_platform.h"
#include "simulation/sample_fixture.h"
#include "depth/depth_energies.h"
#include "depth/depth_grid.h"
#include "simulation/spectrum_rbs.h"
#include "depth/stopping_lookup.h"
#include "depth/angular_spread.h"

namespace vlk {
namespace {

using namespace testing;

const ElementDef kSi{14, 28.0855f, {{28.0855f, 1.0f}}};

// Tables of element e of spectrum 1 from the outside programs: energies falling with the
// row, incoming and outgoing path factors and kinematic factors. The rows in use are the
// element's own table's (depth_npts); the spectrum-wide count n_s_as, which only the
// stopping builder sets, stays 0, so the kinematic table is read without the stopping one.
void set_tables(Vlkcom& v, int e, const std::vector<float>& energy, const std::vector<float>& in,
                const std::vector<float>& out, const std::vector<float>& kin) {
    v.depth_tables.depth_mode(1, e) = DepthMode::kProgram;
    v.depth_tables.depth_npts(1, e) = static_cast<int>(energy.size());
    for (std::size_t r = 0; r < energy.size(); ++r) {
        const int i = static_cast<int>(r) + 1;
        v.depth_tables.s_as(e, i, 1, 1) = v.depth_tables.k_as(e, i, 1, 1) = energy[r];
        v.depth_tables.s_as(e, i, 1, 2) = in[r];
        v.depth_tables.s_as(e, i, 1, 3) = out[r];
        v.depth_tables.k_as(e, i, 1, 2) = kin[r];
    }
}

TEST(AngularSpread, LookupRowsAndSearchPosition) {
    SimSample s({kSi}, {{1000.0f, {1.0f}}});
    Vlkcom& v = s.v;
    set_tables(v, 1, {2000, 1500, 1000, 500}, {1.0f, 1.1f, 1.2f, 1.3f}, {1.0f, 1.2f, 1.4f, 1.6f},
               {1.0f, 0.98f, 0.96f, 0.94f});
    struct Case {
        float E;
        int leg, k_in;
        float f;
        int k_out;
    };
    const Case cases[] = {
        {2500, 1, 1, 1.0f, 1},    // above the surface row: the start row's factor
        {1500, 1, 1, 1.1f, 1},    // at a row's energy: that row's factor
        {1250, 1, 1, 1.15f, 2},   // between rows: the straight line, the row moves on
        {1800, 1, 2, 1.1f, 2},    // higher than the start row: its factor, no going back
        {750, 2, 1, 1.5f, 3},     // the outgoing leg's column
        {100, 2, 2, 1.6f, 2},     // below the last row: the last row's factor
    };
    for (const Case& c : cases) {
        int k = c.k_in;
        float f = 0;
        S_ANGULAR_SPREAD(v, v.iong, 1, c.E, c.leg, k, f);
        EXPECT_FLOAT_EQ(f, c.f) << c.E;
        EXPECT_EQ(k, c.k_out) << c.E;
    }
    int k = 1;
    float f = 0;
    K_ANGULAR_SPREAD(v, v.iong, 1, 750, k, f);
    EXPECT_FLOAT_EQ(f, 0.95f);
    // A start row beyond the table's rows gives the last row's factor.
    k = 9;
    S_ANGULAR_SPREAD(v, v.iong, 1, 1250, 1, k, f);
    EXPECT_FLOAT_EQ(f, 1.3f);

    // No tables for the element (another spread mode) or the spectrum: exactly 1.
    v.depth_tables.depth_mode(1, 1) = DepthMode::kComputed;
    k = 1;
    S_ANGULAR_SPREAD(v, v.iong, 1, 750, 2, k, f);
    EXPECT_EQ(f, 1.0f);
    v.depth_tables.depth_mode(1, 1) = DepthMode::kProgram;
    v.depth_tables.depth_npts(1, 1) = 0;
    K_ANGULAR_SPREAD(v, v.iong, 1, 750, k, f);
    EXPECT_EQ(f, 1.0f);
}

TEST(AngularSpread, FactorNotPositiveIsReported) {
    SimSample s({kSi}, {{1000.0f, {1.0f}}});
    Vlkcom& v = s.v;
    set_tables(v, 1, {2000, 1000}, {1.0f, -1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f});
    int k = 1;
    float f = 1;
    S_ANGULAR_SPREAD(v, v.iong, 1, 1000, 1, k, f);
    EXPECT_FLOAT_EQ(f, -1.0f);  // returned as found
    K_ANGULAR_SPREAD(v, v.iong, 1, 1000, k, f);
    write_notes(*v.platform, v.simulation.notes);
    const std::string& out = static_cast<FakePlatform&>(*v.platform).console;
    EXPECT_NE(out.find("auxs 0:"), std::string::npos) << out;
    EXPECT_NE(out.find("auxk 0:"), std::string::npos) << out;
}

// Constant factors: the beam loses f_in times the straight path's loss in every slab, the
// detected particle f_out times on the way out, and the collision leaves it with f_k x K x E.
TEST(AngularSpread, FactorsScaleBeamLossExitLossAndKinematicFactor) {
    SimSample s({kGoldDef, kSi}, {{50.0f, {1.0f, 0.0f}}, {3000.0f, {0.3f, 0.7f}}}, {.step = 15.0f});
    Vlkcom& v = s.v;
    const float fin = 1.25f, fout = 1.5f, fk = 0.97f;
    for (int e = 1; e <= 2; ++e) set_tables(v, e, {3000, 10}, {fin, fin}, {fout, fout}, {fk, fk});
    v.spread_setup.as_on(1) = v.spread_setup.as_stop_on(1) = true;
    LAYERM(v, v.iong);
    EDOUT(v, v.iong);
    const DepthSlab& ds = v.depth_slab;
    const float f1 = v.derived_tables.factg1(1), f2 = v.derived_tables.factg2(1);
    for (int i = 2; i < ds.nslab; ++i)
        ASSERT_EQ(ds.EIN(i + 1), ds.EIN(i) - fin * (f1 * ds.slab_thick(i)) * SE(v, v.iong, ds.EIN(i), i, 1)) << i;
    for (int el = 1; el <= 2; ++el) {
        const float k = v.derived_tables.recoi(el, 1);
        EXPECT_EQ(ds.eout_el(2, el), fk * k * ds.EIN(2));
        const int last = v.depth_slab.last_point(1, el);
        ASSERT_GT(last, 20) << el;
        for (int i = 3; i <= last; ++i) {
            float e = fk * k * ds.EIN(i);
            for (int j = i - 1; j >= 2; --j) e -= fout * (f2 * ds.slab_thick(j)) * SE(v, v.iong, e, j, 2);
            ASSERT_EQ(ds.eout_el(i, el), e) << el << " " << i;
        }
    }
}

// Tables of ones change nothing: the one-by-one stepping of the spread path gives the
// spectrum of the blocked stepping to the last bit.
TEST(AngularSpread, UnitFactorsGiveThePlainSpectrum) {
    auto spectrum = [](bool spread) {
        SimSample s({kGoldDef, kSi}, {{50.0f, {1.0f, 0.0f}}, {3000.0f, {0.3f, 0.7f}}}, {.step = 15.0f});
        Vlkcom& v = s.v;
        for (int e = 1; e <= 2; ++e) set_tables(v, e, {3000, 10}, {1, 1}, {1, 1}, {1, 1});
        v.spread_setup.as_on(1) = v.spread_setup.as_stop_on(1) = spread;
        LAYERM(v, v.iong);
        SPCTRM(v, v.iong);
        std::vector<float> c;
        for (int ch = 1; ch <= v.geometry_setup.nch(1); ++ch) c.push_back(s.counts(ch));
        return c;
    };
    const std::vector<float> plain = spectrum(false);
    EXPECT_GT(*std::max_element(plain.begin(), plain.end()), 0.0f);
    EXPECT_EQ(spectrum(true), plain);
}

}  // namespace
}  // namespace vlk
