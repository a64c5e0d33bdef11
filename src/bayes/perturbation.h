// The latent perturbation moves of the Markov chain and the pass that runs them. A move takes
// one group of fitted quantities and, parameter by parameter, simulates the spectra with the
// parameter lowered, raised and at its value, builds the derivative of every fitted channel
// and fits the residuals linearly (bayes/latent_fit.h): the standard error becomes the
// parameter's proposal step length (mcmc_steps, the sl_ arrays), the displacement is kept in
// mcmc_deltas (the dl_ arrays), and with latent.latent_apply the parameter is also shifted by
// it. Sample moves re-simulate every spectrum; moves on one spectrum's parameters only that
// spectrum.
#pragma once

#include <functional>

#include "datamodel/vlkcom.h"

namespace vlk {

// A step of the pass given from outside, for tests: the move of the layers' molecule
// concentrations (empty: the latent composition proposal PERTURBL_COMP).
struct PerturbHooks {
    std::function<void(Vlkcom&)> comp;
};

// The perturbation pass over every fitted group in a fixed order (cross-section points,
// stopping coefficients, thicknesses, compositions, stoichiometries, sub-molecule fractions,
// densities, roughness, experiment parameters, multiple-scattering polynomials, charges).
// With latent.perturbl_check the figure is recomputed after each group, and a group that made
// it worse than x2 (the figure at entry, then the last kept one) is undone. x2 is not written;
// the caller re-simulates after the pass.
void CALL_PERTURBL(Vlkcom& v, float x2, const PerturbHooks& hooks = {});

// ---- Moves on the sample (every spectrum re-simulated for each evaluation).

// Layer thicknesses, in a random layer order.
void PERTURBL_THICKNESS(Vlkcom& v);
// Fitted element fractions (stoichiometries) of sub-molecules.
void PERTURBL_MOLCOMP(Vlkcom& v);
// Fitted sub-molecule fractions of molecules.
void PERTURBL_MOLSUBCOMP(Vlkcom& v);
// Fitted sub-molecule densities, judged on the depth-profile spectra only.
void PERTURBL_MOLDENS(Vlkcom& v);
// Fitted roughness parameters.
void PERTURBL_ROUGH(Vlkcom& v);
// The eight fitted stopping coefficients.
void PERTURBL_STOP(Vlkcom& v);

// ---- Moves on spectra and on the fitted cross-section table.

// Fitted experiment parameters of each spectrum other than the charge (slot 4) and slot 3.
void PERTURBL_PAR(Vlkcom& v);
// Fitted coefficients of the multiple-scattering correction polynomials.
void PERTURBL_MSPOLY(Vlkcom& v);
// Charge times solid angle: the spectrum is proportional to it, so no side simulation.
void PERTURBL_CHARGE(Vlkcom& v);
// Points 2..n of the fitted cross-section table up to mcmc_xnr_emax. With latent_apply and
// perturbl_check every point is judged on the figure x2, which it updates.
void PERTURBL_SIGMA(Vlkcom& v, float& x2);

}  // namespace vlk
