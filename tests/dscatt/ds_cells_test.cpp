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
    CellCase() : SimSample({kGoldDef, kSiliconDef}, {{1000.0f, {0.5f, 0.5f}}}) {
        w.g = 1;  // the spectrum of the fixture
        w.allocate(2);
        w.el_lo[1] = w.el_lo[2] = 1;
        w.el_hi[1] = w.el_hi[2] = 2;
        v.ds_setup.a_cutoff(1) = 20 * std::numbers::pi_v<float> / 180;
        v.ds_setup.p_cutoff(1) = 2.0f;
        ANGLES_DS_INI(w, 500, false);
    }
};

// Mean of the angular factor of event k over the cell [t0, t1] x [p0, p1] per solid angle,
// by the midpoint rule on a fine grid.
double quadrature(const Vlkcom& v, const DsWork& w, int el, int k, double t0, double t1, double p0, double p1) {
    const int n = 400;
    const float alpha = v.geo_params.exp_par(exp_slot::kIncidenceAngle, 1);
    double sum = 0, omega = 0;
    for (int a = 0; a < n; ++a) {
        const double t = t0 + (a + 0.5) * (t1 - t0) / n;
        for (int b = 0; b < n; ++b) {
            const double p = p0 + (b + 0.5) * (p1 - p0) / n;
            const float psi = k == 1 ? first_event_angle(alpha, float(t), float(p)) : SCAT2(v, v.iong, float(t), float(p));
            sum += TRIG_FACTOR(v, w, std::sin(psi), std::cos(psi), el, k) * std::sin(t);
            omega += std::sin(t);
        }
    }
    return sum / omega;
}

TEST(DirectionCells, CellAveragesMatchADirectQuadrature) {
    CellCase c;
    CellScratch scratch(2);
    int checked = 0;
    for (int r = 2; r <= c.w.nc - 1; r += 3) {
        const int j = c.w.np_c_cum(r - 1) + 1;
        const float t0 = c.w.ring_edge(r - 1), t1 = c.w.ring_edge(r);
        const float dphi = 2 * std::numbers::pi_v<float> / c.w.ring_n(r);
        const float p0 = c.w.phi(j) - dphi / 2;
        c.w.regular(j) = true;
        INTEGRA_CS_J(c.v, c.w, scratch, t0, t1 - t0, p0, dphi, j);
        if (!c.w.regular(j)) continue;  // near a divergent angle: the cell is reduced elsewhere
        for (int el : {1, 2}) {
            const double q1 = quadrature(c.v, c.w, el, 1, t0, t1, p0, p0 + dphi);
            const double q2 = quadrature(c.v, c.w, el, 2, t0, t1, p0, p0 + dphi);
            EXPECT_NEAR(c.w.sig1(j, el) / q1, 1.0, 0.03) << r << " " << el;
            EXPECT_NEAR(c.w.sig2(j, el) / q2, 1.0, 0.03) << r << " " << el;
        }
        ++checked;
    }
    EXPECT_GE(checked, 4);
}

// The cells partition the sphere outside each event's 20-degree cone: with every cell used
// (no reduced cells), the cell averages summed over the grid give the integral of the
// event's cross section over the directions at least 20 degrees from its divergent angle,
// and the sum settles as the directions grow. Counted whole on their centre's side (and the
// cells whose centre lies within the cone dropped), the cells gave the first event's
// integral 37 % too high at 500 directions, 26 % at 1000, and 9 % too low at 2000 and 5000.
TEST(DirectionCells, CellsAddUpToTheCrossSectionOutsideTheCones) {
    const double acut = 20.0 * std::numbers::pi / 180.0;
    for (int np : {500, 1000, 2000, 5000}) {
        CellCase c;
        c.v.ds_setup.ds_reject(1) = 0.0f;
        c.v.ds_setup.ds_ms_thin(1) = true;  // no reduced cells
        ANGLES_DS_INI(c.w, np, false);
        ANGLES_DS(c.v, c.w);
        for (int k : {1, 2}) {
            for (int el : {1, 2}) {
                double cells = 0;
                for (int j = 1; j <= c.w.np; ++j) {
                    ASSERT_TRUE(c.w.regular(j)) << j;
                    cells += (k == 1 ? c.w.sig1(j, el) : c.w.sig2(j, el)) * 4.0 * std::numbers::pi / c.w.np;
                }
                // The factor over the sphere outside the cone around the divergent angle.
                const int n = 200000;
                double want = 0;
                for (int a = 0; a < n; ++a) {
                    const double psi = acut + (a + 0.5) * (std::numbers::pi - acut) / n;
                    want += 2.0 * std::numbers::pi * std::sin(psi) * (std::numbers::pi - acut) / n *
                            TRIG_FACTOR(c.v, c.w, float(std::sin(psi)), float(std::cos(psi)), el, k);
                }
                EXPECT_NEAR(cells / want, 1.0, 0.02) << np << " directions, event " << k << ", element " << el;
            }
        }
    }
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
