#include "simulation/spectrum_workers.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "elements/molecule_density.h"
#include "platform/round_threads.h"
#include "platform/thread_count.h"
#include "simulation/simulation_driver.h"

namespace vlk {

void run_worker(SpectrumWorkers& p, int k);

// The copies of the state of the extra threads, the threads themselves (they wait for an
// evaluation between evaluations, so that each keeps its stack and caches warm) and the
// bookkeeping of one evaluation. Every vector has its final size before the threads start,
// so none moves under a running thread.
struct SpectrumWorkers {
    int sample = 0;
    int ngeom = 0;
    int threads = 1;
    int used = 1;                                 // threads of this evaluation
    std::uint64_t revision_seen = 0;              // set-up revision of the last evaluation
    std::vector<std::unique_ptr<Vlkcom>> copies;  // of threads 1 .. threads - 1, made when first used
    std::vector<int> flagged;                     // the spectra of this evaluation
    std::vector<SimulationNotes> notes;           // per spectrum g at g - 1
    std::vector<std::exception_ptr> failures;     // per thread

    // Threads 1 .. threads - 1, started with the first evaluation in threads; declared last,
    // so that they stop before the rest ends.
    std::optional<RoundThreads> round_threads;

    SpectrumWorkers(int sample_, int ngeom_, int threads_)
        : sample(sample_), ngeom(ngeom_), threads(threads_), copies(static_cast<std::size_t>(threads_ - 1)),
          notes(static_cast<std::size_t>(ngeom_)), failures(static_cast<std::size_t>(threads_)) {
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
        p->revision_seen = v.setup_revision.count;
    }
    return *p;
}

// Copies the block of `n` elements that starts at `from` to `to`.
template <class T>
void copy_block(const T* from, T* to, std::int64_t n) {
    std::copy(from, from + n, to);
}

// An evaluation in threads writes the element spectra of a spectrum (partial) only when the
// synthesis averages it over the thickness points of layers of gamma-distributed thickness
// (the final synthesis, which writes them too, runs serially). Otherwise the caller's stay
// as they are: the Markov chain keeps the spectra of its side simulations there.
bool writes_element_spectra(const Vlkcom& v) {
    for (int l = 1; l <= v.sample.nlay; ++l)
        if (v.sample_layer.flag_gamma_thick(l)) return true;
    return false;
}

// The results of spectrum g, from the worker that simulated it. (What the synthesis keeps
// about the spectrum is already the caller's: the worker worked on the caller's record.)
void copy_results(const Vlkcom& from, Vlkcom& to, int g) {
    const SpectrumSet& a = from.spectrum_set;
    SpectrumSet& b = to.spectrum_set;
    const std::span<const float> t = a.totspc.column(g);
    std::copy(t.begin(), t.end(), b.totspc.column(g).begin());
    const std::span<const bool> u = a.sims_log_underflow_flag.column(g);
    std::copy(u.begin(), u.end(), b.sims_log_underflow_flag.column(g).begin());
    for (int e = 1; e <= from.sizing.nels; ++e) b.PIXEFIT(g, e) = a.PIXEFIT(g, e);
    if (!writes_element_spectra(from)) return;
    const FArray<float, 3>& p = from.partial_spectra.partial;
    const std::int64_t n = p.extent(1) * p.extent(2);
    copy_block(&p(p.lbound(1), p.lbound(2), g), &to.partial_spectra.partial(p.lbound(1), p.lbound(2), g), n);
}

// The notes of the spectrum just simulated into its own slot.
void keep_notes(Vlkcom& w, SpectrumWorkers& p, int g) {
    SimulationNotes& n = w.simulation.notes;
    if (n.empty()) return;
    p.notes[static_cast<std::size_t>(g - 1)] = std::move(n);
    n = SimulationNotes{};
}

// The array of the set-up that differs between `a` and `b` (or, failing that, the record);
// null when they are equal. The fit targets are compared without the Markov chain's
// derivative table (fit_target.latent_diff): its perturbation moves rewrite that scratch
// table between evaluations, and no synthesis reads it.
[[maybe_unused]] const char* first_setup_difference(const SampleSetup& a, const SampleSetup& b) {
#define VLK_SETUP_ARRAY(record, when, type, rank, name, extents) \
    if (!(a.record.name == b.record.name)) return #record "." #name;
    VLK_GEOMETRY_SETUP_ARRAYS(VLK_SETUP_ARRAY)
    VLK_DETECTOR_SETUP_ARRAYS(VLK_SETUP_ARRAY)
    VLK_FOIL_TABLES_ARRAYS(VLK_SETUP_ARRAY)
    VLK_PILEUP_SETUP_ARRAYS(VLK_SETUP_ARRAY)
    VLK_DS_SETUP_ARRAYS(VLK_SETUP_ARRAY)
    VLK_SPREAD_SETUP_ARRAYS(VLK_SETUP_ARRAY)
    VLK_SAMPLE_ELEMENT_ARRAYS(VLK_SETUP_ARRAY)
    VLK_SAMPLE_MOLECULE_ARRAYS(VLK_SETUP_ARRAY)
    VLK_MOLECULE_FIT_LIST_ARRAYS(VLK_SETUP_ARRAY)
    VLK_ISOTOPE_KINEMATICS_ARRAYS(VLK_SETUP_ARRAY)
    VLK_XSEC_TABLE_ARRAYS(VLK_SETUP_ARRAY)
    VLK_XSEC_FIT_ARRAYS(VLK_SETUP_ARRAY)
    VLK_SIGMACALC_TABLE_ARRAYS(VLK_SETUP_ARRAY)
    VLK_NRP_XSEC_ARRAYS(VLK_SETUP_ARRAY)
    VLK_STOPPING_SET_ARRAYS(VLK_SETUP_ARRAY)
    VLK_STOPPING_FIT_ARRAYS(VLK_SETUP_ARRAY)
    VLK_STRAGGLING_TABLES_ARRAYS(VLK_SETUP_ARRAY)
    VLK_DEPTH_TABLES_ARRAYS(VLK_SETUP_ARRAY)
    VLK_THIN_FILM_PS_ARRAYS(VLK_SETUP_ARRAY)
    VLK_PIXE_RECORDS_ARRAYS(VLK_SETUP_ARRAY)
#undef VLK_SETUP_ARRAY
#define VLK_SETUP_RECORD(name) \
    if (!(a.name == b.name)) return #name;
    VLK_SETUP_RECORD(setup_revision)
    VLK_SETUP_RECORD(geometry_setup)
    VLK_SETUP_RECORD(detector_setup)
    VLK_SETUP_RECORD(foil_tables)
    VLK_SETUP_RECORD(pileup_setup)
    VLK_SETUP_RECORD(ds_setup)
    VLK_SETUP_RECORD(spread_setup)
    VLK_SETUP_RECORD(sample_element)
    VLK_SETUP_RECORD(sample_molecule)
    VLK_SETUP_RECORD(molecule_fit_list)
    VLK_SETUP_RECORD(isotope_kinematics)
    VLK_SETUP_RECORD(xsec_table)
    VLK_SETUP_RECORD(xsec_fit)
    VLK_SETUP_RECORD(sigmacalc_table)
    VLK_SETUP_RECORD(nrp_xsec)
    VLK_SETUP_RECORD(stopping_set)
    VLK_SETUP_RECORD(stopping_fit)
    VLK_SETUP_RECORD(straggling_tables)
    VLK_SETUP_RECORD(depth_tables)
    VLK_SETUP_RECORD(thin_film_ps)
    VLK_SETUP_RECORD(pixe_records)
#undef VLK_SETUP_RECORD
    if (!(a.fit_target.mcmcdata == b.fit_target.mcmcdata)) return "fit_target.mcmcdata";
    if (!(a.fit_target.mcmcvar == b.fit_target.mcmcvar)) return "fit_target.mcmcvar";
    // Every record of the set-up is compared above.
    return nullptr;
}

// A worker whose set-up differs from the caller's at the same revision would simulate
// from stale tables: some routine rewrote set-up tables without raising the revision.
// Checked where assertions are on, for every worker and evaluation.
void check_worker_setup([[maybe_unused]] const Vlkcom& v, [[maybe_unused]] const Vlkcom& w) {
#ifndef NDEBUG
    if (const char* what = first_setup_difference(w.setup(), v.setup())) {
        throw std::logic_error(std::string("the ") + what +
                               " of a spectrum thread differs from the caller's at set-up revision " +
                               std::to_string(v.setup_revision.count) +
                               ": a routine rewrote set-up tables without raising the revision");
    }
#endif
}

// Brings worker w up to the caller's state for one evaluation: the whole state again when
// the set-up has moved since w was copied, otherwise the model; then the flags of the
// spectra to simulate.
void take_state(const Vlkcom& v, Vlkcom& w) {
    if (w.setup_revision != v.setup_revision) {
        w = v;
        w.simulation.notes = SimulationNotes{};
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

void append_notes(SimulationNotes& to, SimulationNotes& from) {
    for (SimulationNotes::ConsoleText& c : from.console) to.console.push_back(std::move(c));
    for (SimulationNotes::DiagnosticFile& f : from.files) to.file(std::move(f.name), std::move(f.text));
    to.tables.take(from.tables);
    from = SimulationNotes{};
}

bool threads_pay(Vlkcom& v) {
    const SimulationState& sim = v.simulation;
    if (!sim.worker_pool.enabled) return false;
    if (v.stopping_fit.fitsc_mode || sim.flag_final || sim.flag_newb || v.latent.latent_on || sim.verbosity2_on || sim.flag_verbose3)
        return false;
    // Noise draws from the run's one random sequence, in spectrum order.
    if (v.run_options.poisson_noise) return false;
    const int ngeom = v.sizing.ngeom(v.isample);
    int flagged = 0;
    for (int g = 1; g <= ngeom; ++g)
        if (v.geometry_setup.recalc(g)) ++flagged;
    return flagged >= 2 && spectrum_thread_count(v) >= 2;
}

}  // namespace

int spectrum_thread_count(Vlkcom& v) { return v.sizing.ngeom(v.isample) < 2 ? 1 : workers_of(v).threads; }

void reset_spectrum_workers(Vlkcom& v) { v.simulation.worker_pool.workers.reset(); }

bool simulate_flagged_in_threads(Vlkcom& v) {
    if (!threads_pay(v)) return false;
    SpectrumWorkers& p = workers_of(v);
    // A set-up just rebuilt is often rebuilt again before the next evaluation, and taking
    // the whole state costs more than the threads save: the workers take it once it has
    // stood for one evaluation, which runs here. (The tables of fitted stopping
    // coefficients and cross-section points are no set-up: each worker derives its own
    // from the model it takes.)
    const bool rebuilt = v.setup_revision.count != p.revision_seen;
    p.revision_seen = v.setup_revision.count;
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
            copy->simulation.notes = SimulationNotes{};
        }
        Vlkcom& w = *copy;
        take_state(v, w);
        check_worker_setup(v, w);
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
    for (const int g : p.flagged) append_notes(earlier, p.notes[static_cast<std::size_t>(g - 1)]);
    v.simulation.notes = std::move(earlier);
    // A failure is reported as the serial run would report it: the first in thread order
    // that failed (each thread's share is in spectrum order).
    for (const std::exception_ptr& f : p.failures)
        if (f) std::rethrow_exception(f);
    return true;
}

}  // namespace vlk
