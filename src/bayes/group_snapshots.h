// Snapshots of one parameter group at a time for the Markov chain. After an accepted move a
// save routine copies the group's values (and the per-spectrum figures of merit chig) into
// the trial snapshot; after a rejected move the revert routine copies them back and rebuilds
// what depends on them. The trial snapshot is the model kept by SAVE (trial_state.model,
// with chi_iongx and the step-length copies sl_thickr and sl_atconcr); SAVE must have filled
// it before the first group routine runs.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Points lo..hi (through innr) of the fitted cross-section table; the revert rebuilds the
// cross-section tables.
void SAVE_YNR(Vlkcom& v, int lo, int hi);
void REVERT_YNR(Vlkcom& v, int lo, int hi);

// The eight fitted stopping coefficients; the revert rebuilds the fitted stopping tables.
void SAVE_MCOEFF(Vlkcom& v);
void REVERT_MCOEFF(Vlkcom& v);

// Stoichiometries of sub-molecule j of molecule i. The molecule's densities go with them:
// the normalisation after a move recomputes the densities derived from the composition.
void SAVE_MOLCOMP(Vlkcom& v, int i, int j);
void REVERT_MOLCOMP(Vlkcom& v, int i, int j);

// Sub-molecule fractions of molecule i (and, as above, its densities).
void SAVE_MOLSUBCOMP(Vlkcom& v, int i);
void REVERT_MOLSUBCOMP(Vlkcom& v, int i);

// Sub-molecule densities of molecule i.
void SAVE_MOLDENS(Vlkcom& v, int i);
void REVERT_MOLDENS(Vlkcom& v, int i);

// The number of layers with the layer thicknesses (their cumulative depths) and step
// lengths; the revert brings back the number of layers too.
void SAVE_THICK(Vlkcom& v);
void REVERT_THICK(Vlkcom& v);

// The number of layers with the molecule concentrations of the layers and their step
// lengths.
void SAVE_MOLAMNT(Vlkcom& v);
void REVERT_MOLAMNT(Vlkcom& v);

// The number of layers with the roughness parameters in use (layer roughness on as many
// layers as there are).
void SAVE_ROUGHPAR(Vlkcom& v);
void REVERT_ROUGHPAR(Vlkcom& v);

// The fitted slots 1..5 of spectra g..ngeom (the later ones may follow g through their batch
// links). The save keeps the figures of those spectra, the revert restores every figure and
// sends each restored slot through LIMIT3.
void SAVE_PAR_IONG_1(Vlkcom& v, int g);
void REVERT_PAR_IONG_1(Vlkcom& v, int g);

// The fitted slots 6..npargeo of spectrum g, with its figure only. The revert puts every
// slot back, then sends each through LIMIT3 with the rejected value as the old one, then
// XFINMAX.
void SAVE_PAR_IONG_2(Vlkcom& v, int g);
void REVERT_PAR_IONG_2(Vlkcom& v, int g);

// The correlated calibration: fitted gain and offset of spectra g..ngeom, fitted beam energy
// of g. Figures as for slots 1..5.
void SAVE_PAR_IONG_CORR(Vlkcom& v, int g);
void REVERT_PAR_IONG_CORR(Vlkcom& v, int g);

// The fitted multiple-scattering polynomials of every spectrum that is not PIXE, with the
// figures of those spectra.
void SAVE_MSPOLY(Vlkcom& v);
void REVERT_MSPOLY(Vlkcom& v);

}  // namespace vlk
