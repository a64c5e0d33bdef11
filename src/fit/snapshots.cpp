#include "fit/snapshots.h"

#include "fit/experiment_limits.h"
#include "fit/recalc.h"

namespace vlk {

namespace {

template <class Array>
void assign_changed(Array& to, const Array& from) {
    if (!(to == from)) to = from;
}

// The records whose arrays are large or hold text go array by array; the others, small,
// as a whole. Every member of the records taken array by array besides their arrays is
// named here (SampleLayer: nprf_start; SampleSubmolecule and FittedTables have none).
#define VLK_ASSIGN_CHANGED(record, when, type, rank, name, extents) assign_changed(to.record.name, from.record.name);

}  // namespace

void assign_model(FittedModel& to, const FittedModel& from) {
    if (!(to.sample == from.sample)) to.sample = from.sample;
    VLK_SAMPLE_LAYER_ARRAYS(VLK_ASSIGN_CHANGED)
    to.sample_layer.nprf_start = from.sample_layer.nprf_start;
    VLK_SAMPLE_SUBMOLECULE_ARRAYS(VLK_ASSIGN_CHANGED)
    if (!(to.geo_params == from.geo_params)) to.geo_params = from.geo_params;
    if (!(to.ms_poly == from.ms_poly)) to.ms_poly = from.ms_poly;
    VLK_FITTED_TABLES_ARRAYS(VLK_ASSIGN_CHANGED)
}

#undef VLK_ASSIGN_CHANGED

void follow_layer_count(Sample& sample) {
    if (sample.roughness_on) sample.rough_slots(1) = sample.nlay;
}

// Assigns a kept model to the live one. What belongs to the control of the fit rather than
// to the fitted quantities stays as it is: the layer limit of the annealing's temperature,
// the Markov-chain switch and the grid-search steps of function-form cross sections. With
// `through_limits` every fitted experiment parameter goes back through LIMIT3, with the
// value before the restore as the old one (so the stored spreads follow a restored
// detector resolution); without, the experiment parameters are left as they were. The
// tables of fitted stopping coefficients and cross-section points follow the restored model.
void restore_model(Vlkcom& v, const FittedModel& kept, bool through_limits) {
    Sample& s = v.sample;
    const int layer_limit = s.layer_limit;
    const bool mcmc_running = s.mcmc_running;
    FArray<float, 2>& before = v.trial_state.exp_par_before;
    before = v.geo_params.exp_par;
    FArray<float, 2>& steps = v.trial_state.sigma_steps_before;
    steps = v.geo_params.v_sigma_function;

    assign_model(v.model(), kept);

    s.layer_limit = layer_limit;
    s.mcmc_running = mcmc_running;
    v.geo_params.v_sigma_function = steps;
    follow_layer_count(v.sample);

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
    follow_layer_count(v.sample);
    assign_model(v.trial_state.model, v.model());
    v.trial_state.chi_iongx = v.spectrum_set.chig;
    if (v.sample.mcmc_running) {
        McmcSteps& st = v.mcmc_steps;
        if (v.run_options.fit_composition == 1) st.sl_atconcr = st.sl_atconc;
        if (v.run_options.fit_thickness == 1) st.sl_thickr = st.sl_thick;
    }
}

void REVERT(Vlkcom& v) {
    restore_model(v, v.trial_state.model, v.fit_flags.calib_moves_on);
    v.spectrum_set.chig = v.trial_state.chi_iongx;
    if (v.sample.mcmc_running) {
        McmcSteps& st = v.mcmc_steps;
        if (v.run_options.fit_composition == 1) st.sl_atconc = st.sl_atconcr;
        if (v.run_options.fit_thickness == 1) st.sl_thick = st.sl_thickr;
    }
}

void SAVE_ABSMIN(Vlkcom& v) {
    follow_layer_count(v.sample);
    assign_model(v.best_state.model, v.model());
    v.trial_state.chi_iongx = v.spectrum_set.chig;
    v.best_state.chig0x = v.spectrum_set.chig;
}

void REVERT_ABSMIN(Vlkcom& v) {
    restore_model(v, v.best_state.model, true);
    // The figures of the best state itself, not of whichever snapshot was taken last.
    v.spectrum_set.chig = v.best_state.chig0x;
    if (v.run_options.fit_composition == 1) {
        v.simulation.layer_penalty_ref =
            100.0f - static_cast<float>(v.sample.nlay) * v.run_options.schedule.layer_penalty;
    }
}

}  // namespace vlk
