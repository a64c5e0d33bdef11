// Two simulations, each with its own copy of the state (model, set-up, work), run in two
// threads at once and give bit for bit what they give one after the other. Run under
// ThreadSanitizer in CI, which also reports any memory the two share and write.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <thread>

#include "simulation/objective.h"
#include "support/objective_sample.h"

namespace vlk {
namespace {

struct Outcome {
    float x2 = 0;
    FArray<float, 2> totspc;
    FArray<LineRecord, 2> lines;
};

Outcome evaluate(Vlkcom& v) {
    for (int g = 1; g <= v.sizing.ngeom(1); ++g) v.fit_flags.recalc(g) = true;
    Outcome o;
    NXRIDODA(v, o.x2);
    o.totspc = v.spectrum_set.totspc;
    o.lines = v.spectrum_set.PIXEFIT;
    return o;
}

// Two models a fit might hold at once: the first layer thicker, or the charge lower and
// the second layer thinner.
void move_a(Vlkcom& v) { v.sample_layer.thick(1) *= 1.1f; }
void move_b(Vlkcom& v) {
    v.geo_params.exp_par(4, 1) *= 0.9f;
    if (v.sample.nlay >= 2) v.sample_layer.thick(2) *= 0.8f;
}

TEST(ObjectiveThreads, TwoModelsInTwoThreadsGiveTheirSerialResults) {
    for (const auto& [folder, batch] : {std::pair{"rbs", "ausio2si"}, std::pair{"pixe", "steel"}}) {
        SCOPED_TRACE(folder);
        testing::ObjectiveSample sample(folder, batch);
        evaluate(sample.v);

        Vlkcom a = sample.v;
        Vlkcom b = sample.v;
        move_a(a);
        move_b(b);
        Vlkcom a2 = a;
        Vlkcom b2 = b;
        const Outcome serial_a = evaluate(a);
        const Outcome serial_b = evaluate(b);

        Outcome par_a, par_b;
        std::thread ta([&] { par_a = evaluate(a2); });
        std::thread tb([&] { par_b = evaluate(b2); });
        ta.join();
        tb.join();

        EXPECT_EQ(std::bit_cast<std::uint32_t>(par_a.x2), std::bit_cast<std::uint32_t>(serial_a.x2));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(par_b.x2), std::bit_cast<std::uint32_t>(serial_b.x2));
        EXPECT_TRUE(par_a.totspc == serial_a.totspc);
        EXPECT_TRUE(par_b.totspc == serial_b.totspc);
        EXPECT_TRUE(par_a.lines == serial_a.lines);
        EXPECT_TRUE(par_b.lines == serial_b.lines);
        // The two models are different, so the test would see a mix-up of their results.
        EXPECT_NE(serial_a.x2, serial_b.x2);
    }
}

}  // namespace
}  // namespace vlk
