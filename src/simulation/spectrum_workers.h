// The spectra of one sample simulated side by side in threads. The caller's run settings,
// set-up, renewed tables, model and latent model are shared by every thread and read as const
// (nothing writes them while the threads run); each extra thread owns only the work an
// evaluation writes: its work and its tables derived from the model, copied from the caller's
// once per sample and set-up step (setup_done, a new sample, new sizes), never per evaluation.
// A table the fit renews between evaluations (RenewedTables, beside the set-up) is read where
// it stands, and the tables derived from it follow its generation
// (datamodel/table_generation.h). The threads wait between evaluations (a thread started per
// evaluation costs more than it saves); per evaluation the caller and the threads take the
// flagged spectra one at a time, each its own share first (the same spectra evaluation after
// evaluation while all come on time), then any spectrum not yet taken, so that a thread held up
// by another program leaves its spectra to the others. Each spectrum is simulated on the
// evaluation's view (SpectrumEvaluation) into the caller's own result columns of that spectrum,
// which no other thread touches. What a spectrum's synthesis carries from one evaluation to the
// next (its last kernels, the low-energy shift of its windows) is the caller's record, lent to
// the thread that runs the spectrum, so every spectrum is simulated from the same history
// whichever thread runs it, and 1 and N threads give the same spectra and figure of merit bit
// for bit.
//
// The thread count comes from the environment variable VLK_THREADS (1: serial); without
// it, the machine's hardware threads. It is capped by the number of spectra.
#pragma once

#include <cstdint>

#include "datamodel/vlkcom.h"
#include "platform/platform.h"
#include "simulation/simulation_driver.h"

namespace vlk {

// Simulates the spectra flagged in `recalc` on the view ob in threads when that pays: two or
// more flagged spectra and more than one thread, outside the final synthesis (which writes the
// partial spectra, diagnostics and noise of one run), the latent model, the verbose dumps,
// Poisson noise and the stopping-curve fit, and unless the view's worker pool (its work's) is
// switched off, or layers have a gamma-distributed thickness (their thickness points go to
// threads of their own). False when it leaves them all to the caller's serial loop. The thread
// count is read from `platform` when the pool is made. The compositions of the view's work
// (MOLLAYERM) are made before; the view's set-up, renewed tables and model are read as const by
// every thread, and each flagged spectrum's result columns are written by the one thread that
// simulates it.
bool simulate_flagged_in_threads(const SampleObjective& ob, const FArray<bool, 1>& recalc, Platform& platform);

// Whether an evaluation may hand its syntheses to threads at all: the view's worker pool is
// on, and it is none of the syntheses that must run in order in one state (the final
// synthesis, which writes the partial spectra, diagnostics and noise of one run; the latent
// model; the verbose dumps; Poisson noise; the stopping-curve fit).
bool evaluation_may_run_in_threads(const SampleObjective& ob);

// Copies of the caller's work, derived tables and result record the spectrum threads of
// state v have taken since their workers were (re)started: one per extra thread after each
// set-up step, none per evaluation.
std::uint64_t spectrum_worker_work_copies(const Vlkcom& v);

// Threads the spectra of the current sample would use (1: serial).
int spectrum_thread_count(Vlkcom& v);

// Forgets the workers and what they own: the next evaluation starts them again.
void reset_spectrum_workers(Vlkcom& v);

// The run driver has ended a step that sets up the sample (its set-up after reading, the
// fit's targets, the windows of the final synthesis, a file read again in repeat mode):
// the workers forget their work and take the caller's afresh, sized for the new set-up, at
// the next evaluation.
void setup_done(Vlkcom& v);

}  // namespace vlk
