// Trial moves of the annealing evaluated side by side in threads, with the result of the
// serial chain. At a low temperature most moves are rejected, and a rejected move leaves the
// model as it was; so the moves that follow a move can be drawn in advance on the
// assumption that every earlier one is rejected uphill (the acceptance number is drawn for
// uphill moves only) and be evaluated at once. The chain then takes the figures in order,
// draws its numbers and decides as the serial chain does; at the first accepted move the
// figures drawn after it are dropped. A move that a replica evaluated and the chain
// accepts is evaluated once more by the chain, so that its own state holds the spectra and
// figures of the accepted model as in the serial run.
//
// Each extra thread owns a replica: a whole copy of the state, taken from the chain's state
// before a batch. A replica repeats the operations of the chain on the model (save, move,
// acceptance draw, revert) in the same order, so that its model, its set-up tables and its
// random numbers reach, bit for bit, the state the chain has before the move it evaluates.
// After a batch in which every move was rejected the replicas finish the batch's moves and
// stay in step; anything else (an accepted move, a new step scale, a new temperature) makes
// them take a fresh copy at the start of the next batch (the chain waits for the copies
// before it makes its own move). A replica's platform prints nothing: what a move says, the chain
// says when it makes the move itself, and what an evaluation says is handed to the chain
// with its figure. Evaluations depend on the model alone, not on the evaluations
// before them on the same state, so the figure a replica computes is the one the chain would.
#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "datamodel/vlkcom.h"
#include "fit/annealing.h"
#include "platform/round_threads.h"

namespace vlk {

class TrialReplicas {
public:
    // Replicas for `threads` - 1 extra threads (none for one thread).
    TrialReplicas(int threads, const AnnealHooks& hooks);
    ~TrialReplicas();
    TrialReplicas(const TrialReplicas&) = delete;
    TrialReplicas& operator=(const TrialReplicas&) = delete;

    // Threads of a batch, the chain's own included.
    int threads() const { return static_cast<int>(replicas_.size()) + 1; }

    // One batch of n moves (2 <= n <= threads()) from the chain's state v, before the first
    // of them: own() makes and evaluates move 0 on v itself while replica i makes moves
    // 0 .. i - 1 as rejected ones and evaluates move i.
    template <class Own>
    void run_batch(Vlkcom& v, int n, Own own) {
        prepare(v, n);
        // What stops the chain's own evaluation is passed on once every thread has finished.
        std::exception_ptr failure;
        round_threads_.run([&] {
            try {
                // Replicas that take a fresh copy read the chain's state at the start of the
                // round; the chain changes it only when they all have it.
                while (copies_left_.load(std::memory_order_acquire) > 0) std::this_thread::yield();
                own();
            } catch (...) {
                failure = std::current_exception();
            }
        });
        source_ = nullptr;
        if (failure) {
            in_step_ = false;
            std::rethrow_exception(failure);
        }
    }

    // Whether move i of the last batch (1 <= i) has a figure waiting.
    bool waiting(int i) const { return in_step_ && i >= 1 && i < batch_; }

    // The figure of move i of the last batch; rethrows what stopped its evaluation (a stop
    // the replica reported goes on unreported: its platform prints nothing).
    float figure(int i) const;

    // Appends what the evaluation of move i had to say to `to`, for a move that the chain
    // rejects without evaluating it itself.
    void take_notes(int i, SimulationNotes& to);

    // The chain's state has moved otherwise than by rejected moves: the replicas copy it
    // before the next batch.
    void out_of_step() { in_step_ = false; }

private:
    struct Replica {
        std::unique_ptr<Vlkcom> state;
        std::shared_ptr<Platform> platform;  // prints nothing
        int owed = 0;             // rejected moves still to make before the next batch
        bool open = false;        // its last move is applied, its acceptance draw not made
        int moves = 0;            // rejected moves to make in this batch before its own
        float figure = 0;
        SimulationNotes notes;    // of its evaluation
        std::exception_ptr failure;
    };

    void prepare(Vlkcom& v, int n);
    void run_replica(Replica& r, bool evaluates);
    void copy_chain_state(Replica& r);
    void rejected_move(Vlkcom& w) const;

    const AnnealHooks& hooks_;
    std::vector<Replica> replicas_;
    bool in_step_ = false;       // the replicas follow the chain
    bool copying_ = false;       // the replicas copy the chain's state first in this round
    std::atomic<int> copies_left_ = 0;  // replicas still copying it
    const Vlkcom* source_ = nullptr;
    int batch_ = 0;              // moves of the last batch
    // Declared last: its threads stop before the replicas end.
    RoundThreads round_threads_;
};

}  // namespace vlk
