// Backscattering spectra of a gold film and of thick silicon against the analytic thin-film
// yield, the surface height of a thick target and the kinematic edges.
#include <gtest/gtest.h>

#include <cmath>

#include "physics/stopping_grid.h"
#include "simulation/objective.h"
#include "simulation/simulation_driver.h"
#include "simulation/spectrum_rbs.h"
#include "depth/depth_grid.h"
#include "sample_fixture.h"

namespace vlk {
namespace {

using namespace testing;

// Laboratory Rutherford cross section, cm2/sr, beam (z1, m1) of energy e keV on (z2, m2).
double rutherford(int z1, double m1, int z2, double m2, double e, double theta_deg) {
    const double t = rad(theta_deg);
    const double r = m1 / m2 * std::sin(t);
    const double root = std::sqrt(1.0 - r * r);
    const double a = z1 * z2 * kE2 / (4.0 * e);
    return a * a * 4.0 / std::pow(std::sin(t), 4) * (root + std::cos(t)) * (root + std::cos(t)) / root;
}

double total_counts(const SimSample& s) {
    double sum = 0;
    for (int c = 1; c <= s.v.geometry_setup.nch(1); ++c) sum += s.counts(c);
    return sum;
}

void simulate(SimSample& s) {
    LAYERM(s.v, s.v.iong);
    SPCTRM(s.v, s.v.iong);
}

// 1e16 Au/cm2, 1e13 4He at 2000 keV into 1 msr at 165 degrees, normal incidence: Q Omega
// sigma N t = 836.9 counts without screening.
TEST(SpectrumOracles, ThinGoldFilmAreaIsTheRutherfordYield) {
    SimSample s({kGoldDef}, {{10.0f, {1.0f}}});
    simulate(s);
    const double expected = 1e13 * 1e-3 * rutherford(2, kHe4, 79, kAu197, 2000.0, 165.0) * 1e16;
    EXPECT_NEAR(expected / 836.9, 1.0, 0.001);
    EXPECT_NEAR(total_counts(s) / 836.9, 1.0, 0.003);
    EXPECT_NEAR(total_counts(s) / expected, 1.0, 0.001);
}

// The Andersen screening lowers the yield by its factor at the beam energy.
TEST(SpectrumOracles, AndersenScreeningLowersTheThinFilmYield) {
    SimSample bare({kGoldDef}, {{10.0f, {1.0f}}});
    SimSample screened({kGoldDef}, {{10.0f, {1.0f}}}, {.screening = Screening::kAndersen});
    simulate(bare);
    simulate(screened);
    const double z1 = 2;
    const double z2 = 79;
    const double ecm = 2000.0 * kAu197 / (kAu197 + kHe4);
    const double andersen_plain = 1.0 - 0.04873 * z1 * std::pow(z2, 4.0 / 3.0) / ecm;  // large-angle limit
    const double ratio = total_counts(screened) / total_counts(bare);
    EXPECT_LT(ratio, 1.0);
    EXPECT_NEAR(ratio, andersen_plain, 0.002);
}

// An element that takes the detector resolution alone in a spectrum that convolves
// straggling is folded isotope by isotope while the element's sum is built; the fold keeps
// the area, so the film's yield is the unfolded one, for one isotope and for three.
TEST(SpectrumOracles, ResolutionFoldedPerIsotopeKeepsTheYield) {
    for (const ElementDef& el : {kGoldDef, kSiliconDef}) {
        SimSample plain({el}, {{10.0f, {1.0f}}});
        SimSample folded({el}, {{10.0f, {1.0f}}});
        folded.v.geo_params.exp_par(exp_slot::kFwhm, 1) = 15.0f;
        folded.v.spread_setup.stragg_state(1) = StragglingState::kStraggling;  // the element stays kDetector
        simulate(plain);
        simulate(folded);
        ASSERT_GT(total_counts(plain), 0.0) << el.z;
        EXPECT_NEAR(total_counts(folded) / total_counts(plain), 1.0, 1e-4) << el.z;
    }
}

// Thick silicon: the height just below the surface edge is Q Omega sigma(E0) x gain / [eps]0.
TEST(SpectrumOracles, ThickSiliconSurfaceHeight) {
    const ElementDef si{14, 28.0855f, {{28.0855f, 1.0f}}};
    SampleOptions o;
    o.gain = 1.0f;
    o.offset = 500.0f;
    SimSample s({si}, {{20000.0f, {1.0f}}}, o);
    simulate(s);
    const double k = elastic_k(kHe4, 28.0855, 165.0);
    const double e0 = 2000.0;
    const double s_in = stopping_at(s.v, 1, 2000.0f, 1, 1);
    const double s_out = stopping_at(s.v, 1, static_cast<float>(k * e0), 1, 2);
    const double eps0 = (k * s_in + s_out / std::fabs(std::cos(15.0 * kPiD / 180.0))) / 1000.0;  // keV per 1e15
    const double height = 1e13 * 1e-3 * rutherford(2, kHe4, 14, 28.0855, e0, 165.0) * 1e15 * 1.0 / eps0;
    const int edge = static_cast<int>(std::ceil(k * e0 - 500.0));
    EXPECT_NEAR(s.counts(edge - 3) / height, 1.0, 0.01);
}

// The last channel with counts holds K E0 for the gold film; the silicon under it starts
// at K_Si times the beam energy behind the film, less the film's loss on the way out.
TEST(SpectrumOracles, SurfaceEdgesAtKinematicEnergies) {
    SimSample s({kGoldDef, {14, 28.0855f, {{28.0855f, 1.0f}}}}, {{10.0f, {1.0f, 0.0f}}, {5000.0f, {0.0f, 1.0f}}});
    simulate(s);
    const double gain = s.gain();
    const int au_edge = static_cast<int>(std::ceil(elastic_k(kHe4, kAu197, 165.0) * 2000.0 / gain));
    EXPECT_GT(s.counts(au_edge), 0.0f);
    EXPECT_EQ(s.counts(au_edge + 1), 0.0f);
    const double k_si = elastic_k(kHe4, 28.0855, 165.0);
    const double behind = 2000.0 - 10.0 * stopping_at(s.v, 1, 2000.0f, 1, 1) / 1000.0;
    const double out = k_si * behind - 10.0 * stopping_at(s.v, 1, static_cast<float>(k_si * behind), 1, 2) /
                                           1000.0 / std::cos(15.0 * kPiD / 180.0);
    int si_top = 0;
    for (int c = 1; c < au_edge - 20; ++c)
        if (s.counts(c) > 0.0f) si_top = c;
    EXPECT_LE(std::fabs(si_top - out / gain), 1.0);
}

// The figure of merit of a spectrum against itself is 0; with one channel changed by d it
// is d^2 / variance, divided by points x spectra when normalised.
TEST(SpectrumOracles, FigureOfMeritAgainstItselfAndOneChangedChannel) {
    SimSample s({kGoldDef}, {{10.0f, {1.0f}}});
    Vlkcom& v = s.v;
    v.run_options.x2_plain = true;
    v.simulation.layer_penalty_ref = 100.0f;
    v.run_options.schedule.layer_penalty = 0.0f;
    float x2 = -1;
    NXRIDODA(v, x2);
    const int n = v.geometry_setup.nch(1);
    for (int c = 1; c <= n; ++c) {
        v.fit_target.mcmcdata(c, 1) = v.spectrum_set.totspc(c, 1);
        v.fit_target.mcmcvar(c, 1) = std::max(v.spectrum_set.totspc(c, 1), 1.0f);
    }
    NXRIDODA(v, x2);
    EXPECT_EQ(x2, 0.0f);
    const int au_edge = static_cast<int>(std::ceil(elastic_k(kHe4, kAu197, 165.0) * 2000.0 / s.gain()));
    const int c = au_edge - 1;
    v.fit_target.mcmcdata(c, 1) += 7.0f;
    NXRIDODA(v, x2);
    EXPECT_FLOAT_EQ(x2, 49.0f / v.fit_target.mcmcvar(c, 1));
    v.run_options.x2_normalised = true;
    v.simulation.nspec_eff = 1.0f;
    NXRIDODA(v, x2);
    EXPECT_FLOAT_EQ(x2, 49.0f / v.fit_target.mcmcvar(c, 1) / static_cast<float>(n));
    EXPECT_EQ(v.iong, 1);  // the current position stays the caller's
}

}  // namespace
}  // namespace vlk
