#include "simulation/spectrum_workers.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "datamodel/spectrum_evaluation.h"
#include "elements/molecule_density.h"
#include "platform/round_threads.h"
#include "platform/thread_count.h"
#include "simulation/simulation_driver.h"

namespace vlk {

void run_worker(SpectrumWorkers& p, int k);

// What one extra thread owns: the work and tables an evaluation of its spectra writes. The
// rest of the evaluation's view is the caller's: the model, read as const (the caller writes
// it only between evaluations), and the result columns of the spectra the thread simulates,
// written in place (each spectrum's columns by the one thread that simulates it).
struct SpectrumWorker {
    SpectrumWork work;            // the caller's once per set-up step; its synthesis memory lent
    DerivedTables derived;        // the caller's once per set-up step, then kept current
    PartialSpectra partials;      // none: the threads never keep partial spectra
    bool ready = false;           // work and derived tables taken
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
    const SampleObjective* caller = nullptr;    // of this evaluation
    std::vector<SpectrumWorker> workers;        // of threads 1 .. threads - 1
    std::uint64_t work_copies = 0;              // copies of the caller's work taken so far
    std::vector<int> flagged;                   // the spectra of this evaluation
    RoundItems next;                            // the flagged spectra not yet taken
    std::vector<SimulationNotes> notes;         // per spectrum g at g - 1
    std::vector<std::exception_ptr> failures;   // per spectrum g at g - 1

    // Threads 1 .. threads - 1, started with the first evaluation in threads; declared last,
    // so that they stop before the rest ends.
    std::optional<RoundThreads> round_threads;

    SpectrumWorkers(int sample_, int ngeom_, int threads_)
        : sample(sample_), ngeom(ngeom_), threads(threads_), workers(static_cast<std::size_t>(threads_ - 1)),
          notes(static_cast<std::size_t>(ngeom_)), failures(static_cast<std::size_t>(ngeom_)) {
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

// The workers of the sample in the pool of the caller's work.
SpectrumWorkers& workers_of(const RunSettings& run, int isample, SpectrumWork& work, Platform& platform) {
    std::shared_ptr<SpectrumWorkers>& p = work.simulation.worker_pool.workers;
    const int ngeom = run.sizing.ngeom(isample);
    if (!p || p->sample != isample || p->ngeom != ngeom)
        p = std::make_shared<SpectrumWorkers>(isample, ngeom,
                                              std::clamp(thread_count_setting(platform), 1, std::max(ngeom, 1)));
    return *p;
}

int thread_count(const RunSettings& run, int isample, SpectrumWork& work, Platform& platform) {
    return run.sizing.ngeom(isample) < 2 ? 1 : workers_of(run, isample, work, platform).threads;
}

// Worker w ready for the evaluations of the caller ob: the caller's work and derived tables,
// once per set-up step (the workers are made afresh after each).
void take_work(const SampleObjective& ob, SpectrumWorker& w, std::uint64_t& copies) {
    if (w.ready) return;
    w.work = ob.work;
    w.work.simulation.notes = SimulationNotes{};
    w.derived = ob.derived;
    w.ready = true;
    ++copies;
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
    MemoryLoans(SpectrumWorkers& p, SynthesisMemories& m) : p_(p) {
        for (int k = 1; k < p_.used; ++k) p_.worker(k).work.synthesis_memory.lend(m);
    }
    ~MemoryLoans() {
        for (int k = 1; k < p_.used; ++k) p_.worker(k).work.synthesis_memory.end_loan();
    }
    MemoryLoans(const MemoryLoans&) = delete;
    MemoryLoans& operator=(const MemoryLoans&) = delete;

private:
    SpectrumWorkers& p_;
};

// The flagged spectra thread k takes, one at a time until none is left: its own share of
// them first (the same spectra evaluation after evaluation while the threads come on time),
// then those no thread has taken yet. What fails in a spectrum is kept with it.
template <class F>
void for_taken(SpectrumWorkers& p, int k, F f) {
    for (int i = p.next.take(k); i >= 0; i = p.next.take(k)) {
        const int g = p.flagged[static_cast<std::size_t>(i)];
        try {
            f(g);
        } catch (...) {
            p.failures[static_cast<std::size_t>(g - 1)] = std::current_exception();
        }
    }
}

}  // namespace

// Thread k's part of an evaluation (threads beyond those the evaluation uses idle): the
// spectra it takes, on the view of the caller's run settings, set-up, renewed tables, model
// and latent model, with its own work and derived tables, into the caller's result columns
// of those spectra. The compositions of the layers are made from the model in its work, as
// the caller made them in its own, before its first spectrum.
void run_worker(SpectrumWorkers& p, int k) {
    if (k >= p.used) return;
    SpectrumWorker& w = p.worker(k);
    const SampleObjective& c = *p.caller;
    const SampleObjective own{c.run, c.setup, c.renewed, c.model, c.latent, c.isample, w.work, w.derived, c.spectra, w.partials};
    bool first = true;
    for_taken(p, k, [&](int g) {
        const SpectrumEvaluation ev = own.spectrum(g);
        if (first) MOLLAYERM(ev);
        first = false;
        simulate_technique(ev);
        keep_notes(w.work, p, g);
    });
}

namespace {

bool threads_pay(const SampleObjective& ob, const FArray<bool, 1>& recalc, Platform& platform) {
    if (!evaluation_may_run_in_threads(ob) || any_gamma_layer(ob.model)) return false;
    const int ngeom = ob.run.sizing.ngeom(ob.isample);
    int flagged = 0;
    for (int g = 1; g <= ngeom; ++g)
        if (recalc(g)) ++flagged;
    return flagged >= 2 && thread_count(ob.run, ob.isample, ob.work, platform) >= 2;
}

}  // namespace

bool evaluation_may_run_in_threads(const SampleObjective& ob) {
    const SimulationState& sim = ob.work.simulation;
    if (!sim.worker_pool.enabled) return false;
    if (ob.setup.stopping_fit.fitsc_mode || sim.flag_final || sim.note_products || sim.flag_newb || ob.latent.latent_on ||
        sim.verbosity2_on || sim.flag_verbose3)
        return false;
    // Noise draws from the run's one random sequence, in the order of the syntheses.
    return !ob.run.run_options.poisson_noise;
}

std::uint64_t spectrum_worker_work_copies(const Vlkcom& v) {
    const std::shared_ptr<SpectrumWorkers>& p = v.simulation.worker_pool.workers;
    return p ? p->work_copies : 0;
}

int spectrum_thread_count(Vlkcom& v) { return thread_count(v, v.isample, v, *v.platform); }

void reset_spectrum_workers(Vlkcom& v) { v.simulation.worker_pool.workers.reset(); }

void setup_done(Vlkcom& v) {
    reset_spectrum_workers(v);
    v.simulation.worker_pool.gamma_points.reset();
}

bool simulate_flagged_in_threads(const SampleObjective& ob, const FArray<bool, 1>& recalc, Platform& platform) {
    if (!threads_pay(ob, recalc, platform)) return false;
    SpectrumWorkers& p = workers_of(ob.run, ob.isample, ob.work, platform);
    const int ngeom = p.ngeom;
    p.flagged.clear();
    for (int g = 1; g <= ngeom; ++g)
        if (recalc(g)) p.flagged.push_back(g);
    p.used = std::min(p.threads, static_cast<int>(p.flagged.size()));
    p.caller = &ob;
    p.next.reset(static_cast<int>(p.flagged.size()), p.used);

    // First after a set-up step, each worker takes the caller's work.
    for (int k = 1; k < p.used; ++k) take_work(ob, p.worker(k), p.work_copies);
    // Each worker simulates on the caller's memory records of the spectra (of whichever
    // spectra it takes), so what a synthesis keeps about a spectrum is where the next one,
    // in whichever thread, finds it.
    const MemoryLoans loans(p, ob.work.synthesis_memory);

    SimulationNotes& notes = ob.work.simulation.notes;
    SimulationNotes earlier = std::move(notes);
    notes = SimulationNotes{};
    std::fill(p.failures.begin(), p.failures.end(), nullptr);
    p.start_threads();
    // The caller's share: no step of the state follows a synthesis here (no noise, no final
    // synthesis: evaluation_may_run_in_threads), nor a layer of gamma-distributed thickness.
    p.round_threads->run([&] {
        for_taken(p, 0, [&](int g) {
            simulate_technique(ob.spectrum(g));
            keep_notes(ob.work, p, g);
        });
    });
    p.caller = nullptr;

    for (const int g : p.flagged) earlier.append(p.notes[static_cast<std::size_t>(g - 1)]);
    notes = std::move(earlier);
    // A failure is reported as the serial run would report it: that of the first spectrum
    // that failed.
    for (const int g : p.flagged)
        if (const std::exception_ptr f = p.failures[static_cast<std::size_t>(g - 1)]) std::rethrow_exception(f);
    return true;
}

}  // namespace vlk
