// Gaussian proposals of the Markov chain, one per parameter group. Each adds random steps to
// the group's fitted values, the step lengths taken from mcmc_steps and every Gaussian step
// divided by chain.mcmc_step_scale, clamps what it moved through the group's limit routine,
// and rebuilds the tables that depend on it. chain.move_made tells whether a value moved.
// The random numbers come from the run's one generator in a fixed order, so that a chain
// is repeatable from its seeds.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Points lo..min(hi, n) of the fitted cross-section table (those at energies up to
// xnr_fit_emax): a single point, a pair of neighbours moved against each other, or a bump
// over three points; values stay >= 0. The cross-section tables are rebuilt in every case.
void SL_SUB_YNR(Vlkcom& v, int lo, int hi);

// Stopping coefficient d (1..8) of the fitted element or molecule, kept within a factor
// 1000 of its reference xmcoeffx(d); the fitted stopping tables are rebuilt.
void SL_SUB_MCOEFF(Vlkcom& v, int d);

// The fitted stoichiometries of sub-molecule j of entry k of the stoichiometry list (floored
// at 0), then NORM_MOLCOMP.
void SL_SUB_MOLCOMP(Vlkcom& v, int k, int j);

// The fitted sub-molecule fractions of entry k of the fraction list (floored at 0), then
// NORM_MOLSUBCOMP.
void SL_SUB_MOLSUBCOMP(Vlkcom& v, int k);

// The fitted sub-molecule densities of entry k of the density list, each floored at 0 and
// clamped by NORM_MOLDENS.
void SL_SUB_MOLDENS(Vlkcom& v, int k);

// Layers l1..l2: the thickness (when fitted; at least thick_min, the structure file's smallest layer) and the molecule
// concentrations (when fitted; floored at 0, then renormalised, uniform when all are 0);
// then LIMIT on the whole structure.
void SL_SUB_LAYER(Vlkcom& v, int l1, int l2);

// Every fitted roughness parameter in use, each through LIMITROUGH.
void SL_SUB_ROUGHPAR(Vlkcom& v);

// The fitted experiment parameters of spectrum g: slots 1..5, or slots 6..npargeo
// (then XFINMAX); each moved slot goes through LIMIT3 with its value before the move.
void SL_SUB_PAR_IONG_1(Vlkcom& v, int g);
void SL_SUB_PAR_IONG_2(Vlkcom& v, int g);

// A correlated move of the energy calibration of spectrum g: each fitted one of gain,
// offset and beam energy is moved in turn and the other fitted ones follow so that the
// channels of the fitting windows keep roughly their energies; every change goes through
// LIMIT3, then XFINMAX.
void SL_SUB_PAR_IONG_CORR(Vlkcom& v, int g);

// The fitted multiple-scattering polynomials of every spectrum but PIXE (three
// coefficients, four in mode 2), each element's through LIMITMS.
void SL_SUB_MSPOLY(Vlkcom& v);

}  // namespace vlk
