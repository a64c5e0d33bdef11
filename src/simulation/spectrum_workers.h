// The spectra of one sample simulated side by side in threads. Each extra thread owns a
// copy of the state (set-up and work) made once per sample and again whenever a table the
// fit renews between evaluations has a new generation (datamodel/table_generation.h) or a
// fitted angle has moved since, or the run driver has ended a set-up step (setup_done); it
// waits between
// evaluations (a thread started per evaluation costs more than it saves); per evaluation it
// takes the model by assignment, simulates its share of the flagged spectra and hands back the
// results of those spectra only, which the caller combines in spectrum order. What a
// spectrum's synthesis carries from one evaluation to the next (its last kernels, the
// low-energy shift of its windows) goes both ways, so every spectrum is simulated from the
// same history whichever thread runs it, and 1 and N threads give the same spectra and
// figure of merit bit for bit.
//
// The thread count comes from the environment variable VLK_THREADS (1: serial); without
// it, the machine's hardware threads. It is capped by the number of spectra.
#pragma once

#include <cstdint>
#include <vector>

#include "datamodel/vlkcom.h"

namespace vlk {

// What a copy of the state was taken at, as far as the set-up can change while a fit runs:
// the generations of the tables the fit renews for its best state, and the angles of every
// spectrum (a fitted angle rebuilds the angle terms, kinematic factors and the cross
// sections that follow them, which are functions of the angles alone). Anything else in
// the set-up changes only in the run driver's set-up steps, which end with setup_done.
struct SetupKey {
    bool operator==(const SetupKey&) const = default;
    std::uint64_t spread_tables = 0;
    std::uint64_t double_scattering = 0;
    std::vector<std::uint32_t> angles;  // slots 7, 8 and 9 of each spectrum, as bit patterns
};

// The key of state v into k (whose angles have their size after the first call: no
// allocation per evaluation).
void read_setup_key(const Vlkcom& v, int ngeom, SetupKey& k);

// Simulates the spectra flagged in geometry_setup.recalc in threads when that pays: two
// or more flagged spectra and more than one thread, outside the final synthesis (which
// writes the partial spectra, diagnostics and noise of one run), the latent model, the
// verbose dumps, Poisson noise and the stopping-curve fit, and unless the state's worker
// pool is switched off. False when it leaves them all to the caller's serial loop.
bool simulate_flagged_in_threads(Vlkcom& v);

// Whether an evaluation may hand its syntheses to threads at all: the state's worker pool is
// on, and it is none of the syntheses that must run in order in one state (the final
// synthesis, which writes the partial spectra, diagnostics and noise of one run; the latent
// model; the verbose dumps; Poisson noise; the stopping-curve fit).
bool evaluation_may_run_in_threads(const Vlkcom& v);

// Whole-state copies the spectrum threads of state v have made since their workers were
// (re)started: what a change of the set-up costs them.
std::uint64_t spectrum_worker_state_copies(const Vlkcom& v);

// Threads the spectra of the current sample would use (1: serial).
int spectrum_thread_count(Vlkcom& v);

// Forgets the workers and their copies: the next evaluation starts them again.
void reset_spectrum_workers(Vlkcom& v);

// The run driver has ended a step that sets up the sample (its set-up after reading, the
// fit's targets, the windows of the final synthesis, a file read again in repeat mode):
// the workers forget their copies and take the set-up afresh at the next evaluation. The
// one point where a change of the set-up other than a renewed table or a fitted angle
// reaches the threads.
void setup_done(Vlkcom& v);

}  // namespace vlk
