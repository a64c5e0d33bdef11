// Trial moves of the annealing evaluated side by side in threads, with the result of the
// serial chain. At a low temperature most moves are rejected, and a rejected move leaves the
// model as it was; so the moves that follow a move can be drawn in advance on the
// assumption that every earlier one is rejected uphill (the acceptance number is drawn for
// uphill moves only) and be evaluated at once. The chain draws the moves of a batch itself,
// on its own state, in the order and with the random numbers of the serial chain, and hands
// each drawn model to this class; the threads evaluate the models, and the chain takes the
// figures in order and decides as the serial chain does (see fit/annealing.cpp).
//
// Each thread, the chain's own included, owns a replica: a copy of the state taken from
// the chain's state at the first batch after the set-up may have changed (a new
// temperature: the straggling, double-scattering and depth-program tables are renewed
// between temperatures). A replica then only ever receives models: it takes one as a
// restore does (the fitted experiment parameters through their limits, the tables of
// fitted stopping and cross-section points rebuilt), so its set-up tables follow the
// model, and evaluates it. A replica holds no random state and makes no move. A replica's
// platform prints nothing; what an evaluation says is handed to the chain with its figure.
// Evaluations depend on the model alone, not on the evaluations before them on the same
// state, so the figure a replica computes is the one the chain would.
//
// While the chain waits for the figure of a move that another thread is evaluating, it
// evaluates the next move nobody has taken yet on its own replica.
#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <vector>

#include "datamodel/vlkcom.h"
#include "fit/annealing.h"
#include "platform/round_threads.h"

namespace vlk {

class TrialReplicas {
public:
    // Replicas for `threads` threads, the chain's own included (threads >= 2).
    TrialReplicas(int threads, const AnnealHooks& hooks);
    ~TrialReplicas();
    TrialReplicas(const TrialReplicas&) = delete;
    TrialReplicas& operator=(const TrialReplicas&) = delete;

    // Threads of a batch, the chain's own included.
    int threads() const { return static_cast<int>(replicas_.size()); }

    // The chain's set-up may have changed: every replica copies the chain's state at the
    // start of the next batch.
    void take_chain_state();

    // One batch of at most `n` moves (n <= threads()) from the chain's state v. own() runs on
    // the calling thread: it draws the moves, hands each model to publish() as soon as it is
    // drawn, and asks for their figures in order with figure(); the other threads evaluate
    // what it publishes meanwhile. What stops own() is passed on once every thread has
    // finished its evaluation; the moves not yet taken are dropped when own() ends.
    template <class Own>
    void run_batch(Vlkcom& v, int n, Own own) {
        open_batch(v, n);
        std::exception_ptr failure;
        round_threads_.run([&] {
            try {
                copy_own_replica();
                own();
            } catch (...) {
                failure = std::current_exception();
            }
            close_batch();
        });
        source_ = nullptr;
        if (failure) {
            take_chain_state();
            std::rethrow_exception(failure);
        }
    }

    // Move j (0-based, in order) of the batch, its trial model drawn: the threads may take it.
    void publish(int j, const FittedModel& model);

    // The model of move j as published.
    const FittedModel& model(int j) const { return moves_[static_cast<std::size_t>(j)].model; }

    // No move after the first n of the batch will be published (a draw stopped early).
    void last_move(int n);

    // The figure of move j, evaluated by whichever thread took it (the chain's own when no
    // other one has); rethrows what stopped its evaluation (a stop the replica reported goes
    // on unreported: its platform prints nothing).
    float figure(int j);

    // Appends what the evaluation of move j had to say to `to`, for a move that the chain
    // rejects.
    void take_notes(int j, SimulationNotes& to);

private:
    // What the objective reads besides the set-up and the model that the chain changes
    // during a temperature: handed to the replicas with each batch.
    struct Flags {
        float log_cutoff = 0, log_cutoff_sq = 0, layer_penalty_ref = 0;
        bool calib_moves_on = false;
    };

    enum Stage : int { kEmpty, kReady, kTaken, kDone };

    struct Move {
        FittedModel model;
        std::atomic<int> stage = kEmpty;
        float figure = 0;
        SimulationNotes notes;    // of its evaluation
        std::exception_ptr failure;
    };

    struct Replica {
        std::unique_ptr<Vlkcom> state;
        std::shared_ptr<Platform> platform;  // prints nothing
        bool stale = true;        // copies the chain's state before its next evaluation
    };

    void open_batch(Vlkcom& v, int n);
    void close_batch();
    void copy_chain_state(Replica& r);
    void copy_own_replica();
    void run_replica(int k);
    // Takes a move of the batch that nobody has taken yet (the earliest, from `from` on):
    // its index, or -1.
    int claim(int from);
    void evaluate(Replica& r, int j);

    const AnnealHooks& hooks_;
    std::vector<Replica> replicas_;   // replica 0 is the chain's thread's
    std::vector<Move> moves_;         // of the batch, one per thread
    Flags flags_;
    const Vlkcom* source_ = nullptr;
    std::atomic<int> copies_left_ = 0;  // threads still copying the chain's state
    std::atomic<int> published_ = 0;   // moves of the batch handed in
    std::atomic<int> batch_ = 0;       // moves the batch may have
    std::atomic<bool> closed_ = false; // nothing more is taken
    // Declared last: its threads stop before the replicas end.
    RoundThreads round_threads_;
};

}  // namespace vlk
