// Layers of gamma-distributed thickness: the combinations of thickness points simulated side
// by side in threads give what the serial recursion gives, bit for bit (spectra, element
// spectra, window shifts, the work the synthesis leaves, figure of merit), over evaluations
// between which a fit moves a thickness and a roughness width. On the RBS and NRA examples
// with rough layers (one spectrum: the points in threads) and on three RBS spectra, whose
// evaluation runs the points of each spectrum in threads, and whose all-spectra simulation
// runs the points of every spectrum in threads. Each thread simulates on the view of the
// caller's set-up with its own model, work, derived tables and results. Run under
// ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "simulation/gamma_threads.h"
#include "simulation/objective.h"
#include "simulation/simulation_driver.h"
#include "support/objective_sample.h"
#include "support/threads_setting.h"

namespace vlk {
namespace {

using testing::ThreadsSetting;

struct Case {
    const char* name;
    const char* folder;
    const char* batch;
    std::vector<std::pair<std::string, std::string>> files;
};

// Roughness model 1 on every layer; the profiles give the widths (1e15 at/cm2).
const std::string kRough = "rough\n1 0 0\n0 0\n0 0\n0 0\n";
const std::string kAuSio2Si = "1 100000\n3\nAu\n0 0\n0 0\nSiO2\n0 0\n0 0\nSi\n0 0\nS\n" + kRough;
const std::string kLiFSi = "1 100000\n3\n7Li\n0 0\n0 0\nF\n0 0\n0 0\nSi\n0 0\nS\n" + kRough;

std::vector<Case> cases() {
    return {{"rbs", "rbs", "ausio2si",
             {{"ausio2si.str", kAuSio2Si}, {"vlk.prf", "3\n30 1 0 0 12\n6500 0 1 0 300\n20000 0 0 1 0\n"}}},
            {"nra", "nra", "lif", {{"lif.str", kLiFSi}, {"vlk.prf", "2\n200 0.5 0.5 0 60\n50000 0 0 1 0\n"}}},
            {"three-spectra", "rbs", "ausio2si",
             {{"ausio2si.str", kAuSio2Si},
              {"vlk.prf", "3\n30 1 0 0 12\n6500 0 1 0 0\n20000 0 0 1 0\n"},
              {"ausio2si.spc", testing::kThreeRbsSpectra}}}};
}

void expect_same(const Vlkcom& serial, const Vlkcom& threaded) {
    EXPECT_TRUE(serial.spectrum_set.totspc == threaded.spectrum_set.totspc);
    EXPECT_TRUE(serial.spectrum_set.totspc_tot == threaded.spectrum_set.totspc_tot);
    EXPECT_TRUE(serial.partial_spectra.partial == threaded.partial_spectra.partial);
    EXPECT_TRUE(serial.spectrum_set.chig == threaded.spectrum_set.chig);
    EXPECT_TRUE(serial.synthesis_memory == threaded.synthesis_memory);
    EXPECT_TRUE(serial.gamma_thickness == threaded.gamma_thickness);
    EXPECT_TRUE(serial.depth_slab.amnt == threaded.depth_slab.amnt);
    EXPECT_TRUE(serial.model() == threaded.model());
}

TEST(GammaPointThreads, PointsInThreadsGiveTheSerialResultsBitForBit) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        testing::ObjectiveSample sample(c.folder, c.batch, c.files);
        Vlkcom serial = sample.v;
        Vlkcom threaded = sample.v;
        serial.simulation.worker_pool.enabled = false;
        const ThreadsSetting four("4");
        const int ngeom = sample.v.sizing.ngeom(1);
        int gamma_layers = 0;
        for (int l = 1; l <= sample.v.sample.nlay; ++l) gamma_layers += sample.v.sample_layer.flag_gamma_thick(l);
        ASSERT_GE(gamma_layers, 1);
        struct Step {
            const char* what;
            void (*move)(Vlkcom&);
        };
        const Step steps[] = {{"as set up", [](Vlkcom&) {}},
                              {"first layer thicker and wider", [](Vlkcom& v) {
                                   v.sample_layer.thick(1) *= 1.1f;
                                   v.sample_layer.roughpar(1, 1) *= 1.3f;
                               }}};
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            s.move(serial);
            s.move(threaded);
            // An evaluation averages the element spectra over the points only in the final
            // synthesis: a fit's evaluations leave them bit for bit as they were.
            const FArray<float, 3> before = serial.partial_spectra.partial;
            const float a = testing::evaluate(serial);
            EXPECT_TRUE(serial.partial_spectra.partial == before);
            const float b = testing::evaluate(threaded);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(b));
            EXPECT_GT(a, 0.0f);
            if (ngeom == 1) {
                expect_same(serial, threaded);
                continue;
            }
            // Several spectra: one after another, each with its points in threads; the
            // element spectra, which no synthesis but the final one makes, are the caller's as
            // they were. Then every spectrum at each combination of points, as the Markov
            // chain's side simulations run them, with the points in threads.
            EXPECT_TRUE(serial.spectrum_set.totspc == threaded.spectrum_set.totspc);
            EXPECT_TRUE(serial.synthesis_memory == threaded.synthesis_memory);
            EXPECT_TRUE(serial.partial_spectra.partial == threaded.partial_spectra.partial);
            threaded.spectrum_set.totspc_tot = serial.spectrum_set.totspc_tot;
            CALC_FUNCTION(serial);
            CALC_FUNCTION(threaded);
            expect_same(serial, threaded);
        }
        // The points ran in threads, the serial state's never.
        EXPECT_EQ(thickness_point_threads(serial), 1);
        EXPECT_GE(thickness_point_threads(threaded), 2);
    }
}

}  // namespace
}  // namespace vlk
