// The latent composition proposal of the Markov chain: layer by layer, how far each molecule
// concentration should move to explain the measured spectra best, from the latent spectra
// of one simulation taken as a linear model of the simulation. The change u of a molecule
// and its standard error become its displacement dl_atconc and its step length sl_atconc;
// while latent_apply is set the concentration is moved by u as well.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// The proposal for every molecule of every layer of the current sample, the layers in a
// random order. Leaves latent_on clear, every recalc flag set and the structure within its
// limits (LIMIT); the spectra last simulated belong to the composition of the latent
// simulation, so the caller re-simulates before using them.
void PERTURBL_COMP(Vlkcom& v);

// The estimate (and, with latent_apply, the change) for the molecules of layer l, in a
// random order. Needs the latent spectra of the current state.
void CALC_LATENT_COMP_MOLAMNT(Vlkcom& v, int l);

// didj(q): the change of every molecule's concentration in layer l per unit trial change
// lat_trial of molecule m, after the layer's renormalisation and its amount limits. The
// trial is first shortened so that the concentration stays within [0, 1]; a trial of 0
// gives didj = 0. The layer's concentrations are left as they were.
void DELTAIDELTAJ_MOL(Vlkcom& v, int m, int l);

// y_lat(., g): the background plus the sum over layers and the technique's elements of
// amnt(e, l) times the latent spectrum, over the windows of spectrum g.
void Y_LATENT(Vlkcom& v, int g);

// b_ijk_PIXElay(g, k, l): the change of the K-alpha and L-alpha yields of element k in
// the PIXE spectrum g per unit change of its atomic fraction in layer l, from two
// simulations (fraction moved by 0.01 and renormalised; fraction restored).
void CALC_LATENT_COMP_MOL_PIXE(Vlkcom& v, int g);

}  // namespace vlk
