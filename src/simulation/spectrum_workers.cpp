#include "simulation/spectrum_workers.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "elements/molecule_density.h"
#include "platform/round_threads.h"
#include "platform/thread_count.h"
#include "simulation/simulation_driver.h"

namespace vlk {

void run_worker(SpectrumWorkers& p, int k);

// The key of state v into k (whose angles have their size after the first call: no
// allocation per evaluation).
void read_setup_key(const Vlkcom& v, int ngeom, SetupKey& k) {
    k.spread_tables = v.depth_tables.generation.count;
    k.double_scattering = v.ds_setup.generation.count;
    k.angles.resize(static_cast<std::size_t>(3 * ngeom));
    std::size_t i = 0;
    for (int g = 1; g <= ngeom; ++g)
        for (const int slot : {exp_slot::kScatteringAngle, exp_slot::kIncidenceAngle, exp_slot::kExitAngle})
            k.angles[i++] = std::bit_cast<std::uint32_t>(v.geo_params.exp_par(slot, g));
}

// The copies of the state of the extra threads, the threads themselves (they wait for an
// evaluation between evaluations, so that each keeps its stack and caches warm) and the
// bookkeeping of one evaluation. Every vector has its final size before the threads start,
// so none moves under a running thread.
struct SpectrumWorkers {
    int sample = 0;
    int ngeom = 0;
    int threads = 1;
    int used = 1;                                 // threads of this evaluation
    SetupKey now;                                 // of the caller's state, this evaluation
    SetupKey seen;                                // of the caller's state, the last evaluation
    std::vector<std::unique_ptr<Vlkcom>> copies;  // of threads 1 .. threads - 1, made when first used
    std::vector<SetupKey> copied_at;              // the key each copy was taken at
    std::uint64_t state_copies = 0;               // whole-state copies made for the threads so far
    std::vector<int> flagged;                     // the spectra of this evaluation
    std::vector<SimulationNotes> notes;           // per spectrum g at g - 1
    std::vector<std::exception_ptr> failures;     // per thread

    // Threads 1 .. threads - 1, started with the first evaluation in threads; declared last,
    // so that they stop before the rest ends.
    std::optional<RoundThreads> round_threads;

    SpectrumWorkers(int sample_, int ngeom_, int threads_)
        : sample(sample_), ngeom(ngeom_), threads(threads_), copies(static_cast<std::size_t>(threads_ - 1)),
          copied_at(static_cast<std::size_t>(threads_ - 1)), notes(static_cast<std::size_t>(ngeom_)), failures(static_cast<std::size_t>(threads_)) {
        flagged.reserve(static_cast<std::size_t>(ngeom_));
    }
    SpectrumWorkers(const SpectrumWorkers&) = delete;
    SpectrumWorkers& operator=(const SpectrumWorkers&) = delete;

    void start_threads() {
        if (!round_threads) round_threads.emplace(threads - 1, [this](int k) { run_worker(*this, k); });
    }
};

namespace {

SpectrumWorkers& workers_of(Vlkcom& v) {
    std::shared_ptr<SpectrumWorkers>& p = v.simulation.worker_pool.workers;
    const int ngeom = v.sizing.ngeom(v.isample);
    if (!p || p->sample != v.isample || p->ngeom != ngeom) {
        p = std::make_shared<SpectrumWorkers>(v.isample, ngeom,
                                              std::clamp(thread_count_setting(*v.platform), 1, std::max(ngeom, 1)));
        read_setup_key(v, ngeom, p->seen);
    }
    return *p;
}

// The results of spectrum g, from the worker that simulated it. (What the synthesis keeps
// about the spectrum is already the caller's: the worker worked on the caller's record. The
// element spectra are made by the final synthesis only, which runs serially: the caller's
// stay as they are, with the spectra the Markov chain keeps there.)
void copy_results(const Vlkcom& from, Vlkcom& to, int g) {
    const SpectrumSet& a = from.spectrum_set;
    SpectrumSet& b = to.spectrum_set;
    const std::span<const float> t = a.totspc.column(g);
    std::copy(t.begin(), t.end(), b.totspc.column(g).begin());
    const std::span<const bool> u = a.sims_log_underflow_flag.column(g);
    std::copy(u.begin(), u.end(), b.sims_log_underflow_flag.column(g).begin());
    for (int e = 1; e <= from.sizing.nels; ++e) b.PIXEFIT(g, e) = a.PIXEFIT(g, e);
}

// The notes of the spectrum just simulated into its own slot.
void keep_notes(Vlkcom& w, SpectrumWorkers& p, int g) {
    SimulationNotes& n = w.simulation.notes;
    if (n.empty()) return;
    p.notes[static_cast<std::size_t>(g - 1)] = std::move(n);
    n = SimulationNotes{};
}

// Brings worker w up to the caller's state for one evaluation: the whole state again when
// the set-up has moved since w was copied (at), otherwise the model; then the flags of the
// spectra to simulate.
void take_state(const Vlkcom& v, Vlkcom& w, SetupKey& at, const SetupKey& now, std::uint64_t& copies) {
    if (!(at == now)) {
        w = v;
        ++copies;
        w.simulation.notes = SimulationNotes{};
        at = now;
    } else {
        w.model() = v.model();
    }
    w.isample = v.isample;
    FArray<bool, 1>& recalc = w.geometry_setup.recalc;
    for (std::int64_t g = recalc.lbound(1); g <= recalc.ubound(1); ++g) recalc(g) = v.geometry_setup.recalc(g);
}

// The caller's synthesis memory lent to the workers that take part in one evaluation, for
// as long as it runs.
class MemoryLoans {
public:
    MemoryLoans(SpectrumWorkers& p, Vlkcom& v) : p_(p) {
        for (int k = 1; k < p_.used; ++k) worker(k).synthesis_memory.lend(v.synthesis_memory);
    }
    ~MemoryLoans() {
        for (int k = 1; k < p_.used; ++k) worker(k).synthesis_memory.end_loan();
    }
    MemoryLoans(const MemoryLoans&) = delete;
    MemoryLoans& operator=(const MemoryLoans&) = delete;

private:
    Vlkcom& worker(int k) { return *p_.copies[static_cast<std::size_t>(k - 1)]; }
    SpectrumWorkers& p_;
};

// The flagged spectra of thread k: every used-th from the k-th on.
template <class F>
void for_share(const SpectrumWorkers& p, int k, F f) {
    for (std::size_t i = static_cast<std::size_t>(k); i < p.flagged.size(); i += static_cast<std::size_t>(p.used))
        f(p.flagged[i]);
}

void run_share(Vlkcom& w, SpectrumWorkers& p, int k) {
    for_share(p, k, [&](int g) {
        simulate_spectrum(w, g);
        keep_notes(w, p, g);
    });
}

}  // namespace

// Thread k's part of an evaluation (threads beyond those the evaluation uses idle).
void run_worker(SpectrumWorkers& p, int k) {
    if (k >= p.used) return;
    Vlkcom& w = *p.copies[static_cast<std::size_t>(k - 1)];
    try {
        MOLLAYERM(w);
        run_share(w, p, k);
    } catch (...) {
        p.failures[static_cast<std::size_t>(k)] = std::current_exception();
    }
}

namespace {

bool threads_pay(Vlkcom& v) {
    if (!evaluation_may_run_in_threads(v)) return false;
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

std::uint64_t spectrum_worker_state_copies(const Vlkcom& v) {
    const std::shared_ptr<SpectrumWorkers>& p = v.simulation.worker_pool.workers;
    return p ? p->state_copies : 0;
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
    // Tables just renewed (or angles just moved) often move again before the next
    // evaluation, and taking the whole state costs more than the threads save: the workers
    // take it once it has stood for one evaluation, which runs here. (The tables of the
    // calibration, the detector FWHM, fitted stopping coefficients and cross-section points
    // are no set-up: each worker derives its own from the model it takes.)
    read_setup_key(v, p.ngeom, p.now);
    const bool rebuilt = !(p.now == p.seen);
    if (rebuilt) p.seen = p.now;
    if (rebuilt && p.copies.front()) return false;
    const int ngeom = p.ngeom;
    p.flagged.clear();
    for (int g = 1; g <= ngeom; ++g)
        if (v.geometry_setup.recalc(g)) p.flagged.push_back(g);
    p.used = std::min(p.threads, static_cast<int>(p.flagged.size()));
    const int used = p.used;

    // The copies are made when first used (and again after a set-up change); per evaluation
    // each takes the model before the round starts.
    for (int k = 1; k < used; ++k) {
        std::unique_ptr<Vlkcom>& copy = p.copies[static_cast<std::size_t>(k - 1)];
        if (!copy) {
            copy = std::make_unique<Vlkcom>(v);
            ++p.state_copies;
            copy->simulation.notes = SimulationNotes{};
            p.copied_at[static_cast<std::size_t>(k - 1)] = p.now;
        }
        take_state(v, *copy, p.copied_at[static_cast<std::size_t>(k - 1)], p.now, p.state_copies);
    }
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
            run_share(v, p, 0);
        } catch (...) {
            p.failures[0] = std::current_exception();
        }
    });

    for (int k = 1; k < used; ++k) {
        const Vlkcom& w = *p.copies[static_cast<std::size_t>(k - 1)];
        for_share(p, k, [&](int g) { copy_results(w, v, g); });
    }
    for (const int g : p.flagged) earlier.append(p.notes[static_cast<std::size_t>(g - 1)]);
    v.simulation.notes = std::move(earlier);
    // A failure is reported as the serial run would report it: the first in thread order
    // that failed (each thread's share is in spectrum order).
    for (const std::exception_ptr& f : p.failures)
        if (f) std::rethrow_exception(f);
    return true;
}

}  // namespace vlk
