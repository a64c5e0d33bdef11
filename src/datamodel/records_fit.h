// Fit state: the spectra to simulate, the trial and best snapshots, the local grid search,
// and the Markov-chain step lengths, displacements and accumulators.
#pragma once

#include "datamodel/array_list.h"
#include "datamodel/fitted_model.h"
#include "toolbox/farray.h"

namespace vlk {

// The per-sample arrays of fit_flags (see datamodel/sample_arrays.h).
#define VLK_FIT_FLAGS_ARRAYS(X)                                                                    \
    /* Spectra to simulate. */                                                                     \
    /* (ngeom) the spectrum must be simulated again at the next evaluation: set by the fit, */     \
    /* the Markov chain and the run drivers before they evaluate, handed to the objective */       \
    /* (ObjectiveFlags) */                                                                         \
    X(fit_flags, second, bool, 1, recalc, (x.ngeom))                                               \
    /* (maxnr, ngeom) per point and spectrum: the Markov chain's cross-section move of the */      \
    /* point simulated the spectrum again; no routine reads it back */                             \
    X(fit_flags, first, bool, 2, recalc_iong_xnr, (x.maxnr, x.ngeom))

// Switches and results of the fit that the limits, snapshots and writers share, and the
// spectra that the next evaluation simulates: the fit's own, so that a fit never writes the
// sample's set-up to say what to simulate.
struct FitFlags {
    bool operator==(const FitFlags&) const = default;
    bool calib_moves_on = false;   // the annealing moves the experiment parameters
    bool moldens_fit_on = false;   // sub-molecule densities are fitted
    bool flag_constraint = false;  // CONSTRA: the depth or concentration constraints fail
    // The per-sample arrays, declared in the list above.
    VLK_FIT_FLAGS_ARRAYS(VLK_DECLARE_ARRAY)
};

// The per-sample arrays of trial_state (see datamodel/sample_arrays.h).
#define VLK_TRIAL_STATE_ARRAYS(X)                                                                  \
    /* Trial state. */                                                                             \
    /* (ngeom) figure of merit of each spectrum saved with the trial state or the best state */    \
    X(trial_state, first, float, 1, chi_iongx, (x.ngeom))

// trial_state: the fitted model taken before each trial move (SAVE) and restored when the
// move is rejected (REVERT).
struct TrialState {
    bool operator==(const TrialState&) const = default;
    // The model as SAVE found it; empty before the first SAVE.
    FittedModel model;
    // Scratch of the restores (kept here so that a restore allocates nothing): the
    // experiment parameters as they were before a restore, the old values LIMIT3 needs,
    FArray<float, 2> exp_par_before;
    // and the grid-search steps of function-form cross sections, which a restore keeps.
    FArray<float, 2> sigma_steps_before;
    // The per-sample arrays, declared in the list above.
    VLK_TRIAL_STATE_ARRAYS(VLK_DECLARE_ARRAY)
};

// The per-sample arrays of best_state (see datamodel/sample_arrays.h).
#define VLK_BEST_STATE_ARRAYS(X)                                                                   \
    /* Best state. */                                                                              \
    /* (npargeo, ngeom) the experiment parameters before the geometry files are read again in */  \
    /* a repeated simulation: the slots that changed go through LIMIT3 */                          \
    X(best_state, first, float, 2, exp_parx, (x.npargeo, x.ngeom))                                 \
    /* (ngeom) figure of merit of each spectrum in the best state */                               \
    X(best_state, first, float, 1, chig0x, (x.ngeom))

// best_state: the fitted model at the best figure of merit so far (SAVE_ABSMIN,
// REVERT_ABSMIN).
struct BestState {
    bool operator==(const BestState&) const = default;
    // The model as SAVE_ABSMIN found it; empty before the first SAVE_ABSMIN.
    FittedModel model;
    // The per-sample arrays, declared in the list above.
    VLK_BEST_STATE_ARRAYS(VLK_DECLARE_ARRAY)
};

// The per-sample arrays of grid_search (see datamodel/sample_arrays.h).
#define VLK_GRID_SEARCH_ARRAYS(X)                                                                  \
    /* Local grid search. */                                                                       \
    /* (maxlay) working copy of thick */                                                           \
    X(grid_search, first, float, 1, thickg, (x.maxlay))                                            \
    /* (nmols, maxlay) working copy of atconc */                                                   \
    X(grid_search, first, float, 2, atconcg, (x.nmols, x.maxlay))                                  \
    /* (nmols, maxsubmol, nels) working copy of molcomp */                                         \
    X(grid_search, first, float, 3, molcompg, (x.nmols, x.maxsubmol, x.nels))                      \
    /* (nmols, maxsubmol) working copy of molsubcomp */                                            \
    X(grid_search, first, float, 2, molsubcompg, (x.nmols, x.maxsubmol))                           \
    /* (nmols, maxsubmol) working copy of moldens */                                               \
    X(grid_search, first, float, 2, moldensg, (x.nmols, x.maxsubmol))                              \
    /* (npargeo, ngeom) grid step of each experiment parameter */                                  \
    X(grid_search, first, float, 2, vpar, (x.npargeo, x.ngeom))                                    \
    /* (maxlay) grid step of each layer thickness */                                               \
    X(grid_search, first, float, 1, vthick, (x.maxlay))                                            \
    /* (nmols, maxlay) grid step of each molecule concentration */                                 \
    X(grid_search, first, float, 2, vamnt, (x.nmols, x.maxlay))                                    \
    /* (2) grid steps of the two parameters of the exponential background */                       \
    X(grid_search, first, float, 1, vndpback, (2))                                                 \
    /* (3, maxlay) grid step of each roughness parameter */                                        \
    X(grid_search, first, float, 2, vrough, (3, x.maxlay))                                         \
    /* (nmols, maxsubmol, nels) grid step of each stoichiometry */                                 \
    X(grid_search, first, float, 3, vmolcomp, (x.nmols, x.maxsubmol, x.nels))                      \
    /* (nmols, maxsubmol) grid step of each sub-molecule fraction */                               \
    X(grid_search, first, float, 2, vmolsubcomp, (x.nmols, x.maxsubmol))                           \
    /* (nmols, maxsubmol) grid step of each sub-molecule density */                                \
    X(grid_search, first, float, 2, vmoldens, (x.nmols, x.maxsubmol))                              \
    /* (8) step size of each fitted stopping coefficient */                                        \
    X(grid_search, first, float, 1, dmcoeff, (8))                                                  \
    /* (maxnr, ngeom) step size of each fitted cross-section point (in the fitted spectrum's */     \
    /* column) and of each depth-profile sensitivity point */                                      \
    X(grid_search, first, float, 2, dynr, (x.maxnr, x.ngeom))

// grid_search: working copies and grid steps of the local grid search.
struct GridSearch {
    bool operator==(const GridSearch&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_GRID_SEARCH_ARRAYS(VLK_DECLARE_ARRAY)
};

// The per-sample arrays of mcmc_steps (see datamodel/sample_arrays.h).
#define VLK_MCMC_STEPS_ARRAYS(X)                                                                   \
    /* Markov-chain step lengths. */                                                               \
    /* (0:maxlay) step length of each layer thickness */                                           \
    X(mcmc_steps, first, float, 1, sl_thick, (Bounds{0, x.maxlay}))                                \
    /* (0:maxlay) copy of sl_thick kept with the trial state */                                    \
    X(mcmc_steps, first, float, 1, sl_thickr, (Bounds{0, x.maxlay}))                               \
    /* (nmols, maxlay) step length of each molecule concentration */                               \
    X(mcmc_steps, first, float, 2, sl_atconc, (x.nmols, x.maxlay))                                 \
    /* (nmols, maxlay) copy of sl_atconc kept with the trial state */                              \
    X(mcmc_steps, first, float, 2, sl_atconcr, (x.nmols, x.maxlay))                                \
    /* (nmols, maxsubmol, nels) step length of each stoichiometry */                               \
    X(mcmc_steps, first, float, 3, sl_molcomp, (x.nmols, x.maxsubmol, x.nels))                     \
    /* (nmols, maxsubmol) step length of each sub-molecule fraction */                             \
    X(mcmc_steps, first, float, 2, sl_molsubcomp, (x.nmols, x.maxsubmol))                          \
    /* (nmols, maxsubmol) step length of each sub-molecule density */                              \
    X(mcmc_steps, first, float, 2, sl_moldens, (x.nmols, x.maxsubmol))                             \
    /* (nels, 4, ngeom) Markov-chain step length of each coefficient */                            \
    X(mcmc_steps, first, float, 3, sl_mspoly, (x.nels, 4, x.ngeom))                                \
    /* (maxnr, nels, ngeom) Markov-chain step length of each point of ynr */                       \
    X(mcmc_steps, first, float, 3, sl_ynr, (x.maxnr, x.nels, x.ngeom))                             \
    /* (ngeom, npargeo) Markov-chain step length of each experiment parameter */                   \
    X(mcmc_steps, first, float, 2, sl_par, (x.ngeom, x.npargeo))                                   \
    /* Markov-chain step lengths. */                                                               \
    /* (nelstot_final+nmols, 8) step length of the 8 stopping coefficients */                      \
    X(mcmc_steps, second, float, 2, sl_mcoeff, (x.nelstot_final + x.nmols, 8))                     \
    /* (3, maxlay) step length of the roughness parameters */                                      \
    X(mcmc_steps, second, float, 2, sl_roughpar, (3, x.maxlay))

// mcmc_steps: Markov-chain step lengths per fitted quantity.
struct McmcSteps {
    bool operator==(const McmcSteps&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_MCMC_STEPS_ARRAYS(VLK_DECLARE_ARRAY)
};

// The per-sample arrays of mcmc_deltas (see datamodel/sample_arrays.h).
#define VLK_MCMC_DELTAS_ARRAYS(X)                                                                  \
    /* Markov-chain displacements. */                                                              \
    /* (0:maxlay) displacement of each layer thickness */                                          \
    X(mcmc_deltas, first, float, 1, dl_thick, (Bounds{0, x.maxlay}))                               \
    /* (nmols, maxlay) displacement of each molecule concentration */                              \
    X(mcmc_deltas, first, float, 2, dl_atconc, (x.nmols, x.maxlay))                                \
    /* (nmols, maxsubmol, nels) displacement of each stoichiometry */                              \
    X(mcmc_deltas, first, float, 3, dl_molcomp, (x.nmols, x.maxsubmol, x.nels))                    \
    /* (nmols, maxsubmol) displacement of each sub-molecule fraction */                            \
    X(mcmc_deltas, first, float, 2, dl_molsubcomp, (x.nmols, x.maxsubmol))                         \
    /* (nmols, maxsubmol) displacement of each sub-molecule density */                             \
    X(mcmc_deltas, first, float, 2, dl_moldens, (x.nmols, x.maxsubmol))                            \
    /* (nels, 4, ngeom) step that the latent-variable perturbation last applied to each */         \
    /* coefficient; no called routine reads it back */                                             \
    X(mcmc_deltas, first, float, 3, dl_mspoly, (x.nels, 4, x.ngeom))                               \
    /* (maxnr, nels, ngeom) step that the latent-variable perturbation last applied to each */     \
    /* point of ynr; no called routine reads it back */                                            \
    X(mcmc_deltas, first, float, 3, dl_ynr, (x.maxnr, x.nels, x.ngeom))                            \
    /* (ngeom, npargeo) step that the latent-variable perturbations last applied to each */        \
    /* experiment parameter; no called routine reads it back */                                    \
    X(mcmc_deltas, first, float, 2, dl_par, (x.ngeom, x.npargeo))                                  \
    /* (nelstot_final+nmols, 8) displacement of the 8 stopping coefficients of each element or */  \
    /* molecule */                                                                                 \
    X(mcmc_deltas, second, float, 2, dl_mcoeff, (x.nelstot_final + x.nmols, 8))                    \
    /* (3, maxlay) displacement of the roughness parameters */                                     \
    X(mcmc_deltas, second, float, 2, dl_roughpar, (3, x.maxlay))

// mcmc_deltas: the displacements that the latent-variable perturbations last applied.
struct McmcDeltas {
    bool operator==(const McmcDeltas&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_MCMC_DELTAS_ARRAYS(VLK_DECLARE_ARRAY)
};

// The per-sample arrays of mcmc_stats (see datamodel/sample_arrays.h).
#define VLK_MCMC_STATS_ARRAYS(X)                                                                   \
    /* Markov-chain accumulators. */                                                               \
    /* (500, nmols+1) sum of the concentration of each molecule, and one further column, in */     \
    /* each of 500 depth bins */                                                                   \
    X(mcmc_stats, second, double, 2, erc, (500, x.nmols + 1))                                      \
    /* (500, nmols+1) sum of squares belonging to erc */                                           \
    X(mcmc_stats, second, double, 2, erc2, (500, x.nmols + 1))                                     \
    /* (500) number of states added into each depth bin */                                         \
    X(mcmc_stats, second, double, 1, ercount, (500))                                               \
    /* (0:innstop) sum of the fitted stopping-curve points */                                      \
    X(mcmc_stats, second, double, 1, erc_stop, (Bounds{0, x.innstop}))                             \
    /* (0:innstop) sum of squares of the stopping-curve points */                                  \
    X(mcmc_stats, second, double, 1, erc2_stop, (Bounds{0, x.innstop}))                            \
    /* (maxnr) sum of the fitted cross-section factor points */                                    \
    X(mcmc_stats, second, double, 1, erc_xnr, (x.maxnr))                                           \
    /* (maxnr) sum of squares of the cross-section factor points */                                \
    X(mcmc_stats, second, double, 1, erc2_xnr, (x.maxnr))                                          \
    /* (3, maxlay) sum of the roughness parameters of each layer */                                \
    X(mcmc_stats, second, double, 2, erc_rough, (3, x.maxlay))                                     \
    /* (3, maxlay) sum of squares of the roughness parameters */                                   \
    X(mcmc_stats, second, double, 2, erc2_rough, (3, x.maxlay))                                    \
    /* (nmols, maxsubmol, nels) sum of each molecular composition entry */                         \
    X(mcmc_stats, second, double, 3, erc_comp, (x.nmols, x.maxsubmol, x.nels))                     \
    /* (nmols, maxsubmol, nels) sum of squares of the composition entries */                       \
    X(mcmc_stats, second, double, 3, erc2_comp, (x.nmols, x.maxsubmol, x.nels))                    \
    /* (nmols, maxsubmol) sum of each sub-molecule fraction */                                     \
    X(mcmc_stats, second, double, 2, erc_subcomp, (x.nmols, x.maxsubmol))                          \
    /* (nmols, maxsubmol) sum of squares of the sub-molecule fractions */                          \
    X(mcmc_stats, second, double, 2, erc2_subcomp, (x.nmols, x.maxsubmol))                         \
    /* (nmols, maxsubmol) sum of each molecule and sub-molecule density */                         \
    X(mcmc_stats, second, double, 2, erc_moldens, (x.nmols, x.maxsubmol))                          \
    /* (nmols, maxsubmol) sum of squares of the densities */                                       \
    X(mcmc_stats, second, double, 2, erc2_moldens, (x.nmols, x.maxsubmol))                         \
    /* (500) depth of each of the 500 depth bins */                                                \
    X(mcmc_stats, second, float, 1, xerc, (500))                                                   \
    /* (maxlay) layer search: number of recorded states in which the layer lies below, in */   \
    /* the depth the spectra probe */                                                              \
    X(mcmc_stats, second, double, 1, cut_states, (x.maxlay))                                       \
    /* (maxlay, nmols+1) layer search: the concentration of each molecule in each layer, and */    \
    /* its thickness in the last column, of the state the chain started from */                   \
    X(mcmc_stats, second, float, 2, start_layer, (x.maxlay, x.nmols + 1))

// mcmc_stats: Markov-chain accumulators, summed over the accepted states and turned into
// means and standard deviations at the end of the chain.
struct McmcStats {
    bool operator==(const McmcStats&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_MCMC_STATS_ARRAYS(VLK_DECLARE_ARRAY)
    // Layer search: the most layers, from the surface, that lay within the depth the
    // spectra probe in any recorded state; the layers below them were probed in none.
    int probed_layers = 0;
    // Layer search: the sum, and sum of squares, over the recorded states of the depth
    // (1e15 at/cm2) down to which the totals of each state reach: the deepest depth its
    // spectra probe, or the bottom of its sample when that lies higher.
    double reach_sum = 0.0;
    double reach_sum2 = 0.0;
    // Layer search: the number of layers of the state the chain started from.
    int start_nlay = 0;
    // Layer search: every state's totals hold its layers whole, not cut at its probed depth,
    // because the state the chain started from had layers of gamma-distributed thickness.
    // Fixed for the whole chain: a fitted roughness near a fifth of its layer makes the
    // states' layers gamma-distributed in some states and not in others, and totals counted
    // by two rules do not average.
    bool whole_layers = false;
};

}  // namespace vlk
