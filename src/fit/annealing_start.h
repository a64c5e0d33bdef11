// The start of an annealing: the initial guess of the sample, the start temperature from
// the typical rise of the figure of merit under random moves, and the chain length and
// cooling factor from the number of free molecules.
#pragma once

#include "datamodel/vlkcom.h"
#include "fit/annealing.h"

namespace vlk {

// The rise that a random move from the initial guess typically brings, and the window of
// plausible rises around it.
inline constexpr float kReferenceRise = 1040.61f;

// Puts the model into its starting state: the profile file's structure (when the annealing
// or the local search starts from it), or an even guess of nlini layers over maxthick with
// the molecules in equal parts (the first five times thinner layers at the top, the last
// layer at least min_layer_thick thick, a sample with exclusive molecules starting from the
// first alone). The molecules' compositions, sub-molecule fractions and densities go back
// to their values as read, fitted stopping coefficients to their reference values; the
// structure limits are applied. Nothing is simulated.
void INITIAL_GUESS_PROFILE(Vlkcom& v);

// The mean rise of the figure of merit over 50 uphill moves from the initial guess (each
// move from the guess itself, none accepted). No uphill move among 150 downhill ones, or a
// mean rise more than a decade from kReferenceRise, gives kReferenceRise, said in the log.
// The model is left in the state of the last move.
void AVERAGE_50(Vlkcom& v, float& deltae, const AnnealHooks& hooks = {});

// Free molecules behind the chain length: one per molecule, less for each molecule held to
// a concentration range (by 0.5 - 0.4 of the range's width) or to a depth window (0.25).
float effective_molecule_count(const Vlkcom& v);

// Chain length from the schedule's a and b, the effective molecule count and the number of
// spectra (uncapped), and the length used: at least 1, at most lmarkov_max.
struct ChainLength {
    int uncapped = 0;
    int lmarkov = 1;
    float requested = 0;  // the length the coefficients ask for, before the integer range
};
ChainLength markov_chain_length(const AnnealSchedule& s, float n_eff, int ngeom);

// The annealing half of the start of a fit, after the spectra are conditioned and their
// fitted points counted: the initial guess evaluated with fresh straggling, double-scattering
// and outside depth tables, the start temperature (from AVERAGE_50, or iterated from the
// profile file), n_eff, lmarkov and cooling, logged. On return the model holds the initial
// guess, evaluated into fit_run.x2best.
void annealing_start(Vlkcom& v, const AnnealHooks& hooks = {});

}  // namespace vlk
