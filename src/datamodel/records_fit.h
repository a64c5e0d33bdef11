// Fit state: the trial and best snapshots, the local grid search, and the Markov-chain
// step lengths, displacements and accumulators.
#pragma once

#include "toolbox/farray.h"

namespace vlk {

// trial_state: snapshot of the fitted quantities taken before each trial move (SAVE) and
// restored when the move is rejected (REVERT).
struct TrialState {
    // Trial state.
    // (npargeo, ngeom) copy of exp_par
    FArray<float, 2> exp_parr;
    // (nels, 4, ngeom) copy of mspoly
    FArray<float, 3> mspolyr;
    // (maxlay) copy of thick, layers 1 to maxlay
    FArray<float, 1> thickr;
    // (nmols, maxlay) copy of atconc
    FArray<float, 2> atconcr;
    // (3, maxlay) copy of roughpar
    FArray<float, 2> roughparr;
    // (nmols, maxsubmol, nels) copy of molcomp
    FArray<float, 3> molcompr;
    // (nmols, maxsubmol) copy of molsubcomp
    FArray<float, 2> molsubcompr;
    // (nmols, maxsubmol) copy of moldens
    FArray<float, 2> moldensr;
    // (ngeom) figure of merit of each spectrum saved with the trial state
    FArray<float, 1> chi_iongx;

    // The fitted cross-section table.
    // (maxnr) per point, the value of ynr of that element and spectrum before the current trial
    // move
    FArray<float, 1> ynrr;

    template <class F>
    void for_each_array(F&& f) {
        f(exp_parr); f(mspolyr); f(thickr); f(atconcr); f(roughparr); f(molcompr); f(molsubcompr);
        f(moldensr); f(chi_iongx); f(ynrr);
    }
};

// best_state: snapshot of the fitted quantities at the best figure of merit so far
// (SAVE_ABSMIN, REVERT_ABSMIN).
struct BestState {
    // Best state.
    // (npargeo, ngeom) copy of exp_par
    FArray<float, 2> exp_parx;
    // (nels, 4, ngeom) copy of the multiple-scattering correction coefficients mspoly
    FArray<float, 3> mspolyx;
    // (maxlay) copy of thick, layers 1 to maxlay
    FArray<float, 1> thickx;
    // (nmols, maxlay) copy of atconc
    FArray<float, 2> atconcx;
    // (3, maxlay) copy of the layer roughness parameters roughpar
    FArray<float, 2> roughparx;
    // (nmols, maxsubmol, nels) copy of molcomp
    FArray<float, 3> molcompx;
    // (nmols, maxsubmol) copy of molsubcomp
    FArray<float, 2> molsubcompx;
    // (nmols, maxsubmol) copy of moldens
    FArray<float, 2> moldensx;
    // (ngeom) figure of merit of each spectrum in the best state
    FArray<float, 1> chig0x;

    // The fitted cross-section table.
    // (maxnr) per point, the value of ynr in the best state for the element xnr_fit_el and
    // spectrum xnr_fit_geo whose cross section is fitted
    FArray<float, 1> ynrx;

    template <class F>
    void for_each_array(F&& f) {
        f(exp_parx); f(mspolyx); f(thickx); f(atconcx); f(roughparx); f(molcompx); f(molsubcompx);
        f(moldensx); f(chig0x); f(ynrx);
    }
};

// grid_search: working copies and grid steps of the local grid search.
struct GridSearch {
    // Local grid search.
    // (maxlay) working copy of thick
    FArray<float, 1> thickg;
    // (nmols, maxlay) working copy of atconc
    FArray<float, 2> atconcg;
    // (nmols, maxsubmol, nels) working copy of molcomp
    FArray<float, 3> molcompg;
    // (nmols, maxsubmol) working copy of molsubcomp
    FArray<float, 2> molsubcompg;
    // (nmols, maxsubmol) working copy of moldens
    FArray<float, 2> moldensg;
    // (npargeo, ngeom) grid step of each experiment parameter
    FArray<float, 2> vpar;
    // (maxlay) grid step of each layer thickness
    FArray<float, 1> vthick;
    // (nmols, maxlay) grid step of each molecule concentration
    FArray<float, 2> vamnt;
    // (2) grid steps of the two parameters of the exponential background
    FArray<float, 1> vndpback;
    // (3, maxlay) grid step of each roughness parameter
    FArray<float, 2> vrough;
    // (nmols, maxsubmol, nels) grid step of each stoichiometry
    FArray<float, 3> vmolcomp;
    // (nmols, maxsubmol) grid step of each sub-molecule fraction
    FArray<float, 2> vmolsubcomp;
    // (nmols, maxsubmol) grid step of each sub-molecule density
    FArray<float, 2> vmoldens;

    template <class F>
    void for_each_array(F&& f) {
        f(thickg); f(atconcg); f(molcompg); f(molsubcompg); f(moldensg); f(vpar); f(vthick);
        f(vamnt); f(vndpback); f(vrough); f(vmolcomp); f(vmolsubcomp); f(vmoldens);
    }
};

// mcmc_steps: Markov-chain step lengths per fitted quantity.
struct McmcSteps {
    // Markov-chain step lengths.
    // (0:maxlay) step length of each layer thickness
    FArray<float, 1> sl_thick;
    // (0:maxlay) copy of sl_thick kept with the trial state
    FArray<float, 1> sl_thickr;
    // (nmols, maxlay) step length of each molecule concentration
    FArray<float, 2> sl_atconc;
    // (nmols, maxlay) copy of sl_atconc kept with the trial state
    FArray<float, 2> sl_atconcr;
    // (nmols, maxsubmol, nels) step length of each stoichiometry
    FArray<float, 3> sl_molcomp;
    // (nmols, maxsubmol) step length of each sub-molecule fraction
    FArray<float, 2> sl_molsubcomp;
    // (nmols, maxsubmol) step length of each sub-molecule density
    FArray<float, 2> sl_moldens;
    // (nels, 4, ngeom) Markov-chain step length of each coefficient
    FArray<float, 3> sl_mspoly;
    // (maxnr, nels, ngeom) Markov-chain step length of each point of ynr
    FArray<float, 3> sl_ynr;
    // (ngeom, npargeo) Markov-chain step length of each experiment parameter
    FArray<float, 2> sl_par;

    // Markov-chain step lengths.
    // (nelstot_final+nmols, 8) step length of the 8 stopping coefficients
    FArray<float, 2> sl_mcoeff;
    // (3, maxlay) step length of the roughness parameters
    FArray<float, 2> sl_roughpar;

    template <class F>
    void for_each_array(F&& f) {
        f(sl_thick); f(sl_thickr); f(sl_atconc); f(sl_atconcr); f(sl_molcomp); f(sl_molsubcomp);
        f(sl_moldens); f(sl_mspoly); f(sl_ynr); f(sl_par); f(sl_mcoeff); f(sl_roughpar);
    }
};

// mcmc_deltas: the displacements that the latent-variable perturbations last applied.
struct McmcDeltas {
    // Markov-chain displacements.
    // (0:maxlay) displacement of each layer thickness
    FArray<float, 1> dl_thick;
    // (nmols, maxlay) displacement of each molecule concentration
    FArray<float, 2> dl_atconc;
    // (nmols, maxsubmol, nels) displacement of each stoichiometry
    FArray<float, 3> dl_molcomp;
    // (nmols, maxsubmol) displacement of each sub-molecule fraction
    FArray<float, 2> dl_molsubcomp;
    // (nmols, maxsubmol) displacement of each sub-molecule density
    FArray<float, 2> dl_moldens;
    // (nels, 4, ngeom) step that the latent-variable perturbation last applied to each
    // coefficient; no called routine reads it back
    FArray<float, 3> dl_mspoly;
    // (maxnr, nels, ngeom) step that the latent-variable perturbation last applied to each point
    // of ynr; no called routine reads it back
    FArray<float, 3> dl_ynr;
    // (ngeom, npargeo) step that the latent-variable perturbations last applied to each experiment
    // parameter; no called routine reads it back
    FArray<float, 2> dl_par;
    // (nelstot_final+nmols, 8) displacement of the 8 stopping coefficients of each element or
    // molecule
    FArray<float, 2> dl_mcoeff;
    // (3, maxlay) displacement of the roughness parameters
    FArray<float, 2> dl_roughpar;

    template <class F>
    void for_each_array(F&& f) {
        f(dl_thick); f(dl_atconc); f(dl_molcomp); f(dl_molsubcomp); f(dl_moldens); f(dl_mspoly);
        f(dl_ynr); f(dl_par); f(dl_mcoeff); f(dl_roughpar);
    }
};

// mcmc_stats: Markov-chain accumulators, summed over the accepted states and turned into
// means and standard deviations at the end of the chain.
struct McmcStats {
    // Markov-chain accumulators.
    // (500, nmols+1) sum of the concentration of each molecule, and one further column, in each of
    // 500 depth bins
    FArray<double, 2> erc;
    // (500, nmols+1) sum of squares belonging to erc
    FArray<double, 2> erc2;
    // (500) number of states added into each depth bin
    FArray<double, 1> ercount;
    // (0:innstop) sum of the fitted stopping-curve points
    FArray<double, 1> erc_stop;
    // (0:innstop) sum of squares of the stopping-curve points
    FArray<double, 1> erc2_stop;
    // (maxnr) sum of the fitted cross-section factor points
    FArray<double, 1> erc_xnr;
    // (maxnr) sum of squares of the cross-section factor points
    FArray<double, 1> erc2_xnr;
    // (3, maxlay) sum of the roughness parameters of each layer
    FArray<double, 2> erc_rough;
    // (3, maxlay) sum of squares of the roughness parameters
    FArray<double, 2> erc2_rough;
    // (nmols, maxsubmol, nels) sum of each molecular composition entry
    FArray<double, 3> erc_comp;
    // (nmols, maxsubmol, nels) sum of squares of the composition entries
    FArray<double, 3> erc2_comp;
    // (nmols, maxsubmol) sum of each sub-molecule fraction
    FArray<double, 2> erc_subcomp;
    // (nmols, maxsubmol) sum of squares of the sub-molecule fractions
    FArray<double, 2> erc2_subcomp;
    // (nmols, maxsubmol) sum of each molecule and sub-molecule density
    FArray<double, 2> erc_moldens;
    // (nmols, maxsubmol) sum of squares of the densities
    FArray<double, 2> erc2_moldens;
    // (500) depth of each of the 500 depth bins
    FArray<float, 1> xerc;

    template <class F>
    void for_each_array(F&& f) {
        f(erc); f(erc2); f(ercount); f(erc_stop); f(erc2_stop); f(erc_xnr); f(erc2_xnr);
        f(erc_rough); f(erc2_rough); f(erc_comp); f(erc2_comp); f(erc_subcomp); f(erc2_subcomp);
        f(erc_moldens); f(erc2_moldens); f(xerc);
    }
};

}  // namespace vlk
