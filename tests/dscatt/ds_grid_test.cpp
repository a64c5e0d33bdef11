// The equal-area direction grids: ring counts, solid angles that add up to the sphere, and
// the weights of the grazing and reshaped variants that keep it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "dscatt/ds_grid.h"

namespace vlk {
namespace {

constexpr double kFourPi = 4.0 * std::numbers::pi;

struct GridWork {
    DsWork w;
    GridWork() {
        w.g = 1;
        w.allocate(2);
    }
};

// Solid angle of ring i from its edges.
double ring_solid_angle(const DsWork& w, int i) {
    return 2.0 * std::numbers::pi * (std::cos(double(w.ring_edge(i - 1))) - std::cos(double(w.ring_edge(i))));
}

TEST(DirectionGrid, RingsAddUpToTheSphereAndToNp) {
    const struct {
        int np, nc;
    } cases[] = {{100, 9}, {500, 21}, {1000, 31}, {2500, 49}, {5000, 69}};
    for (const auto& c : cases) {
        GridWork gw;
        DsWork& w = gw.w;
        ANGLES_DS_INI(w, c.np, false);
        ASSERT_EQ(w.nc, c.nc) << c.np;
        const int m = w.nc / 2;
        EXPECT_EQ(w.ring_n(m) % 2, 0) << c.np;
        EXPECT_EQ(w.ring_n(m + 2) % 2, 0) << c.np;
        EXPECT_EQ(w.np_c_cum(w.nc), c.np);
        double areas = 0, edges = 0;
        for (int i = 1; i <= w.nc; ++i) {
            areas += w.ring_area(i);
            edges += ring_solid_angle(w, i);
            // Every direction of a ring stands for the same solid angle 4 pi / np.
            EXPECT_NEAR(ring_solid_angle(w, i) / w.ring_n(i), kFourPi / c.np, 1e-3 * kFourPi / c.np) << c.np << " " << i;
        }
        EXPECT_NEAR(areas, kFourPi, 1e-4);
        EXPECT_NEAR(edges, kFourPi, 1e-4);
        for (int j = 1; j <= c.np; ++j) {
            ASSERT_GE(w.theta(j), 0.0f);
            ASSERT_LE(w.theta(j), float(std::numbers::pi));
            ASSERT_GE(w.phi(j), 0.0f);
            ASSERT_LE(w.phi(j), float(2 * std::numbers::pi));
        }
    }
}

// A count outside the calculation's range (none of the "ds" forms gives one, but a count
// computed from a wild angle once came out negative) builds the nearest grid of the range.
TEST(DirectionGrid, CountsOutsideTheRangeBuildTheNearestGrid) {
    const struct {
        int np, taken;
    } cases[] = {{0, 100}, {-7, 100}, {std::numeric_limits<int>::min(), 100}, {5002, 5000},
                 {std::numeric_limits<int>::max(), 5000}};
    for (const auto& c : cases) {
        GridWork gw;
        DsWork& w = gw.w;
        ANGLES_DS_INI(w, c.np, true);
        EXPECT_EQ(w.np, c.taken) << c.np;
        EXPECT_EQ(ds_ring_count(c.np), ds_ring_count(c.taken)) << c.np;
        EXPECT_EQ(w.nc, ds_ring_count(c.taken)) << c.np;
        EXPECT_EQ(w.np_c_cum(w.nc), c.taken) << c.np;
    }
}

TEST(DirectionGrid, DirectionsSampleTheirRingsPolarExtent) {
    // The path across a layer per unit depth, 1/|cos theta|, capped where the particle would
    // stop (here at 100): over the sphere it integrates to 4 pi (1 + ln 100). The grid's
    // directions, each standing for its solid angle, give it within 4 % whatever their number,
    // with or without the grazing redistribution. (Directions all near the middles of their
    // rings, the ring about the surface plane's within a hundredth of its area of the plane,
    // gave that whole ring the cap: 92 % too much with 500 directions.)
    const double cap = 100.0;
    const double exact = kFourPi * (1.0 + std::log(cap));
    for (int np : {500, 1000, 2500, 5000}) {
        for (bool grazing : {false, true}) {
            GridWork gw;
            DsWork& w = gw.w;
            ANGLES_DS_INI(w, np, grazing);
            double sum = 0;
            for (int j = 1; j <= np; ++j) {
                const double c = std::fabs(std::cos(double(w.theta(j))));
                sum += w.wdir(j) * w.wring(j) * kFourPi / np * std::min(1.0 / c, cap);
            }
            EXPECT_NEAR(sum / exact, 1.0, 0.04) << np << (grazing ? " grazing" : "");
            // Every direction lies in its own ring, none in the surface plane.
            for (int i = 1; i <= w.nc; ++i) {
                for (int j = w.np_c_cum(i - 1) + 1; j <= w.np_c_cum(i); ++j) {
                    ASSERT_GE(w.theta(j), w.ring_edge(i - 1)) << j;
                    ASSERT_LE(w.theta(j), w.ring_edge(i)) << j;
                    ASSERT_NE(w.theta(j), float(std::numbers::pi / 2)) << j;
                }
            }
        }
    }
}

TEST(DirectionGrid, GrazingWeightsKeepTheSphere) {
    for (int np : {100, 500, 2000, 5000}) {
        GridWork gw;
        DsWork& w = gw.w;
        ANGLES_DS_INI(w, np, true);
        EXPECT_EQ(w.np_c_cum(w.nc), np);
        double weighted = 0;
        for (int j = 1; j <= np; ++j) weighted += w.wring(j) * kFourPi / np;
        EXPECT_NEAR(weighted, kFourPi, 1e-3) << np;
        // The middle ring gained directions, the outer ones lost them.
        const int m = w.nc / 2;
        EXPECT_LT(w.wring(w.np_c_cum(m) + 1), 1.0f) << np;
        EXPECT_GT(w.wring(1), 1.0f - 1e-6f) << np;
    }
}

TEST(DirectionGrid, ReshapedMiddleRingKeepsTheSphere) {
    GridWork gw;
    DsWork& w = gw.w;
    ANGLES_DS_INI(w, 1000, true);
    const float width0 = w.mid_width;
    // The same width changes nothing.
    ANGLES_DS_INI_GRAZING(w, width0);
    for (int j = 1; j <= w.np; ++j) ASSERT_NEAR(w.wdir(j), 1.0f, 2e-4f) << j;
    for (float width : {0.5f * width0, 0.1f * width0, 0.01f}) {
        ANGLES_DS_INI_GRAZING(w, width);
        double total = 0;
        for (int i = 1; i <= w.nc; ++i) {
            // Each ring's directions carry its new solid angle.
            double carried = 0;
            for (int j = w.np_c_cum(i - 1) + 1; j <= w.np_c_cum(i); ++j) carried += w.wdir(j) * w.ring_area(i) / w.ring_n(i);
            EXPECT_NEAR(carried, ring_solid_angle(w, i), 1e-3 * carried + 1e-6) << i;
            total += carried;
        }
        EXPECT_NEAR(total, kFourPi, 1e-3);
        const int m0 = w.nc / 2 + 1;
        EXPECT_NEAR(w.ring_edge(m0) - w.ring_edge(m0 - 1), width, 1e-3f);
        for (int j = 1; j <= w.np; ++j) ASSERT_NE(w.theta(j), float(std::numbers::pi / 2));
    }
}

// A direction stands on its ring's side of the surface plane whatever the width of the
// middle ring: on the 500-direction grid of 100e15 at/cm2 of gold (width 0.0412 rad) the
// directions of the ring above the middle one, placed past their ring's edge, fell within
// 1e-5 rad of 90 degrees and crossed it as the width moved by 3e-5 rad with 1 keV of beam
// energy (paths along the surface inwards or outwards: 2.6 % of the background).
TEST(DirectionGrid, RingsAboveTheMiddleOneStayOutOfIt) {
    for (int np : {500, 1000, 5000}) {
        GridWork gw;
        DsWork& w = gw.w;
        ANGLES_DS_INI(w, np, true);
        const int m = w.nc / 2;
        for (float width = 0.005f; width < 0.3f; width *= 1.01f) {
            ANGLES_DS_INI_GRAZING(w, width);
            const float edge = w.ring_edge(m);
            for (int j = 1; j <= w.np_c_cum(m); ++j)
                ASSERT_LE(w.theta(j), edge + 1e-6f) << np << " directions, width " << width << ", direction " << j;
        }
    }
}

}  // namespace
}  // namespace vlk
