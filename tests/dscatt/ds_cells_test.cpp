// The direction cells: the cell averages of both events' cross sections against a direct
// quadrature over the cell, and the selection of the directions.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "dscatt/ds_cells.h"
#include "dscatt/ds_events.h"
#include "dscatt/ds_grid.h"
#include "simulation/sample_fixture.h"

namespace vlk {
namespace {

using namespace testing;

struct CellCase : SimSample {
    DsWork w;
    explicit CellCase(float alpha = 0.0f) : SimSample({kGoldDef, kSiliconDef}, {{1000.0f, {0.5f, 0.5f}}}, {.alpha = alpha}) {
        w.g = 1;  // the spectrum of the fixture
        w.geo = ds_geometry(v, 1);
        w.allocate(2);
        w.el_lo[1] = w.el_lo[2] = 1;
        w.el_hi[1] = w.el_hi[2] = 2;
        v.ds_setup.a_cutoff(1) = 20 * std::numbers::pi_v<float> / 180;
        v.ds_setup.p_cutoff(1) = 2.0f;
        ANGLES_DS_INI(w, 500, false);
    }
};

// The angular factors of element el over the cell [t0, t1] x [p0, p1] by the midpoint rule
// on a fine grid, the directions within 20 degrees of the beam (first event) or of the
// detector (second event) left out: the first event's integral per solid angle of the whole
// cell, the second's mean over the rest, and the rest's share of the cell.
struct CellQuadrature {
    double first = 0, second = 0, share = 0;
};
CellQuadrature quadrature(const Vlkcom& v, const DsWork& w, int el, double t0, double t1, double p0, double p1) {
    const int n = 150;
    const float alpha = w.geo.alpha;
    const double cut = 20 * std::numbers::pi / 180;
    double s1 = 0, s2 = 0, omega = 0, outside = 0;
    for (int a = 0; a < n; ++a) {
        const double t = t0 + (a + 0.5) * (t1 - t0) / n;
        for (int b = 0; b < n; ++b) {
            const double p = p0 + (b + 0.5) * (p1 - p0) / n;
            omega += std::sin(t);
            const float psi1 = first_event_angle(alpha, float(t), float(p));
            const float psi2 = SCAT2(w.geo, float(t), float(p));
            if (psi1 <= cut || psi2 <= cut) continue;
            s1 += TRIG_FACTOR(v, w, std::sin(psi1), std::cos(psi1), el, 1) * std::sin(t);
            s2 += TRIG_FACTOR(v, w, std::sin(psi2), std::cos(psi2), el, 2) * std::sin(t);
            outside += std::sin(t);
        }
    }
    return {s1 / omega, outside > 0 ? s2 / outside : 0.0, outside / omega};
}

TEST(DirectionCells, CellIntegralsTakeOnlyThePartOutsideTheCones) {
    // IBM 30 165: the cones about the beam and the detector cut rings at all azimuths. A cell
    // wholly outside them is integrated whole; one that a cone cuts counts its part outside
    // (the first event's factor per solid angle of the cell, the second's mean over the part,
    // so that their product counts the part once), its centre inside or not; one wholly
    // inside has nothing.
    CellCase c(30.0f);
    CellScratch scratch(2);
    int whole = 0, cut = 0, inside = 0;
    for (int r = 1; r <= c.w.nc; ++r) {
        const float t0 = c.w.ring_edge(r - 1), t1 = c.w.ring_edge(r);
        const float dphi = 2 * std::numbers::pi_v<float> / c.w.ring_n(r);
        for (int j = c.w.np_c_cum(r - 1) + 1; j <= c.w.np_c_cum(r); j += 4) {
            const float p0 = c.w.phi(j) - dphi / 2;
            const float share = INTEGRA_CS_J(c.v, c.w, scratch, t0, t1 - t0, p0, dphi, j);
            for (int el : {1, 2}) {
                const CellQuadrature q = quadrature(c.v, c.w, el, t0, t1, p0, p0 + dphi);
                if (q.share == 0.0) {
                    inside += el == 1;
                    EXPECT_EQ(share, 0.0f) << j;
                    EXPECT_EQ(c.w.sig1(j, el), 0.0f) << j;
                    EXPECT_EQ(c.w.sig2(j, el), 0.0f) << j;
                    continue;
                }
                double tol = 0.03;
                if (q.share == 1.0) {
                    whole += el == 1;
                    EXPECT_EQ(share, 1.0f) << j;
                } else {
                    cut += el == 1;
                    // Seven points a side find the share to a few hundredths, and the
                    // factors within 15 % where the cell keeps a third or more.
                    EXPECT_NEAR(share, q.share, 0.1) << j;
                    if (q.share < 0.3) continue;
                    tol = 0.15;
                }
                EXPECT_NEAR(c.w.sig1(j, el) / q.first, 1.0, tol) << j << " " << el << " share " << q.share;
                EXPECT_NEAR(c.w.sig2(j, el) / q.second, 1.0, tol) << j << " " << el << " share " << q.share;
            }
        }
    }
    EXPECT_GE(whole, 20);
    EXPECT_GE(cut, 5);
    EXPECT_GE(inside, 2);
}

TEST(DirectionCells, SelectionKeepsEverythingWithoutRejection) {
    CellCase c;
    c.v.ds_setup.ds_reject(1) = 0.0f;
    ANGLES_DS(c.v, c.w);
    int used = 0;
    for (int j = 1; j <= c.w.np; ++j) {
        EXPECT_TRUE(c.w.dir_ok(j)) << j;
        if (c.w.regular(j) || c.w.keep(j)) ++used;
        // Regular cells are used whole; reduced cells only near a divergent angle.
        if (c.w.regular(j)) {
            EXPECT_FALSE(c.w.keep(j));
        }
    }
    EXPECT_GT(used, c.w.np / 2);
    // A rejection fraction drops the lightest directions, never the heaviest.
    c.v.ds_setup.ds_reject(1) = 0.05f;
    ANGLES_DS(c.v, c.w);
    int dropped = 0, heaviest = 1;
    for (int j = 1; j <= c.w.np; ++j) {
        if (!c.w.dir_ok(j)) ++dropped;
        if (c.w.weight(j) > c.w.weight(heaviest)) heaviest = j;
    }
    EXPECT_GT(dropped, 0);
    EXPECT_TRUE(c.w.dir_ok(heaviest));
}

TEST(DirectionCells, NoSmallAngleDropsEveryReducedCell) {
    CellCase c;
    c.v.ds_setup.ds_ms_thin(1) = true;  // "ngr"
    ANGLES_DS(c.v, c.w);
    for (int j = 1; j <= c.w.np; ++j) EXPECT_FALSE(!c.w.regular(j) && c.w.keep(j)) << j;
}

}  // namespace
}  // namespace vlk
