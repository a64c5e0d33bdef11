// The Markov-chain error analysis of a fitted sample: a perturbation pass that refines the
// proposal steps, a burn-in chain whose states are logged, a main chain whose states are
// logged and summed, the means and deviations with their result files, and the fitted state
// restored at the end.
#pragma once

#include <functional>
#include <string>

#include "datamodel/vlkcom.h"
#include "fit/gridls.h"

namespace vlk {

// What the chain sweeps, perturbs, measures and writes. Empty members mean the sample's own:
// the sweep TRANSIT_LATENT (one Metropolis sweep over every fitted group; it sets the
// sweep_acc_ flags of v.chain) with the figure of merit `fom`, the figure of merit of
// sample_figure_of_merit (every spectrum marked for recalculation first) and the result
// files of WRITE. The perturbation pass (least-squares step lengths, optionally applied) has
// no default in this version: a chain without it ends the run with a message. perturb_modes
// sets the two modes of the perturbation pass (apply the corrections; keep a group only if
// the figure does not worsen).
struct ChainHooks {
    std::function<void(Vlkcom&, float& x2)> sweep;
    std::function<void(Vlkcom&, float& x2)> perturb;
    std::function<void(Vlkcom&, bool latent_apply, bool perturbl_check)> perturb_modes;
    FigureOfMerit fom;
    std::function<void(Vlkcom&, float var)> write;
    // Recorded samples per main-chain file part.
    int records_per_part = 50000;
    // Steps in a row that record nothing before the chain gives up; 0: the default, ten
    // cycles and at least 1000 steps.
    int idle_step_cap = 0;
};

// Lengths of the chains for a main chain of n recorded samples.
struct ChainLengths {
    int n_burn_min = 0;      // burn-in samples recorded at least
    int n_burn_cycles = 0;   // burn-in cycles made at least (at least 2)
    int n_prop = 1;          // steps per cycle (at least 1)
    float stop_move_gridls_prob = 0;  // chance of a grid search inside a stopping move (burn-in)
};
ChainLengths chain_lengths(int n, bool profile_search, bool stop_fitted, bool xnr_fitted);

// Counts of one chain run, for the caller and the tests.
struct ChainRun {
    int burn_cycles = 0;      // burn-in cycles made
    int burn_recorded = 0;    // samples recorded by the burn-in
    int main_recorded = 0;    // samples recorded (and summed) by the main chain
    int record_count = 0;     // running number of the last chain-file record
    bool gave_up = false;     // a run of idle steps ended the chain
};

// File names of the chain files of sample isample, with the batch prefix P and the sample
// code SS: family 'c' (figures), 'e' (experiment parameters), 'h' (surface yields); part < 0
// gives the burn-in file "PburnfSS.dat", part p >= 0 the main-chain file "PmainfSSpp.dat"
// (two digits, more from part 100 on).
std::string chain_file_name(const Vlkcom& v, char family, int part);
// The per-sample cross-section file "PlSSnnnnn.dat" of letter l ('b' burn-in, 'm' main chain)
// after the recording of sample `count` (five digits, more from 100000 on).
std::string xsec_sample_file_name(const Vlkcom& v, char letter, int count);

// Runs the whole error analysis of the current sample (see the top of this file). Returns
// with the fitted state restored, chig as it was on entry, the means and deviations filled
// and the error result files written.
ChainRun NEWBAG_LATENT(Vlkcom& v, const ChainHooks& hooks = {});

}  // namespace vlk
