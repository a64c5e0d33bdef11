// Structure initialisation of a sample, and the concentration profile of a molecule given
// by a formula of depth.
//
// Formula file: line 1 the formula of the depth t (1e15 at/cm2) and the parameters a0..a9
// (first 275 characters); then up to 10 records, a0 first, each "value lowest highest
// fit" in free form (fit 1: moved by the local grid search). Reading stops at the first
// record that cannot be read.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Reads the structure file and builds the molecules (READSTR, MAKEMOLS); for a formula
// molecule reads the formula file into formula_text, formula_par and formula_fit,
// translates the formula and computes formula_max. Ends the run when the formula file
// cannot be opened or its first line read; a formula the interpreter refuses is reported
// and the run goes on.
void INITSTRUCTURE(Vlkcom& v);

// formula_max: the largest value of the formula, clamped to 0..1, at the depths 0, dt, ..,
// (n-1) dt, with n = int(maxthick / (xdminx / 10)) + 1 and dt = maxthick / n; 1e20 when it
// is 0. Leaves formula_par(0, 1) at the last depth.
void MAX_FORMUL(Vlkcom& v);

// Spread of the formula (clamped to 0..1) across slab j that starts at depth t0, relative
// to formula_max: m depths t0 + (i - 1/2) dt, i = 1..m, dt = slab_thick(j) / (m + 1),
// m = int(slab_thick(j) / min_layer_thick + 0.5) limited to 10..100 (10 when
// min_layer_thick is 0). Leaves formula_par(0, 1) at the last depth.
float VAR_FORMULA(Vlkcom& v, float t0, int j);

}  // namespace vlk
