// Trial moves of the annealing evaluated side by side in threads, with the result of the
// serial chain. The move that follows a move depends only on its outcome: accepted downhill
// (the model moved, no acceptance number drawn), accepted uphill (moved, number drawn) or
// rejected (the model back, number drawn); so the moves after each likely outcome can be
// drawn in advance and evaluated at once. The chain draws the moves of a batch itself, on its
// own state, with the random numbers of the serial chain, and hands each drawn model to this
// class; the threads evaluate the models, and the chain takes the figures of the moves its
// decisions reach, in order, and decides as the serial chain does (see fit/annealing.cpp).
//
// Each thread, the chain's own included, owns a replica: a copy of the state taken from the
// chain's state at the first batch after its renewed tables may have changed (a new
// temperature: the straggling, double-scattering and depth-program tables are renewed between
// temperatures, in RenewedTables; nothing writes the set-up). A replica then only ever receives
// models: it takes one as a restore does (the fitted experiment parameters through their
// limits, the tables of fitted stopping and cross-section points rebuilt), so its tables that
// follow the model do, and evaluates it. A replica holds no random state and makes no move. A
// replica's evaluation prints nothing and writes no file (its platform is silent besides): what
// it has to say (console remarks, diagnostic files) is handed to the chain with its figure, and
// the chain writes it when it decides on the move, in the serial chain's order; the notes of a
// dropped move are never written, as the serial chain never makes that move. Evaluations depend
// on the model alone, not on the evaluations before them on the same state, so the figure a
// replica computes is the one the chain would.
//
// While the chain waits for the figure of a move that another thread is evaluating, it
// evaluates the next move nobody has taken yet on its own replica; when there is none and
// that thread is late (descheduled on a busy machine), it evaluates the awaited move too.
//
// The threads outlive the batches: between batches they wait for the next move, first
// briefly awake, then asleep, and the chain never waits for a thread to wake or to finish
// a move it has dropped. A move is handed over in a slot tagged with its batch's number
// (a generation); a thread takes only moves of the present batch, and the chain hands the
// moves of a batch in slots that no thread is still evaluating (as many slots as threads and
// moves a batch may hold; a batch grows as the chain decides on its moves). A thread copies
// the chain's state only at the start of a batch that asks for it (the first of a
// temperature, or after its evaluation failed), and then from a snapshot
// of the chain's state that the chain takes at the first batch of a temperature: the chain
// does not wait for those copies (a replica's first copy is fresh memory, slow to get on a
// busy machine, and worse for several threads at once); it evaluates the moves itself until
// the threads have copied. A copy is tagged with the generation of the chain's state it was
// taken from (raised by take_chain_state), so a copy that ends after the chain's renewed
// tables have changed again is never taken for a current one.
//
// The first copy of a state is the dear one: fresh memory, whose pages the system hands out
// one by one. prepare() makes the snapshot when the annealing starts, and the threads copy it
// into fresh memory of their own (one of them for the chain's replica as well) while the
// chain evaluates the first moves itself; the copies of a later temperature then overwrite
// memory the replicas hold already. (Model-only replicas warm up the same way, from the
// snapshot the chain publishes for its first batch.)
//
// That is the replicas of whole states, which a fit needs only where the sample's objective
// cannot run on a view of a shared set-up (a custom objective hook, which takes a state; the
// stopping-curve fit; the syntheses that must run in one state: see models_suffice). Every
// other fit (layers of gamma-distributed thickness included: the view averages over their
// thickness points in the replica's own work) evaluates on model-only replicas, chosen once per
// fit: a replica is then a model, the evaluation's work, the tables derived from the model, the
// result columns and an all-true recalc array, and evaluates through the sample objective's
// view form (NXRIDODA on a SampleObjective) on the chain's own set-up and on the run settings,
// renewed tables and latent model of a snapshot, all read as const and shared by every thread.
// The set-up is the chain's itself, never copied: nothing writes it after the sample's set-up,
// and the threads end before the annealing does. The snapshot holds what the chain writes
// during the fit (the run settings, with the random state; the renewed tables; the model,
// whose control of the fit a replica keeps), and the work, derived tables and results that
// the replicas' workspaces start from; no whole state is copied. The chain publishes a
// snapshot once per generation of its state (a new temperature, or after a failure), as a new
// object each time: a thread still finishing a dropped move of the previous temperature keeps
// reading the old one, which no one writes while anyone holds it (its memory is reused only
// once the last holder has let it go). Each slot carries the snapshot its move belongs to. A
// replica copies the snapshot's work, derived tables and results once per snapshot, and per
// move takes the model as a restore through the limits leaves it (limit_model); the tables
// derived from the model follow it by themselves in the evaluation.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "datamodel/vlkcom.h"
#include "fit/annealing.h"
#include "platform/awake_wait.h"

namespace vlk {

// The platform of a move drawn ahead of the chain: what the move says is kept, to be told
// when the chain reaches the move (moves speak by messages, to the log and the console).
class RecordingPlatform : public Platform {
public:
    void console_write(std::string_view line) override { lines.emplace_back(line); }
    void console_prompt(std::string_view text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

// Keeps the spectra of the chain's state in the calling thread while it lives: the chain's
// own evaluations run beside the replicas', and threads do not nest.
class SpectraInOneThread {
public:
    explicit SpectraInOneThread(Vlkcom& v) : pool_(v.simulation.worker_pool), was_(pool_.enabled) { pool_.enabled = false; }
    ~SpectraInOneThread() { pool_.enabled = was_; }
    SpectraInOneThread(const SpectraInOneThread&) = delete;
    SpectraInOneThread& operator=(const SpectraInOneThread&) = delete;

private:
    WorkerPool& pool_;
    bool was_;
};

// Whether the annealing's trial moves of the state v, with these hooks, may be evaluated on
// model-only replicas (the sample's own objective through its view form): no custom
// objective hook, no stopping-curve fit, none of the syntheses that must run in one state
// (final, latent, verbose, noisy).
bool models_suffice(const AnnealHooks& hooks, const Vlkcom& v);

// Copies of whole states that the annealing's replicas have made in this process (the
// snapshots the chain publishes not counted), and copies of a snapshot's work, derived
// tables and results that model-only replicas have made.
std::uint64_t replica_state_copies();
std::uint64_t replica_workspace_copies();
// Snapshots of the chain's state that model-only replicas read, and those of them made into
// fresh memory (the others reuse the memory of one no thread reads any more).
std::uint64_t replica_snapshots();
std::uint64_t replica_snapshots_in_fresh_memory();

// The model a model-only replica evaluates for the handed model `kept`, on the chain's run
// settings, set-up, sample and model (`chain`, whose control of the fit it keeps): what
// restore_model(s, kept, true) leaves in a copy of the chain's state s (fit/snapshots.h),
// made on the model alone (the derived tables follow it in the evaluation).
void take_kept_model(const RunSettings& run, const SampleSetup& setup, int isample, const FittedModel& chain,
                     const FittedModel& kept, FittedModel& model);
inline void take_kept_model(const Vlkcom& s, const FittedModel& kept, FittedModel& model) {
    take_kept_model(s, s, s.isample, s.model(), kept, model);
}

class TrialReplicas;

// The threads that evaluate the trial moves of an annealing of v with these hooks, the
// calling one included: VLK_THREADS or the machine's, where the moves and the figure of merit
// are the sample's own (or a figure that may run in threads) and no move evaluates the
// objective itself (the grid sweeps of fitted stopping); otherwise 1.
int trial_move_threads(const Vlkcom& v, const AnnealHooks& hooks);

// Replicas for `threads` threads for the start temperature's moves (AVERAGE_50), ready to
// copy v; any kept in v are let go. With the sample's own moves and objective (no hook) the
// start keeps them in v (keep_replicas) for the annealing's chain that follows, which takes
// them (take_kept_replicas): the threads then make their workspaces once per fit.
std::shared_ptr<TrialReplicas> start_replicas(Vlkcom& v, const AnnealHooks& hooks, int threads);

// The replicas kept in v, let go by v: when they serve `threads` threads and the hooks are
// the sample's own moves and objective; otherwise none (and any kept are let go all the same).
std::shared_ptr<TrialReplicas> take_kept_replicas(Vlkcom& v, const AnnealHooks& hooks, int threads);

// Replicas kept in v for the part of the fit that follows (the annealing's chain after its
// start, the grid search after the annealing), where the hooks are the sample's own moves and
// objective; otherwise let go. Either way no thread evaluates a move any more on return: the
// fit may write the set-up they read until it hands them a batch again.
void keep_replicas(Vlkcom& v, const AnnealHooks& hooks, std::shared_ptr<TrialReplicas> replicas);

// Replicas for the grid search's states evaluated beforehand (GRIDLS's `ahead`): those the
// annealing kept in v, or new ones; none where the figure is a hook's (fom), the sample's
// objective needs whole states (models_suffice), or one thread is set.
std::shared_ptr<TrialReplicas> grid_replicas(Vlkcom& v, const std::function<float(Vlkcom&)>& fom);

class TrialReplicas {
public:
    // Replicas for `threads` threads, the chain's own included (2 <= threads <= kMaxThreads;
    // more are taken as kMaxThreads).
    TrialReplicas(int threads, const AnnealHooks& hooks);
    ~TrialReplicas();
    TrialReplicas(const TrialReplicas&) = delete;
    TrialReplicas& operator=(const TrialReplicas&) = delete;

    static constexpr int kMaxThreads = 64;

    // Threads of a batch, the chain's own included.
    int threads() const { return static_cast<int>(replicas_.size()); }

    // Whether the replicas hold models only (decided by prepare or the first batch, from
    // models_suffice; false until then).
    bool model_only() const { return mode_.load(std::memory_order_relaxed) == kModels; }

    // The chain's renewed tables may have changed: every replica copies the chain's state at the
    // start of the next batch (model-only replicas: the chain publishes a new snapshot).
    void take_chain_state();

    // The chain starts: replicas of whole states copy v once now, and the threads make their
    // replicas of it in the background (the chain's replica too), so that the copies of the
    // first batch overwrite memory already held. Optional: without it the first batch makes
    // them. Model-only replicas make their workspaces from the first batch's snapshot, with or
    // without it (a snapshot of v made now would be one more state in fresh memory: the first
    // temperature's tables and layer limit are set after the start).
    void prepare(const Vlkcom& v);

    // Moves a batch may hold: eight for each thread (at most 64); with fewer than
    // kLeastThreadsToGrow threads, one for each (a batch does not grow: the chain evaluates
    // every other move itself, and drawing more ahead only keeps it from them).
    static constexpr int kLeastThreadsToGrow = 4;
    int batch_capacity() const { return capacity_; }

    // One batch of moves from the chain's state v, slots made ready for the first `n`
    // (n <= threads()); at most batch_capacity() moves in all. own() runs on the calling
    // thread: it draws the moves, hands each model to publish() as soon as it is drawn (more
    // as the batch goes on), and asks for their figures in order with figure(); the other
    // threads evaluate what it publishes meanwhile. The moves not yet taken are dropped when
    // own() ends; a thread still evaluating one finishes it on its own replica, unseen. What
    // stops own() is passed on.
    template <class Own>
    void run_batch(Vlkcom& v, int n, Own own) {
        std::exception_ptr failure;
        try {
            open_batch(v, n);
            own();
        } catch (...) {
            failure = std::current_exception();
        }
        close_batch();
        if (failure) {
            take_chain_state();
            std::rethrow_exception(failure);
        }
    }

    // Move j (0-based, in order, j < batch_capacity()) of the batch, its trial model drawn:
    // the threads may take it.
    void publish(int j, const FittedModel& model);

    // Move j of the batch will not be asked for (the chain's decisions took another branch):
    // no thread that has not taken it yet will, nor the chain while it waits for a figure.
    void drop(int j);

    // Whether the figure of move j is there (figure() returns at once).
    bool evaluated(int j) const {
        return overtaken_[static_cast<std::size_t>(j)] || stage_of(slot_of(j).tag.load(std::memory_order_acquire)) == kDone;
    }

    // Waits until no thread evaluates a move any more (a dropped one included), between
    // batches; a move left ready is not taken any more.
    void wait_for_taken_moves();

    // The model of move j as published.
    const FittedModel& model(int j) const { return slot_of(j).model; }

    // The figure of move j, evaluated by whichever thread took it (the chain's own when no
    // other one has); rethrows what stopped its evaluation (a stop the replica reported goes
    // on unreported: its platform prints nothing).
    float figure(int j);

    // The figures of merit of each spectrum (chig) that the evaluation of move j gave.
    const FArray<float, 1>& spectrum_figures(int j) const { return outcome_of(j).chig; }

    // Appends what the evaluation of move j had to say to `to` (nothing of it was written).
    void take_notes(int j, SimulationNotes& to);
    // Writes what the evaluation of move j had to say through the chain's state v, where the
    // chain's own evaluation would have written it.
    void write_notes_of(int j, Vlkcom& v);

private:
    // What the objective reads besides the set-up, the renewed tables and the model that the
    // chain changes during a temperature: handed to the replicas with each move.
    struct Flags {
        float log_cutoff = 0, log_cutoff_sq = 0, layer_penalty_ref = 0;
        bool calib_moves_on = false;
    };

    // What model-only replicas read of the chain's state besides its set-up (the chain's own,
    // `setup`), as it was when the snapshot was taken, and its serial number (unique for the
    // life of the replicas; 0 is none).
    struct Snapshot {
        RunSettings run;
        const SampleSetup* setup = nullptr;
        RenewedTables renewed;
        LatentState latent;
        int isample = 0;
        FittedModel model;
        // What the replicas' workspaces start from (no notes).
        SpectrumWork work;
        DerivedTables derived;
        SpectrumSet spectra;
        std::uint64_t serial = 0;
    };
    // Snapshots let go by every holder, for the chain to reuse their memory.
    class SnapshotStore;

    // What a model-only replica owns: the model it evaluates, and what an evaluation writes,
    // copied from the snapshot `serial` (0: none yet, or the last evaluation failed).
    struct Workspace {
        FittedModel model;
        SpectrumWork work;
        DerivedTables derived;
        SpectrumSet spectra;
        PartialSpectra partials;  // none: partial spectra are kept by the final synthesis only
        FArray<bool, 1> recalc;   // every spectrum: the annealing simulates them all
        std::uint64_t serial = 0;
    };

    enum Mode : int { kUndecided, kModels, kStates };

    // A slot's tag: the generation (batch) it was handed out in, the move's index in its
    // batch and its stage.
    enum Stage : std::uint64_t { kFree, kReady, kTaken, kDone };
    static constexpr std::uint64_t tag(std::uint64_t generation, int move, Stage stage) {
        return generation << 8 | static_cast<std::uint64_t>(move) << 2 | stage;
    }
    static constexpr std::uint64_t generation_of(std::uint64_t t) { return t >> 8; }
    static constexpr int move_of(std::uint64_t t) { return static_cast<int>(t >> 2 & 63); }
    static constexpr Stage stage_of(std::uint64_t t) { return static_cast<Stage>(t & 3); }
    static constexpr std::uint64_t with_stage(std::uint64_t t, Stage stage) { return (t & ~std::uint64_t{3}) | stage; }

    // What the evaluation of a move gives.
    struct Outcome {
        float figure = 0;
        FArray<float, 1> chig;
        SimulationNotes notes;
        std::exception_ptr failure;
    };

    // A move handed to the threads. Its model, flags and outcome belong to the chain except
    // while it is taken: then the outcome is the thread's that took it, until it is done
    // (the model and flags are only read meanwhile).
    struct Slot {
        FittedModel model;
        Flags flags;
        std::shared_ptr<const Snapshot> snapshot;  // model-only replicas: the move's set-up and tables
        std::atomic<std::uint64_t> tag = 0;
        // When a thread took it (steady-clock nanoseconds; 0 until then): a hint only.
        std::atomic<std::int64_t> taken_at = 0;
        Outcome outcome;
    };

    // The generation of the chain's state a replica holds when it holds none.
    static constexpr std::uint64_t kNoState = ~std::uint64_t{0};

    struct Replica {
        std::unique_ptr<Vlkcom> state;
        std::unique_ptr<Workspace> space;  // model-only replicas
        std::shared_ptr<Platform> platform;  // prints nothing
        // The generation of the chain's state it holds (kNoState: none, or an evaluation on it
        // failed); written by the thread that copies it. It evaluates the moves of a batch
        // only while this is the chain's present generation.
        std::atomic<std::uint64_t> holds = kNoState;
        std::atomic<bool> copy_asked = false;  // a thread's: the chain waits for its copy
    };

    bool current(const Replica& r) const {
        return r.holds.load(std::memory_order_relaxed) == wanted_.load(std::memory_order_relaxed);
    }
    void open_batch(Vlkcom& v, int n);
    // A slot for move j of the present batch: one that no thread is evaluating and no move of
    // the batch holds (there is always one: see slots_).
    void assign_slot(int j);
    // The fit's mode, decided once from the first state the replicas see.
    void decide_mode(const Vlkcom& v);
    // Model-only replicas: the chain publishes a snapshot of its state v when the one
    // published is older than the chain's state.
    void publish_snapshot(const Vlkcom& v);
    // Model-only replicas: the threads warm their workspaces from the snapshot published for
    // the first batch.
    void warm_up();
    // Model-only replicas: the workspace of r, copied from snapshot s when it holds another.
    Workspace& workspace_of(Replica& r, const Snapshot& s);
    void evaluate_model(Replica& r, const Slot& m, Outcome& out);
    // The threads whose replicas are not current copy the snapshot (taken anew from v when it
    // is older than the chain's state); copies of an older snapshot still made are not
    // waited for, and those replicas are asked at a later batch.
    void ask_copies(const Vlkcom& v);
    void close_batch();
    void copy_chain_state(Replica& r, const Vlkcom& source, std::uint64_t generation);
    void serve(int k);
    void idle(std::uint64_t seen);
    void wake();
    // A thread takes the earliest move of the present batch that nobody has taken yet: its
    // slot, or -1.
    int claim_earliest();
    // The chain takes the earliest move from `from` on that nobody has taken yet: its index,
    // or -1.
    int claim(int from);
    void evaluate(Replica& r, const Slot& m, Outcome& out);
    // Evaluates the move in slot m, taken as `taken`, and hands it back done.
    void evaluate_taken(Replica& r, Slot& m, std::uint64_t taken);
    // The chain evaluates on its own replica, timing it.
    void evaluate_own(const Slot& m, Outcome& out);
    const Outcome& outcome_of(int j) const {
        return overtaken_[static_cast<std::size_t>(j)] ? own_outcomes_[static_cast<std::size_t>(j)] : slot_of(j).outcome;
    }
    Slot& slot_of(int j) { return slots_[static_cast<std::size_t>(batch_slots_[static_cast<std::size_t>(j)])]; }
    const Slot& slot_of(int j) const { return slots_[static_cast<std::size_t>(batch_slots_[static_cast<std::size_t>(j)])]; }

    const AnnealHooks hooks_;  // a copy: kept replicas outlive the hooks they were made with
    std::vector<Replica> replicas_;   // replica 0 is the chain's thread's
    int capacity_ = 0;                // moves a batch may hold
    // As many as threads and the batch's capacity: each thread holds at most one slot of an
    // earlier batch, so a slot is free for every move of a batch.
    std::vector<Slot> slots_;
    // The chain's own: the slot of each move of the batch, the slots made ready, the moves
    // published, the flags.
    std::vector<int> batch_slots_;
    int assigned_ = 0;
    int published_ = 0;
    Flags flags_;
    // A move whose thread is late (descheduled on a busy machine) is evaluated by the chain
    // as well, and the chain's outcome taken: the figure is the same, the model being the
    // same. Late: taken longer ago than an evaluation takes, by half again.
    std::vector<char> overtaken_;
    std::vector<Outcome> own_outcomes_;
    double evaluation_ns_ = 0;  // the chain's evaluations, a running mean
    std::atomic<std::uint64_t> generation_ = 1;  // of the present batch; raised when it ends
    const Vlkcom* chain_ = nullptr;              // the chain's state (the chain's thread's only)
    // The generation of the chain's state: raised whenever its renewed tables may have changed.
    // Written by the chain only, between batches.
    std::atomic<std::uint64_t> wanted_ = 1;
    // The chain's state at the first batch of the temperature, which the other threads copy:
    // written by the chain only while no thread copies it (copies_left_ is 0).
    std::unique_ptr<Vlkcom> snapshot_;
    std::atomic<std::uint64_t> snapshot_holds_ = kNoState;  // its generation
    std::atomic<int> copies_left_ = 0;           // threads still copying the snapshot
    // A copy of the snapshot in fresh memory that a thread makes for the chain's replica
    // (asked by prepare); the chain takes it when it is ready and its replica has none.
    std::unique_ptr<Vlkcom> spare_;
    std::atomic<bool> spare_asked_ = false, spare_ready_ = false;
    // Waking the threads: a count raised at every hand-over, and a sleep for threads that
    // have found nothing for a while.
    std::atomic<std::uint64_t> signal_ = 0;
    AwakeWait idle_;
    std::atomic<bool> stopping_ = false;
    std::atomic<int> mode_ = kUndecided;  // written by the chain before any hand-over
    std::shared_ptr<SnapshotStore> store_;
    // The chain's: the snapshot published for the present generation, and its generation.
    std::shared_ptr<const Snapshot> published_snapshot_;
    std::uint64_t published_holds_ = kNoState;
    // The snapshot of the first batch, which the threads warm their workspaces from (written
    // once, before the threads are asked), and whether they have been asked.
    std::shared_ptr<const Snapshot> warm_;
    bool warm_asked_ = false;
    std::vector<std::thread> running_;  // threads 1 .. threads() - 1
};

}  // namespace vlk
