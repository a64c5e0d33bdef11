#include "simulation/spectrum_workers.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "datamodel/spectrum_evaluation.h"
#include "elements/molecule_density.h"
#include "platform/round_threads.h"
#include "platform/thread_count.h"
#include "simulation/simulation_driver.h"

namespace vlk {

void run_worker(SpectrumWorkers& p, int k);

// What one extra thread owns: what an evaluation of its spectra writes. The rest of the
// evaluation's view is the caller's, read as const.
struct SpectrumWorker {
    FittedModel model;            // the caller's, taken per evaluation
    SpectrumWork work;            // the caller's once per set-up step; its synthesis memory lent
    DerivedTables derived;        // the caller's once per set-up step, then kept current
    SpectrumSet spectra;          // the caller's once per set-up step: the result columns
    PartialSpectra partials;      // none: the threads never keep partial spectra
    std::uint64_t background = 0;  // the double-scattering generation of spectra.back
    bool ready = false;            // work, derived tables and results taken
};

// The extra threads' own records, the threads themselves (they wait for an evaluation
// between evaluations, so that each keeps its stack and caches warm) and the bookkeeping of
// one evaluation. Every vector has its final size before the threads start, so none moves
// under a running thread.
struct SpectrumWorkers {
    int sample = 0;
    int ngeom = 0;
    int threads = 1;
    int used = 1;                               // threads of this evaluation
    const Vlkcom* caller = nullptr;             // of this evaluation
    std::vector<SpectrumWorker> workers;        // of threads 1 .. threads - 1
    std::uint64_t work_copies = 0;              // copies of the caller's work taken so far
    std::vector<int> flagged;                   // the spectra of this evaluation
    std::vector<SimulationNotes> notes;         // per spectrum g at g - 1
    std::vector<std::exception_ptr> failures;   // per thread

    // Threads 1 .. threads - 1, started with the first evaluation in threads; declared last,
    // so that they stop before the rest ends.
    std::optional<RoundThreads> round_threads;

    SpectrumWorkers(int sample_, int ngeom_, int threads_)
        : sample(sample_), ngeom(ngeom_), threads(threads_), workers(static_cast<std::size_t>(threads_ - 1)),
          notes(static_cast<std::size_t>(ngeom_)), failures(static_cast<std::size_t>(threads_)) {
        flagged.reserve(static_cast<std::size_t>(ngeom_));
    }
    SpectrumWorkers(const SpectrumWorkers&) = delete;
    SpectrumWorkers& operator=(const SpectrumWorkers&) = delete;

    SpectrumWorker& worker(int k) { return workers[static_cast<std::size_t>(k - 1)]; }

    void start_threads() {
        if (!round_threads) round_threads.emplace(threads - 1, [this](int k) { run_worker(*this, k); });
    }
};

namespace {

SpectrumWorkers& workers_of(Vlkcom& v) {
    std::shared_ptr<SpectrumWorkers>& p = v.simulation.worker_pool.workers;
    const int ngeom = v.sizing.ngeom(v.isample);
    if (!p || p->sample != v.isample || p->ngeom != ngeom)
        p = std::make_shared<SpectrumWorkers>(v.isample, ngeom,
                                              std::clamp(thread_count_setting(*v.platform), 1, std::max(ngeom, 1)));
    return *p;
}

// The results of spectrum g, from the worker that simulated it. (What the synthesis keeps
// about the spectrum is already the caller's: the worker worked on the caller's record. The
// element spectra are made by the final synthesis only, which runs serially: the caller's
// stay as they are, with the spectra the Markov chain keeps there.)
void copy_results(const SpectrumSet& a, SpectrumSet& b, int nels, int g) {
    const std::span<const float> t = a.totspc.column(g);
    std::copy(t.begin(), t.end(), b.totspc.column(g).begin());
    const std::span<const bool> u = a.sims_log_underflow_flag.column(g);
    std::copy(u.begin(), u.end(), b.sims_log_underflow_flag.column(g).begin());
    for (int e = 1; e <= nels; ++e) b.PIXEFIT(g, e) = a.PIXEFIT(g, e);
}

// Worker w ready for one evaluation of the caller v: the caller's work, derived tables and
// result record once per set-up step (the workers are made afresh after each), the
// background again when double scattering has renewed it, and the model.
void take_model(const Vlkcom& v, SpectrumWorker& w, std::uint64_t& copies) {
    if (!w.ready) {
        w.work = v;
        w.work.simulation.notes = SimulationNotes{};
        w.derived = v.derived_tables;
        w.spectra = v.spectrum_set;
        w.background = v.ds_setup.generation.count;
        w.ready = true;
        ++copies;
    } else if (w.background != v.ds_setup.generation.count) {
        // The synthesis starts from the background, which carries the double-scattering
        // spectrum the fit renews for its best state.
        w.spectra.back = v.spectrum_set.back;
        w.background = v.ds_setup.generation.count;
    }
    w.model = v.model();
}

// The notes of the spectrum just simulated into its own slot.
void keep_notes(SpectrumWork& work, SpectrumWorkers& p, int g) {
    SimulationNotes& n = work.simulation.notes;
    if (n.empty()) return;
    p.notes[static_cast<std::size_t>(g - 1)] = std::move(n);
    n = SimulationNotes{};
}

// The caller's synthesis memory lent to the workers that take part in one evaluation, for
// as long as it runs.
class MemoryLoans {
public:
    MemoryLoans(SpectrumWorkers& p, Vlkcom& v) : p_(p) {
        for (int k = 1; k < p_.used; ++k) p_.worker(k).work.synthesis_memory.lend(v.synthesis_memory);
    }
    ~MemoryLoans() {
        for (int k = 1; k < p_.used; ++k) p_.worker(k).work.synthesis_memory.end_loan();
    }
    MemoryLoans(const MemoryLoans&) = delete;
    MemoryLoans& operator=(const MemoryLoans&) = delete;

private:
    SpectrumWorkers& p_;
};

// The flagged spectra of thread k: every used-th from the k-th on.
template <class F>
void for_share(const SpectrumWorkers& p, int k, F f) {
    for (std::size_t i = static_cast<std::size_t>(k); i < p.flagged.size(); i += static_cast<std::size_t>(p.used))
        f(p.flagged[i]);
}

}  // namespace

// Thread k's part of an evaluation (threads beyond those the evaluation uses idle): its
// spectra on the view of the caller's run settings, set-up and latent model, with its own
// model, work, derived tables and results. The compositions of the layers are made from its
// model in its work, as the caller made them in its own.
void run_worker(SpectrumWorkers& p, int k) {
    if (k >= p.used) return;
    SpectrumWorker& w = p.worker(k);
    const Vlkcom& v = *p.caller;
    try {
        bool first = true;
        for_share(p, k, [&](int g) {
            const SpectrumEvaluation ev{v, v, w.model, v.latent, v.isample, g, w.work, w.derived, w.spectra, w.partials};
            if (first) MOLLAYERM(ev);
            first = false;
            simulate_technique(ev);
            keep_notes(w.work, p, g);
        });
    } catch (...) {
        p.failures[static_cast<std::size_t>(k)] = std::current_exception();
    }
}

namespace {

bool threads_pay(Vlkcom& v) {
    if (!evaluation_may_run_in_threads(v) || any_gamma_layer(v)) return false;
    const int ngeom = v.sizing.ngeom(v.isample);
    int flagged = 0;
    for (int g = 1; g <= ngeom; ++g)
        if (v.geometry_setup.recalc(g)) ++flagged;
    return flagged >= 2 && spectrum_thread_count(v) >= 2;
}

}  // namespace

bool evaluation_may_run_in_threads(const Vlkcom& v) {
    const SimulationState& sim = v.simulation;
    if (!sim.worker_pool.enabled) return false;
    if (v.stopping_fit.fitsc_mode || sim.flag_final || sim.flag_newb || v.latent.latent_on || sim.verbosity2_on || sim.flag_verbose3)
        return false;
    // Noise draws from the run's one random sequence, in the order of the syntheses.
    return !v.run_options.poisson_noise;
}

std::uint64_t spectrum_worker_work_copies(const Vlkcom& v) {
    const std::shared_ptr<SpectrumWorkers>& p = v.simulation.worker_pool.workers;
    return p ? p->work_copies : 0;
}

int spectrum_thread_count(Vlkcom& v) { return v.sizing.ngeom(v.isample) < 2 ? 1 : workers_of(v).threads; }

void reset_spectrum_workers(Vlkcom& v) { v.simulation.worker_pool.workers.reset(); }

void setup_done(Vlkcom& v) {
    reset_spectrum_workers(v);
    v.simulation.worker_pool.gamma_points.reset();
}

bool simulate_flagged_in_threads(Vlkcom& v) {
    if (!threads_pay(v)) return false;
    SpectrumWorkers& p = workers_of(v);
    const int ngeom = p.ngeom;
    p.flagged.clear();
    for (int g = 1; g <= ngeom; ++g)
        if (v.geometry_setup.recalc(g)) p.flagged.push_back(g);
    p.used = std::min(p.threads, static_cast<int>(p.flagged.size()));
    p.caller = &v;

    // Each worker takes the model before the round starts (and, first after a set-up step,
    // the caller's work).
    for (int k = 1; k < p.used; ++k) take_model(v, p.worker(k), p.work_copies);
    // Each worker simulates on the caller's memory records of the spectra (each its own
    // share of them), so what a synthesis keeps about a spectrum is where the next one,
    // in whichever thread, finds it.
    const MemoryLoans loans(p, v);

    SimulationNotes earlier = std::move(v.simulation.notes);
    v.simulation.notes = SimulationNotes{};
    std::fill(p.failures.begin(), p.failures.end(), nullptr);
    p.start_threads();
    p.round_threads->run([&] {
        try {
            for_share(p, 0, [&](int g) {
                simulate_spectrum(v, g);
                keep_notes(v, p, g);
            });
        } catch (...) {
            p.failures[0] = std::current_exception();
        }
    });
    p.caller = nullptr;

    for (int k = 1; k < p.used; ++k)
        for_share(p, k, [&](int g) { copy_results(p.worker(k).spectra, v.spectrum_set, v.sizing.nels, g); });
    for (const int g : p.flagged) earlier.append(p.notes[static_cast<std::size_t>(g - 1)]);
    v.simulation.notes = std::move(earlier);
    // A failure is reported as the serial run would report it: the first in thread order
    // that failed (each thread's share is in spectrum order).
    for (const std::exception_ptr& f : p.failures)
        if (f) std::rethrow_exception(f);
    return true;
}

}  // namespace vlk
