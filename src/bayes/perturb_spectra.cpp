// The latent perturbation moves on quantities of single spectra and on the fitted
// cross-section table: the experiment parameters, the multiple-scattering correction
// polynomials, the charge times solid angle, and the points of the table. A parameter of a
// spectrum re-simulates that spectrum only; a cross-section point the spectra whose beam
// energies reach it.
#include <algorithm>
#include <cmath>

#include "bayes/group_snapshots.h"
#include "bayes/latent_fit.h"
#include "bayes/perturb_work.h"
#include "bayes/perturbation.h"
#include "elements/molecule_density.h"
#include "fit/correction_limits.h"
#include "fit/experiment_limits.h"
#include "fit/recalc.h"
#include "simulation/objective.h"
#include "simulation/simulation_driver.h"
#include "toolbox/format.h"

namespace vlk {

namespace {

constexpr int kCharge = 4;

int spectra(const Vlkcom& v) { return v.sizing.ngeom(v.isample); }

// The three simulations of one parameter of spectrum g: set(x) puts the
// parameter at x and redoes what depends on it; lowered, raised and centre go into slots
// 1, 3 and 2; then the derivative table of spectrum g. False (nothing simulated) when a step
// is zero.
template <class Set>
bool simulate_sides(Vlkcom& v, int g, float c, Set set) {
    LatentState& lat = v.latent;
    lat.lat_centre = c;
    if (!steps_usable(lat)) return false;
    set(c - lat.lat_step_down);
    DIF_LIMITS_IONG_K(v, g, 1);
    set(c + lat.lat_step_up);
    DIF_LIMITS_IONG_K(v, g, 3);
    set(c);
    DIF_LIMITS_IONG_K(v, g, 2);
    MAKE_LATENT_DIFF_IONG(v, g);
    return true;
}

// The latent fit of one parameter of spectrum g from its own fitted channels.
template <class Set>
void fit_spectrum_parameter(Vlkcom& v, int g, float c, Set set) {
    if (!simulate_sides(v, g, c, set)) {
        nothing_learnt(v.latent);
        return;
    }
    LatentSums s;
    add_spectrum_terms(v, g, s);
    latent_result(v.latent, s, v.latent.lat_dl_min, v.latent.lat_dl_max);
}

// The step length of experiment slot k of spectrum g: the standard error, at least 1e-4 of
// the slot's value and at most a third of its range; a fit without a standard error keeps
// the step the slot had.
void store_slot_step(Vlkcom& v, int g, int k, float sl, bool known) {
    const GeoParams& gp = v.geo_params;
    float& step = v.mcmc_steps.sl_par(g, k);
    if (!known) return;
    step = std::min(std::max(sl, 1e-4f * gp.exp_par(k, g)), std::abs(gp.xparx(g, k, 2) - gp.xparx(g, k, 1)) / 3.0f);
}

}  // namespace

void PERTURBL_PAR(Vlkcom& v) {
    prepare_latent_move(v);
    LatentState& lat = v.latent;
    GeoParams& gp = v.geo_params;
    for (int g = 1; g <= spectra(v); ++g) {
        if (v.geometry_setup.is_pixe(g)) continue;
        for (int k = 1; k <= v.run_constants.npargeo; ++k) {
            if (!gp.fit_par(k, g) || k == 3 || k == kCharge) continue;
            const float c = gp.exp_par(k, g);
            const float lo = gp.xparx(g, k, 1), hi = gp.xparx(g, k, 2), ref = gp.xparx(g, k, 3);
            // Signed steps: a negative value steps downwards to the raised side.
            lat.lat_step_down = std::min(0.005f * c, ref - lo);
            lat.lat_step_up = std::min(0.005f * c, hi - ref);
            lat.lat_dl_min = -0.5f * (ref - lo);
            lat.lat_dl_max = 0.5f * (hi - ref);
            fit_spectrum_parameter(v, g, c, [&](float x) {
                gp.exp_par(k, g) = x;
                LIMIT3(v, c, k, g);
            });
            v.mcmc_deltas.dl_par(g, k) = lat.lat_dl;
            store_slot_step(v, g, k, lat.lat_sl, lat.lat_sl_known);
            v.platform->log_write(fmt::list("par ", k, c, lat.lat_dl, v.mcmc_steps.sl_par(g, k)));
            if (lat.latent_apply) {
                gp.exp_par(k, g) = c + lat.lat_dl;
                LIMIT3(v, c, k, g);
            }
        }
    }
}

void PERTURBL_MSPOLY(Vlkcom& v) {
    prepare_latent_move(v);
    MOLLAYERM(v);
    LatentState& lat = v.latent;
    MsPoly& mp = v.ms_poly;
    const float s = v.run_options.mspoly_step;
    for (int g = 1; g <= spectra(v); ++g) {
        if (v.geometry_setup.is_pixe(g)) continue;
        for (int e = 1; e <= v.sizing.nels; ++e) {
            if (mp.ms_fit(e, g) != 1) continue;
            const int nq = mp.ms_mode(e, g) == 2 ? 4 : 3;
            for (int q = 1; q <= nq; ++q) {
                const float c = mp.mspoly(e, q, g);
                const float x = mp.xmspolyx(e, q, g);
                lat.lat_step_down = lat.lat_step_up =
                    std::max(std::min(0.005f * c, 0.1f * s * x), 0.001f * s * x);
                lat.lat_dl_max = 0.3f * s * std::max(std::abs(x), std::abs(c));
                lat.lat_dl_min = -lat.lat_dl_max;
                fit_spectrum_parameter(v, g, c, [&](float y) { mp.mspoly(e, q, g) = y; });
                v.mcmc_deltas.dl_mspoly(e, q, g) = lat.lat_dl;
                v.mcmc_steps.sl_mspoly(e, q, g) = latent_step_or(lat, v.mcmc_steps.sl_mspoly(e, q, g));
                if (lat.latent_apply) mp.mspoly(e, q, g) = c + lat.lat_dl;
                LIMITMS(v, e, g);
            }
        }
    }
}

void PERTURBL_CHARGE(Vlkcom& v) {
    v.fit_flags.recalc.fill(true);
    CALC_FUNCTION(v);
    GeoParams& gp = v.geo_params;
    const GeometrySetup& gs = v.geometry_setup;
    const FArray<float, 2>& tot = v.spectrum_set.totspc;
    const FArray<float, 2>& data = v.fit_target.mcmcdata;
    const FArray<float, 2>& var = v.fit_target.mcmcvar;
    for (int g = 1; g <= spectra(v); ++g) {
        if (!gp.fit_par(kCharge, g)) continue;
        const float c = gp.exp_par(kCharge, g);
        // A spectrum is proportional to its charge: its derivative is the spectrum over the
        // charge. A charge of 0 tells nothing.
        LatentSums s;
        if (c != 0.0f && std::isfinite(c)) {
            if (gs.is_pixe(g)) {
                for (int j = 1; j <= v.sizing.nels; ++j) {
                    const PixeDataRecord& m = v.pixe_records.PIXEDATA(g, j);
                    for (int line : {kKa12, kLa12}) {
                        if (!(m.pixe_area[line] >= 1.0)) continue;
                        const double y = v.spectrum_set.PIXEFIT(g, j)[line];
                        s.add(v, static_cast<float>(m.pixe_area[line] - y),
                              static_cast<float>(m.pixe_sigma[line] * m.pixe_sigma[line]),
                              static_cast<float>(y / c));
                    }
                }
            } else {
                const GeometrySetup& gw = v.geometry_setup;
                SynthesisMemory& m = v.synthesis_memory(g);
                m.fit_lo(1) = gw.roi_lo(g, 1) + m.low_shift;
                for (int w = 2; w <= gw.nroi(g); ++w) m.fit_lo(w) = std::max(m.fit_lo(1), gw.roi_lo(g, w));
                for (int w = 1; w <= gw.nroi(g); ++w) {
                    for (int ch = m.fit_lo(w); ch <= gw.roi_hi(g, w); ++ch)
                        s.add(v, data(ch, g) - tot(ch, g), var(ch, g), tot(ch, g) / c);
                }
            }
        }
        LatentState res;
        latent_result(res, s, -1e30f, 1e30f);
        const float dl = s.s3 > 0.0 ? static_cast<float>(s.s1 / s.s3) : 0.0f;
        if (s.s3 > 0.0) {
            if (v.latent.latent_apply) gp.exp_par(kCharge, g) = c + dl;
            float& q = gp.exp_par(kCharge, g);
            q = q > gp.xparx(g, kCharge, 2) ? gp.xparx(g, kCharge, 2) : std::max(q, gp.xparx(g, kCharge, 1));
            LIMIT3(v, 0.0f, kCharge, g);
        }
        v.mcmc_deltas.dl_par(g, kCharge) = dl;
        // The charge move leaves the shared latent scalars alone.
        store_slot_step(v, g, kCharge, res.lat_sl, res.lat_sl_known);
        v.platform->log_write(
            fmt::list("par ", kCharge, gp.exp_par(kCharge, g), dl, v.mcmc_steps.sl_par(g, kCharge)));
    }
}

void PERTURBL_SIGMA(Vlkcom& v, float& x2) {
    v.platform->log_write(fmt::list("perturbl_sigma xnr(k,mcmc_xnr_el,iong_xnr).ge.mcmc_xnr_emin"));
    LatentState& lat = v.latent;
    FitFlags& ff = v.fit_flags;
    XsecFit& xf = v.xsec_fit;
    v.fit_target.latent_diff.fill(0.0f);
    lat.latent_on = false;
    ff.recalc.fill(false);
    ff.recalc_iong_xnr.fill(false);
    const int el = xf.xnr_fit_el, geo = xf.xnr_fit_geo;
    if (!xf.xnr_fitted || el < 1 || geo < 1) return;
    const int n = v.xsec_table.nxnr(el, geo);
    if (n < 2) return;
    const FArray<float, 3>& xnr = v.xsec_table.xnr;
    FArray<float, 1>& ynr = v.fitted_tables.ynr_fit;
    const bool judge = lat.latent_apply && lat.perturbl_check;
    for (int k = 2; k <= n; ++k) {
        if (xnr(k, el, geo) > lat.mcmc_xnr_emax) continue;
        if (judge) SAVE_YNR(v, k, k);
        const float c = ynr(k);
        lat.lat_step_down = lat.lat_step_up = 0.01f * c;
        lat.lat_dl_min = -0.9f * c;
        lat.lat_dl_max = 0.9f * c;
        // The sums of this point take the spectra it re-simulates (and those linked to them)
        // only: the selection starts afresh for every point.
        ff.recalc.fill(false);
        v.fit_target.latent_diff.fill(0.0f);
        const float e_lo = xnr(std::max(k - 1, 2), el, geo);
        const float e_hi = xnr(std::min(k + 1, n), el, geo);
        bool any = false;
        for (int g = 1; g <= spectra(v); ++g) {
            if (!(v.geo_params.exp_par(6, g) >= e_lo && e_hi >= v.synthesis_memory(g).e0min)) continue;
            ff.recalc(g) = true;
            ff.recalc_iong_xnr(k, g) = true;
            any = true;
            simulate_sides(v, g, c, [&](float y) {
                ynr(k) = y;
                RECALC_NONRUTCS_IONG(v, g);
            });
        }
        for (int i = 1; i <= spectra(v); ++i)
            if (ff.recalc(i)) CHECK_RECALC_IONG(v, i);
        if (any && steps_usable(lat)) LATENT_FUNCTION_1(v);
        else nothing_learnt(lat);
        v.mcmc_deltas.dl_ynr(k, el, geo) = lat.lat_dl;
        v.mcmc_steps.sl_ynr(k, el, geo) = latent_step_or(lat, v.mcmc_steps.sl_ynr(k, el, geo));
        if (lat.latent_apply) ynr(k) = std::max(c + lat.lat_dl, 0.0f);
        // Every spectrum's copy of the table follows the point, applied or not.
        ff.recalc.fill(true);
        RECALC_NONRUTCS(v);
        if (judge) {
            float x2s = 0;
            NXRIDODA(v, x2s);
            if (x2 >= x2s) {
                SAVE_YNR(v, k, k);
                x2 = x2s;
            } else {
                REVERT_YNR(v, k, k);  // rebuilds the cross-section tables too
            }
        }
    }
}

}  // namespace vlk
