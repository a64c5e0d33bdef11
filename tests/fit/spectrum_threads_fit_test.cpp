// A fit of a sample with three spectra whose spectra are simulated in three threads ends
// exactly where the serial fit ends, although its moves rebuild tables (the stopping tables
// of fitted stopping coefficients, the straggling tables of every temperature) that the
// threads derive tables of their own from. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fit/annealing.h"
#include "fit/experiment_limits.h"
#include "fit/gridls.h"
#include "fit/recalc.h"
#include "fit/transit.h"
#include "simulation/spectrum_workers.h"
#include "support/objective_sample.h"
#include "support/short_annealing.h"
#include "support/spectrum_threads_steps.h"

namespace vlk {
namespace {

struct FitOutcome {
    std::vector<std::string> console;
    FittedModel model;
    FArray<float, 2> totspc;
    FArray<float, 3> stopping;
    float x2best = 0;
    int spectrum_threads = 0;
    bool stopping_moved = false;
    int evaluations = 0;
};

int silicon(const Vlkcom& v) {
    for (int e = 1; e <= v.sizing.nels; ++e)
        if (v.sample_element.z2(e) == 14) return e;
    return 0;
}

// A short annealing of the three spectra with VLK_THREADS set to `threads`. Each trial move
// is the program's own plus a move of the fitted stopping coefficients of silicon, after
// which the stopping tables of every spectrum are rebuilt.
FitOutcome short_fit(const char* threads) {
    ::setenv("VLK_THREADS", threads, 1);
    FitOutcome out;
    {
        testing::ObjectiveSample s("rbs", "ausio2si", {{"ausio2si.spc", testing::kThreeRbsSpectra}});
        Vlkcom& v = s.v;
        EXPECT_EQ(v.sizing.ngeom(1), 3);
        const int si = silicon(v);
        EXPECT_GT(si, 0);
        StoppingFit& f = v.stopping_fit;
        f.stop_fitted = true;
        f.stop_fit_index = si;
        f.stop_fit_geo = 1;
        f.stop_fit_leg = 1;
        TAKE_FITTED_TABLES(v);
        RECALC_STOP(v, si);
        const FArray<float, 3> before = v.derived_tables.fitted_stopping;

        testing::set_first_preset(v, 5);
        v.run_options.x2_normalised = false;
        v.run_options.fit_thickness = v.run_options.fit_composition = 1;
        AnnealHooks hooks;
        hooks.fom = [&out](Vlkcom& w) {
            ++out.evaluations;
            return sample_figure_of_merit(w);
        };
        hooks.move = [si](Vlkcom& w) {
            TRANSIT(w);
            FArray<float, 1>& c = w.fitted_tables.mcoeff_fit;
            const int k = 1 + static_cast<int>(4.0f * R(w));
            c(k) = c(k) * (1.0f + 0.05f * RGAUSS(w));
            RECALC_STOP(w, si);
        };
        hooks.write = [](Vlkcom&, float) {};
        // A short schedule from the example's profile: a few temperatures of a few moves.
        INIT_NXRIDODA(v);
        testing::set_short_schedule(v, hooks);
        INIT_NXRIDODA(v);
        s.console->console.clear();
        float t = 0;
        SIMANN(v, t, hooks);
        out.console = s.console->console_lines();
        out.model = v.model();
        out.totspc = v.spectrum_set.totspc;
        out.stopping = v.derived_tables.fitted_stopping;
        out.x2best = v.fit_run.x2best;
        out.spectrum_threads = spectrum_thread_count(v);
        out.stopping_moved = !(v.derived_tables.fitted_stopping == before);
    }
    ::unsetenv("VLK_THREADS");
    return out;
}

TEST(FitSpectrumThreads, FitWithSetupMovesInThreeThreadsEqualsTheSerialFit) {
    const FitOutcome serial = short_fit("1");
    const FitOutcome parallel = short_fit("3");
    EXPECT_EQ(serial.spectrum_threads, 1);
    EXPECT_EQ(parallel.spectrum_threads, 3);
    // The moves reached the tables: the fit ends on other stopping tables than it began with.
    EXPECT_TRUE(serial.stopping_moved);
    ASSERT_FALSE(serial.console.empty());
    EXPECT_EQ(parallel.evaluations, serial.evaluations);
    EXPECT_EQ(parallel.console, serial.console);
    EXPECT_TRUE(parallel.model == serial.model);
    EXPECT_TRUE(parallel.stopping == serial.stopping);
    EXPECT_TRUE(parallel.totspc == serial.totspc);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(parallel.x2best), std::bit_cast<std::uint32_t>(serial.x2best));
}

// Experiment parameter `slot` of spectrum g moved by `by` through its limits, as a fit's
// move does (the limits opened around it first).
void move_experiment(Vlkcom& v, int slot, int g, float by) {
    float& x = v.geo_params.exp_par(slot, g);
    const float old = x;
    v.geo_params.xparx(g, slot, 1) = old - 2.0f * std::abs(by);
    v.geo_params.xparx(g, slot, 2) = old + 2.0f * std::abs(by);
    x = old + by;
    LIMIT3(v, old, slot, g);
}

// A fitted angle rebuilds the angle terms and kinematic factors of its spectrum (the
// threads read them in the caller's set-up at once), and a fitted energy-proportional
// resolution term moves the model's spread tables, which each thread derives from the model
// it takes. Neither costs the threads a copy of the caller's work or state.
TEST(FitSpectrumThreads, FittedAnglesAndResolutionTermReachTheThreads) {
    const std::uint64_t copies = testing::expect_threads_match_serial({
        {"every spectrum", [](Vlkcom&) {}, {1, 2, 3}},
        {"scattering angle of the second spectrum", [](Vlkcom& v) {
             move_experiment(v, exp_slot::kScatteringAngle, 2, -0.05f);
         }, {1, 2, 3}},
        {"first layer thicker", [](Vlkcom& v) { v.sample_layer.thick(1) *= 1.1f; }, {1, 2, 3}},
        {"exit angle of the third spectrum", [](Vlkcom& v) { move_experiment(v, exp_slot::kExitAngle, 3, 0.1f); },
         {1, 2, 3}},
        {"second layer thinner", [](Vlkcom& v) { v.sample_layer.thick(2) *= 0.9f; }, {1, 2, 3}},
        {"resolution term of every spectrum", [](Vlkcom& v) {
             for (int g = 1; g <= 3; ++g) move_experiment(v, exp_slot::kFwhmSlope, g, 0.004f);
         }, {1, 2, 3}},
        {"first layer thinner", [](Vlkcom& v) { v.sample_layer.thick(1) *= 0.9f; }, {1, 2, 3}},
    });
    EXPECT_EQ(copies, 2u);  // one per extra thread, at the first evaluation
}

// A fit of the detector resolution's energy-proportional term moves derived tables only:
// the threads take the model per evaluation and derive their own spread tables from it, so
// after their first copies of the caller's work they copy nothing more, and they give the
// serial spectra.
TEST(FitSpectrumThreads, FittedResolutionTermCopiesNoStatePerEvaluation) {
    testing::ObjectiveSample sample("rbs", "ausio2si", {{"ausio2si.spc", testing::kThreeRbsSpectra}});
    Vlkcom serial = sample.v;
    Vlkcom& threaded = sample.v;
    serial.simulation.worker_pool.enabled = false;
    const testing::ThreadsSetting three("3");
    ASSERT_EQ(spectrum_thread_count(threaded), 3);
    testing::evaluate_flagged(threaded, {1, 2, 3});
    const std::uint64_t first = spectrum_worker_work_copies(threaded);
    EXPECT_EQ(first, 2u);  // one per extra thread
    for (int step = 1; step <= 6; ++step) {
        SCOPED_TRACE(step);
        for (Vlkcom* v : {&serial, &threaded})
            for (int g = 1; g <= 3; ++g) move_experiment(*v, exp_slot::kFwhmSlope, g, step % 2 ? 0.003f : -0.001f);
        // Twice: a changed set-up would reach the threads at the second evaluation.
        for (int again = 0; again < 2; ++again) {
            const float a = testing::evaluate_flagged(serial, {1, 2, 3});
            const float b = testing::evaluate_flagged(threaded, {1, 2, 3});
            EXPECT_EQ(std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(b));
            EXPECT_TRUE(serial.spectrum_set.totspc == threaded.spectrum_set.totspc);
        }
    }
    EXPECT_EQ(spectrum_worker_work_copies(threaded), first);
    // The moves reached the spectra.
    EXPECT_FALSE(serial.derived_tables.spread == serial.depth_tables.depth);
}

}  // namespace
}  // namespace vlk
