#include "fit/snapshots.h"

#include <bit>
#include <cstdint>

#include "fit/experiment_limits.h"
#include "fit/recalc.h"

namespace vlk {

namespace {

// The layer-roughness slot counts follow the current number of layers.
void follow_layer_count(Vlkcom& v) {
    if (v.sample.roughness_on) v.sample.rough_slots(1) = v.sample.nlay;
}

// The sensitivity points of the depth-profile spectra given as tables: ynr(1..nxnr) of each
// one's element. The grid search moves them in the set-up, outside the model, so a snapshot
// keeps them beside it.
template <class Visit>
void for_each_sensitivity_point(const Vlkcom& v, Visit&& visit) {
    const GeometrySetup& gs = v.geometry_setup;
    for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) {
        if (!gs.is_sims(g) || v.geo_params.flag_function_data(g)) continue;
        const int el = gs.sims_el(g);
        if (el < 1) continue;
        for (int i = 1; i <= v.xsec_table.nxnr(el, g); ++i) visit(i, el, g);
    }
}

void keep_sensitivity_points(const Vlkcom& v, FArray<float, 2>& kept) {
    for_each_sensitivity_point(v, [&](int i, int el, int g) { kept(i, g) = v.xsec_table.ynr(i, el, g); });
}

// Puts kept points back bit for bit; the set-up revision rises when one changes, so that
// the spectrum threads take the restored table.
void restore_sensitivity_points(Vlkcom& v, const FArray<float, 2>& kept) {
    bool changed = false;
    for_each_sensitivity_point(v, [&](int i, int el, int g) {
        float& y = v.xsec_table.ynr(i, el, g);
        if (std::bit_cast<std::uint32_t>(y) == std::bit_cast<std::uint32_t>(kept(i, g))) return;
        y = kept(i, g);
        changed = true;
    });
    if (changed) v.setup_revision.bump();
}

}  // namespace

// Assigns a kept model to the live one. What belongs to the control of the fit rather than
// to the fitted quantities stays as it is: the layer limit of the annealing's temperature,
// the Markov-chain switch and the grid-search steps of function-form cross sections. With
// `through_limits` every fitted experiment parameter goes back through LIMIT3, with the
// value before the restore as the old one (so the stored spreads follow a restored
// detector resolution); without, the experiment parameters are left as they were. Fitted
// stopping coefficients and cross-section points rebuild their set-up tables.
void restore_model(Vlkcom& v, const FittedModel& kept, bool through_limits) {
    Sample& s = v.sample;
    const int layer_limit = s.layer_limit;
    const bool mcmc_running = s.mcmc_running;
    FArray<float, 2>& before = v.trial_state.exp_par_before;
    before = v.geo_params.exp_par;
    FArray<float, 2>& steps = v.trial_state.sigma_steps_before;
    steps = v.geo_params.v_sigma_function;

    v.model() = kept;

    s.layer_limit = layer_limit;
    s.mcmc_running = mcmc_running;
    v.geo_params.v_sigma_function = steps;
    follow_layer_count(v);

    if (through_limits) {
        for (int i = 1; i <= v.sizing.ngeom(v.isample); ++i) {
            for (int k = 1; k <= v.run_constants.npargeo; ++k) {
                if (v.geo_params.fit_par(k, i)) LIMIT3(v, before(k, i), k, i);
            }
        }
    } else {
        v.geo_params.exp_par = before;
    }
    if (v.stopping_fit.stop_fitted) RECALC_STOP(v, v.stopping_fit.stop_fit_index);
    if (v.xsec_fit.xnr_fitted) RECALC_NONRUTCS(v);
}

void SAVE(Vlkcom& v) {
    follow_layer_count(v);
    v.trial_state.model = v.model();
    keep_sensitivity_points(v, v.trial_state.ynr_sensx);
    v.trial_state.chi_iongx = v.spectrum_set.chig;
    if (v.sample.mcmc_running) {
        McmcSteps& st = v.mcmc_steps;
        if (v.run_options.fit_composition == 1) st.sl_atconcr = st.sl_atconc;
        if (v.run_options.fit_thickness == 1) st.sl_thickr = st.sl_thick;
    }
}

void REVERT(Vlkcom& v) {
    restore_model(v, v.trial_state.model, v.fit_flags.calib_moves_on);
    restore_sensitivity_points(v, v.trial_state.ynr_sensx);
    v.spectrum_set.chig = v.trial_state.chi_iongx;
    if (v.sample.mcmc_running) {
        McmcSteps& st = v.mcmc_steps;
        if (v.run_options.fit_composition == 1) st.sl_atconc = st.sl_atconcr;
        if (v.run_options.fit_thickness == 1) st.sl_thick = st.sl_thickr;
    }
}

void SAVE_ABSMIN(Vlkcom& v) {
    follow_layer_count(v);
    v.best_state.model = v.model();
    keep_sensitivity_points(v, v.best_state.ynr_sens0x);
    v.trial_state.chi_iongx = v.spectrum_set.chig;
    v.best_state.chig0x = v.spectrum_set.chig;
}

void REVERT_ABSMIN(Vlkcom& v) {
    restore_model(v, v.best_state.model, true);
    restore_sensitivity_points(v, v.best_state.ynr_sens0x);
    // The figures of the best state itself, not of whichever snapshot was taken last.
    v.spectrum_set.chig = v.best_state.chig0x;
    if (v.run_options.fit_composition == 1) {
        v.simulation.layer_penalty_ref =
            100.0f - static_cast<float>(v.sample.nlay) * v.run_options.schedule.layer_penalty;
    }
}

}  // namespace vlk
