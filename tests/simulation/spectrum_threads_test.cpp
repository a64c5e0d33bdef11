// The spectra of one sample simulated in several threads give what the serial run gives, bit
// for bit: spectra, partial spectra, window shifts and figure of merit, over a run of
// evaluations in which a fit moves the model and flags only some spectra, and with a serial
// evaluation in between. Run under ThreadSanitizer in CI, which also reports any memory the
// threads share and write.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "simulation/objective.h"
#include "simulation/spectrum_workers.h"
#include "support/objective_sample.h"
#include "support/threads_setting.h"

namespace vlk {
namespace {

using testing::ThreadsSetting;

float evaluate(Vlkcom& v, const std::vector<int>& flagged) {
    for (int g = 1; g <= v.sizing.ngeom(1); ++g) v.geometry_setup.recalc(g) = false;
    for (int g : flagged) v.geometry_setup.recalc(g) = true;
    float x2 = 0;
    NXRIDODA(v, x2);
    return x2;
}

struct Step {
    const char* what;
    std::function<void(Vlkcom&)> move;
    std::vector<int> flagged;
};

// The serial and the threaded state through the same steps, compared after each.
void expect_threads_match_serial(const std::vector<Step>& steps) {
    testing::ObjectiveSample sample("rbs", "ausio2si", {{"ausio2si.spc", testing::kThreeRbsSpectra}});
    ASSERT_EQ(sample.v.sizing.ngeom(1), 3);
    Vlkcom serial = sample.v;
    Vlkcom threaded = sample.v;
    serial.simulation.worker_pool.enabled = false;
    {
        const ThreadsSetting one("1");
        EXPECT_EQ(spectrum_thread_count(serial), 1);
    }
    const ThreadsSetting three("3");
    EXPECT_EQ(spectrum_thread_count(threaded), 3);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.move(serial);
        s.move(threaded);
        const float a = evaluate(serial, s.flagged);
        const float b = evaluate(threaded, s.flagged);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(b));
        EXPECT_TRUE(serial.spectrum_set.totspc == threaded.spectrum_set.totspc);
        EXPECT_TRUE(serial.spectrum_set.chig == threaded.spectrum_set.chig);
        EXPECT_TRUE(serial.partial_spectra.partial == threaded.partial_spectra.partial);
        EXPECT_TRUE(serial.synthesis_memory == threaded.synthesis_memory);
        EXPECT_TRUE(serial.model() == threaded.model());
        EXPECT_GT(a, 0.0f);
    }
    // The spectra differ (the charges do), so a mix-up of two spectra would show.
    EXPECT_NE(serial.spectrum_set.chig(1), serial.spectrum_set.chig(2));
}

TEST(SpectrumThreads, SeveralThreadsGiveTheSerialResultsBitForBit) {
    expect_threads_match_serial({
        {"every spectrum", [](Vlkcom&) {}, {1, 2, 3}},
        {"first layer thicker", [](Vlkcom& v) { v.sample_layer.thick(1) *= 1.1f; }, {1, 2, 3}},
        {"resolution wider, two spectra", [](Vlkcom& v) {
             for (int g = 1; g <= 3; ++g) v.geo_params.exp_par(exp_slot::kFwhm, g) *= 1.3f;
         }, {2, 3}},
        {"one spectrum, serially", [](Vlkcom& v) { v.sample_layer.thick(2) *= 0.9f; }, {2}},
        {"gain moved", [](Vlkcom& v) {
             for (int g = 1; g <= 3; ++g) v.geo_params.exp_par(exp_slot::kGain, g) *= 1.01f;
         }, {1, 2, 3}},
    });
}

// Evaluations that flag more spectra than any before them use a thread that was idle so
// far: it must start with the next evaluation, not at once beside the caller.
TEST(SpectrumThreads, MoreSpectraFlaggedThanBeforeUseTheIdleThreadInStep) {
    expect_threads_match_serial({
        {"two spectra", [](Vlkcom&) {}, {2, 3}},
        {"two spectra, first layer thicker", [](Vlkcom& v) { v.sample_layer.thick(1) *= 1.1f; }, {2, 3}},
        {"every spectrum", [](Vlkcom& v) { v.sample_layer.thick(2) *= 0.9f; }, {1, 2, 3}},
        {"every spectrum again", [](Vlkcom& v) { v.sample_layer.thick(1) *= 0.95f; }, {1, 2, 3}},
    });
}

}  // namespace
}  // namespace vlk
