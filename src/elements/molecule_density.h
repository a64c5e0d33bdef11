// Molecules and densities: the elemental composition of every layer rebuilt from its
// molecules, the normalisations that keep fitted molecular quantities consistent, and the
// atomic densities of molecules and layers (1e22 at/cm3).
#pragma once

#include <vector>

#include "datamodel/spectrum_evaluation.h"
#include "datamodel/vlkcom.h"

namespace vlk {

// Densities of the sub-molecules given without one, from the atomic densities atrho of
// their elements; then the reference copies molcomp0, molsubcomp0 and moldens0. Once per
// sample, after the molecules and the element data are built.
void MOL_DENSITY(Vlkcom& v);

// The compositions of every layer 1..nlay as the simulation uses them: the molecule
// concentrations with the share of spherical or cylindrical inclusions that their volume
// fraction gives go to depth_slab.layer_atconc (inclusion_shares_on tells whether any layer
// has inclusions, and the stopping then reads them in place of atconc), and the element
// fractions depth_slab.amnt are made from them. Both are the evaluation's work: the fitted
// model (atconc) is only read. The view's spectrum plays no part; the state form makes the
// view.
void MOLLAYERM(const SpectrumEvaluation& ev);
void MOLLAYERM(Vlkcom& v);

// Elemental composition (depth_slab.amnt) of layer ilay alone, without the inclusion step.
void MOLLAYERM_LAY(Vlkcom& v, int ilay);

// The element fractions (1..nels, at index e - 1) of layer l as the model gives them, with
// the inclusions' share: what MOLLAYERM makes of the model, for the writers of results.
std::vector<float> layer_element_fractions(const Vlkcom& v, int l);

// Element fractions of sub-molecule isub summing to more than 1 are divided by their sum;
// otherwise the missing part is added in the reference proportions. Then the computed
// densities of molecule imol are recomputed.
void NORM_MOLCOMP(Vlkcom& v, int imol, int isub);

// Sub-molecule fractions of imol raised to at least 0, then renormalised as in
// NORM_MOLCOMP; then the computed densities of imol are recomputed.
void NORM_MOLSUBCOMP(Vlkcom& v, int imol);

// Clamps moldens(imol, isub) into [0.5, 2] times its reference value.
void NORM_MOLDENS(Vlkcom& v, int imol, int isub);

// Atomic density of molecule imol: its sub-molecule densities weighted by their fractions.
// The density lookups read the evaluation's records only (a view or the whole state).
float MOLATRHO_FULL(const EvaluationReads& r, int imol);

// Atomic density of layer ilay: the molecule densities weighted by the layer's
// concentrations.
float DENS(const EvaluationReads& r, int ilay);

}  // namespace vlk
