// A fitted detector resolution moves the spread tables made at another one: the widths the
// fit's derived tables give for a resolution FWHM f + a E (E the detected energy of each row)
// are those that the spread tables made at that resolution hold, whichever of the two terms
// moved, and whatever their signs. 100e15 at/cm2 of Au on 4000e15 at/cm2 of Si, 2000 keV 4He,
// Chu straggling with the stopping ratio, every element's spread computed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "physics/derived_tables.h"
#include "simulation/sample_fixture.h"
#include "spread/straggling.h"

namespace vlk {
namespace {

using namespace testing;

struct Resolution {
    float f, a;  // FWHM (keV) and its term proportional to the detected energy
};

std::ostream& operator<<(std::ostream& o, const Resolution& r) { return o << r.f << " + " << r.a << " E"; }

struct Sample {
    SimSample s{{kGoldDef, kSiliconDef}, {{100.0f, {1.0f, 0.0f}}, {4000.0f, {0.0f, 1.0f}}}, {.step = 20.0f, .inlays = 400}};
    Vlkcom& v = s.v;

    // rough: the structure's roughness switch; foil: an absorber foil that takes 300 keV of
    // every particle and adds 40 keV^2 of spread.
    Sample(bool rough, bool foil) {
        const int g = 1;
        SpreadSetup& ss = v.spread_setup;
        ss.stragg_model(g) = StragglingModel::kChuYang;
        ss.f_strag(g) = 1.0f;
        ss.tschalar_on(g) = true;
        ss.md_bes(g) = 3.0f;
        for (int i = 1; i <= v.sizing.nels; ++i) v.depth_tables.depth_mode(g, i) = DepthMode::kComputed;
        v.sample.roughness_on = rough;
        if (foil) {
            DetectorSetup& d = v.detector_setup;
            d.foil_on(g) = true;
            d.afoil(g) = 4.0f;
            d.bfoil(g) = -4.0f;
            for (int j = 0; j <= v.run_constants.nfoil_energies; ++j) {
                const float e = d.bfoil(g) + static_cast<float>(j) * d.afoil(g);
                d.deltfoil(j, g) = j == 0 ? 0.0f : std::min(e, 300.0f);
                d.stragg2_foil(j, g) = 40.0f;
                d.tschalar_foil(j, g) = 1.0f;
            }
        }
    }

    void set(const Resolution& r) {
        v.geo_params.exp_par(exp_slot::kFwhm, 1) = r.f;
        v.geo_params.exp_par(exp_slot::kFwhmSlope, 1) = r.a;
    }

    // The spread tables made at resolution r, as a set-up reading r on line 5 makes them.
    void make_tables(const Resolution& r) {
        set(r);
        STRAGGLING(v, 1);
    }

    // Entry k (2 FWHM, 3 variance) of rows 1 .. depth_npts of element iel of the model's tables.
    std::vector<float> rows(int iel, int k) const {
        std::vector<float> out;
        for (int p = 1; p <= v.depth_tables.depth_npts(1, iel); ++p) out.push_back(v.derived_tables.spread(1, iel, k, p));
        return out;
    }
};

void expect_rows_near(const std::vector<float>& moved, const std::vector<float>& made, float rel, float abs_tol) {
    ASSERT_EQ(moved.size(), made.size());
    for (std::size_t p = 0; p < made.size(); ++p) {
        ASSERT_NEAR(moved[p], made[p], rel * std::abs(made[p]) + abs_tol) << "row " << p + 1;
    }
}

// From the tables made at `from`, the model moved to `to`: the derived tables are those made
// at `to`, row by row, for both elements, the FWHM and (with roughness) the variance.
TEST(ResolutionMove, MovedTablesAreThoseMadeAtTheMovedResolution) {
    struct Case {
        Resolution from, to;
    } cases[] = {
        // The constant term fitted beside an energy term.
        {{15.0f, 0.001f}, {12.944f, 0.001f}},
        {{15.0f, 0.002f}, {10.0f, 0.002f}},
        {{15.0f, -0.001f}, {17.5f, -0.001f}},
        {{15.0f, -0.004f}, {6.0f, -0.004f}},  // f + a E below 0 at the top rows
        // The energy term fitted, alone or with the constant one.
        {{15.0f, 0.0f}, {15.0f, 0.002f}},
        {{15.0f, 0.001f}, {15.0f, -0.002f}},
        {{12.0f, 0.003f}, {16.0f, 0.0f}},
        {{10.0f, -0.002f}, {14.0f, 0.0015f}},
        // No energy term before or after.
        {{15.0f, 0.0f}, {11.0f, 0.0f}},
        {{8.0f, 0.0f}, {20.0f, 0.0f}},
    };
    for (const bool rough : {false, true}) {
        for (const bool foil : {false, true}) {
            for (const Case& c : cases) {
                std::ostringstream trace;
                trace << c.from << " to " << c.to << (rough ? ", rough" : "") << (foil ? ", behind a foil" : "");
                SCOPED_TRACE(trace.str());
                Sample moved(rough, foil), made(rough, foil);
                moved.make_tables(c.from);
                moved.set(c.to);
                ASSERT_TRUE(derive_tables(moved.v, moved.v, moved.v, moved.v, 1, moved.v.derived_tables));
                made.make_tables(c.to);
                for (int iel = 1; iel <= 2; ++iel) {
                    SCOPED_TRACE(iel);
                    ASSERT_GT(made.v.depth_tables.depth_npts(1, iel), 20);
                    EXPECT_EQ(moved.v.depth_tables.depth_npts(1, iel), made.v.depth_tables.depth_npts(1, iel));
                    // The widths are the square roots of sums of some 10^2 .. 10^3 keV^2: a
                    // few units of the last place of the larger of the two squares.
                    expect_rows_near(moved.rows(iel, 2), made.rows(iel, 2), 2e-5f, 1e-4f);
                    if (rough) expect_rows_near(moved.rows(iel, 3), made.rows(iel, 3), 2e-5f, 1e-3f);
                }
            }
        }
    }
}

// The widths of a straggling file are the file's whatever the resolution (a run reads them
// as they are): a fitted resolution leaves them. An outside program's are made for the
// constant FWHM alone: they move by its change, whatever the energy term.
TEST(ResolutionMove, FileTablesStayAndProgramTablesFollowTheConstantTerm) {
    Sample s(false, false);
    s.make_tables({15.0f, 0.001f});
    DepthTables& t = s.v.depth_tables;
    t.depth_mode(1, 1) = DepthMode::kFile;
    t.depth_mode(1, 2) = DepthMode::kProgram;
    for (int iel = 1; iel <= 2; ++iel) {
        for (int p = 1; p <= t.depth_npts(1, iel) + 1; ++p) {
            t.depth(1, iel, 2, p) = 20.0f + 0.1f * static_cast<float>(p);
            t.depth_edet(1, iel, p) = 1500.0f;
        }
    }
    t.generation.renew();
    s.set({12.0f, 0.003f});
    ASSERT_TRUE(derive_tables(s.v, s.v, s.v, s.v, 1, s.v.derived_tables));
    for (int p = 1; p <= t.depth_npts(1, 1); ++p) EXPECT_EQ(s.v.derived_tables.spread(1, 1, 2, p), t.depth(1, 1, 2, p)) << p;
    for (int p = 1; p <= t.depth_npts(1, 2); ++p) {
        const float w = t.depth(1, 2, 2, p);
        EXPECT_NEAR(s.v.derived_tables.spread(1, 2, 2, p), std::sqrt(w * w + 12.0f * 12.0f - 15.0f * 15.0f), 1e-4f) << p;
    }
}

}  // namespace
}  // namespace vlk
