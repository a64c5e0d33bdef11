// Structure initialisation of a sample, and the concentration profile of a molecule given
// by a formula of depth.
//
// Formula file: line 1 the formula of the depth t (1e15 at/cm2) and the parameters a0..a9
// (first 275 characters); then up to 10 records, a0 first, each "value lowest highest
// fit" in free form (fit 1: moved by the local grid search). Reading stops at the first
// record that cannot be read.
#pragma once

#include <array>
#include <span>
#include <vector>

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

// The translated depth formula of a sample evaluated at depths t (1e15 at/cm2), with the
// model's parameters a0..a9, on a stack of the caller's: the interpreter and the model are
// only read. The stack is sized once, when it is made.
class DepthFormula {
public:
    DepthFormula(const InterpreterState& interpreter, const Sample& sample, std::vector<float>& stack);
    // The formula's value at depth t.
    float operator()(float t);
    // The same as a concentration: values outside 0..1 count as 0 or 1, a value that is not
    // a number (a formula undefined at this depth) as 0.
    float concentration(float t);

private:
    const InterpreterState& interpreter_;
    std::array<float, kFormulaParams + 1> values_{};
    std::span<float> stack_;
};

// Spread of the formula (clamped to 0..1) across a slab of thickness h that starts at
// depth t0, relative to formula_max: m depths t0 + (i - 1/2) dt, i = 1..m, dt = h / (m + 1),
// m = int(h / min_layer_thick + 0.5) limited to 10..100 (10 when min_layer_thick is 0).
float VAR_FORMULA(DepthFormula& f, const Sample& s, float h, float t0);
// The same for slab j of the state's grid.
float VAR_FORMULA(Vlkcom& v, float t0, int j);

}  // namespace vlk
