// Scalars of the Markov chain of one sample that its sweeps, proposals and driver share:
// the proposal scale, what the last proposal did, and which parameter groups had a move
// accepted.
#pragma once

namespace vlk {

struct ChainState {
    bool operator==(const ChainState&) const = default;
    // Every Gaussian proposal divides its step by this: the cube root of the number of
    // spectra of the sample (set by the chain driver).
    float mcmc_step_scale = 1.0f;
    // The last proposal (or layer-count move) changed at least one value.
    bool move_made = false;
    // A move of the group was accepted in the present sweep (cleared when a sweep starts):
    // the fitted cross-section points, the stopping coefficients, the roughness parameters,
    // a per-spectrum group (calibration and other experiment parameters, their correlated
    // moves, the multiple-scattering polynomials).
    bool sweep_acc_ynr = false;
    bool sweep_acc_mcoeff = false;
    bool sweep_acc_rough = false;
    bool sweep_acc_geo = false;
    // Some move of any group has been accepted; never cleared by a sweep.
    bool sweep_acc_any = false;
    // A per-layer move was accepted in the last per-layer pass; kept from sweep to sweep
    // (and from sample to sample).
    bool layer_moves_accepted = false;
    // The annealing's trial move leaves layer compositions alone (set by the chain).
    bool no_laycomp_moves = false;
};

}  // namespace vlk
