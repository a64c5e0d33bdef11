// Poisson noise on a simulated spectrum: each channel of each backscattering, recoil or
// reaction spectrum is replaced by a Poisson deviate of the noiseless count, drawn channel
// by channel and spectrum by spectrum from one random sequence. The state's simulation draws
// from the run's sequence; the simulation on a view draws from the sequence handed to it
// and leaves the run's alone (the view's run settings are const).
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "simulation/simulation_driver.h"
#include "support/objective_sample.h"
#include "toolbox/random.h"

namespace vlk {
namespace {

std::uint32_t noise_bits(float x) { return std::bit_cast<std::uint32_t>(x); }

void expect_same_sequence(const RandomSeeds& a, const RandomSeeds& b) {
    EXPECT_EQ(a.seed1, b.seed1);
    EXPECT_EQ(a.seed2, b.seed2);
    EXPECT_EQ(a.rgauss_has_saved, b.rgauss_has_saved);
    EXPECT_EQ(noise_bits(a.rgauss_saved), noise_bits(b.rgauss_saved));
}

// The noisy spectra `noisy` are the noiseless ones `clean` with every channel of every noisy
// technique drawn in order from `expected`, which ends where the draws leave it.
void expect_drawn_in_order(const Vlkcom& v, const FArray<float, 2>& clean, const FArray<float, 2>& noisy,
                           RandomSeeds& expected) {
    const GeometrySetup& gs = v.geometry_setup;
    for (int g = 1; g <= v.sizing.ngeom(1); ++g) {
        ASSERT_EQ(v.batch_entry.link1(1, g), 0) << "a linked spectrum sums noisy columns";
        const bool noisy_technique = gs.is_rbs(g) || gs.is_erda(g) || gs.is_nra(g);
        int moved = 0;
        for (int c = 1; c <= gs.nch(g); ++c) {
            const float want = noisy_technique ? RPOISSON(expected, clean(c, g)) : clean(c, g);
            ASSERT_EQ(noise_bits(noisy(c, g)), noise_bits(want)) << "spectrum " << g << " channel " << c;
            if (noisy(c, g) != clean(c, g)) ++moved;
        }
        if (noisy_technique) {
            EXPECT_GT(moved, 10) << "spectrum " << g;
        }
    }
}

TEST(PoissonNoise, EveryChannelIsDrawnInOrderFromTheRunsSequenceOrTheOneHandedToTheView) {
    struct Case {
        const char* folder;
        const char* batch;
    };
    for (const Case c : {Case{"rbs", "ausio2si"}, Case{"erda", "erda"}, Case{"nra", "lif"}}) {
        SCOPED_TRACE(c.folder);
        testing::ObjectiveSample sample(c.folder, c.batch);
        Vlkcom& v = sample.v;
        v.run_options.poisson_noise = false;
        testing::evaluate(v);
        const FArray<float, 2> clean = v.spectrum_set.totspc;
        v.run_options.poisson_noise = true;

        // The state's objective: the run's sequence. (A synthesis writes the channels of its
        // windows only, so each noisy run starts from the noiseless spectra.)
        RandomSeeds expected = v.run_constants;
        v.spectrum_set.totspc = clean;
        testing::evaluate(v);
        expect_drawn_in_order(v, clean, v.spectrum_set.totspc, expected);
        expect_same_sequence(v.run_constants, expected);

        // The view: a sequence of its own, some way along; the run's stays where it is.
        RandomSeeds own = v.run_constants;
        for (int i = 0; i < 17; ++i) R(own);
        expected = own;
        const RandomSeeds run = v.run_constants;
        const SampleObjective ob = sample_objective(v);
        v.spectrum_set.totspc = clean;
        CALC_TOTSPC(ob, v.fit_flags.recalc, CallerResources{*v.platform, own});
        expect_drawn_in_order(v, clean, v.spectrum_set.totspc, expected);
        expect_same_sequence(own, expected);
        expect_same_sequence(v.run_constants, run);
    }
}

}  // namespace
}  // namespace vlk
