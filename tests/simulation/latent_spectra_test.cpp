// Latent spectra of the chain's linear model, on the bundled Au/SiO2/Si backscattering
// example (detector resolution folded over the whole spectrum): the sum over layers and
// elements of the atomic fraction times the latent spectrum rebuilds the simulated
// spectrum; the simulation itself is the same bit for bit with the latent switch on or off;
// a layer without an element has no latent spectrum of it; the dump files hold the yields
// before the division.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "datamodel/file_names.h"
#include "simulation/latent_spectra.h"
#include "simulation/simulation_driver.h"
#include "support/objective_sample.h"

namespace vlk {
namespace {

// The chain asks for the latent tables through its settings file; the oxide layer carries
// some gold so that two layers hold gold and one layer three elements.
const std::vector<std::pair<std::string, std::string>> kLatentSample = {
    {"mcmc.bi", "1 2 0 0\n"},
    {"vlk.prf", "3\n30 1 0 0\n6500 0.05 0.95 0\n20000 0 0 1\n"},
};

void simulate_with_latent(Vlkcom& v) {
    v.latent.latent_on = true;
    CALC_FUNCTION(v);
    v.latent.latent_on = false;
}

// back + sum over flagged layers and elements of amnt(e, l) b_ijk(g, e, l, c).
float linear_model(const Vlkcom& v, int g, int c) {
    const PartialSpectra& ps = v.partial_spectra;
    double y = v.spectrum_set.back(c, g);
    for (int l = 1; l <= v.sample.nlay; ++l)
        for (int e = 1; e <= v.sizing.nels; ++e)
            if (ps.layer_el_latent(g, e, l) && c >= ps.b_ijk_lim(g, e, l, 1) && c <= ps.b_ijk_lim(g, e, l, 2))
                y += static_cast<double>(v.depth_slab.amnt(e, l)) * ps.b_ijk(g, e, l, c);
    return static_cast<float>(y);
}

// Largest |model - totspc| over channels from..to, relative to the spectrum's height.
float worst_misfit(const Vlkcom& v, int g, int from, int to) {
    float top = 0, worst = 0;
    for (int c = from; c <= to; ++c) top = std::max(top, v.spectrum_set.totspc(c, g));
    for (int c = from; c <= to; ++c)
        worst = std::max(worst, std::fabs(linear_model(v, g, c) - v.spectrum_set.totspc(c, g)));
    return worst / top;
}

// The example spreads its yields with straggling in the depth convolution; without
// straggling the detector resolution folds the whole spectrum, and the latent spectra.
void detector_resolution_only(Vlkcom& v) {
    v.spread_setup.stragg_state(1) = StragglingState::kDetector;
    for (int e = 1; e <= v.sizing.nels; ++e) v.depth_tables.depth_mode(1, e) = DepthMode::kNone;
}

TEST(LatentSpectra, FractionsTimesLatentSpectraRebuildTheSimulatedSpectrum) {
    for (const bool straggling : {true, false}) {
        SCOPED_TRACE(straggling ? "straggling" : "detector resolution only");
        testing::ObjectiveSample sample("rbs", "ausio2si", kLatentSample);
        Vlkcom& v = sample.v;
        ASSERT_TRUE(v.partial_spectra.b_ijk.allocated());
        ASSERT_EQ(v.spread_setup.stragg_state(1), StragglingState::kStraggling);
        if (!straggling) detector_resolution_only(v);
        simulate_with_latent(v);
        // The fitted channels, from beyond the kernel's reach of the first one (below it
        // the latent spectra are cut, see below).
        const ChannelSpan w = v.geometry_setup.window_span(1);
        const int from = w.lo + v.synthesis_memory(1).low_shift + v.synthesis_memory(1).kernel_half_width;
        EXPECT_LT(worst_misfit(v, 1, from, w.hi), 2e-5f);
    }
}

TEST(LatentSpectra, TheReactionElementsLatentSpectraRebuildTheReactionSpectrum) {
    testing::ObjectiveSample sample("nra", "lif", {{"mcmc.bi", "1 2 0 0\n"}});
    Vlkcom& v = sample.v;
    ASSERT_TRUE(v.geometry_setup.is_nra(1));
    simulate_with_latent(v);
    const int e = v.geometry_setup.nr_el(1);
    bool any = false;
    for (int l = 1; l <= v.sample.nlay; ++l) any = any || v.partial_spectra.layer_el_latent(1, e, l);
    ASSERT_TRUE(any);
    const ChannelSpan w = v.geometry_setup.window_span(1);
    EXPECT_LT(worst_misfit(v, 1, w.lo, w.hi), 2e-5f);
}

TEST(LatentSpectra, EveryElementOfALayerHasItsLatentSpectrum) {
    testing::ObjectiveSample sample("rbs", "ausio2si", kLatentSample);
    Vlkcom& v = sample.v;
    simulate_with_latent(v);

    // Only the elements present in a layer have a latent spectrum there.
    const PartialSpectra& ps = v.partial_spectra;
    int flagged = 0;
    for (int l = 1; l <= v.sample.nlay; ++l)
        for (int e = 1; e <= v.sizing.nels; ++e) {
            EXPECT_EQ(ps.layer_el_latent(1, e, l), v.depth_slab.amnt(e, l) > 0.0f) << e << " " << l;
            flagged += ps.layer_el_latent(1, e, l) ? 1 : 0;
        }
    EXPECT_EQ(flagged, 1 + 3 + 1);
}

TEST(LatentSpectra, AShiftedFirstFittedChannelOnlyCutsTheYieldFromBelowIt) {
    testing::ObjectiveSample sample("rbs", "ausio2si", kLatentSample);
    Vlkcom& v = sample.v;
    detector_resolution_only(v);
    // Inside a chain the low shift stays as the fit left it.
    v.sample.mcmc_running = true;
    const int shift = 7;
    v.synthesis_memory(1).low_shift = shift;
    simulate_with_latent(v);
    const ChannelSpan w = v.geometry_setup.window_span(1);
    const int c0 = w.lo + shift;
    const int h = v.synthesis_memory(1).kernel_half_width;
    const PartialSpectra& ps = v.partial_spectra;
    for (int l = 1; l <= v.sample.nlay; ++l)
        for (int e = 1; e <= v.sizing.nels; ++e)
            if (ps.layer_el_latent(1, e, l)) {
                EXPECT_GE(ps.b_ijk_lim(1, e, l, 1), c0);
            }
    // Beyond the kernel's reach of the cut, the model is whole again.
    EXPECT_LT(worst_misfit(v, 1, c0 + h, w.hi), 2e-5f);
}

TEST(LatentSpectra, AWindowEndingInsideThePeakKeepsTheYieldOfItsLastChannels) {
    testing::ObjectiveSample sample("rbs", "ausio2si", kLatentSample);
    Vlkcom& v = sample.v;
    detector_resolution_only(v);
    CALC_FUNCTION(v);
    GeometrySetup& gs = v.geometry_setup;
    int top = gs.window_span(1).lo;
    for (int c = top; c <= gs.window_span(1).hi; ++c)
        if (v.spectrum_set.totspc(c, 1) > v.spectrum_set.totspc(top, 1)) top = c;
    gs.roi_hi(1, gs.nroi(1)) = top;  // the last window ends on the gold peak's highest channel
    ASSERT_GE(top, gs.roi_lo(1, gs.nroi(1)));
    simulate_with_latent(v);
    // From beyond the kernel's reach of the first fitted channel (below it the latent
    // spectra are cut, as the test above shows).
    const int from = gs.window_span(1).lo + v.synthesis_memory(1).low_shift + v.synthesis_memory(1).kernel_half_width;
    ASSERT_LT(from, top);
    EXPECT_LT(worst_misfit(v, 1, from, top), 2e-5f);
}

TEST(LatentSpectra, TheSimulationIsTheSameBitForBitAndTheTablesUntouchedWhenTheSwitchIsOff) {
    testing::ObjectiveSample sample("rbs", "ausio2si", kLatentSample);
    Vlkcom& v = sample.v;
    CALC_FUNCTION(v);
    const FArray<float, 2> plain = v.spectrum_set.totspc;
    for (int l = 1; l <= v.sample.nlay; ++l)
        for (int e = 1; e <= v.sizing.nels; ++e)
            for (int c = 1; c <= v.geometry_setup.nch(1); ++c) ASSERT_EQ(v.partial_spectra.b_ijk(1, e, l, c), 0.0f);
    simulate_with_latent(v);
    EXPECT_TRUE(v.spectrum_set.totspc == plain);
    CALC_FUNCTION(v);
    EXPECT_TRUE(v.spectrum_set.totspc == plain);
}

TEST(LatentSpectra, DumpFilesHoldEachRangeBeforeItsDivision) {
    testing::ObjectiveSample sample("rbs", "ausio2si", kLatentSample);
    Vlkcom& v = sample.v;
    v.simulation.notes = SimulationNotes{};
    v.latent.latent_dump_on = true;
    simulate_with_latent(v);
    v.latent.latent_dump_on = false;
    const PartialSpectra& ps = v.partial_spectra;
    // Gold is element 1 and the oxide layer 2 holds it.
    int e = 0;
    for (int k = 1; k <= v.sizing.nels; ++k)
        if (v.sample_element.el_name(k).starts_with("Au")) e = k;
    ASSERT_GT(e, 0);
    const std::string name = batch_prefix(v) + "e" + I3_2_A2(1) + I3_2_A2(1) + I3_2_A2(e) + I3_2_A2(2) + ".dat";
    EXPECT_EQ(name.substr(0, 4), "ause");
    const SimulationNotes::DiagnosticFile* file = nullptr;
    for (const auto& f : v.simulation.notes.files)
        if (f.name == name) file = &f;
    ASSERT_NE(file, nullptr);
    // One dump per flagged layer and element.
    EXPECT_EQ(v.simulation.notes.files.size(), 5u);
    std::istringstream in(file->text);
    int c = 0, lines = 0;
    float y = 0;
    const float a = v.depth_slab.amnt(e, 2);
    while (in >> c >> y) {
        EXPECT_EQ(c, ps.b_ijk_lim(1, e, 2, 1) + lines);
        EXPECT_NEAR(y, ps.b_ijk(1, e, 2, c) * a, 1e-5f * std::max(1.0f, std::fabs(y)));
        ++lines;
    }
    EXPECT_EQ(lines, ps.b_ijk_lim(1, e, 2, 2) - ps.b_ijk_lim(1, e, 2, 1) + 1);
}

}  // namespace
}  // namespace vlk
