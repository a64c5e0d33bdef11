#include "fit/structure_limits.h"

#include <algorithm>
#include <cmath>

namespace vlk {

void set_pure(Vlkcom& v, int mol, int ilay) {
    FArray<float, 2>& atconc = v.sample_layer.atconc;
    for (int m = 1; m <= v.sizing.nmols; ++m) atconc(m, ilay) = 0;
    atconc(mol, ilay) = 1;
}

namespace {

// Copies layer `from` onto layer `to`: thickness, mark and the fractions of every molecule,
// and while a Markov chain runs the step lengths that go with them.
void copy_layer(Vlkcom& v, int from, int to) {
    SampleLayer& sl = v.sample_layer;
    sl.thick(to) = sl.thick(from);
    sl.flagdx(to) = sl.flagdx(from);
    for (int m = 1; m <= v.sizing.nmols; ++m) sl.atconc(m, to) = sl.atconc(m, from);
    if (v.sample.mcmc_running) {
        McmcSteps& st = v.mcmc_steps;
        st.sl_thick(to) = st.sl_thick(from);
        for (int m = 1; m <= v.sizing.nmols; ++m) st.sl_atconc(m, to) = st.sl_atconc(m, from);
    }
}

// Removes layer k; the layers below move up one place.
void remove_layer(Vlkcom& v, int k) {
    int& nlay = v.sample.nlay;
    for (int j = k; j < nlay; ++j) copy_layer(v, j + 1, j);
    --nlay;
}

// Opens a place below layer k: layers k+1.. move one place deeper and the layer count grows
// by one, but not above layer_limit, in which case the deepest layer is lost. Layer k+1 is
// a copy of layer k. False when there is no room below k at all.
bool open_layer_below(Vlkcom& v, int k) {
    int& nlay = v.sample.nlay;
    const int grown = std::min(nlay + 1, v.sample.layer_limit);
    if (k + 1 > grown) return false;
    for (int j = grown - 1; j >= k; --j) copy_layer(v, j, j + 1);
    nlay = grown;
    return true;
}


void remove_molecule(Vlkcom& v, int mol, int ilay) {
    v.sample_layer.atconc(mol, ilay) = 0;
    v.sample_layer.flagdx(ilay) = 1;
}

void cumulative_depths(Vlkcom& v) {
    SampleLayer& sl = v.sample_layer;
    sl.thick_int(0) = 0;
    for (int j = 1; j <= v.sample.nlay; ++j) sl.thick_int(j) = sl.thick_int(j - 1) + sl.thick(j);
}

// Step 1: while there are more layers than the fit allows, the thinnest goes (the first of
// equal thinnest ones). One layer always remains.
void drop_thinnest_layers(Vlkcom& v) {
    const FArray<float, 1>& thick = v.sample_layer.thick;
    while (v.sample.nlay > v.sample.layer_limit && v.sample.nlay > 1) {
        int thinnest = 1;
        float least = 1e22f;
        for (int j = 1; j <= v.sample.nlay; ++j) {
            if (thick(j) < least) {
                least = thick(j);
                thinnest = j;
            }
        }
        remove_layer(v, thinnest);
    }
}

// Steps 2 and 3: thickness range of every layer, then the bottom layer.
void limit_thicknesses(Vlkcom& v) {
    const Sample& s = v.sample;
    FArray<float, 1>& thick = v.sample_layer.thick;
    for (int j = 1; j <= s.nlay; ++j) {
        if (thick(j) < s.thick_min) {
            thick(j) = s.thick_min;
        } else if (thick(j) > s.thick_max && j != s.nlay) {
            thick(j) = s.thick_max;
        }
    }
    float& bottom = thick(s.nlay);
    if (s.flag_mol_s) {
        bottom = std::min(std::max(bottom, s.last_thick_min), s.last_thick_max);
        set_pure(v, s.mol_s, s.nlay);
    } else {
        bottom = std::min(bottom, s.thick_max);
    }
}

// A layer of molecule m's walk to be split at a window edge.
struct Split {
    int layer = 0;
    float part = 0;  // thickness of the part cut off: below maxdepth, or above mindepth
};

// Steps 6a and 6b for molecule m: removes it where a layer lies outside its window, shrinks
// a layer whose part below the window is too thin to be a layer, and notes where a layer
// should be split at the lower and the upper window edge. True when anything changed.
bool walk_window(Vlkcom& v, int m, Split& lower, Split& upper) {
    const Sample& s = v.sample;
    const SampleMolecule& sm = v.sample_molecule;
    FArray<float, 1>& thick = v.sample_layer.thick;
    FArray<float, 2>& atconc = v.sample_layer.atconc;
    const bool no_room = s.nlay == s.layer_limit;
    bool changed = false;
    float top = 0;
    for (int j = 1; j <= s.nlay; top += thick(j), ++j) {
        if (atconc(m, j) == 0) continue;
        float bottom = top + thick(j);
        if (bottom > sm.maxdepth(m)) {
            if (top > sm.maxdepth(m)) {
                for (int k = j; k <= s.nlay; ++k) {
                    if (atconc(m, k) != 0) remove_molecule(v, m, k);
                }
                return true;
            }
            const float above = sm.maxdepth(m) - top;
            const float below = bottom - sm.maxdepth(m);
            if (s.thick_min > above) {
                remove_molecule(v, m, j);
                changed = true;
            } else if (s.thick_min > below || no_room) {
                thick(j) -= below;
                bottom = sm.maxdepth(m);
                changed = true;
            } else if (s.mcmc_running) {
                remove_molecule(v, m, j);
                changed = true;
            } else {
                lower = {j, below};
            }
        }
        if (top < sm.mindepth(m) && atconc(m, j) != 0) {
            const float above = sm.mindepth(m) - top;
            if (bottom < sm.mindepth(m) || s.thick_min > above ||
                s.thick_min > bottom - sm.mindepth(m) || no_room || s.mcmc_running) {
                remove_molecule(v, m, j);
                changed = true;
            } else {
                upper = {j, above};
            }
        }
    }
    return changed;
}

// Step 6c, fit_nlayers = 1: the layer o is cut at the lower window edge; the new layer
// below it holds the old fractions without molecule m.
void split_lower(Vlkcom& v, int m, const Split& at) {
    SampleLayer& sl = v.sample_layer;
    const int o = at.layer;
    if (!open_layer_below(v, o)) {
        remove_molecule(v, m, o);
        return;
    }
    sl.thick(o) -= at.part;
    sl.thick(o + 1) = at.part;
    sl.atconc(m, o + 1) = 0;
    sl.flagdx(o + 1) = 1;
}

// Step 6c, fit_nlayers = 1: the layer d is cut at the upper window edge; its upper part
// loses molecule m, the part below keeps the old fractions.
void split_upper(Vlkcom& v, int m, const Split& at) {
    SampleLayer& sl = v.sample_layer;
    const int d = at.layer;
    if (!open_layer_below(v, d)) {
        remove_molecule(v, m, d);
        return;
    }
    sl.thick(d + 1) = sl.thick(d) - at.part;
    sl.thick(d) = at.part;
    remove_molecule(v, m, d);
}

// Step 6: the depth windows of the molecules. True when anything changed.
bool limit_depth_windows(Vlkcom& v) {
    const Sample& s = v.sample;
    SampleLayer& sl = v.sample_layer;
    for (int j = 1; j <= s.nlay; ++j) sl.flagdx(j) = 0;
    bool changed = false;
    for (int i = 1; i <= s.n_mol_depth; ++i) {
        const int m = v.sample_molecule.mol_depth_list(i);
        Split lower, upper;
        changed = walk_window(v, m, lower, upper) || changed;
        if (lower.layer == 0 && upper.layer == 0) continue;
        const int fit_nlayers = v.run_options.fit_nlayers;
        if (fit_nlayers == 0) {
            if (lower.layer != 0) remove_molecule(v, m, lower.layer);
            if (upper.layer != 0) remove_molecule(v, m, upper.layer);
            changed = true;
        } else if (fit_nlayers == 1 && s.nlay < s.layer_limit) {
            // The upper split lies at or above the lower one, so the lower split's shift
            // leaves its index alone.
            if (lower.layer != 0 && sl.atconc(m, lower.layer) != 0) split_lower(v, m, lower);
            if (upper.layer != 0 && sl.atconc(m, upper.layer) != 0) split_upper(v, m, upper);
            changed = true;
        }
    }
    return changed;
}

// Step 7: layers of zero or negative thickness go; one layer always remains.
void drop_empty_layers(Vlkcom& v) {
    int j = 1;
    while (j <= v.sample.nlay) {
        if (v.sample_layer.thick(j) <= 0 && v.sample.nlay > 1) {
            remove_layer(v, j);
        } else {
            ++j;
        }
    }
}

// Step 9: the layers marked by the window rules are renormalised; a layer whose fractions
// sum to (nearly) nothing gets equal shares.
void renormalise_marked(Vlkcom& v) {
    SampleLayer& sl = v.sample_layer;
    const int nmols = v.sizing.nmols;
    for (int j = 1; j <= v.sample.nlay; ++j) {
        if (sl.flagdx(j) != 1) continue;
        float sum = 0;
        for (int m = 1; m <= nmols; ++m) sum += sl.atconc(m, j);
        for (int m = 1; m <= nmols; ++m) {
            sl.atconc(m, j) = sum > 1e-10f ? sl.atconc(m, j) / sum : 1.0f / static_cast<float>(nmols);
        }
    }
}

bool window_holds(const SampleMolecule& sm, int m, float top, float bottom) {
    return top >= sm.mindepth(m) && bottom <= sm.maxdepth(m);
}

}  // namespace

bool molecule_may_enter(const Vlkcom& v, int mol, int ilay) {
    const Sample& s = v.sample;
    const SampleMolecule& sm = v.sample_molecule;
    const SampleLayer& sl = v.sample_layer;
    if (mol == s.formula_mol) return false;
    if (s.flag_mol_s && ilay == s.nlay) return false;
    if (!window_holds(sm, mol, sl.thick_int(ilay - 1), sl.thick_int(ilay))) return false;
    for (int i = 1; i <= s.n_mol_d; ++i) {
        const int d = sm.mol_d_list(i);
        if (d == mol || sl.atconc(d, ilay) > 1e-5f) return false;
    }
    return true;
}

void LIMIT(Vlkcom& v) {
    Sample& s = v.sample;
    SampleLayer& sl = v.sample_layer;
    // The depths of the layers as they come in: the deepest-window rule reads them.
    cumulative_depths(v);
    drop_thinnest_layers(v);
    limit_thicknesses(v);
    if (s.formula_mol > 0) {
        for (int j = 1; j <= s.nlay; ++j) sl.atconc(s.formula_mol, j) = 0;
    }
    // Layers whose top lies at or below the deepest window edge can hold no molecule.
    if (s.depth_window_max != 0 && s.nlay >= 2) {
        for (int i = 1; i <= s.nlay - 1; ++i) {
            if (sl.thick_int(i) >= s.depth_window_max) {
                s.nlay = i;
                break;
            }
        }
    }
    const bool windows = s.n_mol_depth > 0 && limit_depth_windows(v);
    if (s.n_mol_depth > 0) drop_empty_layers(v);
    cumulative_depths(v);
    if (windows) renormalise_marked(v);
    for (int j = 1; j <= s.nlay; ++j) LIMIT_AMNT_LAY(v, j, sl.thick_int(j - 1), sl.thick_int(j));
    if (s.n_mol_d > 0) {
        for (int j = 1; j <= s.nlay; ++j) LIMIT_AMNT_DELTA(v, j);
    }
}

void LIMIT_AMNT_LAY(Vlkcom& v, int ilay, float ztop, float zbot) {
    const Sample& s = v.sample;
    if (s.n_mol_conc <= 0) return;
    const SampleMolecule& sm = v.sample_molecule;
    FArray<float, 2>& atconc = v.sample_layer.atconc;
    const int nmols = v.sizing.nmols;
    float excess = 0;
    for (int i = 1; i <= s.n_mol_conc; ++i) {
        const int m = sm.mol_conc_list(i);
        if (!(ztop + 0.001f >= sm.mindepth(m) && zbot - 0.001f <= sm.maxdepth(m))) continue;
        float& f = atconc(m, ilay);
        if (f > sm.maxconc(m)) {
            excess += f - sm.maxconc(m);
            f = sm.maxconc(m);
        } else if (f < sm.minconc(m)) {
            excess += f - sm.minconc(m);
            f = sm.minconc(m);
        }
    }
    if (excess != 0) {
        for (int m = 1; m <= nmols; ++m) {
            if (!window_holds(sm, m, ztop, zbot)) continue;
            float& f = atconc(m, ilay);
            const float given = excess > 0 ? std::min(excess, sm.maxconc(m) - f)
                                           : std::max(excess, sm.minconc(m) - f);
            f += given;
            excess -= given;
            if (std::abs(excess) < 1e-5f) return;
        }
    }
    const float total = 1 - excess;
    for (int m = 1; m <= nmols; ++m) {
        atconc(m, ilay) = std::abs(total) >= 1e-5f ? atconc(m, ilay) / total
                                                   : 1.0f / static_cast<float>(nmols);
    }
}

void LIMIT_AMNT_DELTA(Vlkcom& v, int ilay) {
    const Sample& s = v.sample;
    if (s.n_mol_d < 1) return;
    const SampleMolecule& sm = v.sample_molecule;
    FArray<float, 2>& atconc = v.sample_layer.atconc;
    const int nmols = v.sizing.nmols;
    float top = 0;
    for (int j = 1; j < ilay; ++j) top += v.sample_layer.thick(j);
    const float bottom = top + v.sample_layer.thick(ilay);
    for (int i = 1; i <= s.n_mol_d; ++i) {
        const int m = sm.mol_d_list(i);
        if (atconc(m, ilay) <= 1e-5f) {
            atconc(m, ilay) = 0;
            continue;
        }
        if (window_holds(sm, m, top, bottom)) {
            set_pure(v, m, ilay);
            return;
        }
        atconc(m, ilay) = 0;
        float sum = 0;
        for (int k = 1; k <= nmols; ++k) sum += atconc(k, ilay);
        if (sum > 0) {
            for (int k = 1; k <= nmols; ++k) atconc(k, ilay) /= sum;
            continue;
        }
        for (int k = 1; k <= nmols; ++k) {
            if (k != m && window_holds(sm, k, top, bottom)) {
                set_pure(v, k, ilay);
                return;
            }
        }
    }
}

void LIMITROUGH(Vlkcom& v, int ipar, int ilay) {
    const FArray<int, 1>& code = v.sample.rough_code;
    const FArray<int, 2>& fit = v.sample_layer.roughpar_fit;
    FArray<float, 2>& rp = v.sample_layer.roughpar;
    if (ipar == 1) {
        if (code(1) != 1 || fit(1, ilay) != 1) return;
        const float entry = rp(1, ilay);
        const float half = 0.5f * v.sample_layer.thick(ilay);
        if (entry > half && !v.sample_layer.flag_gamma_thick(ilay)) rp(1, ilay) = half;
        if (entry < 0) rp(1, ilay) = 0;
    } else if (ipar == 2) {
        if (code(2) == 1 && fit(2, 1) == 1 && rp(2, 1) < 0) rp(2, 1) = 0;
    } else if (ipar == 3 && (ilay == 1 || ilay == 2)) {
        if (code(3) != 1 || fit(3, ilay) != 1) return;
        const float least = ilay == 1 ? 0.0f : 0.1f;
        if (rp(3, ilay) < least) rp(3, ilay) = least;
    }
}

bool CONSTRA(Vlkcom& v) {
    const Sample& s = v.sample;
    const SampleMolecule& sm = v.sample_molecule;
    const SampleLayer& sl = v.sample_layer;
    bool violated = false;
    float top = 0;
    for (int j = 1; j <= s.nlay; top += sl.thick(j), ++j) {
        const float bottom = top + sl.thick(j);
        for (int i = 1; i <= s.n_mol_depth; ++i) {
            const int m = sm.mol_depth_list(i);
            if (!window_holds(sm, m, top, bottom) && sl.atconc(m, j) != 0) violated = true;
        }
        for (int i = 1; i <= s.n_mol_conc; ++i) {
            const int m = sm.mol_conc_list(i);
            const float f = sl.atconc(m, j);
            if (window_holds(sm, m, top, bottom) && (f > sm.maxconc(m) || f < sm.minconc(m))) {
                violated = true;
            }
        }
    }
    v.fit_flags.flag_constraint = violated;
    return violated;
}

}  // namespace vlk
