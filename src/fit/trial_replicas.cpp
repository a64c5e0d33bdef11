#include "fit/trial_replicas.h"

#include <algorithm>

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

}  // namespace

// Replica k - 1 is thread k's; the threads use the replicas in rounds only.
TrialReplicas::TrialReplicas(int threads, const AnnealHooks& hooks)
    : hooks_(hooks),
      replicas_(static_cast<std::size_t>(std::max(threads - 1, 0))),
      round_threads_(std::max(threads - 1, 0),
                     [this](int k) { run_replica(replicas_[static_cast<std::size_t>(k - 1)], k < batch_); }) {
    for (Replica& r : replicas_) r.platform = std::make_shared<SilentPlatform>();
}

TrialReplicas::~TrialReplicas() = default;

float TrialReplicas::figure(int i) const {
    const Replica& r = replicas_[static_cast<std::size_t>(i - 1)];
    if (r.failure) {
        try {
            std::rethrow_exception(r.failure);
        } catch (const RunStop& stop) {
            if (!stop.reported()) throw;
            throw RunStop(stop.what(), stop.status());
        }
    }
    return r.figure;
}

void TrialReplicas::take_notes(int i, SimulationNotes& to) {
    SimulationNotes& from = replicas_[static_cast<std::size_t>(i - 1)].notes;
    if (from.empty()) return;
    for (SimulationNotes::ConsoleText& c : from.console) to.console.push_back(std::move(c));
    for (SimulationNotes::DiagnosticFile& f : from.files) to.file(std::move(f.name), std::move(f.text));
    from = SimulationNotes{};
}

// A move the chain rejected uphill: saved, made, its acceptance number drawn, undone.
void TrialReplicas::rejected_move(Vlkcom& w) const {
    SAVE(w);
    hooks_.trial_move(w);
    if (w.fit_flags.calib_moves_on) hooks_.calibration_move(w);
    R(w);
    REVERT(w);
}

void TrialReplicas::prepare(Vlkcom& v, int n) {
    for (const Replica& r : replicas_)
        if (r.failure) in_step_ = false;
    copying_ = !in_step_;
    source_ = &v;
    copies_left_.store(copying_ ? static_cast<int>(replicas_.size()) : 0, std::memory_order_relaxed);
    in_step_ = true;
    for (std::size_t k = 0; k < replicas_.size(); ++k) {
        replicas_[k].moves = static_cast<int>(k) + 1;
        replicas_[k].failure = nullptr;
    }
    batch_ = n;
}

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
    r.owed = 0;
    r.open = false;
}

void TrialReplicas::run_replica(Replica& r, bool evaluates) {
    if (copying_) {
        // A copy that fails leaves the replica out of step; the chain must not wait for it.
        try {
            copy_chain_state(r);
        } catch (...) {
            r.failure = std::current_exception();
        }
        copies_left_.fetch_sub(1, std::memory_order_release);
        if (r.failure) return;
    }
    Vlkcom& w = *r.state;
    try {
        // The moves of the last batch after this replica's own, all of them rejected.
        if (r.open) {
            R(w);
            REVERT(w);
            r.open = false;
        }
        for (; r.owed > 0; --r.owed) rejected_move(w);
        if (!evaluates) {
            r.owed = batch_;
            return;
        }
        for (int m = 0; m < r.moves; ++m) rejected_move(w);
        SAVE(w);
        hooks_.trial_move(w);
        if (w.fit_flags.calib_moves_on) hooks_.calibration_move(w);
        w.simulation.notes = SimulationNotes{};
        r.figure = hooks_.evaluate(w);
        r.notes = std::move(w.simulation.notes);
        w.simulation.notes = SimulationNotes{};
        r.open = true;
        r.owed = batch_ - 1 - r.moves;
    } catch (...) {
        r.failure = std::current_exception();
    }
}

}  // namespace vlk
