// Parallel evaluation of annealing trial moves: an evaluation depends on the model alone,
// not on the evaluations that ran before it on the same state, and a fit run with several
// threads makes the same moves, accepts the same ones and ends in the same model and
// figures as the serial fit.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "control/control_files.h"
#include "fit/annealing.h"
#include "fit/annealing_start.h"
#include "fit/gridls.h"
#include "fit/snapshots.h"
#include "fit/transit.h"
#include "support/objective_sample.h"

namespace vlk {
namespace {

std::vector<float> spectrum_of(const Vlkcom& v, int g) {
    const std::span<const float> s = v.spectrum_set.totspc.column(g);
    return {s.begin(), s.end()};
}

// The same model evaluated after two different runs of trial moves (each move evaluated,
// then undone) gives the same spectrum and figure bit for bit, for the backscattering, the
// reaction and the recoil examples: the kernels reused within one synthesis and the
// low-energy shift of the windows carry nothing from one evaluation to the next.
TEST(AnnealThreads, EvaluationOfAModelDoesNotDependOnTheEvaluationsBeforeIt) {
    const std::pair<const char*, const char*> examples[] = {{"rbs", "ausio2si"}, {"nra", "lif"}, {"erda", "erda"}};
    for (const auto& [folder, batch] : examples) {
        SCOPED_TRACE(folder);
        testing::ObjectiveSample s(folder, batch);
        Vlkcom& v = s.v;
        v.run_options.fit_thickness = 1;
        v.sample.layer_limit = v.sample.nlay;
        Vlkcom other = v;

        const float first = testing::evaluate(v);
        const std::vector<float> spectrum = spectrum_of(v, 1);

        // Different histories: large moves on one copy, small ones (with a different seed)
        // on the other, every one of them simulated and reverted.
        const auto wander = [](Vlkcom& w, float var, int seed, int moves) {
            w.fit_run.var = var;
            w.run_constants.seed1 += seed;
            for (int k = 0; k < moves; ++k) {
                SAVE(w);
                TRANSIT(w);
                testing::evaluate(w);
                REVERT(w);
            }
        };
        wander(v, 1.0f, 0, 6);
        wander(other, 0.05f, 17, 3);

        for (Vlkcom* w : {&v, &other}) {
            const float again = testing::evaluate(*w);
            EXPECT_EQ(again, first);
            EXPECT_TRUE(spectrum_of(*w, 1) == spectrum);
        }
    }
}

// What a fit leaves: the progress lines, the result files, the model, the random state.
struct FitOutcome {
    std::vector<std::string> console;
    std::map<std::string, std::string> files;
    FittedModel model;
    RandomSeeds seeds;
    float x2best = 0;
    float t = 0;
    long evaluations = 0;
    bool threads_logged = false;
};

// The bundled RBS example annealed with the first preset schedule from an even guess of
// 20 layers, cut short (chains of 40 moves, a final temperature of a ten-thousandth of
// the start one, a coarse stop test), with VLK_THREADS set to `threads`.
FitOutcome short_rbs_fit(const char* threads) {
    ::setenv("VLK_THREADS", threads, 1);
    FitOutcome out;
    {
        testing::ObjectiveSample s("rbs", "ausio2si");
        Vlkcom& v = s.v;
        set_preset_schedule(v, 1);
        v.run_options.nlini = 20;
        v.run_options.maxthick = 20000;
        v.run_options.schedule.run_mode = 1;
        v.run_options.x2_normalised = false;
        v.run_options.fit_thickness = v.run_options.fit_composition = 1;
        std::atomic<long> evaluations = 0;
        AnnealHooks hooks;
        hooks.fom = [&](Vlkcom& w) {
            ++evaluations;
            return sample_figure_of_merit(w);
        };
        hooks.fom_in_threads = true;
        annealing_start(v, hooks);
        v.fit_run.lmarkov = 40;
        v.run_options.schedule.Tf = v.fit_run.t0 * 1e-4f;
        v.run_options.schedule.x2_tol = 0.2f;
        INIT_NXRIDODA(v);
        s.console->console.clear();
        const std::filesystem::path log = s.here.path() / "fit.log";
        v.platform->open_log(log);
        float t = 0;
        SIMANN(v, t, hooks);
        v.platform->close_log();
        std::ifstream log_text(log);
        for (std::string l; std::getline(log_text, l);)
            if (l == std::string(" Trial moves evaluated in ") + threads + (threads == std::string("1") ? " thread" : " threads"))
                out.threads_logged = true;
        std::filesystem::remove(log);
        out.console = s.console->console_lines();
        for (const auto& e : std::filesystem::directory_iterator(s.here.path())) {
            if (!e.is_regular_file()) continue;
            std::ostringstream text;
            text << std::ifstream(e.path(), std::ios::binary).rdbuf();
            out.files[e.path().filename().string()] = text.str();
        }
        out.model = v.model();
        out.seeds = v.run_constants;
        out.x2best = v.fit_run.x2best;
        out.t = t;
        out.evaluations = evaluations;
    }
    ::unsetenv("VLK_THREADS");
    return out;
}

// A short fit in four threads makes the serial fit's progress, result files and model bit
// for bit, having evaluated moves it then dropped.
TEST(AnnealThreads, FitInFourThreadsEqualsTheSerialFit) {
    const FitOutcome serial = short_rbs_fit("1");
    const FitOutcome parallel = short_rbs_fit("4");
    EXPECT_TRUE(serial.threads_logged);
    EXPECT_TRUE(parallel.threads_logged);
    EXPECT_GT(parallel.evaluations, serial.evaluations);
    EXPECT_EQ(parallel.console, serial.console);
    ASSERT_FALSE(serial.files.empty());
    EXPECT_EQ(parallel.files.size(), serial.files.size());
    for (const auto& [name, text] : serial.files) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(parallel.files.count(name));
        EXPECT_TRUE(parallel.files.at(name) == text);
    }
    EXPECT_TRUE(parallel.model == serial.model);
    EXPECT_EQ(parallel.seeds.seed1, serial.seeds.seed1);
    EXPECT_EQ(parallel.seeds.seed2, serial.seeds.seed2);
    EXPECT_EQ(parallel.x2best, serial.x2best);
    EXPECT_EQ(parallel.t, serial.t);
}

}  // namespace
}  // namespace vlk
