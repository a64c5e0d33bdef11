// The layer-composition move: a few random layers change their molecules. All-or-nothing
// molecules (D lines) are switched on or off as the whole of a layer; free molecules are
// perturbed by small steps and renormalised to fill the layer.
#include <algorithm>
#include <cmath>
#include <string>

#include "fit/structure_limits.h"
#include "fit/transit.h"
#include "toolbox/format.h"

namespace vlk {

namespace {

constexpr float kPure = 0.99999f;  // above: the layer is the molecule alone
constexpr float kFree = 0.00001f;  // below: the molecule is absent from the layer

// The all-or-nothing molecules of layer j, each switched with chance w. Returns true when the
// change of the layer ends here (the layer was made pure in a molecule, or is pure in one that
// was not switched).
bool switch_all_or_nothing(Vlkcom& v, int j) {
    FArray<float, 2>& conc = v.sample_layer.atconc;
    const float w = 0.5f * std::pow(v.fit_run.var, 0.4f);
    for (int i = 1; i <= v.sample.n_mol_d; ++i) {
        const int d = v.sample_molecule.mol_d_list(i);
        const float c = conc(d, j);
        if (R(v) <= w) {
            if (c < kFree) {
                set_pure(v, d, j);
                return true;
            }
            if (c > kPure) {
                conc(d, j) = 0.0f;
                continue;
            }
            v.platform->message(" Layer" + fmt::I(j, 4) + ": all-or-nothing molecule" + fmt::I(d, 3) +
                                " has the fraction " + fmt::shortest(c) + "; the layer is made of it alone");
            set_pure(v, d, j);
            return true;
        }
        if (c > kPure) return true;
    }
    return false;
}

// The free molecules of layer j perturbed, kept within [0, 1] and renormalised to sum 1 (an even
// share each when nothing is left of them).
void perturb_free(Vlkcom& v, int j, float e) {
    FArray<float, 2>& conc = v.sample_layer.atconc;
    const SampleMolecule& sm = v.sample_molecule;
    const int nfree = v.sample.n_mol_free;
    const float step = 0.4f * std::pow(v.fit_run.var, e);
    float sum = 0.0f;
    for (int i = 1; i <= nfree; ++i) {
        float& x = conc(sm.mol_free_list(i), j);
        if (R(v) > 0.5f) {
            x = x + step * RGAUSS(v);
        } else {
            x = x * (1.0f + step * RGAUSS(v));
        }
        x = std::min(1.0f, std::max(0.0f, x));
        sum += x;
    }
    for (int i = 1; i <= nfree; ++i) {
        float& x = conc(sm.mol_free_list(i), j);
        x = sum > 1e-6f ? x / sum : 1.0f / static_cast<float>(nfree);
    }
}

}  // namespace

void TRANSIT_LAYCOMP(Vlkcom& v) {
    const Sample& sa = v.sample;
    const int nlay = sa.nlay;
    const int changes = static_cast<int>(R(v) * static_cast<float>(nlay / 15 + 1)) + 1;
    for (int n = 1; n <= changes; ++n) {
        const float e = R(v) + 0.2f;
        const int j = static_cast<int>(static_cast<float>(nlay) * R(v)) + 1;
        if (switch_all_or_nothing(v, j)) continue;
        if (sa.n_mol_free >= 1) {
            perturb_free(v, j, e);
        } else if (sa.n_mol_d >= 1) {
            set_pure(v, v.sample_molecule.mol_d_list(1), j);
        }
        // A sample with neither kind of molecule leaves the layer as it is.
    }
}

}  // namespace vlk
