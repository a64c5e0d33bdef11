// Resonance averaging of a depth point in a backscattering spectrum. Oracles: for the
// Rutherford energy dependence the Gaussian average of 1/E^2 is
//     <1/E^2> = (1 + 3 r^2 + 15 r^4 + ...) / Em^2,  <1/E> = (1 + r^2 + 3 r^4 + ...) / Em,
// r = s / Em; a peak of area A on a flat ratio of 1 adds A times the Gaussian density at the
// peak, and pulls the weighted detected energy towards K times the peak energy.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "depth/depth_energies.h"
#include "depth/depth_grid.h"
#include "depth/resonance.h"
#include "physics/xsec_tables.h"
#include "simulation/sample_fixture.h"

namespace vlk {
namespace {

using namespace testing;

constexpr double kPi = 3.14159265358979;

struct SiliconPoint {
    SimSample s{{kSiliconDef}, {{20000.0f, {1.0f}}}, {.e0 = 2000.0f, .step = 20.0f}};
    Vlkcom& v = s.v;
    static constexpr int kJ = 40;  // the depth point looked at

    explicit SiliconPoint(float spread) {
        LAYERM(v, v.iong);
        EDOUT(v, v.iong);
        for (int k = 0; k <= v.sizing.icross; ++k) v.xsec_table.nonrutcs(1, k, 1) = 1.0f;
        DepthTables& d = v.depth_tables;
        d.depth_npts(1, 1) = 2;
        d.depth(1, 1, 1, 1) = 2000.0f;
        d.depth(1, 1, 1, 2) = 0.0f;
        d.de_depth(1, 1, 1, 1) = d.de_depth(1, 1, 1, 2) = spread;
        v.xsec_table.res_active(1, 1) = true;
    }
    float k() const { return v.derived_tables.recoi(1, 1); }
    float e1() const { return v.depth_slab.EIN(kJ); }
    float em() const { return (v.depth_slab.EIN(kJ) + v.depth_slab.EIN(kJ + 1)) / 2; }
    void run(int j = kJ) {
        v.depth_slab.eout_el(j, 1) = k() * v.depth_slab.EIN(j);
        int pos = 2;
        RESONANCE(v, v.iong, j, 1, pos);
    }
    float factor(int j = kJ) const { return v.depth_slab.res_nonrutcs(1, j, 1); }
    float eout(int j = kJ) const { return v.depth_slab.eout_el(j, 1); }
};

TEST(Resonance, RutherfordAverageOverTheBeamSpread) {
    const float s = 100.0f;
    SiliconPoint p(s);
    p.run();
    const double em = p.em();
    const double r2 = (s / em) * (s / em);
    const double inv2 = 1 + 3 * r2 + 15 * r2 * r2;
    const double inv1 = 1 + r2 + 3 * r2 * r2;
    EXPECT_NEAR(p.factor(), inv2, 2e-4);
    EXPECT_NEAR(p.eout(), (p.e1() - em) * p.k() + p.k() * em * inv1 / inv2, 1e-4 * p.k() * em);
}

TEST(Resonance, PeakOnAFlatRatio) {
    const float s = 100.0f;
    SiliconPoint p(s);
    const double h = 4.798526 * s / 50;
    const double er = p.em() - 10 * h;  // on a bin centre
    const double area = 50.0;           // a triangle 2 keV wide, 50 above the flat 1
    XsecTable& t = p.v.xsec_table;
    const float pts[][2] = {{100.0f, 1.0f}, {static_cast<float>(er - 1), 1.0f}, {static_cast<float>(er), 51.0f},
                            {static_cast<float>(er + 1), 1.0f}, {3900.0f, 1.0f}};
    t.nxnr(1, 1) = 5;
    for (int k = 1; k <= 5; ++k) {
        t.xnr(k, 1, 1) = pts[k - 1][0];
        t.ynr(k, 1, 1) = pts[k - 1][1];
    }
    t.nonrut_on(1, 1) = true;
    MAKE_NONRUTCS(p.v, 1, 1);
    p.run();
    const double d = 10 * h / s;
    const double peak = area * std::exp(-d * d / 2) / (std::sqrt(2 * kPi) * s);
    EXPECT_NEAR(p.factor(), 1 + peak, 0.01 * peak);
    const double mean = (p.em() + er * peak) / (1 + peak);
    EXPECT_NEAR(p.eout(), (p.e1() - p.em()) * p.k() + p.k() * mean, 0.05 * p.k());
}

TEST(Resonance, UnaveragedCases) {
    // No spread: factor 1, detected energy from the kinematics.
    SiliconPoint p(0.0f);
    p.run();
    EXPECT_EQ(p.factor(), 1.0f);
    EXPECT_FLOAT_EQ(p.eout(), p.k() * p.e1());
    // No spread table at all: the same.
    SiliconPoint q(50.0f);
    q.v.depth_tables.depth_npts(1, 1) = 0;
    q.run();
    EXPECT_EQ(q.factor(), 1.0f);
}

TEST(Resonance, BottomOfTheGridIsCentredOnThePoint) {
    SiliconPoint p(50.0f);
    const int j = p.v.depth_slab.nslab + 1;
    p.v.depth_slab.EIN(j + 1) = 1234.0f;  // left over from another grid: not this grid's
    p.run(j);
    const double em = p.v.depth_slab.EIN(j);
    const double r2 = (50.0 / em) * (50.0 / em);
    EXPECT_NEAR(p.factor(j), 1 + 3 * r2 + 15 * r2 * r2, 2e-4);
    EXPECT_NEAR(p.eout(j), p.k() * em * (1 + r2) / (1 + 3 * r2), 2e-4 * p.k() * em);
}

TEST(Resonance, EnergyAboveTheBeamWritesTheDump) {
    ScratchFolder here;
    SiliconPoint p(50.0f);
    p.v.geo_params.exp_par(exp_slot::kBeamEnergy, 1) = 1000.0f;  // below the grid's energies
    p.run();
    EXPECT_FALSE(std::filesystem::exists("e.dat"));  // the caller writes the simulation's notes
    write_notes(*p.v.platform, p.v.simulation.notes);
    EXPECT_TRUE(std::filesystem::exists("e.dat"));
    std::ifstream in("e.dat");
    std::string first;
    std::getline(in, first);
    EXPECT_NE(first.find("iong"), std::string::npos);
    EXPECT_GT(p.factor(), 1.0f);  // and goes on
}

TEST(Resonance, DetectedEnergyLoopsAverageEveryPointOnceTheSpreadIsReady) {
    SiliconPoint p(50.0f);
    Vlkcom& v = p.v;
    v.simulation.spread_ready = false;
    EDOUT(v, v.iong);
    const int last = v.depth_slab.last_point(1, 1);
    ASSERT_GT(last, 10);
    for (int j = 2; j <= last; ++j) ASSERT_EQ(p.factor(j), 1.0f) << j;
    v.simulation.spread_ready = true;
    LAYERM(v, v.iong);
    EDOUT(v, v.iong);
    for (int j = 2; j <= v.depth_slab.last_point(1, 1); ++j) {
        const double e = j == 2 ? v.depth_slab.EIN(2) : (v.depth_slab.EIN(j) + v.depth_slab.EIN(j + 1)) / 2;
        if (!(e > 300)) break;
        const double r2 = (50.0 / e) * (50.0 / e);
        ASSERT_NEAR(p.factor(j), 1 + 3 * r2 + 15 * r2 * r2, 1e-3) << j;
    }
}

}  // namespace
}  // namespace vlk
