#include "simulation/gamma_threads.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "platform/round_threads.h"
#include "platform/thread_count.h"
#include "simulation/gamma_recursion.h"
#include "simulation/spectrum_workers.h"

namespace vlk {

// What a copy of the state was taken at, as far as the set-up can change while a fit runs:
// the generations of the tables the fit renews for its best state, and the angles of every
// spectrum (a fitted angle rebuilds the angle terms, kinematic factors and the cross
// sections that follow them, which are functions of the angles alone). Anything else in
// the set-up changes only in the run driver's set-up steps, which end with setup_done.
struct PointsSetupKey {
    bool operator==(const PointsSetupKey&) const = default;
    std::uint64_t spread_tables = 0;
    std::uint64_t double_scattering = 0;
    std::vector<std::uint32_t> angles;  // slots 7, 8 and 9 of each spectrum, as bit patterns
};

namespace {

// The key of state v into k (whose angles have their size after the first call: no
// allocation per evaluation).
void read_points_setup_key(const Vlkcom& v, int ngeom, PointsSetupKey& k) {
    k.spread_tables = v.depth_tables.generation.count;
    k.double_scattering = v.ds_setup.generation.count;
    k.angles.resize(static_cast<std::size_t>(3 * ngeom));
    std::size_t i = 0;
    for (int g = 1; g <= ngeom; ++g)
        for (const int slot : {exp_slot::kScatteringAngle, exp_slot::kIncidenceAngle, exp_slot::kExitAngle})
            k.angles[i++] = std::bit_cast<std::uint32_t>(v.geo_params.exp_par(slot, g));
}

}  // namespace

void run_point_worker(GammaPointWorkers& p, int k);

// The copies of the state of the extra threads, the threads (they wait between rounds and
// evaluations) and the combinations of one evaluation. Every vector of per-thread slots has
// its final size before the threads start.
struct GammaPointWorkers {
    int sample = 0;
    int threads = 1;
    int used = 1;  // threads of this (or the last) evaluation
    std::vector<std::unique_ptr<Vlkcom>> copies;  // of threads 1 .. threads - 1, made when first used
    std::vector<PointsSetupKey> copied_at;        // the key each copy was taken at
    PointsSetupKey now;                           // of the caller's state, this evaluation
    std::vector<std::exception_ptr> failures;     // of this round, thread k at k (0: the caller)

    // This evaluation: the caller, its spectrum (0: all), and the combinations in their
    // serial order, each as the work thicknesses of layers 1 .. nlay and a weight.
    Vlkcom* caller = nullptr;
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
        : sample(sample_), threads(threads_), copies(static_cast<std::size_t>(threads_ - 1)),
          copied_at(static_cast<std::size_t>(threads_ - 1)),
          failures(static_cast<std::size_t>(threads_)) {}
    GammaPointWorkers(const GammaPointWorkers&) = delete;
    GammaPointWorkers& operator=(const GammaPointWorkers&) = delete;

    int combinations() const { return static_cast<int>(weight.size()); }
    Vlkcom& copy(int k) { return *copies[static_cast<std::size_t>(k - 1)]; }
};

namespace {

GammaPointWorkers& workers_of(Vlkcom& v) {
    std::shared_ptr<GammaPointWorkers>& p = v.simulation.worker_pool.gamma_points;
    if (!p || p->sample != v.isample)
        p = std::make_shared<GammaPointWorkers>(v.isample, std::max(thread_count_setting(*v.platform), 1));
    return *p;
}

// Thread k takes what the caller's syntheses start from: the whole state when the set-up
// has moved since its copy was made, otherwise the model; then the memory of the syntheses,
// the layer compositions, the thickness points with their weights, and the spectra.
void take_state(GammaPointWorkers& p, int k) {
    const Vlkcom& v = *p.caller;
    std::unique_ptr<Vlkcom>& copy = p.copies[static_cast<std::size_t>(k - 1)];
    PointsSetupKey& at = p.copied_at[static_cast<std::size_t>(k - 1)];
    if (!copy) {
        copy = std::make_unique<Vlkcom>(v);
        // A copy runs its combinations serially (no threads of its own).
        copy->simulation.worker_pool.enabled = false;
        at = p.now;
    } else if (!(p.now == at)) {
        *copy = v;
        copy->simulation.worker_pool.enabled = false;
        at = p.now;
    } else {
        copy->model() = v.model();
    }
    Vlkcom& w = *copy;
    w.isample = v.isample;
    w.simulation.notes = SimulationNotes{};
    w.synthesis_memory = v.synthesis_memory;
    w.depth_slab.inclusion_shares_on = v.depth_slab.inclusion_shares_on;
    w.depth_slab.layer_atconc = v.depth_slab.layer_atconc;
    w.depth_slab.amnt = v.depth_slab.amnt;
    w.gamma_thickness = v.gamma_thickness;
    // The background the syntheses start from. (The element spectra are made and averaged
    // by the final synthesis only, which runs serially.)
    w.spectrum_set = v.spectrum_set;
}

// Combination i into the work thicknesses of `w`, then its synthesis.
void simulate_combination(Vlkcom& w, const GammaPointWorkers& p, int i) {
    const float* t = p.thick.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(p.nlay);
    for (int l = 1; l <= p.nlay; ++l) w.gamma_thickness.thick_point(l) = t[l - 1];
    simulate_thickness_point(w, p.g);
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
            if (k < p.used) take_state(p, k);
            return;
        }
        if (k < p.count) simulate_combination(p.copy(k), p, p.base + k - 1);
    } catch (...) {
        p.failures[static_cast<std::size_t>(k)] = std::current_exception();
    }
}

bool thickness_points_in_threads(Vlkcom& v, int g) {
    if (!evaluation_may_run_in_threads(v)) return false;
    GammaPointWorkers& p = workers_of(v);
    if (p.threads < 2) return false;

    // The combinations in the serial order; the caller's work thicknesses and weights end
    // at the last one, as after the serial recursion.
    p.nlay = v.sample.nlay;
    p.thick.clear();
    p.weight.clear();
    for_each_thickness_combination(v, v.sample.nlay, [&](float w) {
        for (int l = 1; l <= p.nlay; ++l) p.thick.push_back(v.gamma_thickness.thick_point(l));
        p.weight.push_back(w);
    });
    const int n = p.combinations();
    if (n < 2) {
        p.used = 1;
        return false;
    }
    p.used = std::min(p.threads, n);
    p.caller = &v;
    p.g = g;

    read_points_setup_key(v, v.sizing.ngeom(v.isample), p.now);
    p.preparing = true;
    round(p, [] {});
    p.preparing = false;
    for (const std::exception_ptr& f : p.failures)
        if (f) std::rethrow_exception(f);

    SimulationNotes earlier = std::move(v.simulation.notes);
    v.simulation.notes = SimulationNotes{};
    for (p.base = 0; p.base < n; p.base += p.count) {
        p.count = std::min(p.used, n - p.base);
        const int last = p.base + p.count - 1;
        round(p, [&] { simulate_combination(v, p, last); });
        // The combinations of the round in their order, up to the first that failed.
        for (int k = 1; k <= p.count; ++k) {
            const bool own = k == p.count;
            const std::exception_ptr& f = p.failures[static_cast<std::size_t>(own ? 0 : k)];
            if (f) {
                v.simulation.notes = std::move(earlier);
                std::rethrow_exception(f);
            }
            Vlkcom& from = own ? v : p.copy(k);
            accumulate_thickness_points(from, v, g, p.weight[static_cast<std::size_t>(p.base + k - 1)]);
            earlier.append(from.simulation.notes);
        }
    }
    v.simulation.notes = std::move(earlier);
    return true;
}

int thickness_point_threads(const Vlkcom& v) {
    const std::shared_ptr<GammaPointWorkers>& p = v.simulation.worker_pool.gamma_points;
    return p ? p->used : 1;
}

}  // namespace vlk
