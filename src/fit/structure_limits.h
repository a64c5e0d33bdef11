// Limits of the layered structure during a fit: layer count and thicknesses, the bottom
// layer, the formula molecule, the depth windows and concentration ranges of the molecules,
// the exclusive molecules, the roughness parameters; and the check after the fit whether
// the depth and concentration constraints hold. LIMIT2 (one layer's fractions) lives with
// the readers in elements/layer_limits.h.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Forces nlay, thick and atconc back into every limit of the structure file and the fit
// (layer_limit, thick_min/thick_max, the substrate molecule, the formula molecule, the
// molecules' depth windows, splitting or shrinking layers at a window edge, concentration
// ranges, exclusive molecules). On return thick_int holds the cumulative depths of thick.
// At least one layer remains.
void LIMIT(Vlkcom& v);

// The concentration range of every molecule with one in layer ilay (top ztop, bottom zbot,
// 1e15 at/cm2), the excess passed on to the other molecules of the layer whose window holds
// it, then the layer renormalised.
void LIMIT_AMNT_LAY(Vlkcom& v, int ilay, float ztop, float zbot);

// The exclusive molecules (concentration line D) of layer ilay: one present inside its
// window makes the layer pure; one present outside its window is removed.
void LIMIT_AMNT_DELTA(Vlkcom& v, int ilay);

// Layer ilay made of molecule mol alone.
void set_pure(Vlkcom& v, int mol, int ilay);

// True when LIMIT would keep a small amount of molecule mol put into layer ilay: the layer
// lies inside the molecule's depth window (the cumulative depths of thick_int, as LIMIT
// leaves them) and is not held to one molecule, as the deepest layer is by a substrate
// molecule and a layer of an exclusive molecule is; mol is neither the formula molecule
// nor an exclusive one (a little of that makes the layer all of it).
bool molecule_may_enter(const Vlkcom& v, int mol, int ilay);

// Roughness parameter ipar (1 to 3) of layer ilay, when it is fitted: widths of layer
// roughness at most half the layer thickness (unless the layer's thickness is gamma-
// distributed) and not negative; the model-2 angle and model-3 amplitude not negative; the
// model-3 lateral length at least 0.1.
void LIMITROUGH(Vlkcom& v, int ipar, int ilay);

// After the fit: sets and returns fit_flags.flag_constraint, true when a layer outside a
// molecule's depth window holds that molecule or a layer inside it holds a fraction outside
// the molecule's concentration range.
bool CONSTRA(Vlkcom& v);

}  // namespace vlk
