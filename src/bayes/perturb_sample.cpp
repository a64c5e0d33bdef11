// The latent perturbation moves on the sample: layer thicknesses, stoichiometries,
// sub-molecule fractions and densities, roughness parameters and the fitted stopping
// coefficients. Every evaluation re-simulates every spectrum.
#include <algorithm>
#include <cmath>

#include "bayes/latent_fit.h"
#include "bayes/perturb_work.h"
#include "bayes/perturbation.h"
#include "elements/molecule_density.h"
#include "fit/recalc.h"
#include "fit/structure_limits.h"
#include "toolbox/format.h"

namespace vlk {

namespace {

// Which of the three simulations a setting is for.
enum class Side { lowered, raised, centre };

// The three simulations of one parameter of centre value c and the latent fit: set(x, side)
// puts the parameter at x and redoes what depends on it; the lowered, the raised and the
// centre value are simulated in this order into slots 1, 3 and 2, so that the spectra left
// behind are those of the unchanged sample. Steps of zero give the result of a fit without
// terms and no simulation.
template <class Set>
void fit_parameter(Vlkcom& v, float c, Set set) {
    LatentState& lat = v.latent;
    lat.lat_centre = c;
    if (!steps_usable(lat)) {
        nothing_learnt(lat);
        return;
    }
    set(c - lat.lat_step_down, Side::lowered);
    DIF_LIMITS_K(v, 1);
    set(c + lat.lat_step_up, Side::raised);
    DIF_LIMITS_K(v, 3);
    set(c, Side::centre);
    DIF_LIMITS_K(v, 2);
    MAKE_LATENT_DIFF(v);
    LATENT_FUNCTION_1(v);
}

// Steps and bounds of a fraction c in [0, 1]: a step of a tenth of c, between 0.01 and 0.05,
// not beyond 0 or 1; the displacement at most five steps and within [0, 1].
void fraction_steps(LatentState& lat, float c) {
    const float s = std::min(std::max(0.1f * c, 0.01f), 0.05f);
    lat.lat_step_up = std::min(s, 1.0f - c);
    lat.lat_step_down = std::min(s, c);
    lat.lat_dl_min = -std::min(5.0f * lat.lat_step_down, c);
    lat.lat_dl_max = std::min(5.0f * lat.lat_step_up, 1.0f - c);
}

// The step length of a molecular quantity x: the standard error, at most 0.5; when that is
// exactly 0, a twentieth of the value and at least `least`. A fit without a standard error
// keeps the step the quantity had.
float molecular_step(LatentState& lat, float x, float least, float previous) {
    if (!lat.lat_sl_known) return previous;
    float step = std::min(lat.lat_sl, 0.5f);
    if (step == 0.0f) step = std::max(0.05f * x, least);
    lat.lat_sl = step;
    return step;
}

// ---- Roughness

void rough_parameter(Vlkcom& v, int k, int l, float step, float bound) {
    LatentState& lat = v.latent;
    FArray<float, 2>& rp = v.sample_layer.roughpar;
    const float c = rp(k, l);
    lat.lat_step_up = lat.lat_step_down = step;
    lat.lat_dl_max = bound;
    lat.lat_dl_min = -bound;
    fit_parameter(v, c, [&](float x, Side side) { rp(k, l) = side == Side::lowered ? std::max(x, 0.0f) : x; });
    v.mcmc_deltas.dl_roughpar(k, l) = lat.lat_dl;
    if (lat.lat_sl_known) {
        lat.lat_sl = std::min(lat.lat_sl, 5.0f * std::abs(lat.lat_dl));
        v.mcmc_steps.sl_roughpar(k, l) = lat.lat_sl;
    }
    if (lat.latent_apply) rp(k, l) = c + lat.lat_dl;
    LIMITROUGH(v, k, l);
}

}  // namespace

void PERTURBL_THICKNESS(Vlkcom& v) {
    prepare_latent_move(v);
    RANDOM_NLAY(v);
    LatentState& lat = v.latent;
    FArray<float, 1>& thick = v.sample_layer.thick;
    const float t = v.sample.thick_min;
    for (int i = 1; i <= v.sample.nlay; ++i) {
        const int l = v.sample_layer.lay_order(i);
        const float q = thick(l);
        lat.lat_step_up = 0.005f * q;
        lat.lat_step_down = std::max(std::min(0.005f * q, q - t), t / 50.0f);
        lat.lat_dl_max = 0.5f * q;
        lat.lat_dl_min = -std::max(std::min(100.0f * lat.lat_step_down, q - t), t / 50.0f);
        fit_parameter(v, q, [&](float x, Side) { thick(l) = x; });
        v.mcmc_deltas.dl_thick(l) = lat.lat_dl;
        v.mcmc_steps.sl_thick(l) = latent_step_or(lat, v.mcmc_steps.sl_thick(l));
        if (lat.latent_apply) thick(l) = std::max(q + lat.lat_dl, t);
    }
}

void PERTURBL_MOLCOMP(Vlkcom& v) {
    prepare_latent_move(v);
    LatentState& lat = v.latent;
    const MoleculeFitList& fl = v.molecule_fit_list;
    FArray<float, 3>& mc = v.sample_submolecule.molcomp;
    FArray<float, 1>& wk = v.sample_layer.wk_molcomp;
    const int nels = v.sizing.nels;
    for (int k = 1; k <= fl.nfitcomp; ++k) {
        const int i = fl.fitcomp_mol(k);
        for (int j = 1; j <= v.sample_molecule.nsubmol(i); ++j) {
            for (int m = 1; m <= fl.fitcomp_n(k, j); ++m) {
                const int e = fl.fitcomp_el(k, j, m);
                const float c = mc(i, j, e);
                fraction_steps(lat, c);
                for (int n = 1; n <= nels; ++n) wk(n) = mc(i, j, n);
                fit_parameter(v, c, [&](float x, Side side) {
                    if (side != Side::lowered)
                        for (int n = 1; n <= nels; ++n) mc(i, j, n) = wk(n);
                    mc(i, j, e) = x;
                    if (side != Side::centre) NORM_MOLCOMP(v, i, j);
                });
                v.mcmc_deltas.dl_molcomp(i, j, e) = lat.lat_dl;
                float& sl = v.mcmc_steps.sl_molcomp(i, j, e);
                sl = molecular_step(lat, mc(i, j, e), 0.01f, sl);
                if (lat.latent_apply) {
                    mc(i, j, e) = c + lat.lat_dl;
                    NORM_MOLCOMP(v, i, j);
                }
            }
        }
    }
}

void PERTURBL_MOLSUBCOMP(Vlkcom& v) {
    prepare_latent_move(v);
    LatentState& lat = v.latent;
    const MoleculeFitList& fl = v.molecule_fit_list;
    FArray<float, 2>& ms = v.sample_submolecule.molsubcomp;
    FArray<float, 1>& wk = v.sample_layer.wk_molsubcomp;
    for (int k = 1; k <= fl.nfitsub; ++k) {
        const int i = fl.fitsub_mol(k);
        const int nsub = v.sample_molecule.nsubmol(i);
        for (int m = 1; m <= fl.fitsub_n(k); ++m) {
            const int j = fl.fitsub_sub(k, m);
            const float c = ms(i, j);
            fraction_steps(lat, c);
            for (int n = 1; n <= nsub; ++n) wk(n) = ms(i, n);
            fit_parameter(v, c, [&](float x, Side side) {
                if (side != Side::lowered)
                    for (int n = 1; n <= nsub; ++n) ms(i, n) = wk(n);
                ms(i, j) = x;
                if (side != Side::centre) NORM_MOLSUBCOMP(v, i);
            });
            v.mcmc_deltas.dl_molsubcomp(i, j) = lat.lat_dl;
            float& sl = v.mcmc_steps.sl_molsubcomp(i, j);
            sl = molecular_step(lat, ms(i, j), 0.0f, sl);
            if (lat.latent_apply) {
                ms(i, j) = c + lat.lat_dl;
                NORM_MOLSUBCOMP(v, i);
            }
        }
    }
}

// A density c (1e22 at/cm3) is kept by NORM_MOLDENS within [0.5, 2] times its nominal value
// c0. The side simulations go one per cent below and above c; where the clamp cuts a side
// short, the derivative uses the step that was actually made. The displacement is at most a
// tenth of c and keeps c + displacement inside the clamp range.
void PERTURBL_MOLDENS(Vlkcom& v) {
    prepare_latent_move(v);
    LatentState& lat = v.latent;
    const MoleculeFitList& fl = v.molecule_fit_list;
    FArray<float, 2>& dens = v.sample_submolecule.moldens;
    FArray<float, 1>& wk = v.sample_layer.wk_moldens;
    if (fl.nfitdens > 0) lat.sims_only = true;
    for (int k = 1; k <= fl.nfitdens; ++k) {
        const int i = fl.fitdens_mol(k);
        const int nsub = v.sample_molecule.nsubmol(i);
        for (int m = 1; m <= fl.fitdens_n(k); ++m) {
            const int j = fl.fitdens_sub(k, m);
            const float c = dens(i, j);
            const float c0 = v.sample_submolecule.moldens0(i, j);
            lat.lat_step_down = lat.lat_step_up = 0.01f * c;
            lat.lat_dl_min = std::min(0.0f, std::max(-0.1f * c, 0.5f * c0 - c));
            lat.lat_dl_max = std::max(0.0f, std::min(0.1f * c, 2.0f * c0 - c));
            for (int n = 1; n <= nsub; ++n) wk(n) = dens(i, n);
            float lowered = c, raised = c;
            fit_parameter(v, c, [&](float x, Side side) {
                if (side != Side::lowered)
                    for (int n = 1; n <= nsub; ++n) dens(i, n) = wk(n);
                dens(i, j) = x;
                if (side == Side::centre) {
                    // The steps actually made, for the derivative that follows.
                    lat.lat_step_down = c - lowered;
                    lat.lat_step_up = raised - c;
                    return;
                }
                NORM_MOLDENS(v, i, j);
                (side == Side::lowered ? lowered : raised) = dens(i, j);
            });
            v.mcmc_deltas.dl_moldens(i, j) = lat.lat_dl;
            float& sl = v.mcmc_steps.sl_moldens(i, j);
            sl = molecular_step(lat, dens(i, j), 0.0f, sl);
            if (lat.latent_apply) {
                dens(i, j) = c + lat.lat_dl;
                NORM_MOLDENS(v, i, j);
            }
            v.platform->log_write(" mol_dens " + fmt::I(i, 2) + " " + fmt::I(j, 2) + " " +
                                      fmt::E(c, 10, 3) + " " + fmt::E(lat.lat_dl, 10, 3) + " " +
                                      fmt::E(sl, 10, 3));
        }
    }
    lat.sims_only = false;
}

void PERTURBL_ROUGH(Vlkcom& v) {
    prepare_latent_move(v);
    const Sample& sa = v.sample;
    const SampleLayer& sl = v.sample_layer;
    if (sa.rough_code(1) == 1) {
        for (int l = 1; l <= sa.nlay; ++l) {
            if (sl.roughpar_fit(1, l) != 1) continue;
            const float w = std::max(sl.roughpar(1, l), sl.thick(l) / 5.0f);
            rough_parameter(v, 1, l, 0.025f * w, 0.125f * w);
        }
    }
    float f = 0;
    for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) f = std::max(f, v.geometry_setup.stop_factor(g));
    for (int k = 2; k <= 3; ++k) {
        if (sa.rough_code(k) != 1) continue;
        for (int l = 1; l <= sa.rough_slots(k); ++l) {
            if (sl.roughpar_fit(k, l) != 1) continue;
            const float c = sl.roughpar(k, l);
            rough_parameter(v, k, l, 0.025f * std::max(c, 200.0f * f), 0.125f * std::max(c, 100.0f * f));
        }
    }
}

void PERTURBL_STOP(Vlkcom& v) {
    prepare_latent_move(v);
    LatentState& lat = v.latent;
    FArray<float, 1>& mc = v.fitted_tables.mcoeff_fit;
    const StoppingFit& sf = v.stopping_fit;
    const int el = sf.stop_fit_index;
    if (!sf.stop_fitted || el < 1) return;
    for (int q = 1; q <= 8; ++q) {
        const float c = mc(q);
        const float d = v.grid_search.dmcoeff(q);
        lat.lat_step_up = lat.lat_step_down = 0.01f * d;
        lat.lat_dl_max = 0.5f * d;
        lat.lat_dl_min = -0.5f * d;
        fit_parameter(v, c, [&](float x, Side) {
            mc(q) = x;
            RECALC_STOP(v, el);
        });
        v.mcmc_deltas.dl_mcoeff(el, q) = lat.lat_dl;
        float& sl = v.mcmc_steps.sl_mcoeff(el, q);
        if (lat.lat_sl_known) {
            if (!(lat.lat_sl > 0.0f)) lat.lat_sl = 0.001f * c;
            sl = lat.lat_sl;
        }
        if (lat.latent_apply) mc(q) = c + lat.lat_dl;
        // The coefficient stays within a factor of 50 of its reference value.
        const float x = sf.xmcoeffx(q);
        const float lo = std::min(x / 50.0f, 50.0f * x), hi = std::max(x / 50.0f, 50.0f * x);
        mc(q) = std::min(hi, std::max(lo, mc(q)));
        v.platform->log_write(fmt::list("mcoeff ", q, c, lat.lat_dl, sl));
        RECALC_STOP(v, el);
    }
}

}  // namespace vlk
