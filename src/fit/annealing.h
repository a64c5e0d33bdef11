// The simulated annealing of a fit: Markov chains of trial moves at falling temperature,
// accepted by the Metropolis rule, every temperature restarting from the best state found
// so far, with a step scale that follows the acceptance ratio; and the small rules it is
// made of (step scale, cooling step, layer limit, the kick of a frozen chain).
#pragma once

#include <functional>

#include "datamodel/vlkcom.h"
#include "dscatt/double_scattering.h"
#include "fit/gridls.h"
#include "toolbox/random.h"

namespace vlk {

// What the annealing and its start measure, move and write. Empty members mean the
// sample's own: the figure of merit of sample_figure_of_merit (every spectrum marked for
// recalculation first), the trial moves TRANSIT (which hands `fom` on to the grid sweeps it
// may run) and TRANSIT_CALIB, and the result files of WRITE. Tests inject their own; a
// parallel evaluation hands in pure ones.
struct AnnealHooks {
    FigureOfMerit fom;
    std::function<void(Vlkcom&)> move;
    std::function<void(Vlkcom&)> calib_move;
    std::function<void(Vlkcom&, float t)> write;
    // Run on the evaluated start of the annealing, before its first results are written: a
    // start that cannot be fitted ends the run there (see control/fitting_run.cpp).
    std::function<void(Vlkcom&)> check_start;
    // Computes the double-scattering background afresh for the state in the model; true when
    // the sample has one. Empty: renew_double_scattering_backgrounds.
    std::function<bool(Vlkcom&)> renew_background;
    // `fom` may run in several threads at once, each on its own copy of the state; then the
    // trial moves of the annealing are evaluated in threads (see fit/trial_replicas.h:
    // without a `fom`, the sample's own objective, the threads hold models only). Such
    // a `fom` writes no file and prints nothing: what the simulation has to say it leaves in
    // the state's notes (sample_figure_keeping_notes), and the annealing writes them when
    // the chain reaches the move.
    bool fom_in_threads = false;

    // The figure of merit of the state, every spectrum simulated; the simulation's notes are
    // written out.
    float evaluate(Vlkcom& v) const;
    // The same, the notes left in v.simulation.notes: for an evaluation in a thread, whose
    // notes the chain writes when it decides on the move, and only if it does.
    float evaluate_keeping_notes(Vlkcom& v) const;
    void trial_move(Vlkcom& v) const;
    void calibration_move(Vlkcom& v) const;
    void write_results(Vlkcom& v, float t) const;
    bool renew_double_scattering(Vlkcom& v, DsFloor floor = DsFloor::kWindows) const;
};

// Step scale of the trial moves from the figure of merit x2cur of the chain and the
// acceptance ratio a of the last temperature: a polynomial in log10(x2cur), kept in
// [0.03, 1], and a; never below 0.05.
float NEWVAR(float x2cur, float acceptance);

// Step scale after a window of moves in which the fraction w was accepted: smaller when
// few moves pass, larger when many do; at most 2.
float window_var(float var, float w);

// One cooling step from temperature t. x: figure of merit of the chain at the end of the
// temperature, best: the best one so far, h3: the chain's figure at the end of the previous
// temperature, c: the cooling factor. Near the best figure the step may be undone in part
// by a random reheat (one or two draws from `seeds`).
float UPDATE_T(RandomSeeds& seeds, float t, float x, float best, float h3, float c);

// The most layers a layer-split move may create at a temperature whose previous one
// accepted the fraction a of its moves; from the second temperature on (`raise_only`) the
// limit never falls below `previous`.
int annealing_layer_limit(float a, int nlini, int maxlay_fit, int previous, bool raise_only);

// The chain has frozen (var below 0.001): unless t is already near the final temperature
// tf (then false, no kick), the step scale is set from how far t is above tf, three trial
// moves and one calibration move are made without any acceptance test, and x2cur becomes
// the figure of the kicked state.
bool BADTRANSIT(Vlkcom& v, float t, float tf, float& x2cur, const AnnealHooks& hooks = {});

// Anneals the current sample from fit_run.t0 with the chain length fit_run.lmarkov and the
// cooling factor fit_run.cooling (set by the annealing start). On return t holds the final
// temperature and the model the best state found, evaluated: fit_run.x2best is its figure.
// The double-scattering background is computed afresh for the best state between
// temperatures when the best figure has moved by more than ds_recalc_factor times itself
// since it was last computed. With run_mode 0 a second, reheated stage with the fine
// tolerance follows the first, and ends the fit: the best state then gets its own
// background, and x2best and best_state.chig0x are its figures under it.
void SIMANN(Vlkcom& v, float& t, const AnnealHooks& hooks = {});

}  // namespace vlk
