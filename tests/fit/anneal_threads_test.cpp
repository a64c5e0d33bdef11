// Parallel evaluation of annealing trial moves: an evaluation depends on the model alone,
// not on the evaluations that ran before it on the same state, and a fit run with several
// threads makes the same moves, accepts the same ones and ends in the same model and
// figures as the serial fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fit/annealing.h"
#include "fit/annealing_start.h"
#include "fit/gridls.h"
#include "fit/oldbag.h"
#include "fit/recalc.h"
#include "fit/snapshots.h"
#include "fit/transit.h"
#include "fit/trial_replicas.h"
#include "platform/run_stop.h"
#include "simulation/simulation_driver.h"
#include "support/fitted_experiment.h"
#include "support/objective_sample.h"
#include "support/short_annealing.h"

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

using testing::fit_experiment_parameters;

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// Trial models the chain makes on the RBS example (layers and experiment parameters
// moved), each evaluated by the chain on its own state after the move, then undone.
struct DrawnModels {
    testing::ObjectiveSample s{"rbs", "ausio2si"};
    Vlkcom& v = s.v;
    AnnealHooks hooks;
    std::vector<FittedModel> models;
    std::vector<float> figures;

    explicit DrawnModels(int n) {
        v.run_options.fit_thickness = 1;
        v.sample.layer_limit = v.sample.nlay;
        fit_experiment_parameters(v);
        v.fit_flags.calib_moves_on = true;
        v.fit_run.var = 0.5f;
        hooks.fom_in_threads = true;
        const FittedModel start = v.model();
        for (int j = 0; j < n; ++j) {
            SAVE(v);
            TRANSIT(v);
            TRANSIT_CALIB(v);
            figures.push_back(hooks.evaluate(v));
            models.push_back(v.model());
            REVERT(v);
        }
        int moved = 0;
        for (const FittedModel& m : models) moved += m.geo_params.exp_par == start.geo_params.exp_par ? 0 : 1;
        EXPECT_GT(moved, n / 2) << "the experiment parameters must move for the test to hold";
    }
};

// A model handed to the threads is evaluated as the chain evaluates it after the move that
// made it: the replicas rebuild the kinematics, angle terms and channel energies of the
// moved experiment parameters from the model, whichever models they took before (batches
// in the drawn order, then in reverse, so each replica reaches each model from others).
TEST(AnnealThreads, ReplicasEvaluateAHandedModelAsTheChainDoesAfterItsMove) {
    constexpr int kThreads = 4, kModels = 8;
    DrawnModels d(kModels);
    TrialReplicas replicas(kThreads, d.hooks);
    replicas.take_chain_state();
    for (int pass = 0; pass < 2; ++pass) {
        for (int first = 0; first < kModels; first += kThreads) {
            replicas.run_batch(d.v, kThreads, [&] {
                const auto index = [&](int j) { return pass == 0 ? first + j : kModels - 1 - first - j; };
                for (int j = 0; j < kThreads; ++j) replicas.publish(j, d.models[static_cast<std::size_t>(index(j))]);
                for (int j = 0; j < kThreads; ++j) {
                    SCOPED_TRACE(index(j));
                    EXPECT_EQ(bits(replicas.figure(j)), bits(d.figures[static_cast<std::size_t>(index(j))]));
                }
            });
        }
    }
}

// Many short batches, most of them ended after their first figure while other threads
// still evaluate the rest; a failing evaluation in a dropped move goes unnoticed, one the
// chain reaches stops the batch with its message; the batches after it evaluate as before
// (a replica whose evaluation failed copies the chain's state again).
TEST(AnnealThreads, DroppedAndFailedEvaluationsLeaveTheNextBatchesRight) {
    constexpr int kThreads = 4, kModels = 6;
    DrawnModels d(kModels);
    std::atomic<bool> poison = false;
    d.hooks.fom = [&](Vlkcom& w) {
        if (poison && w.model() == d.models[2]) fatal(*w.platform, " The model cannot be evaluated");
        return sample_figure_keeping_notes(w);
    };
    TrialReplicas replicas(kThreads, d.hooks);
    replicas.take_chain_state();
    for (int batch = 0; batch < 24; ++batch) {
        SCOPED_TRACE(batch);
        const int n = 2 + batch % (kThreads - 1);
        const int taken = batch % 3 == 0 ? n : 1;
        // Batch 7 evaluates the failing model in a move it drops, batch 8 reaches it.
        poison = batch == 7 || batch == 8;
        const auto model = [&](int j) { return static_cast<std::size_t>((batch + j) % kModels); };
        const std::string stopped = testing::stop_message([&] {
            replicas.run_batch(d.v, n, [&] {
                for (int j = 0; j < n; ++j) replicas.publish(j, d.models[model(j)]);
                for (int j = 0; j < taken; ++j) EXPECT_EQ(bits(replicas.figure(j)), bits(d.figures[model(j)]));
            });
        });
        const bool reaches_poison = poison && [&] {
            for (int j = 0; j < taken; ++j)
                if (model(j) == 2) return true;
            return false;
        }();
        EXPECT_EQ(stopped, reaches_poison ? " The model cannot be evaluated" : "");
    }
}

// The threads outlive the batches. Here every other thread is held in the first move it
// takes until the batches are over: each batch follows the last at once and hands its moves
// in slots no held thread holds, and the chain evaluates the moves of held threads itself,
// with the figures and notes they would give. The held threads finish their dropped moves
// afterwards, and are joined when the replicas end.
TEST(AnnealThreads, HeldThreadsNeitherHoldTheChainNorMixUpTheBatches) {
    constexpr int kThreads = 4, kModels = 6;
    DrawnModels d(kModels);
    const std::thread::id chain = std::this_thread::get_id();
    std::atomic<int> held = 0;
    std::atomic<bool> released = false;
    d.hooks.fom = [&](Vlkcom& w) {
        if (std::this_thread::get_id() != chain) {
            ++held;
            // A minute at most: a chain that waits for a held thread fails below, not hangs.
            const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while (!released && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const float x = sample_figure_keeping_notes(w);
        w.simulation.notes.line(" figure " + std::to_string(bits(x)));
        return x;
    };
    const auto start = std::chrono::steady_clock::now();
    {
        TrialReplicas replicas(kThreads, d.hooks);
        replicas.take_chain_state();
        for (int batch = 0; batch < 12; ++batch) {
            SCOPED_TRACE(batch);
            const int n = batch % 2 == 0 ? kThreads : 2;
            // The odd batches grow as their figures are taken, the second to the capacity of a
            // batch: the slots that held threads keep are never handed out.
            const int total = batch % 2 == 0 ? n : batch == 1 ? replicas.batch_capacity() : 2 * kThreads + 1;
            const auto model = [&](int j) { return static_cast<std::size_t>((batch + j) % kModels); };
            replicas.run_batch(d.v, n, [&] {
                for (int j = 0; j < n; ++j) replicas.publish(j, d.models[model(j)]);
                for (int j = 0; j < total; ++j) {
                    if (j + n < total) replicas.publish(j + n, d.models[model(j + n)]);
                    EXPECT_EQ(bits(replicas.figure(j)), bits(d.figures[model(j)]));
                    EXPECT_TRUE(replicas.model(j) == d.models[model(j)]);
                    SimulationNotes notes;
                    replicas.take_notes(j, notes);
                    ASSERT_EQ(notes.console.size(), 1u);
                    EXPECT_EQ(notes.console[0].text, " figure " + std::to_string(bits(d.figures[model(j)])));
                }
            });
        }
        // Threads held until the end: a chain that waited for them would never get here. The
        // bound leaves room for ThreadSanitizer on a machine whose every core CI keeps busy
        // (53.6 s once, beside the other stages).
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
        EXPECT_GT(held.load(), 0);
        released = true;
    }
}

// Moves on branches the chain's decisions did not take are dropped: the chain, waiting for a
// figure that a (slow) thread evaluates, evaluates the moves it will still ask for meanwhile,
// never a dropped one; the figures it asks for are right.
TEST(AnnealThreads, TheChainEvaluatesNoDroppedMoveWhileItWaits) {
    constexpr int kThreads = 4, kModels = 4;
    DrawnModels d(kModels);
    const std::thread::id chain = std::this_thread::get_id();
    std::atomic<int> dropped_by_chain = 0, kept_by_chain = 0;
    d.hooks.fom = [&](Vlkcom& w) {
        if (std::this_thread::get_id() == chain) {
            (w.model() == d.models[1] || w.model() == d.models[2] ? dropped_by_chain : kept_by_chain)++;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return sample_figure_keeping_notes(w);
    };
    TrialReplicas replicas(kThreads, d.hooks);
    replicas.take_chain_state();
    for (int batch = 0; batch < 6; ++batch) {
        SCOPED_TRACE(batch);
        replicas.run_batch(d.v, kModels, [&] {
            for (int j = 0; j < kModels; ++j) replicas.publish(j, d.models[static_cast<std::size_t>(j)]);
            replicas.drop(1);
            replicas.drop(2);
            EXPECT_EQ(bits(replicas.figure(0)), bits(d.figures[0]));
            EXPECT_EQ(bits(replicas.figure(3)), bits(d.figures[3]));
        });
    }
    EXPECT_EQ(dropped_by_chain.load(), 0);
    EXPECT_GT(kept_by_chain.load(), 0);
}

// The threads make their replicas in the background from the chain's state as the annealing
// starts (prepare); the chain's state then changes in what no move changes (here its measured
// spectra, which the figure reads). After take_chain_state the threads copy the chain's state
// again before they evaluate a move: every figure is the one of the chain's present state,
// also those the threads evaluated (the chain waits a little before each of its own
// evaluations, so that they take some).
TEST(AnnealThreads, ReplicasMadeBeforeTheChainsStateChangedCopyItAgain) {
    constexpr int kThreads = 4, kModels = 4;
    DrawnModels d(kModels);
    Vlkcom earlier = d.v;
    FArray<float, 2>& measured = earlier.setup().fit_target.mcmcdata;
    for (std::size_t i = 0; i < measured.size(); ++i) measured.data()[i] = 2 * measured.data()[i] + 1;
    const std::thread::id chain = std::this_thread::get_id();
    std::atomic<int> by_threads = 0;
    d.hooks.fom = [&](Vlkcom& w) {
        if (std::this_thread::get_id() == chain) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } else {
            ++by_threads;
        }
        return sample_figure_keeping_notes(w);
    };
    TrialReplicas replicas(kThreads, d.hooks);
    replicas.prepare(earlier);
    replicas.take_chain_state();
    // The threads' first copies (into fresh memory) take a while: the batches go on until the
    // threads have evaluated some of the moves.
    for (int batch = 0; batch < 8 || (by_threads == 0 && batch < 1000); ++batch) {
        SCOPED_TRACE(batch);
        replicas.run_batch(d.v, kThreads, [&] {
            for (int j = 0; j < kThreads; ++j) replicas.publish(j, d.models[static_cast<std::size_t>(j)]);
            for (int j = 0; j < kThreads; ++j) EXPECT_EQ(bits(replicas.figure(j)), bits(d.figures[static_cast<std::size_t>(j)]));
        });
    }
    EXPECT_GT(by_threads.load(), 0);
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
    bool experiment_moved = false;  // the fit ends with other experiment parameters
};

// What a fit on the sample s ended with at temperature t after its evaluations: its
// console, the files of its folder, model, random state and best figure.
void take_outcome(testing::ObjectiveSample& s, float t, long evaluations, FitOutcome& out) {
    out.console = s.console->console_lines();
    for (const auto& e : std::filesystem::directory_iterator(s.here.path())) {
        if (!e.is_regular_file()) continue;
        std::ostringstream text;
        text << std::ifstream(e.path(), std::ios::binary).rdbuf();
        out.files[e.path().filename().string()] = text.str();
    }
    out.model = s.v.model();
    out.seeds = s.v.run_constants;
    out.x2best = s.v.fit_run.x2best;
    out.t = t;
    out.evaluations = evaluations;
}

// The fit in threads ends where the serial one does: the same result files, model, random
// sequence, best figure and temperature.
void expect_same_fit(const FitOutcome& parallel, const FitOutcome& serial) {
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

// The bundled RBS example annealed with the first preset schedule from an even guess of
// 20 layers, cut short (chains of 40 moves or fewer, a final temperature of a
// ten-thousandth of the start one, a coarse stop test), with VLK_THREADS set to `threads`;
// with `experiment`, the calibration, charge, beam energy and angles fitted too (the
// annealing moves them from its second temperature on).
// Under the sanitizers the fit that moves the experiment parameters too (and so the layers
// as well) is the one run. The stop test passes only once the figure has settled below the
// final temperature: with chains of 40 moves the fit runs its 15 temperatures whatever that
// temperature. Under ThreadSanitizer, which slows every access twentyfold and more on a busy
// machine, the chains are of 12 moves: the figure settles sooner, and the final temperature
// keeps 9 temperatures (each evaluated in the threads, the experiment parameters moving from
// the second on) at a quarter of the time.
#if defined(__SANITIZE_THREAD__)
constexpr bool kExperimentCases[] = {true};
constexpr int kChainMoves = 12;
constexpr float kExperimentEnd = 1e-3f;
#elif defined(__SANITIZE_ADDRESS__)
constexpr bool kExperimentCases[] = {true};
constexpr int kChainMoves = 40;
constexpr float kExperimentEnd = 1e-2f;
#else
constexpr bool kExperimentCases[] = {false, true};
constexpr int kChainMoves = 40;
constexpr float kExperimentEnd = 1e-2f;
#endif
// The fit with the sample's own objective runs in the optimised builds and under the thread
// sanitizer, where its replicas read the chain's own set-up while the chain renews its tables:
// a write to the set-up during the fit, even of the same value, is a race it reports. Not
// under the address sanitizer (a minute there; the batches of its replicas are tested under
// it below).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnObjectiveFit = false;
#else
constexpr bool kOwnObjectiveFit = true;
#endif

// The annealing of the RBS example's layers: the first preset schedule, up to 20 layers of
// at most 20,000 units each, thicknesses and compositions fitted.
void fit_layers_of_rbs_example(Vlkcom& v) {
    testing::set_first_preset(v, 20);
    v.run_options.fit_thickness = v.run_options.fit_composition = 1;
}

// With `own_objective`, the annealing evaluates the sample's own objective (no hook: the
// replicas then hold models only) and `evaluations` stays 0.
FitOutcome short_rbs_fit(const char* threads, bool experiment, bool own_objective = false) {
    ::setenv("VLK_THREADS", threads, 1);
    FitOutcome out;
    {
        testing::ObjectiveSample s("rbs", "ausio2si");
        Vlkcom& v = s.v;
        fit_layers_of_rbs_example(v);
        v.run_options.x2_normalised = false;
        if (experiment) fit_experiment_parameters(v);
        const FArray<float, 2> start_exp_par = v.geo_params.exp_par;
        std::atomic<long> evaluations = 0;
        AnnealHooks hooks;
        // The sample's figure, and for about one evaluation in five a remark on the console
        // and a diagnostic file that tell the figure, as the simulation's rare diagnostics
        // do: the chain writes them when it decides on the move, as the serial fit does.
        hooks.fom = [&](Vlkcom& w) {
            ++evaluations;
            const float x = sample_figure_keeping_notes(w);
            if (bits(x) % 5 == 0) {
                w.simulation.notes.line(" note " + std::to_string(bits(x)));
                w.simulation.notes.file("e.dat", std::to_string(bits(x)) + "\n");
            }
            return x;
        };
        hooks.fom_in_threads = true;
        if (own_objective) hooks.fom = nullptr;
        annealing_start(v, hooks);
        v.fit_run.lmarkov = kChainMoves;
        // Moving the experiment parameters, a few temperatures show what the threads do.
        v.run_options.schedule.Tf = v.fit_run.t0 * (experiment ? kExperimentEnd : 1e-4f);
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
        take_outcome(s, t, evaluations, out);
        out.experiment_moved = !(v.geo_params.exp_par == start_exp_par);
    }
    ::unsetenv("VLK_THREADS");
    return out;
}

// A short fit in four threads makes the serial fit's progress, the remarks and diagnostic
// files of its evaluations, its result files and model bit for bit, having evaluated moves
// it then dropped (whose remarks and files never appear); also when the moves change the
// experiment parameters, whose set-up tables a thread rebuilds from the model it is handed.
TEST(AnnealThreads, FitInFourThreadsEqualsTheSerialFit) {
    for (const bool experiment : kExperimentCases) {
        SCOPED_TRACE(experiment ? "experiment parameters fitted" : "layers only");
        const FitOutcome serial = short_rbs_fit("1", experiment);
        // The threads evaluate moves that the chain then drops, unless a loaded machine
        // leaves them no time before the chain has evaluated each move itself: then the
        // fit is run again, at most twice.
        FitOutcome parallel = short_rbs_fit("4", experiment);
        for (int again = 0; again < 2 && parallel.evaluations == serial.evaluations; ++again)
            parallel = short_rbs_fit("4", experiment);
        EXPECT_TRUE(serial.threads_logged);
        EXPECT_TRUE(parallel.threads_logged);
        EXPECT_GT(parallel.evaluations, serial.evaluations);
        EXPECT_EQ(serial.experiment_moved, experiment);
        EXPECT_EQ(parallel.console, serial.console);
        ASSERT_TRUE(serial.files.count("e.dat"));
        EXPECT_NE(std::find_if(serial.console.begin(), serial.console.end(),
                               [](const std::string& l) { return l.starts_with(" note "); }),
                  serial.console.end());
        expect_same_fit(parallel, serial);
    }
}

// The start temperature's moves (each from the initial guess, evaluated, undone) in four
// threads: the serial start's console, remarks in order, start temperature, random state,
// model and figures; with a hook whose remarks come with about one evaluation in five, and
// that stops the run at about one in a hundred, the same stop at the same move. With the
// sample's own objective the replicas are kept for the chain, and no whole state is copied.
struct StartOutcome {
    std::vector<std::string> console;
    std::string stopped;
    FittedModel model;
    RandomSeeds seeds;
    float t0 = 0, x2best = 0;
    FArray<float, 1> chig;
    bool kept = false;
};

StartOutcome rbs_start(const char* threads, bool own_objective, std::uint32_t stop_every) {
    ::setenv("VLK_THREADS", threads, 1);
    StartOutcome out;
    {
        testing::ObjectiveSample s("rbs", "ausio2si");
        Vlkcom& v = s.v;
        fit_layers_of_rbs_example(v);
        AnnealHooks hooks;
        if (!own_objective) {
            hooks.fom = [&](Vlkcom& w) {
                const float x = sample_figure_keeping_notes(w);
                if (bits(x) % 5 == 0) w.simulation.notes.line(" note " + std::to_string(bits(x)));
                if (stop_every != 0 && bits(x) % stop_every == 0) fatal(" Stopped at " + std::to_string(bits(x)));
                return x;
            };
            hooks.fom_in_threads = true;
        }
        s.console->console.clear();
        out.stopped = testing::stop_message([&] { annealing_start(v, hooks); });
        out.console = s.console->console_lines();
        out.model = v.model();
        out.seeds = v.run_constants;
        out.t0 = v.fit_run.t0;
        out.x2best = v.fit_run.x2best;
        out.chig = v.spectrum_set.chig;
        out.kept = v.simulation.worker_pool.trial_replicas != nullptr;
    }
    ::unsetenv("VLK_THREADS");
    return out;
}

TEST(AnnealThreads, StartTemperatureMovesInFourThreadsEqualTheSerialOnes) {
    const struct {
        bool own_objective;
        std::uint32_t stop_every;
    } cases[] = {{true, 0}, {false, 97}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.own_objective) + " " + std::to_string(c.stop_every));
        const StartOutcome serial = rbs_start("1", c.own_objective, c.stop_every);
        const std::uint64_t states = replica_state_copies();
        const StartOutcome parallel = rbs_start("4", c.own_objective, c.stop_every);
        // A hook takes a state: its replicas copy it.
        EXPECT_EQ(replica_state_copies() == states, c.own_objective);
        EXPECT_EQ(parallel.stopped, serial.stopped);
        EXPECT_EQ(serial.stopped.empty(), c.stop_every == 0);
        // The hook's stop comes after moves that made remarks.
        EXPECT_EQ(std::count_if(serial.console.begin(), serial.console.end(),
                                [](const std::string& l) { return l.starts_with(" note "); }) > 3,
                  !c.own_objective);
        EXPECT_EQ(parallel.console, serial.console);
        EXPECT_TRUE(parallel.model == serial.model);
        EXPECT_EQ(parallel.seeds.seed1, serial.seeds.seed1);
        EXPECT_EQ(parallel.seeds.seed2, serial.seeds.seed2);
        EXPECT_EQ(bits(parallel.t0), bits(serial.t0));
        EXPECT_EQ(bits(parallel.x2best), bits(serial.x2best));
        // (A run stopped in an evaluation ends with what that evaluation left half made.)
        if (serial.stopped.empty()) {
            EXPECT_TRUE(parallel.chig == serial.chig);
        }
        EXPECT_FALSE(serial.kept);
        EXPECT_EQ(parallel.kept, c.own_objective);
    }
}

// The grid search of the RBS example's three layers from its profile, thicknesses,
// compositions and experiment parameters fitted, with the likely states of its layer and
// composition searches evaluated in four threads beforehand: the serial search's console,
// result files, model, random state and figure (the experiment parameters' searches, which
// rebuild tables of the set-up, are the chain's alone).
FitOutcome rbs_grid_search(const char* threads) {
    ::setenv("VLK_THREADS", threads, 1);
    FitOutcome out;
    {
        testing::ObjectiveSample s("rbs", "ausio2si");
        Vlkcom& v = s.v;
        v.run_options.fit_thickness = v.run_options.fit_composition = 1;
        fit_experiment_parameters(v);
        v.fit_run.max_sweeps = 1;
        v.fit_run.x2best = AnnealHooks{}.evaluate(v);
        s.console->console.clear();
        OLDBAG(v);
        take_outcome(s, 0, 0, out);
    }
    ::unsetenv("VLK_THREADS");
    return out;
}

TEST(AnnealThreads, GridSearchWithStatesEvaluatedAheadEqualsTheSerialOne) {
    const std::uint64_t before = grid_figures_taken_ahead();
    const FitOutcome serial = rbs_grid_search("1");
    EXPECT_EQ(grid_figures_taken_ahead(), before);
    // Two threads: a batch of the start and the first step alone.
    for (const char* threads : {"2", "4"}) {
        SCOPED_TRACE(threads);
        const std::uint64_t snapshots = replica_snapshots(), states = replica_state_copies();
        const std::uint64_t ahead = grid_figures_taken_ahead();
        const FitOutcome parallel = rbs_grid_search(threads);
        EXPECT_GT(grid_figures_taken_ahead(), ahead);
        EXPECT_GT(replica_snapshots(), snapshots);
        EXPECT_EQ(replica_state_copies(), states);
        EXPECT_EQ(parallel.console, serial.console);
        expect_same_fit(parallel, serial);
    }
}

// The RBS example annealed at temperatures that accept most moves, downhill and uphill
// alike, and reject some: a figure of the layer thicknesses alone (how far they are from a
// profile, in units of 1,000), cheap enough for many moves under the sanitizers, and with a
// remark and a diagnostic file for about one evaluation in five. The batches draw their
// moves along each outcome of the moves before them, so a move drawn after the wrong outcome
// (another random state, or another model) would show in the random sequence, the model and
// the files.
FitOutcome warm_rbs_fit(const char* threads) {
    ::setenv("VLK_THREADS", threads, 1);
    FitOutcome out;
    {
        testing::ObjectiveSample s("rbs", "ausio2si");
        Vlkcom& v = s.v;
        fit_layers_of_rbs_example(v);
        std::atomic<long> evaluations = 0;
        AnnealHooks hooks;
        hooks.fom = [&](Vlkcom& w) {
            ++evaluations;
            // An evaluation that takes a tenth of a millisecond, as a simulation does, and
            // leaves the core to the other threads meanwhile: at a few microseconds the chain
            // evaluated every move itself before a thread of a loaded machine woke (three
            // runs in a row at a load of 20 on eight cores). The figure does not depend on it.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            float x = 1;
            for (int i = 1; i <= w.sample.nlay; ++i) x += std::abs(w.sample_layer.thick(i) - 100.0f * static_cast<float>(i)) / 1000;
            if (bits(x) % 5 == 0) {
                w.simulation.notes.line(" note " + std::to_string(bits(x)));
                w.simulation.notes.file("e.dat", std::to_string(bits(x)) + "\n");
            }
            return x;
        };
        hooks.fom_in_threads = true;
        annealing_start(v, hooks);
        v.fit_run.lmarkov = 60;
        // From a temperature at which five moves in six pass, to one at which a third do.
        v.fit_run.t0 = 3;
        v.run_options.schedule.Tf = 0.03f;
        v.run_options.schedule.x2_tol = 0.2f;
        v.run_options.schedule.early_stop_fraction = 0.9f;
        s.console->console.clear();
        float t = 0;
        SIMANN(v, t, hooks);
        take_outcome(s, t, evaluations, out);
    }
    ::unsetenv("VLK_THREADS");
    return out;
}

TEST(AnnealThreads, FitThatAcceptsMostMovesUphillAndDownhillEqualsTheSerialFit) {
    const FitOutcome serial = warm_rbs_fit("1");
    // As above, run again when a loaded machine left the threads no time.
    FitOutcome parallel = warm_rbs_fit("4");
    for (int again = 0; again < 2 && parallel.evaluations == serial.evaluations; ++again) parallel = warm_rbs_fit("4");
    EXPECT_GT(parallel.evaluations, serial.evaluations);
    ASSERT_TRUE(serial.files.count("e.dat"));
    EXPECT_EQ(parallel.console, serial.console);
    expect_same_fit(parallel, serial);
}

// The moves of every kind the annealing makes on a sample: layers joined and split,
// thicknesses, compositions, fitted cross-section points, and the experiment parameters
// (calibration, charge, beam energy, angles, resolution; some reach their limits), each
// evaluated by the chain after the move, then undone.
struct MoveKindCase {
    const char* folder;
    const char* batch;
    bool layers, xsec_points, experiment;
    std::vector<std::pair<std::string, std::string>> replaced = {};  // files written over the example's
};

struct ChainModels {
    testing::ObjectiveSample s;
    Vlkcom& v = s.v;
    std::vector<FittedModel> models;
    std::vector<float> figures;
    std::vector<std::vector<float>> chig;

    ChainModels(const MoveKindCase& c, int n) : s(c.folder, c.batch, c.replaced) {
        RunOptions& ro = v.run_options;
        ro.fit_thickness = 1;
        if (c.layers) {
            ro.fit_nlayers = ro.fit_composition = 1;
            v.sample.layer_limit = v.sample.nlay + 2;
        } else {
            v.sample.layer_limit = v.sample.nlay;
        }
        if (c.xsec_points) {
            XsecFit& x = v.xsec_fit;
            x.xnr_fitted = true;
            x.xnr_fit_geo = 1;
            for (int e = 1; e <= v.sizing.nels; ++e)
                if (v.sample_element.z2(e) == 8) x.xnr_fit_el = e;
            EXPECT_GE(x.xnr_fit_el, 1);
            EXPECT_TRUE(x.xnr_fit_el >= 1 && v.xsec_table.nonrut_on(x.xnr_fit_el, 1));
            TAKE_FITTED_TABLES(v);
        }
        if (c.experiment) {
            fit_experiment_parameters(v);
            v.fit_flags.calib_moves_on = true;
        }
        v.fit_run.var = 0.5f;
        AnnealHooks hooks;
        for (int j = 0; j < n; ++j) {
            SAVE(v);
            TRANSIT(v);
            if (c.experiment) TRANSIT_CALIB(v);
            figures.push_back(hooks.evaluate(v));
            const std::span<const float> x(v.spectrum_set.chig.data(), v.spectrum_set.chig.size());
            chig.emplace_back(x.begin(), x.end());
            models.push_back(v.model());
            REVERT(v);
        }
    }
};

// A model-only replica takes a handed model as a restore through the limits leaves it on a
// whole state: model for model equal (and equal to the chain's own model after its move, so
// the replica evaluates what the chain evaluated), for every kind of move; and the replicas
// give the chain's figures and per-spectrum figures bit for bit, without a copy of a state.
TEST(AnnealThreads, ModelOnlyReplicasEvaluateEveryMoveKindAsTheChainAndARestoreDo) {
    constexpr int kThreads = 2, kModels = 4;
    const MoveKindCase cases[] = {{"rbs", "ausio2si", true, false, true},
                                  {"ebs", "ausio2si", false, true, false},
                                  {"erda", "erda", true, false, true},
                                  // The gold layer's thickness gamma-distributed (width 12 of
                                  // 30): a replica averages over the thickness points in its
                                  // own work.
                                  {"rbs",
                                   "ausio2si",
                                   false,
                                   false,
                                   false,
                                   {{"ausio2si.str",
                                     "1 100000\n3\nAu\n0 0\n0 0\nSiO2\n0 0\n0 0\nSi\n0 0\nS\nrough\n1 0 0\n0 0\n0 0\n0 0\n"},
                                    {"vlk.prf", "3\n30 1 0 0 12\n6500 0 1 0 0\n20000 0 0 1 0\n"}}}};
    for (const MoveKindCase& c : cases) {
        SCOPED_TRACE(c.folder);
        ChainModels d(c, kModels);
        if (!c.replaced.empty()) {
            ASSERT_TRUE(any_gamma_layer(d.v));
        }
        FittedModel taken;
        for (std::size_t j = 0; j < d.models.size(); ++j) {
            SCOPED_TRACE(j);
            Vlkcom whole = d.v;
            restore_model(whole, d.models[j], true);
            take_kept_model(d.v, d.models[j], taken);
            EXPECT_TRUE(taken == whole.model());
            EXPECT_TRUE(taken == d.models[j]);
        }
        AnnealHooks hooks;
        hooks.fom_in_threads = true;
        ASSERT_TRUE(models_suffice(hooks, d.v));
        const std::uint64_t state_copies = replica_state_copies();
        TrialReplicas replicas(kThreads, hooks);
        replicas.take_chain_state();
        // Forward, then backward: each replica reaches each model from others. The later
        // passes take only the first figure of each batch and publish a new snapshot before
        // each batch, while threads may still evaluate the dropped moves on the last one.
        for (int pass = 0; pass < 4; ++pass) {
            for (int first = 0; first < kModels; first += kThreads) {
                if (pass >= 2) replicas.take_chain_state();
                replicas.run_batch(d.v, kThreads, [&] {
                    const auto index = [&](int j) {
                        return static_cast<std::size_t>(pass != 1 ? first + j : kModels - 1 - first - j);
                    };
                    for (int j = 0; j < kThreads; ++j) replicas.publish(j, d.models[index(j)]);
                    for (int j = 0; j < (pass >= 2 ? 1 : kThreads); ++j) {
                        SCOPED_TRACE(index(j));
                        EXPECT_EQ(bits(replicas.figure(j)), bits(d.figures[index(j)]));
                        const FArray<float, 1>& chig = replicas.spectrum_figures(j);
                        EXPECT_TRUE(std::vector<float>(chig.data(), chig.data() + chig.size()) == d.chig[index(j)]);
                    }
                });
            }
        }
        EXPECT_TRUE(replicas.model_only());
        EXPECT_EQ(replica_state_copies(), state_copies);
    }
}

// The fit chooses its replicas once: whole states where the sample's objective cannot run
// on a view (a custom objective hook, the stopping-curve fit, the latent model, Poisson
// noise), models otherwise (layers of gamma-distributed thickness included).
TEST(AnnealThreads, WholeStateReplicasOnlyWhereTheViewCannotEvaluate) {
    testing::ObjectiveSample s("rbs", "ausio2si");
    const std::pair<const char*, std::function<void(Vlkcom&, AnnealHooks&)>> cases[] = {
        {"custom objective", [](Vlkcom&, AnnealHooks& h) { h.fom = [](Vlkcom& w) { return sample_figure_keeping_notes(w); }; }},
        {"stopping fit", [](Vlkcom& w, AnnealHooks&) { w.stopping_fit.fitsc_mode = true; }},
        {"latent model", [](Vlkcom& w, AnnealHooks&) { w.latent.latent_on = true; }},
        {"Poisson noise", [](Vlkcom& w, AnnealHooks&) { w.run_options.poisson_noise = true; }},
    };
    AnnealHooks plain;
    plain.fom_in_threads = true;
    EXPECT_TRUE(models_suffice(plain, s.v));
    // Layers of gamma-distributed thickness are averaged over their thickness points on the
    // view as well.
    Vlkcom rough = s.v;
    rough.sample_layer.flag_gamma_thick(1) = true;
    EXPECT_TRUE(models_suffice(plain, rough));
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        Vlkcom v = s.v;
        AnnealHooks h = plain;
        change(v, h);
        EXPECT_FALSE(models_suffice(h, v));
    }
}

// The RBS example annealed with the sample's own objective in four threads makes the serial
// fit bit for bit, on model-only replicas: no state is copied for a replica (the chain's
// snapshot is shared, one per temperature, and its set-up is the chain's own).
TEST(AnnealThreads, OwnObjectiveFitInFourThreadsCopiesNoStateAndEqualsTheSerialFit) {
    if (!kOwnObjectiveFit) GTEST_SKIP() << "a whole fit: run in the optimised and thread-sanitizer builds";
    const FitOutcome serial = short_rbs_fit("1", true, true);
    const std::uint64_t states = replica_state_copies(), spaces = replica_workspace_copies();
    const std::uint64_t snapshots = replica_snapshots();
    const FitOutcome parallel = short_rbs_fit("4", true, true);
    EXPECT_EQ(replica_state_copies(), states);
    EXPECT_GT(replica_workspace_copies(), spaces);
    // A snapshot for each temperature that evaluates in threads.
    EXPECT_GT(replica_snapshots() - snapshots, 4u);
    EXPECT_TRUE(parallel.threads_logged);
    EXPECT_EQ(parallel.console, serial.console);
    expect_same_fit(parallel, serial);
}

}  // namespace
}  // namespace vlk
