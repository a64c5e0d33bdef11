// Spectra behind an absorber foil whose loss is constant, L keV for every particle faster than
// L (stopping that does not change with energy), against the spectrum without the foil carried
// through it: every particle arrives L keV lower, and those with L keV or less stay in the
// foil. Both a reaction spectrum (products from every depth of a thick film) and a
// backscattering one, behind a foil that some particles cross and one that stops them all.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "simulation/simulation_driver.h"
#include "sample_fixture.h"

namespace vlk {
namespace {

using namespace testing;

// The foil grid: 1000 points 4 keV apart from 0 keV, so that L on a grid point makes the
// table's loss min(E, L) exact between the points too.
constexpr float kFoilStep = 4.0f;

void constant_loss_foil(Vlkcom& v, float loss) {
    DetectorSetup& d = v.detector_setup;
    d.foil_on(1) = true;
    d.afoil(1) = kFoilStep;
    d.bfoil(1) = -kFoilStep;
    for (int j = 0; j <= v.run_constants.nfoil_energies; ++j) {
        const float e = d.bfoil(1) + static_cast<float>(j) * d.afoil(1);
        d.deltfoil(j, 1) = j == 0 ? 0.0f : std::min(e, loss);
    }
}

std::vector<double> spectrum(const SimSample& s) {
    std::vector<double> c(static_cast<std::size_t>(s.v.geometry_setup.nch(1)));
    for (std::size_t i = 0; i < c.size(); ++i) c[i] = s.counts(static_cast<int>(i) + 1);
    return c;
}

double total(const std::vector<double>& c) {
    double t = 0;
    for (double x : c) t += x;
    return t;
}

// The spectrum without the foil carried through a foil of loss `shift` channels: channel c
// takes what channel c + shift held; what lay at or below the loss is gone.
std::vector<double> carried(const std::vector<double>& bare, int shift) {
    std::vector<double> c(bare.size(), 0.0);
    for (std::size_t i = 0; i + static_cast<std::size_t>(shift) < bare.size(); ++i) c[i] = bare[i + static_cast<std::size_t>(shift)];
    return c;
}

// Compares the spectrum behind the foil with the carried-through one: the totals, every
// channel (but the `edge` lowest, where particles that keep less than a channel of the foil's
// loss arrive), and nothing above the carried spectrum's highest channel.
void expect_carried(const std::vector<double>& behind, const std::vector<double>& want, int edge) {
    const double n = total(want);
    ASSERT_GT(n, 0.0);
    double edge_counts = 0;
    for (int i = 0; i < edge; ++i) edge_counts += want[static_cast<std::size_t>(i)] + behind[static_cast<std::size_t>(i)];
    EXPECT_NEAR(total(behind), n, 1e-4 * n + edge_counts);
    std::size_t top = 0;
    for (std::size_t i = 0; i < want.size(); ++i)
        if (want[i] > 0.0) top = i;
    for (std::size_t i = static_cast<std::size_t>(edge); i < want.size(); ++i) {
        ASSERT_NEAR(behind[i], want[i], 1e-3 * want[i] + 1e-6 * n) << "channel " << i + 1;
    }
    for (std::size_t i = top + 1; i < behind.size(); ++i) ASSERT_EQ(behind[i], 0.0) << "channel " << i + 1;
}

// 20000e15 at/cm2 of silicon: a 1 MeV 4He beam stops inside, and the 3 MeV products of a
// made-up reaction (anra = cnra = 0, bnra = 3) leave it between some 2150 and 3000 keV.
SimSample reaction_film() {
    SimSample s({kSiliconDef}, {{20000.0f, {1.0f}}}, {.e0 = 1000.0f, .gain = 5.0f, .step = 20.0f});
    set_reaction(s, 0.0f, 3.0f, 0.0f, 250.0f);
    // The products' stopping table is the one built for the detected 4He: from 0 keV on.
    s.v.geometry_setup.onnstop(1) = 0.0f;
    s.v.geometry_setup.cnnstop(1) = s.v.geometry_setup.xnnstop(1);
    // The grid's lowest energy, that of a reaction spectrum's final synthesis.
    s.v.geometry_setup.emin_geo(1) = 0.5f;
    return s;
}

// The final synthesis, which notes for the run whether any product comes through the foil.
void final_synthesis(Vlkcom& v) {
    v.simulation.flag_final = true;
    v.synthesis_memory(1).products_front = 0.0f;
    v.synthesis_memory(1).products_pass = false;
    CALC_FUNCTION_IONG(v);
}

TEST(FoilCarriedSpectrum, ReactionProductsThatTheFoilStopsGiveNothing) {
    SimSample s = reaction_film();
    CALC_FUNCTION_IONG(s.v);
    const std::vector<double> bare = spectrum(s);
    ASSERT_GT(total(bare), 0.0);
    // 2500 keV (500 channels) stops the products of the deeper half of the film. The slab in
    // which they begin to stop puts its products between 0 keV and the last ones that come
    // through: a few counts too many in channel 1.
    constant_loss_foil(s.v, 2500.0f);
    final_synthesis(s.v);
    const std::vector<double> want = carried(bare, 500);
    ASSERT_LT(total(want), 0.9 * total(bare));
    expect_carried(spectrum(s), want, 2);
    EXPECT_TRUE(s.v.synthesis_memory(1).products_pass);
    // 3500 keV stops every product: no channel holds a count (a band over every channel
    // once came from the grid's points past the first stopped one, never carried).
    constant_loss_foil(s.v, 3500.0f);
    final_synthesis(s.v);
    for (double c : spectrum(s)) ASSERT_EQ(c, 0.0);
    EXPECT_FALSE(s.v.synthesis_memory(1).products_pass);
    EXPECT_NEAR(s.v.synthesis_memory(1).products_front, 3000.0f, 1.0f);
}

// 100e15 of gold on silicon, 2 MeV 4He at 165 degrees, 2 keV per channel. The silicon is of
// one isotope: the grid follows the element's energies, and the isotopes of another mass come
// out above or below them.
TEST(FoilCarriedSpectrum, BackscatteredParticlesThatTheFoilStopsGiveNothing) {
    const ElementDef silicon28{14, kM28Si, {{kM28Si, 1.0f}}};
    SimSample s({kGoldDef, silicon28}, {{100.0f, {1.0f, 0.0f}}, {30000.0f, {0.0f, 1.0f}}}, {.step = 20.0f});
    CALC_FUNCTION_IONG(s.v);
    const std::vector<double> bare = spectrum(s);
    // 1000 keV (500 channels) stops the silicon's deeper particles, not the gold's.
    constant_loss_foil(s.v, 1000.0f);
    CALC_FUNCTION_IONG(s.v);
    const std::vector<double> want = carried(bare, 500);
    ASSERT_LT(total(want), 0.8 * total(bare));
    // The grid of a backscattering spectrum ends at its last point that comes through: the
    // particles of the slab below it, which keep up to a slab's loss (some 4 keV), are not
    // made.
    expect_carried(spectrum(s), want, 3);
    constant_loss_foil(s.v, 2000.0f);
    CALC_FUNCTION_IONG(s.v);
    for (double c : spectrum(s)) ASSERT_EQ(c, 0.0);
}

}  // namespace
}  // namespace vlk
