#include "fit/trial_replicas.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "fit/snapshots.h"
#include "platform/run_stop.h"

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

}  // namespace

// Replica 0 is the chain's thread's, replica k thread k's; the threads use them in rounds
// only.
TrialReplicas::TrialReplicas(int threads, const AnnealHooks& hooks)
    : hooks_(hooks),
      replicas_(static_cast<std::size_t>(std::max(threads, 1))),
      moves_(static_cast<std::size_t>(std::max(threads, 1))),
      round_threads_(std::max(threads, 1) - 1, [this](int k) { run_replica(k); }) {
    for (Replica& r : replicas_) r.platform = std::make_shared<SilentPlatform>();
}

TrialReplicas::~TrialReplicas() = default;

void TrialReplicas::take_chain_state() {
    for (Replica& r : replicas_) r.stale = true;
}

void TrialReplicas::open_batch(Vlkcom& v, int n) {
    source_ = &v;
    flags_.log_cutoff = v.run_options.log_cutoff;
    flags_.log_cutoff_sq = v.run_options.log_cutoff_sq;
    flags_.layer_penalty_ref = v.simulation.layer_penalty_ref;
    flags_.calib_moves_on = v.fit_flags.calib_moves_on;
    n = std::clamp(n, 0, threads());
    for (int j = 0; j < n; ++j) {
        Move& m = moves_[static_cast<std::size_t>(j)];
        m.stage.store(kEmpty, std::memory_order_relaxed);
        m.failure = nullptr;
        m.notes = SimulationNotes{};
    }
    int stale = 0;
    for (std::size_t k = 1; k < replicas_.size(); ++k) stale += replicas_[k].stale ? 1 : 0;
    copies_left_.store(stale, std::memory_order_relaxed);
    published_.store(0, std::memory_order_relaxed);
    batch_.store(n, std::memory_order_relaxed);
    closed_.store(false, std::memory_order_relaxed);
}

void TrialReplicas::close_batch() { closed_.store(true, std::memory_order_release); }

void TrialReplicas::copy_chain_state(Replica& r) {
    if (r.state) {
        *r.state = *source_;
    } else {
        r.state = std::make_unique<Vlkcom>(*source_);
    }
    r.state->platform = r.platform;
    r.state->simulation.notes = SimulationNotes{};
    // A replica is one of the threads already: its spectra are simulated in its thread.
    r.state->simulation.worker_pool.enabled = false;
    r.stale = false;
}

// The chain's thread copies its own replica when it is stale, then waits for the other
// threads' copies before its draws change the state they copy.
void TrialReplicas::copy_own_replica() {
    Replica& own = replicas_[0];
    std::exception_ptr failure;
    if (own.stale) {
        try {
            copy_chain_state(own);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    while (copies_left_.load(std::memory_order_acquire) > 0) std::this_thread::yield();
    if (failure) std::rethrow_exception(failure);
}

void TrialReplicas::publish(int j, const FittedModel& model) {
    Move& m = moves_[static_cast<std::size_t>(j)];
    m.model = model;
    m.stage.store(kReady, std::memory_order_release);
    published_.store(j + 1, std::memory_order_release);
}

void TrialReplicas::last_move(int n) { batch_.store(n, std::memory_order_release); }

int TrialReplicas::claim(int from) {
    const int published = published_.load(std::memory_order_acquire);
    for (int j = from; j < published; ++j) {
        int expected = kReady;
        if (moves_[static_cast<std::size_t>(j)].stage.compare_exchange_strong(expected, kTaken, std::memory_order_acq_rel))
            return j;
    }
    return -1;
}

// The replica takes the model as a restore takes a kept one: its set-up tables that follow
// the model (kinematics, channel energies and spreads of the experiment parameters, the
// tables of fitted stopping and cross-section points) are rebuilt from it.
void TrialReplicas::evaluate(Replica& r, int j) {
    Move& m = moves_[static_cast<std::size_t>(j)];
    Vlkcom& w = *r.state;
    try {
        const bool limits = !same_bits(w.geo_params.exp_par, m.model.geo_params.exp_par);
        restore_model(w, m.model, limits);
        w.run_options.log_cutoff = flags_.log_cutoff;
        w.run_options.log_cutoff_sq = flags_.log_cutoff_sq;
        w.simulation.layer_penalty_ref = flags_.layer_penalty_ref;
        w.fit_flags.calib_moves_on = flags_.calib_moves_on;
        w.simulation.notes = SimulationNotes{};
        m.figure = hooks_.evaluate(w);
        m.notes = std::move(w.simulation.notes);
        w.simulation.notes = SimulationNotes{};
    } catch (...) {
        m.failure = std::current_exception();
        // What the evaluation left in the replica is not trusted again.
        r.stale = true;
    }
    m.stage.store(kDone, std::memory_order_release);
}

void TrialReplicas::run_replica(int k) {
    Replica& r = replicas_[static_cast<std::size_t>(k)];
    if (r.stale) {
        // A copy that fails leaves the replica stale: it evaluates nothing in this batch, and
        // the chain must not wait for it.
        try {
            copy_chain_state(r);
        } catch (...) {
        }
        copies_left_.fetch_sub(1, std::memory_order_release);
    }
    while (!r.stale && !closed_.load(std::memory_order_acquire)) {
        if (const int j = claim(0); j >= 0) {
            evaluate(r, j);
            continue;
        }
        const int batch = batch_.load(std::memory_order_acquire);
        if (published_.load(std::memory_order_acquire) >= batch) return;
        std::this_thread::yield();
    }
}

float TrialReplicas::figure(int j) {
    Move& m = moves_[static_cast<std::size_t>(j)];
    Replica& own = replicas_[0];
    for (;;) {
        int stage = m.stage.load(std::memory_order_acquire);
        if (stage == kDone) break;
        // An evaluation of the chain's thread that failed leaves its replica stale: it copies
        // the chain's state again, which holds the model the batch was drawn from.
        if (own.stale) copy_chain_state(own);
        if (stage == kReady && m.stage.compare_exchange_strong(stage, kTaken, std::memory_order_acq_rel)) {
            evaluate(own, j);
            break;
        }
        // Another thread has it: the chain evaluates a later move meanwhile, or waits.
        if (const int other = claim(j + 1); other >= 0) {
            evaluate(own, other);
            continue;
        }
        std::this_thread::yield();
    }
    if (m.failure) {
        try {
            std::rethrow_exception(m.failure);
        } catch (const RunStop& stop) {
            if (!stop.reported()) throw;
            throw RunStop(stop.what(), stop.status());
        }
    }
    return m.figure;
}

void TrialReplicas::take_notes(int j, SimulationNotes& to) {
    SimulationNotes& from = moves_[static_cast<std::size_t>(j)].notes;
    if (from.empty()) return;
    for (SimulationNotes::ConsoleText& c : from.console) to.console.push_back(std::move(c));
    for (SimulationNotes::DiagnosticFile& f : from.files) to.file(std::move(f.name), std::move(f.text));
    from = SimulationNotes{};
}

}  // namespace vlk
