// Trial and best snapshots of the fit. A snapshot is a copy of the fitted model (the layer
// structure, the compositions, the experiment parameters, the multiple-scattering and
// background parameters, the fitted stopping coefficients and cross-section points), with
// the sensitivity points of the depth-profile spectra that the grid search moves, kept
// in trial_state (before each trial move) or best_state (at the best figure of merit so
// far); a restore assigns it back and then brings up to date what depends on it: the
// limits and follow-up work of the fitted experiment parameters, and the stopping and
// cross-section tables built from fitted values.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Makes `to` equal to `from` (to == from after it), writing only the arrays whose values
// differ. A trial move changes a few arrays of the model (the thicknesses, a composition,
// the experiment parameters); a snapshot, a restore and a move handed to the annealing's
// threads then write those only, and leave alone the large arrays a move rarely or never
// changes (the cross-section and sensitivity points, the lines of the profile file and the
// element names as written), which the threads that read them keep in their caches.
void assign_model(FittedModel& to, const FittedModel& from);

// The layer-roughness slot counts follow the sample's present number of layers.
void follow_layer_count(Sample& sample);

// Assigns a kept model to the live one, as the restores below do: the layer limit, the
// Markov-chain switch and the grid-search steps of function-form cross sections stay as
// they are; with `through_limits` every fitted experiment parameter goes through LIMIT3 with
// the value before the assignment as the old one (without, the experiment parameters stay as
// they were); fitted stopping coefficients and cross-section points rebuild their set-up
// tables.
void restore_model(Vlkcom& v, const FittedModel& kept, bool through_limits);

// Keeps the model and the per-spectrum figures of merit (chi_iongx) before a trial move;
// while a Markov chain runs, also the step lengths sl_thick and sl_atconc.
void SAVE(Vlkcom& v);

// Restores the model kept by SAVE and the figures chig from chi_iongx (that is from the last
// SAVE or SAVE_ABSMIN). The fitted experiment parameters go back one at a time through
// LIMIT3 (when calibration moves are on), each with the value before the restore as the old
// value; fitted stopping coefficients and cross-section points rebuild their tables.
void REVERT(Vlkcom& v);

// Keeps the model and the figures of merit (chi_iongx and chig0x) at a new best.
void SAVE_ABSMIN(Vlkcom& v);

// Restores the best model, chig from chi_iongx, and chig0x; every fitted experiment
// parameter goes through LIMIT3; with compositions fitted, layer_penalty_ref follows the
// restored layer count.
void REVERT_ABSMIN(Vlkcom& v);

}  // namespace vlk
