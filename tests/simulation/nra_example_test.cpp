// The reaction example of examples/nra: protons on a thin 7Li film, 7Li(p,a0)4He seen at
// 160 degrees with the measured cross section of the R33 file there. The alpha peak lies
// where two-body kinematics puts it, and its area is the thin-film yield.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "simulation/simulation_driver.h"
#include "li7_spectrum.h"
#include "sample_fixture.h"
#include "support/li7_reaction.h"

namespace vlk {
namespace {

using namespace testing;

constexpr double kTheta = 160.0;     // degrees
constexpr float kEp = 2000.0f;       // keV
constexpr float kNt = 20.0f;         // 1e15 at/cm2
constexpr double kMli7 = kMassLi7;
constexpr double kMp = kMassP;

TEST(NraExample, AlphaPeakAtTheKinematicEnergyWithTheThinFilmYield) {
    const ElementDef li7{3, static_cast<float>(kMli7), {{static_cast<float>(kMli7), 1.0f}}};
    SampleOptions o{.e0 = kEp, .theta = static_cast<float>(kTheta), .gain = 5.0f, .nch = 2048, .step = 0.5f};
    o.z_beam = 1;
    o.m_beam = static_cast<float>(kMp);
    o.beam_name = "1H";
    SimSample s({li7}, {{kNt, {1.0f}}}, o);
    Vlkcom& v = s.v;
    const std::vector<R33Point> pts = make_li7_reaction(v);
    ASSERT_EQ(pts.size(), 66u);
    ASSERT_EQ(v.geometry_setup.nr_el(1), 1);
    CALC_FUNCTION_IONG(v);

    double sum = 0, first = 0;
    for (int c = 1; c <= 2048; ++c) {
        sum += s.counts(c);
        first += s.counts(c) * (c - 0.5) * 5.0;
    }
    ASSERT_GT(sum, 0.0);
    const double e3 = alpha_energy(kEp, kTheta);
    // A 20e15 at/cm2 film slows the alphas by a few keV only.
    EXPECT_NEAR(first / sum, e3, 10.0);
    const double expected = 1e-21 / 1.6021765e-19 * kMicroCoulombPer1e13 * sigma_at(pts, kEp) * kNt;
    EXPECT_NEAR(sum, expected, 0.02 * expected);
}

}  // namespace
}  // namespace vlk
