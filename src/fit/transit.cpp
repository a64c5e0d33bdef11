// One trial move of the sample for the annealing: the layer count, the thicknesses, the fitted
// stopping coefficients, the fitted cross-section points, one formula parameter, the molecules'
// stoichiometries, sub-molecule fractions and densities, and the layer compositions, each when
// its search switch is on. The structure is clamped by LIMIT after the layer-count move and at
// the end. No figure of merit is evaluated here, except by the few grid sweeps that a
// three-change stopping move may run.
#include "fit/transit.h"

#include <algorithm>
#include <cmath>

#include "elements/molecule_density.h"
#include "fit/oldbag.h"
#include "fit/recalc.h"
#include "fit/structure_limits.h"

namespace vlk {

namespace {

// Thicknesses: one change per started 15 layers at most. A changed layer may pass part of its
// change on to its neighbours, which then give way in the opposite direction.
void move_thicknesses(Vlkcom& v) {
    Sample& sa = v.sample;
    FArray<float, 1>& thick = v.sample_layer.thick;
    const float var = v.fit_run.var;
    const int nlay = sa.nlay;
    const int changes = static_cast<int>(R(v) * static_cast<float>(nlay / 15 + 1)) + 1;
    for (int n = 1; n <= changes; ++n) {
        const int j = static_cast<int>(static_cast<float>(nlay) * R(v)) + 1;
        const float e = R(v) + 0.2f;
        const float dt = std::pow(var, e) * RGAUSS(v) * thick(j);
        thick(j) = thick(j) + dt;
        if (R(v) > 0.8f) {
            if (j > 1) thick(j - 1) = thick(j - 1) - dt / (1.8f + 0.4f * R(v));
            // The deviate of the lower neighbour is drawn up to the layer limit, so that the
            // sequence of draws does not depend on nlay; a layer below the last one does not
            // exist and takes nothing.
            if (j < sa.layer_limit) {
                const float share = dt / (1.8f + 0.4f * R(v));
                if (j < nlay) thick(j + 1) = thick(j + 1) - share;
            }
        }
    }
    FArray<float, 1>& depth = v.sample_layer.thick_int;
    depth(0) = 0;
    for (int i = 1; i <= nlay; ++i) depth(i) = depth(i - 1) + thick(i);
}

// The eight fitted stopping coefficients: one to three of them multiplied by a factor drawn
// uniformly between 1/A and A, kept within a factor 50 of their reference values; the stopping
// tables rebuilt; and, after three changes, sometimes a few grid sweeps.
void move_stopping(Vlkcom& v, const FigureOfMerit& fom) {
    const StoppingFit& f = v.stopping_fit;
    FArray<float, 1>& c = v.fitted_tables.mcoeff_fit;
    const float var = v.fit_run.var;
    const int changes = static_cast<int>(3.0f * R(v) + 1.0f);
    for (int n = 1; n <= changes; ++n) {
        const int p = static_cast<int>(8.0f * R(v) + 1.0f);
        const float e = R(v) + 0.1f;
        const float s = std::pow(var, e) * v.grid_search.dmcoeff(p) / c(p);
        const float a = R(v) < 0.5f ? 1.0f + s : 1.0f + 0.2f * s;
        const float moved = c(p) * (1.0f / a + R(v) * (a - 1.0f / a));
        const float ref = f.xmcoeffx(p);
        // A coefficient of 0 makes the factor undefined (not a number): it ends at the lower
        // edge of the band, as a value far below it does.
        const float low = ref / 50.0f, high = 50.0f * ref;
        c(p) = std::isnan(moved) ? low : std::min(high, std::max(low, moved));
    }
    RECALC_STOP(v, f.stop_fit_index);
    const float u = R(v);
    if (changes == 3 && u < v.fit_run.stop_move_gridls_prob) OLDBAG_MCMC(v, fom);
}

// One formula parameter (rows 1 .. n_formula_vars - 1 of formula_par; row 0 is the depth)
// multiplied by a factor near 1. A formula without parameters still uses its two deviates.
void move_formula_parameter(Vlkcom& v) {
    Sample& sa = v.sample;
    const int nformula = sa.n_formula_vars;
    const int i = 2 + static_cast<int>(static_cast<float>(nformula - 1) * R(v));
    const float factor = 1.0f + 0.05f * std::pow(v.fit_run.var, 0.3f) * RGAUSS(v);
    if (i <= nformula) sa.formula_par(i - 1, 1) = sa.formula_par(i - 1, 1) * factor;
}

// The shared rule of the molecule moves: with chance 0.2 the value changes, by an additive or a
// relative step with equal chance.
bool perturb_molecule_value(Vlkcom& v, float& x) {
    if (R(v) <= 0.8f) return false;
    const float step = 0.4f * std::pow(v.fit_run.var, 0.7f);
    if (R(v) > 0.5f) {
        x = x + step * RGAUSS(v);
    } else {
        x = x * (1.0f + step * RGAUSS(v));
    }
    return true;
}

void move_stoichiometries(Vlkcom& v) {
    const MoleculeFitList& fl = v.molecule_fit_list;
    SampleSubmolecule& sm = v.sample_submolecule;
    for (int i = 1; i <= fl.nfitcomp; ++i) {
        const int imol = fl.fitcomp_mol(i);
        for (int j = 1; j <= v.sample_molecule.nsubmol(imol); ++j) {
            for (int k = 1; k <= fl.fitcomp_n(i, j); ++k) {
                float& x = sm.molcomp(imol, j, fl.fitcomp_el(i, j, k));
                if (!perturb_molecule_value(v, x)) continue;
                x = std::max(0.0f, x);
                NORM_MOLCOMP(v, imol, j);
            }
        }
    }
}

void move_submolecule_fractions(Vlkcom& v) {
    const MoleculeFitList& fl = v.molecule_fit_list;
    SampleSubmolecule& sm = v.sample_submolecule;
    for (int i = 1; i <= fl.nfitsub; ++i) {
        const int imol = fl.fitsub_mol(i);
        for (int j = 1; j <= fl.fitsub_n(i); ++j) {
            float& x = sm.molsubcomp(imol, fl.fitsub_sub(i, j));
            if (!perturb_molecule_value(v, x)) continue;
            x = std::max(0.0f, x);
            NORM_MOLSUBCOMP(v, imol);
        }
    }
}

void move_densities(Vlkcom& v) {
    const MoleculeFitList& fl = v.molecule_fit_list;
    SampleSubmolecule& sm = v.sample_submolecule;
    for (int i = 1; i <= fl.nfitdens; ++i) {
        const int imol = fl.fitdens_mol(i);
        for (int j = 1; j <= fl.fitdens_n(i); ++j) {
            const int isub = fl.fitdens_sub(i, j);
            if (perturb_molecule_value(v, sm.moldens(imol, isub))) NORM_MOLDENS(v, imol, isub);
        }
    }
}

}  // namespace

void TRANSIT(Vlkcom& v, const FigureOfMerit& fom) {
    const RunOptions& ro = v.run_options;
    if (ro.fit_nlayers == 1) TRANSIT_JOINSPLIT(v);
    LIMIT(v);
    if (ro.fit_thickness == 1) move_thicknesses(v);
    if (v.stopping_fit.stop_fitted) move_stopping(v, fom);
    if (v.xsec_fit.xnr_fitted) TRANSIT_XNR(v);
    if (v.sizing.flag_formula) move_formula_parameter(v);
    if (ro.fit_composition == 1) {
        if (v.molecule_fit_list.nfitcomp > 0) move_stoichiometries(v);
        if (v.molecule_fit_list.nfitsub > 0) move_submolecule_fractions(v);
        if (v.fit_flags.moldens_fit_on) move_densities(v);
        // Not while a Markov chain samples around the fit (it moves layers by its own sweep).
        if (!v.chain.no_laycomp_moves) TRANSIT_LAYCOMP(v);
    }
    LIMIT(v);
}

}  // namespace vlk
