#include "fit/trial_replicas.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "datamodel/simulation_notes.h"
#include "fit/experiment_limits.h"
#include "fit/snapshots.h"
#include "platform/run_stop.h"
#include "platform/thread_count.h"
#include "simulation/objective.h"
#include "simulation/simulation_driver.h"

namespace vlk {

namespace {

// The platform of a replica: its console goes nowhere, and it never has a log open.
class SilentPlatform : public Platform {
public:
    void console_write(std::string_view) override {}
    void console_prompt(std::string_view) override {}
};

// The same values bit for bit (a restore through the limits is needed otherwise).
bool same_bits(const FArray<float, 2>& a, const FArray<float, 2>& b) {
    return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// How long a thread that finds nothing to do stays awake before it sleeps: longer than the
// chain's own work between two batches of a temperature (its decisions, the evaluation of
// an accepted move), far shorter than the work between temperatures.
constexpr std::chrono::microseconds kAwake{500};

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::atomic<std::uint64_t> state_copies = 0;
std::atomic<std::uint64_t> workspace_copies = 0;
std::atomic<std::uint64_t> snapshots_made = 0, snapshots_in_fresh_memory = 0;

}  // namespace

bool models_suffice(const AnnealHooks& hooks, const Vlkcom& v) {
    // A custom objective hook takes a state.
    if (hooks.fom) return false;
    if (v.stopping_fit.fitsc_mode || v.stopping_fit.stop_fitted) return false;
    // The syntheses the view form does not make (simulation/spectrum_workers.h).
    const SimulationState& sim = v.simulation;
    return !(sim.flag_final || sim.flag_newb || v.latent.latent_on || sim.verbosity2_on || sim.flag_verbose3 ||
             v.run_options.poisson_noise || v.sample.mcmc_running);
}

int trial_move_threads(const Vlkcom& v, const AnnealHooks& hooks) {
    const bool may = !hooks.move && !hooks.calib_move && (!hooks.fom || hooks.fom_in_threads) &&
                     !v.stopping_fit.stop_fitted && !v.run_options.poisson_noise && !v.sample.mcmc_running;
    return may ? thread_count_setting(*v.platform) : 1;
}

namespace {

// The sample's own moves and objective: replicas made with such hooks serve any other such.
bool own_moves_and_objective(const AnnealHooks& hooks) { return !hooks.fom && !hooks.move && !hooks.calib_move; }

}  // namespace

std::shared_ptr<TrialReplicas> start_replicas(Vlkcom& v, const AnnealHooks& hooks, int threads) {
    v.simulation.worker_pool.trial_replicas.reset();
    auto replicas = std::make_shared<TrialReplicas>(threads, hooks);
    replicas->prepare(v);
    return replicas;
}

void keep_replicas(Vlkcom& v, const AnnealHooks& hooks, std::shared_ptr<TrialReplicas> replicas) {
    if (!replicas) return;
    replicas->wait_for_taken_moves();
    if (own_moves_and_objective(hooks)) v.simulation.worker_pool.trial_replicas = std::move(replicas);
}

void TrialReplicas::wait_for_taken_moves() {
    for (Slot& s : slots_) {
        for (;;) {
            std::uint64_t t = s.tag.load(std::memory_order_acquire);
            // A move left ready is taken by no thread from here on.
            if (stage_of(t) == kReady) {
                if (s.tag.compare_exchange_strong(t, with_stage(t, kFree), std::memory_order_acq_rel)) break;
                continue;
            }
            if (stage_of(t) != kTaken) break;
            std::this_thread::yield();
        }
    }
}

std::shared_ptr<TrialReplicas> grid_replicas(Vlkcom& v, const std::function<float(Vlkcom&)>& fom) {
    const AnnealHooks own;
    const int threads = trial_move_threads(v, own);
    std::shared_ptr<TrialReplicas> kept = take_kept_replicas(v, own, threads);
    if (fom || threads < 2 || !models_suffice(own, v)) return nullptr;
    if (kept && kept->model_only()) return kept;
    auto replicas = std::make_shared<TrialReplicas>(threads, own);
    replicas->prepare(v);
    return replicas;
}

std::shared_ptr<TrialReplicas> take_kept_replicas(Vlkcom& v, const AnnealHooks& hooks, int threads) {
    std::shared_ptr<TrialReplicas> kept = std::move(v.simulation.worker_pool.trial_replicas);
    if (!kept || !own_moves_and_objective(hooks) || kept->threads() != std::clamp(threads, 1, TrialReplicas::kMaxThreads))
        return nullptr;
    return kept;
}

std::uint64_t replica_state_copies() { return state_copies.load(std::memory_order_relaxed); }
std::uint64_t replica_workspace_copies() { return workspace_copies.load(std::memory_order_relaxed); }
std::uint64_t replica_snapshots() { return snapshots_made.load(std::memory_order_relaxed); }
std::uint64_t replica_snapshots_in_fresh_memory() { return snapshots_in_fresh_memory.load(std::memory_order_relaxed); }

// A model taken by a model-only replica as a restore through the limits leaves it on a
// whole state (fit/snapshots.h): what belongs to the control of the fit rather than to the
// fitted quantities (the temperature's layer limit, the Markov-chain switch, the grid-search
// steps of function-form cross sections) stays the snapshot's, the roughness slot count
// follows the layer count, and every fitted experiment parameter goes through its limits.
// The tables derived from the model (those of the experiment parameters, the fitted
// stopping and cross-section tables) are rebuilt from it by the evaluation.
void take_kept_model(const RunSettings& run, const SampleSetup& setup, int isample, const FittedModel& chain,
                     const FittedModel& kept, FittedModel& model) {
    assign_model(model, kept);
    model.sample.layer_limit = chain.sample.layer_limit;
    model.sample.mcmc_running = chain.sample.mcmc_running;
    model.geo_params.v_sigma_function = chain.geo_params.v_sigma_function;
    follow_layer_count(model.sample);
    limit_model(run, setup, isample, model);
}


// Holds the snapshots that no one holds any more, for the chain to write again. Only the
// chain's thread takes or lets go of a hold on a snapshot (the one published, the one the
// threads warm their workspaces from, a slot's). Another thread reads a snapshot only
// through a slot it has taken, which the chain leaves alone until the thread hands it back
// done, or as the warm one while it makes its first workspace, which the chain lets go
// only once every such copy is counted done (each a release, and the chain's acquire): so
// every read of a snapshot happens before its memory is written again. The lock keeps the
// store sound wherever a hold is let go.
class TrialReplicas::SnapshotStore : public std::enable_shared_from_this<SnapshotStore> {
public:
    // A snapshot of v, numbered `serial`, in memory let go earlier when there is.
    std::shared_ptr<const Snapshot> make(const Vlkcom& v, std::uint64_t serial) {
        std::unique_ptr<Snapshot> s;
        {
            const std::lock_guard lock(mutex_);
            if (!free_.empty()) {
                s = std::move(free_.back());
                free_.pop_back();
            }
        }
        snapshots_made.fetch_add(1, std::memory_order_relaxed);
        if (!s) {
            snapshots_in_fresh_memory.fetch_add(1, std::memory_order_relaxed);
            s = std::make_unique<Snapshot>();
        }
        s->run = v;
        s->setup = &v.setup();
        s->renewed = v.renewed();
        s->latent = v.latent;
        s->isample = v.isample;
        assign_model(s->model, v.model());
        s->work = v;
        s->work.simulation.notes = SimulationNotes{};
        s->derived = v.derived_tables;
        s->spectra = v.spectrum_set;
        s->serial = serial;
        std::shared_ptr<SnapshotStore> self = shared_from_this();
        return std::shared_ptr<const Snapshot>(s.release(), [self](const Snapshot* p) {
            std::unique_ptr<Snapshot> back(const_cast<Snapshot*>(p));
            const std::lock_guard lock(self->mutex_);
            // Two are plenty: the present temperature's and one still held by a late thread.
            if (self->free_.size() < 2) self->free_.push_back(std::move(back));
        });
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<Snapshot>> free_;
};

// Replica 0 is the chain's thread's, replica k thread k's.
TrialReplicas::TrialReplicas(int threads, const AnnealHooks& hooks)
    : hooks_(hooks),
      replicas_(static_cast<std::size_t>(std::clamp(threads, 1, kMaxThreads))),
      capacity_(this->threads() < kLeastThreadsToGrow ? this->threads() : std::min(8 * this->threads(), 64)),
      slots_(replicas_.size() + static_cast<std::size_t>(capacity_)),
      batch_slots_(static_cast<std::size_t>(capacity_), 0),
      overtaken_(static_cast<std::size_t>(capacity_), 0),
      own_outcomes_(static_cast<std::size_t>(capacity_)),
      store_(std::make_shared<SnapshotStore>()) {
    for (Replica& r : replicas_) r.platform = std::make_shared<SilentPlatform>();
    running_.reserve(replicas_.size() - 1);
    try {
        for (int k = 1; k < this->threads(); ++k) running_.emplace_back([this, k] { serve(k); });
    } catch (...) {
        stopping_.store(true);
        wake();
        for (std::thread& t : running_) t.join();
        throw;
    }
}

TrialReplicas::~TrialReplicas() {
    stopping_.store(true);
    wake();
    for (std::thread& t : running_) t.join();
}

void TrialReplicas::take_chain_state() { wanted_.fetch_add(1, std::memory_order_relaxed); }

void TrialReplicas::decide_mode(const Vlkcom& v) {
    if (mode_.load(std::memory_order_relaxed) == kUndecided)
        mode_.store(models_suffice(hooks_, v) ? kModels : kStates, std::memory_order_relaxed);
}

void TrialReplicas::prepare(const Vlkcom& v) {
    decide_mode(v);
    // Model-only replicas warm up at the first batch (warm_up).
    if (model_only()) return;
    if (snapshot_ || copies_left_.load(std::memory_order_acquire) > 0) return;
    snapshot_ = std::make_unique<Vlkcom>(v);
    snapshot_holds_.store(wanted_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    if (threads() < 2) return;
    copies_left_.store(threads(), std::memory_order_relaxed);  // the spare included
    spare_asked_.store(true, std::memory_order_release);
    for (std::size_t k = 1; k < replicas_.size(); ++k) replicas_[k].copy_asked.store(true, std::memory_order_release);
    wake();
}

// Raises the hand-over count, and wakes the threads that sleep.
void TrialReplicas::wake() {
    signal_.fetch_add(1);
    idle_.wake();
}

// A thread with nothing to do: awake for a while, then asleep until the hand-over count
// moves from `seen` (read before the thread last looked for work).
void TrialReplicas::idle(std::uint64_t seen) {
    idle_.wait([&] { return signal_.load() != seen; }, kAwake);
}

void TrialReplicas::serve(int k) {
    Replica& r = replicas_[static_cast<std::size_t>(k)];
    for (;;) {
        const std::uint64_t seen = signal_.load();
        if (stopping_.load(std::memory_order_acquire)) return;
        // The chain's replica first: the chain evaluates on it from its first batch on.
        if (spare_asked_.exchange(false, std::memory_order_acq_rel)) {
            try {
                state_copies.fetch_add(1, std::memory_order_relaxed);
                spare_ = std::make_unique<Vlkcom>(*snapshot_);
                spare_ready_.store(true, std::memory_order_release);
            } catch (...) {
            }
            copies_left_.fetch_sub(1, std::memory_order_release);
            continue;
        }
        if (r.copy_asked.load(std::memory_order_acquire)) {
            // A copy that fails leaves the replica without a state: it evaluates nothing
            // until it has copied the chain's state at a later batch. (A model-only
            // replica's workspace is made again at its first move.)
            try {
                if (model_only()) {
                    workspace_of(r, *warm_);
                } else {
                    copy_chain_state(r, *snapshot_, snapshot_holds_.load(std::memory_order_relaxed));
                }
            } catch (...) {
            }
            r.copy_asked.store(false, std::memory_order_relaxed);
            copies_left_.fetch_sub(1, std::memory_order_release);
            continue;
        }
        // A model-only replica evaluates any move: it takes the set-up and renewed tables of the
        // move's snapshot.
        if (model_only() || current(r)) {
            if (const int s = claim_earliest(); s >= 0) {
                Slot& m = slots_[static_cast<std::size_t>(s)];
                const std::uint64_t taken = m.tag.load(std::memory_order_relaxed);
                // The move was handed over after the chain's state it was drawn from got its
                // generation: read now, the generation is the batch's. A replica of an older
                // state hands the move back and copies the new state first.
                if (!model_only() && !current(r)) {
                    m.tag.store(with_stage(taken, kReady), std::memory_order_release);
                    continue;
                }
                m.taken_at.store(now_ns(), std::memory_order_relaxed);
                evaluate_taken(r, m, taken);
                continue;
            }
        }
        idle(seen);
    }
}

// The slots of the batch are those no thread is evaluating; the replicas that are not current
// copy the snapshot of the chain's state, each in its thread, and the chain goes on.
void TrialReplicas::open_batch(Vlkcom& v, int n) {
    n = std::clamp(n, 0, threads());
    assigned_ = 0;
    for (int j = 0; j < n; ++j) assign_slot(j);
    published_ = 0;
    flags_.log_cutoff = v.run_options.log_cutoff;
    flags_.log_cutoff_sq = v.run_options.log_cutoff_sq;
    flags_.layer_penalty_ref = v.simulation.layer_penalty_ref;
    flags_.calib_moves_on = v.fit_flags.calib_moves_on;

    chain_ = &v;
    decide_mode(v);
    if (model_only()) {
        publish_snapshot(v);
        warm_up();
        return;
    }
    Replica& own = replicas_[0];
    // The chain's own replica copies the chain's state at once: the chain evaluates on it
    // (into the memory a thread has made ready for it, when there is).
    if (!current(own)) {
        if (!own.state && spare_ready_.load(std::memory_order_acquire)) {
            own.state = std::move(spare_);
            spare_ready_.store(false, std::memory_order_relaxed);
        }
        copy_chain_state(own, v, wanted_.load(std::memory_order_relaxed));
    }
    ask_copies(v);
}

// Model-only replicas: at the first batch the other threads make their workspaces in fresh
// memory from its snapshot, and the chain evaluates the moves itself meanwhile.
void TrialReplicas::warm_up() {
    if (warm_asked_ || threads() < 2) return;
    warm_asked_ = true;
    warm_ = published_snapshot_;
    copies_left_.store(threads() - 1, std::memory_order_relaxed);
    for (std::size_t k = 1; k < replicas_.size(); ++k) replicas_[k].copy_asked.store(true, std::memory_order_release);
    wake();
}

// The other threads copy the snapshot, each in its own time: the chain does not wait for
// them (it evaluates the moves itself meanwhile). At a later batch it waits for the copies
// of the present snapshot that are still made, which then end soon (they overwrite memory
// the replicas hold); copies of an older snapshot (the first ones, into fresh memory) it
// does not wait for: it asks nothing and goes on, and asks again at a later batch (a thread
// that ends a copy of an older snapshot holds an older generation). The snapshot is taken
// anew when no thread copies it any more; within a temperature the chain's state differs
// from it only in what each move hands over.
void TrialReplicas::ask_copies(const Vlkcom& v) {
    const auto asked = [&] {
        int n = 0;
        for (std::size_t k = 1; k < replicas_.size(); ++k) n += current(replicas_[k]) ? 0 : 1;
        return n;
    };
    if (asked() == 0) return;
    const std::uint64_t wanted = wanted_.load(std::memory_order_relaxed);
    if (copies_left_.load(std::memory_order_acquire) > 0) {
        if (snapshot_holds_.load(std::memory_order_relaxed) != wanted) return;
        while (copies_left_.load(std::memory_order_acquire) > 0) std::this_thread::yield();
    }
    const int n = asked();
    if (n == 0) return;
    if (snapshot_holds_.load(std::memory_order_relaxed) != wanted) {
        if (snapshot_) {
            *snapshot_ = v;
        } else {
            snapshot_ = std::make_unique<Vlkcom>(v);
        }
        snapshot_holds_.store(wanted, std::memory_order_relaxed);
    }
    copies_left_.store(n, std::memory_order_relaxed);
    for (std::size_t k = 1; k < replicas_.size(); ++k)
        if (!current(replicas_[k])) replicas_[k].copy_asked.store(true, std::memory_order_release);
    wake();
}

// No move of the batch is taken any more.
void TrialReplicas::close_batch() { generation_.fetch_add(1, std::memory_order_release); }

void TrialReplicas::publish_snapshot(const Vlkcom& v) {
    const std::uint64_t wanted = wanted_.load(std::memory_order_relaxed);
    // The threads have made their first workspaces from the first batch's snapshot.
    if (warm_ && copies_left_.load(std::memory_order_acquire) == 0) warm_.reset();
    if (published_snapshot_ && published_holds_ == wanted) return;
    // Every hold on the last snapshots is let go first, but a thread's that still evaluates
    // a move on one, so that their memory serves again as soon as no thread reads them: the
    // chain's, and the slots' that no thread holds (a move of an earlier batch left ready is
    // settled as free first, as a thread may just be taking it).
    const std::uint64_t serial = published_snapshot_ ? published_snapshot_->serial + 1 : 1;
    published_snapshot_.reset();
    for (Slot& slot : slots_) {
        if (!slot.snapshot) continue;
        std::uint64_t t = slot.tag.load(std::memory_order_acquire);
        if (stage_of(t) == kTaken) continue;
        if (stage_of(t) == kFree || slot.tag.compare_exchange_strong(t, with_stage(t, kFree), std::memory_order_acq_rel))
            slot.snapshot.reset();
    }
    published_snapshot_ = store_->make(v, serial);
    published_holds_ = wanted;
}

TrialReplicas::Workspace& TrialReplicas::workspace_of(Replica& r, const Snapshot& s) {
    if (!r.space) r.space = std::make_unique<Workspace>();
    Workspace& w = *r.space;
    if (w.serial == s.serial) return w;
    w.serial = 0;
    w.work = s.work;  // the snapshot keeps no notes
    w.derived = s.derived;
    w.spectra = s.spectra;
    const int ngeom = s.run.sizing.ngeom(s.isample);
    if (w.recalc.size() != static_cast<std::size_t>(ngeom)) w.recalc.allocate("recalc", ngeom);
    w.recalc.fill(true);
    w.serial = s.serial;
    workspace_copies.fetch_add(1, std::memory_order_relaxed);
    return w;
}

// The move's model on the view of the chain's set-up and its snapshot's run settings, renewed
// tables and latent model, with the replica's work, derived tables and results: the figure
// the state's objective gives (simulation/objective.h), every spectrum simulated, with the
// chain's flags of the batch.
void TrialReplicas::evaluate_model(Replica& r, const Slot& m, Outcome& out) {
    try {
        const Snapshot& s = *m.snapshot;
        Workspace& w = workspace_of(r, s);
        take_kept_model(s.run, *s.setup, s.isample, s.model, m.model, w.model);
        const SampleObjective ob{s.run, *s.setup, s.renewed, w.model, s.latent, s.isample, w.work, w.derived, w.spectra, w.partials};
        out.figure = NXRIDODA(ob, ObjectiveFlags{w.recalc, m.flags.log_cutoff_sq, m.flags.layer_penalty_ref});
        out.chig = w.spectra.chig;
        out.notes = std::move(w.work.simulation.notes);
        w.work.simulation.notes = SimulationNotes{};
    } catch (...) {
        out.failure = std::current_exception();
        // What the evaluation left in the workspace is not trusted again.
        if (r.space) r.space->serial = 0;
    }
}

void TrialReplicas::copy_chain_state(Replica& r, const Vlkcom& source, std::uint64_t generation) {
    state_copies.fetch_add(1, std::memory_order_relaxed);
    r.holds.store(kNoState, std::memory_order_relaxed);
    if (r.state) {
        *r.state = source;
    } else {
        r.state = std::make_unique<Vlkcom>(source);
    }
    r.state->platform = r.platform;
    r.state->simulation.notes = SimulationNotes{};
    // A replica is one of the threads already: its spectra are simulated in its thread.
    r.state->simulation.worker_pool.enabled = false;
    r.holds.store(generation, std::memory_order_relaxed);
}

void TrialReplicas::assign_slot(int j) {
    if (j != assigned_ || j >= capacity_) throw std::logic_error("trial replicas: a move beyond the batch's slots");
    const std::uint64_t generation = generation_.load(std::memory_order_relaxed);
    for (std::size_t s = 0; s < slots_.size(); ++s) {
        std::uint64_t t = slots_[s].tag.load(std::memory_order_acquire);
        if (stage_of(t) == kTaken || generation_of(t) == generation) continue;
        // A move an earlier batch left ready is taken by no thread (they take the present
        // batch's only); the exchange settles a slot just taken all the same.
        if (!slots_[s].tag.compare_exchange_strong(t, tag(generation, j, kFree), std::memory_order_acq_rel)) continue;
        batch_slots_[static_cast<std::size_t>(j)] = static_cast<int>(s);
        ++assigned_;
        return;
    }
    throw std::logic_error("trial replicas: no free slot for a move of the batch");
}

void TrialReplicas::publish(int j, const FittedModel& model) {
    if (j >= assigned_) assign_slot(j);
    Slot& m = slot_of(j);
    assign_model(m.model, model);
    m.flags = flags_;
    m.snapshot = published_snapshot_;
    m.outcome.failure = nullptr;
    m.outcome.notes = SimulationNotes{};
    m.taken_at.store(0, std::memory_order_relaxed);
    overtaken_[static_cast<std::size_t>(j)] = 0;
    m.tag.store(tag(generation_.load(std::memory_order_relaxed), j, kReady), std::memory_order_release);
    published_ = j + 1;
    wake();
}

void TrialReplicas::drop(int j) {
    Slot& m = slot_of(j);
    std::uint64_t t = m.tag.load(std::memory_order_acquire);
    // A move taken already is finished by its thread, unseen; one not taken is left free.
    if (stage_of(t) == kReady) m.tag.compare_exchange_strong(t, with_stage(t, kFree), std::memory_order_acq_rel);
}

int TrialReplicas::claim_earliest() {
    const std::uint64_t generation = generation_.load(std::memory_order_acquire);
    for (;;) {
        int best = -1;
        std::uint64_t best_tag = 0;
        for (std::size_t s = 0; s < slots_.size(); ++s) {
            const std::uint64_t t = slots_[s].tag.load(std::memory_order_acquire);
            if (generation_of(t) != generation || stage_of(t) != kReady) continue;
            if (best < 0 || move_of(t) < move_of(best_tag)) {
                best = static_cast<int>(s);
                best_tag = t;
            }
        }
        if (best < 0) return -1;
        if (slots_[static_cast<std::size_t>(best)].tag.compare_exchange_strong(best_tag, with_stage(best_tag, kTaken),
                                                                               std::memory_order_acq_rel))
            return best;
    }
}

int TrialReplicas::claim(int from) {
    for (int j = from; j < published_; ++j) {
        Slot& m = slot_of(j);
        std::uint64_t t = m.tag.load(std::memory_order_acquire);
        if (stage_of(t) != kReady) continue;
        if (m.tag.compare_exchange_strong(t, with_stage(t, kTaken), std::memory_order_acq_rel)) return j;
    }
    return -1;
}

// The replica takes the model as a restore takes a kept one: its set-up tables that follow
// the model (kinematics, channel energies and spreads of the experiment parameters, the
// tables of fitted stopping and cross-section points) are rebuilt from it.
void TrialReplicas::evaluate(Replica& r, const Slot& m, Outcome& out) {
    if (model_only()) {
        evaluate_model(r, m, out);
        return;
    }
    Vlkcom& w = *r.state;
    try {
        const bool limits = !same_bits(w.geo_params.exp_par, m.model.geo_params.exp_par);
        restore_model(w, m.model, limits);
        w.run_options.log_cutoff = m.flags.log_cutoff;
        w.run_options.log_cutoff_sq = m.flags.log_cutoff_sq;
        w.simulation.layer_penalty_ref = m.flags.layer_penalty_ref;
        w.fit_flags.calib_moves_on = m.flags.calib_moves_on;
        w.simulation.notes = SimulationNotes{};
        out.figure = hooks_.evaluate_keeping_notes(w);
        out.chig = w.spectrum_set.chig;
        out.notes = std::move(w.simulation.notes);
        w.simulation.notes = SimulationNotes{};
    } catch (...) {
        out.failure = std::current_exception();
        // What the evaluation left in the replica is not trusted again.
        r.holds.store(kNoState, std::memory_order_relaxed);
    }
}

void TrialReplicas::evaluate_taken(Replica& r, Slot& m, std::uint64_t taken) {
    if (&r == &replicas_[0]) {
        evaluate_own(m, m.outcome);
    } else {
        evaluate(r, m, m.outcome);
    }
    m.tag.store(with_stage(taken, kDone), std::memory_order_release);
}

void TrialReplicas::evaluate_own(const Slot& m, Outcome& out) {
    const std::int64_t start = now_ns();
    evaluate(replicas_[0], m, out);
    const double took = static_cast<double>(now_ns() - start);
    evaluation_ns_ = evaluation_ns_ > 0 ? 0.9 * evaluation_ns_ + 0.1 * took : took;
}

float TrialReplicas::figure(int j) {
    Slot& m = slot_of(j);
    Replica& own = replicas_[0];
    std::int64_t waiting_since = 0;
    for (;;) {
        std::uint64_t t = m.tag.load(std::memory_order_acquire);
        if (stage_of(t) == kDone) break;
        // An evaluation of the chain's thread that failed leaves its replica stale: it copies
        // the chain's state again, which holds the model the batch was drawn from.
        if (!model_only() && !current(own)) copy_chain_state(own, *chain_, wanted_.load(std::memory_order_relaxed));
        if (stage_of(t) == kReady && m.tag.compare_exchange_strong(t, with_stage(t, kTaken), std::memory_order_acq_rel)) {
            evaluate_taken(own, m, with_stage(t, kTaken));
            break;
        }
        // Another thread has it: the chain evaluates a later move meanwhile, or waits.
        if (const int other = claim(j + 1); other >= 0) {
            Slot& o = slot_of(other);
            evaluate_taken(own, o, o.tag.load(std::memory_order_relaxed));
            continue;
        }
        // A thread that should have finished by now has been held up: the chain evaluates
        // the move too, and the thread's outcome, when it comes, is left unread.
        const std::int64_t now = now_ns();
        std::int64_t taken = m.taken_at.load(std::memory_order_relaxed);
        if (taken == 0) taken = waiting_since = waiting_since == 0 ? now : waiting_since;
        if (static_cast<double>(now - taken) > 1.5 * evaluation_ns_) {
            Outcome& out = own_outcomes_[static_cast<std::size_t>(j)];
            out.failure = nullptr;
            out.notes = SimulationNotes{};
            evaluate_own(m, out);
            overtaken_[static_cast<std::size_t>(j)] = 1;
            break;
        }
        std::this_thread::yield();
    }
    const Outcome& out = outcome_of(j);
    if (out.failure) {
        try {
            std::rethrow_exception(out.failure);
        } catch (const RunStop& stop) {
            if (!stop.reported()) throw;
            throw RunStop(stop.what(), stop.status());
        }
    }
    return out.figure;
}

void TrialReplicas::write_notes_of(int j, Vlkcom& v) {
    take_notes(j, v.simulation.notes);
    write_notes(*v.platform, v.simulation.notes);
}

void TrialReplicas::take_notes(int j, SimulationNotes& to) {
    SimulationNotes& from = overtaken_[static_cast<std::size_t>(j)] ? own_outcomes_[static_cast<std::size_t>(j)].notes
                                                                       : slot_of(j).outcome.notes;
    if (!from.empty()) to.append(from);
}

}  // namespace vlk
