// READMS: the defaults of a spectrum's keyword section and the walk over its lines.
#include "input/depth_settings.h"
#include "input/keyword_context.h"
#include "input/stopping_options.h"

namespace vlk {

namespace {

// Fit switches of the calibration slots from the run's defaults: slots 1..4 are fitted
// exactly when their default is 1; the quadratic term (5) only when its default is 1 and
// the header gave one, and a header that fitted it keeps it fitted.
void calibration_fit_defaults(Vlkcom& v, int g) {
    const FArray<int, 1>& sw = v.run_options.fit_par_default;
    for (int k = exp_slot::kGain; k <= exp_slot::kCharge; ++k) v.geo_params.fit_par(k, g) = sw(k) == 1;
    // Any default other than 1 clears the quadratic switch, even one the header had set. With
    // default 1 and a zero quadratic term neither branch runs, so the switch keeps the value it
    // had on entry.
    if (sw(exp_slot::kQuadratic) != 1) {
        v.geo_params.fit_par(exp_slot::kQuadratic, g) = false;
    } else if (v.geo_params.exp_par(exp_slot::kQuadratic, g) != 0.0f) {
        v.geo_params.fit_par(exp_slot::kQuadratic, g) = true;
    }
}

// Writes only the entries of spectrum g, so the settings of other spectra stay as they are.
void spread_and_stopping_defaults(Vlkcom& v, int g) {
    SpreadSetup& s = v.spread_setup;
    s.as_on(g) = false;
    s.as_kinem_on(g) = false;
    s.factor_s_as(g) = 1.0f;
    s.factor_x_as(g) = 1.0f;
    s.dperror(g) = 3.0f;
    s.flag_lowe(g) = false;
    s.tschalar_on(g) = true;
    s.depth_corr_on(g) = false;
    s.depth_prog_on(g) = false;
    s.mdepth_on(g) = false;
    v.geometry_setup.stop_default(g) = StoppingModel::kZbl2000;
    // The stopping model is set for both legs and runs to nelstot_final, while the depth tables
    // below stop at nels; the two bounds are not interchangeable.
    for (int leg = 1; leg <= 2; ++leg) {
        for (int i = 1; i <= v.sizing.nelstot_final; ++i)
            v.stopping_set.stop_model(g, leg, i) = StoppingModel::kZbl2000;
        v.geometry_setup.charge_state_from_file(g, leg) = false;
    }
    for (int i = 1; i <= v.sizing.nels; ++i) {
        v.depth_tables.f_depth(g, i) = 0.0f;
        v.depth_tables.cte_depth(g, i) = 0.0f;
    }
}

void xsec_and_detector_defaults(Vlkcom& v, int g) {
    GeometrySetup& gs = v.geometry_setup;
    gs.res_conv_none(g) = false;
    gs.res_conv_all(g) = false;
    gs.auto_sublayers(g) = false;
    gs.autol_off(g) = false;
    // Emptying both paths keeps one left from an earlier use of slot g from carrying over.
    gs.path_data(g).clear();
    v.xsec_table.path_sigma(g).clear();
    // These flags are indexed (element, spectrum), the reverse of f_depth and calc_ds; both
    // indices are plain integers, so the compiler does not catch a swap.
    for (int i = 1; i <= v.sizing.nels; ++i) {
        v.xsec_table.nores_flag(i, g) = false;
        v.xsec_table.res_request(i, g) = false;
    }
    DetectorSetup& d = v.detector_setup;
    d.foil_on(g) = false;
    d.dead_on(g) = false;
    d.active_on(g) = false;
    d.nil_on(g) = false;
    // Zeroes the entry of every possible foil layer, up to maxfoillay, whether or not the spectrum
    // has a foil.
    for (int j = 1; j <= v.run_constants.maxfoillay; ++j) d.nelsfoil(g, j) = 0;
    d.factornil(g) = -1.0f;
    v.pileup_setup.pilupfct(g) = 0.0f;
    v.pileup_setup.lld_set(g) = false;
    v.pileup_setup.lld_fixed(g) = false;
}

void ds_defaults(Vlkcom& v, int g) {
    DsSetup& ds = v.ds_setup;
    ds.ds_on(g) = false;
    ds.ds_preset(g) = false;
    ds.ds_read_file(g) = false;
    ds.ds_file_line(g) = 0;
    ds.ds_from_file(g) = false;
    ds.ds_foil(g) = false;
    ds.ds_scaled(g) = false;
    ds.ds_particle_loss(g) = false;
    ds.ds_path_cutoff(g) = false;
    ds.ds_ms_thin(g) = false;
    ds.ds_co(g) = 1.5f;
    ds.ds_corr(g) = 1.0f;
    for (int i = 1; i <= v.sizing.nels; ++i) v.ds_tables.calc_ds(g, i) = 1;
    ds.screen_code(g) = Screening::kAndersen;
}

}  // namespace

// Works on the spectrum selected by v.iong, which the caller must set first. All defaults are
// written before the walk, since running them later would overwrite what the keywords set.
void READMS(Vlkcom& v, TextFile& file) {
    const int g = v.iong;
    calibration_fit_defaults(v, g);
    spread_and_stopping_defaults(v, g);
    xsec_and_detector_defaults(v, g);
    ds_defaults(v, g);
    // This flag has no spectrum index, so each call clears it for the whole run state.
    v.stopping_fit.fitsc_mode = false;

    keywords::Context c(v, file, keywords::Pass::full, g);
    keywords::walk_section(c);
}


}  // namespace vlk
