#include "simulation/gamma_threads.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "datamodel/spectrum_evaluation.h"
#include "platform/round_threads.h"
#include "platform/thread_count.h"
#include "simulation/gamma_recursion.h"
#include "simulation/simulation_driver.h"
#include "simulation/spectrum_workers.h"

namespace vlk {

// What one extra thread owns: what the synthesis of a combination writes. The rest of the
// view is the caller's run settings, set-up, renewed tables, model and latent model, read as
// const (nothing writes the caller's model while a round runs).
struct PointWorker {
    SpectrumWork work;             // the caller's once per set-up step; per evaluation its
                                   // synthesis memory, compositions and thickness points
    DerivedTables derived;         // the caller's once per set-up step, then kept current
    SpectrumSet spectra;           // the caller's once per set-up step: the result columns
    PartialSpectra partials;       // none: the threads never keep partial spectra
    std::uint64_t background = 0;  // the double-scattering generation of spectra.back
    bool ready = false;            // work, derived tables and results taken
};

void run_point_worker(GammaPointWorkers& p, int k);

// The records of the extra threads, the threads (they wait between rounds and evaluations)
// and the combinations of one evaluation. Every vector of per-thread slots has its final
// size before the threads start.
struct GammaPointWorkers {
    int sample = 0;
    int threads = 1;
    int used = 1;  // threads of this (or the last) evaluation
    std::vector<PointWorker> workers;           // of threads 1 .. threads - 1
    std::vector<std::exception_ptr> failures;   // of this round, thread k at k (0: the caller)

    // This evaluation: the caller, its spectrum (0: all), and the combinations in their
    // serial order, each as the work thicknesses of layers 1 .. nlay and a weight.
    const SampleObjective* caller = nullptr;
    int g = 0;
    int nlay = 0;
    std::vector<float> thick;
    std::vector<float> weight;
    // This round: the threads take the state (preparing), or thread k = 1 .. count - 1
    // simulates combination base + k - 1 and the caller combination base + count - 1.
    bool preparing = false;
    int base = 0;
    int count = 0;

    // Declared last, so that the threads stop before the rest ends.
    std::optional<RoundThreads> round_threads;

    GammaPointWorkers(int sample_, int threads_)
        : sample(sample_), threads(threads_), workers(static_cast<std::size_t>(threads_ - 1)),
          failures(static_cast<std::size_t>(threads_)) {}
    GammaPointWorkers(const GammaPointWorkers&) = delete;
    GammaPointWorkers& operator=(const GammaPointWorkers&) = delete;

    int combinations() const { return static_cast<int>(weight.size()); }
    PointWorker& worker(int k) { return workers[static_cast<std::size_t>(k - 1)]; }
};

namespace {

// The workers of the sample in the pool of the caller's work.
GammaPointWorkers& workers_of(int isample, SpectrumWork& work, Platform& platform) {
    std::shared_ptr<GammaPointWorkers>& p = work.simulation.worker_pool.gamma_points;
    if (!p || p->sample != isample)
        p = std::make_shared<GammaPointWorkers>(isample, std::max(thread_count_setting(platform), 1));
    return *p;
}

// Thread k takes what the caller's syntheses start from: the caller's work, derived tables
// and results once per set-up step (the workers are made afresh after each), the background
// again when double scattering has renewed it; per evaluation the memory of the syntheses,
// the layer compositions and the thickness points with their weights.
void take_caller_work(GammaPointWorkers& p, int k) {
    const SampleObjective& ob = *p.caller;
    const std::uint64_t background = ob.renewed.ds_tables.generation.count;
    PointWorker& w = p.worker(k);
    if (!w.ready) {
        w.work = ob.work;
        w.derived = ob.derived;
        w.spectra = ob.spectra;
        w.background = background;
        w.ready = true;
    } else if (w.background != background) {
        w.spectra.back = ob.spectra.back;
        w.background = background;
    }
    w.work.simulation.notes = SimulationNotes{};
    w.work.synthesis_memory = ob.work.synthesis_memory;
    w.work.depth_slab.inclusion_shares_on = ob.work.depth_slab.inclusion_shares_on;
    w.work.depth_slab.layer_atconc = ob.work.depth_slab.layer_atconc;
    w.work.depth_slab.amnt = ob.work.depth_slab.amnt;
    w.work.gamma_thickness = ob.work.gamma_thickness;
}

// Combination i into the work thicknesses of the view `ob`, then its synthesis: of spectrum
// p.g, or for p.g = 0 of every spectrum after the compositions are made for the combination.
// The threads run only where the caller's state adds nothing after a synthesis (no noise,
// no final synthesis: evaluation_may_run_in_threads).
void simulate_combination(const SampleObjective& ob, const GammaPointWorkers& p, int i) {
    const float* t = p.thick.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(p.nlay);
    for (int l = 1; l <= p.nlay; ++l) ob.work.gamma_thickness.thick_point(l) = t[l - 1];
    simulate_thickness_point(ob, p.g);
}

// The same on worker w's own records, with the caller's run settings, set-up, renewed
// tables, model and latent model.
void simulate_combination(PointWorker& w, const GammaPointWorkers& p, int i) {
    const SampleObjective& c = *p.caller;
    simulate_combination(
        SampleObjective{c.run, c.setup, c.renewed, c.model, c.latent, c.isample, w.work, w.derived, w.spectra, w.partials},
        p, i);
}

// One round of the threads: each thread's body, and own() on the caller's thread.
template <class F>
void round(GammaPointWorkers& p, F own) {
    std::fill(p.failures.begin(), p.failures.end(), nullptr);
    if (!p.round_threads) p.round_threads.emplace(p.threads - 1, [&p](int k) { run_point_worker(p, k); });
    p.round_threads->run([&] {
        try {
            own();
        } catch (...) {
            p.failures[0] = std::current_exception();
        }
    });
}

}  // namespace

// Thread k's part of a round (threads beyond those the round uses idle).
void run_point_worker(GammaPointWorkers& p, int k) {
    try {
        if (p.preparing) {
            if (k < p.used) take_caller_work(p, k);
            return;
        }
        if (k < p.count) simulate_combination(p.worker(k), p, p.base + k - 1);
    } catch (...) {
        p.failures[static_cast<std::size_t>(k)] = std::current_exception();
    }
}

namespace {

// Every combination of thickness points of spectrum g (g = 0: of every spectrum) in the
// threads of p, accumulated into the view's results in their serial order; false when there
// are fewer than two combinations.
bool run_thickness_points(GammaPointWorkers& p, const SampleObjective& ob, int g) {
    // The combinations in the serial order; the caller's work thicknesses and weights end
    // at the last one, as after the serial recursion.
    p.nlay = ob.model.sample.nlay;
    p.thick.clear();
    p.weight.clear();
    const GammaThickness& gt = ob.work.gamma_thickness;
    for_each_thickness_combination(ob, p.nlay, [&](float w) {
        for (int l = 1; l <= p.nlay; ++l) p.thick.push_back(gt.thick_point(l));
        p.weight.push_back(w);
    });
    const int n = p.combinations();
    if (n < 2) {
        p.used = 1;
        return false;
    }
    p.used = std::min(p.threads, n);
    p.caller = &ob;
    p.g = g;

    p.preparing = true;
    round(p, [] {});
    p.preparing = false;
    for (const std::exception_ptr& f : p.failures)
        if (f) std::rethrow_exception(f);

    SimulationNotes& notes = ob.work.simulation.notes;
    SimulationNotes earlier = std::move(notes);
    notes = SimulationNotes{};
    for (p.base = 0; p.base < n; p.base += p.count) {
        p.count = std::min(p.used, n - p.base);
        const int last = p.base + p.count - 1;
        round(p, [&] { simulate_combination(ob, p, last); });
        // The combinations of the round in their order, up to the first that failed.
        for (int k = 1; k <= p.count; ++k) {
            const bool own = k == p.count;
            const std::exception_ptr& f = p.failures[static_cast<std::size_t>(own ? 0 : k)];
            if (f) {
                notes = std::move(earlier);
                std::rethrow_exception(f);
            }
            const float weight = p.weight[static_cast<std::size_t>(p.base + k - 1)];
            if (own) {
                accumulate_thickness_points(ob.spectra, ob.partials, ob, g, weight);
                earlier.append(notes);
            } else {
                PointWorker& w = p.worker(k);
                accumulate_thickness_points(w.spectra, w.partials, ob, g, weight);
                earlier.append(w.work.simulation.notes);
            }
        }
    }
    notes = std::move(earlier);
    return true;
}

}  // namespace

bool thickness_points_in_threads(const SampleObjective& ob, int g, Platform& platform) {
    if (!evaluation_may_run_in_threads(ob)) return false;
    GammaPointWorkers& p = workers_of(ob.isample, ob.work, platform);
    if (p.threads < 2) return false;
    try {
        const bool ran = run_thickness_points(p, ob, g);
        p.caller = nullptr;
        return ran;
    } catch (...) {
        p.caller = nullptr;
        throw;
    }
}

int thickness_point_threads(const Vlkcom& v) {
    const std::shared_ptr<GammaPointWorkers>& p = v.simulation.worker_pool.gamma_points;
    return p ? p->used : 1;
}

}  // namespace vlk
