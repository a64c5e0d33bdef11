#include "fit/experiment_limits.h"

#include "datamodel/calibration_scale.h"
#include "physics/channels.h"
#include "physics/derived_tables.h"
#include "physics/kinematics.h"

namespace vlk {

namespace {

// A new angle of spectrum g: the exit angle of an IBM or Cornell geometry follows in the
// model; the angle terms, kinematic factors, surface channels and the built-in recoil
// cross section of a recoil spectrum are derived tables of the model.
void angle_changed(Vlkcom& v, int g) {
    fold_exit_angle(v, v, g, v);
    derive_tables(v, v, v, v, g, v.derived_tables);
}

// Spectra ispec..ngeom that follow another's charge (link2) or calibration (link3) take it
// over in the model (a calibration on their own summed channels); calls `moved(k)` for each
// spectrum whose calibration was taken over.
template <class Moved>
void link_model_spectra(const RunSettings& run, const SampleSetup& setup, int isample, int ispec,
                        FittedModel& model, Moved&& moved) {
    FArray<float, 2>& p = model.geo_params.exp_par;
    const BatchEntry& b = run.batch_entry;
    for (int k = ispec; k <= run.sizing.ngeom(isample); ++k) {
        if (const int n = b.link2(isample, k); n != 0)
            p(exp_slot::kCharge, k) = model.geo_params.spec_cha(k) * p(exp_slot::kCharge, n);
        if (const int n = b.link3(isample, k); n != 0) {
            take_calibration(setup.geometry_setup, p, k, n);
            moved(k);
        }
    }
}

bool is_angle(int ipar) {
    return ipar == exp_slot::kScatteringAngle || ipar == exp_slot::kIncidenceAngle || ipar == exp_slot::kExitAngle;
}

// The calibration and charge slots are the ones that linked spectra take over.
bool linked_slot(const RunSettings& run, int isample, int ipar) {
    return run.batch_entry.sample_linked(isample) && ipar >= exp_slot::kGain && ipar <= exp_slot::kQuadratic;
}

void clamp_slot(FittedModel& model, int ipar, int ispec) {
    GeoParams& gp = model.geo_params;
    float& x = gp.exp_par(ipar, ispec);
    if (x > gp.xparx(ispec, ipar, 2)) {
        x = gp.xparx(ispec, ipar, 2);
    } else if (x < gp.xparx(ispec, ipar, 1)) {
        x = gp.xparx(ispec, ipar, 1);
    }
}

// What LIMIT3 does to the model alone, for slot ipar of spectrum ispec.
void limit_model_slot(const RunSettings& run, const SampleSetup& setup, int isample, int ipar, int ispec,
                      FittedModel& model) {
    clamp_slot(model, ipar, ispec);
    if (is_angle(ipar)) fold_exit_angle(run, setup, ispec, model);
    if (linked_slot(run, isample, ipar)) link_model_spectra(run, setup, isample, ispec, model, [](int) {});
}

}  // namespace

void LIMIT3(Vlkcom& v, float oldval, int ipar, int ispec) {
    clamp_slot(v, ipar, ispec);
    // The angles and the detector resolution (its FWHM and energy-proportional term) move
    // tables derived from the model.
    switch (ipar) {
        case exp_slot::kScatteringAngle:
        case exp_slot::kIncidenceAngle:
        case exp_slot::kExitAngle: angle_changed(v, ispec); break;
        case exp_slot::kFwhm: UPDATE_DEPTH2_PAR10(v, ispec, oldval, ipar); break;
        case exp_slot::kFwhmSlope: UPDATE_DEPTH2_PAR11(v, ispec, oldval, ipar); break;
        default: break;
    }
    if (ipar == exp_slot::kGain || ipar == exp_slot::kOffset || ipar == exp_slot::kBeamEnergy) XFINMAX(v, ispec);
    if (linked_slot(v, v.isample, ipar)) LIMIT_SPEC(v, ispec);
}

void LIMIT_SPEC(Vlkcom& v, int ispec) {
    link_model_spectra(v, v, v.isample, ispec, v, [&](int k) { XFINMAX(v, k); });
}

void limit_model(const RunSettings& run, const SampleSetup& setup, int isample, FittedModel& model) {
    for (int i = 1; i <= run.sizing.ngeom(isample); ++i) {
        for (int k = 1; k <= run.run_constants.npargeo; ++k) {
            if (model.geo_params.fit_par(k, i)) limit_model_slot(run, setup, isample, k, i, model);
        }
    }
}

void UPDATE_DEPTH2_PAR10(Vlkcom& v, int ispec, float /*oldval*/, int /*ipar*/) {
    derive_tables(v, v, v, v, ispec, v.derived_tables);
}

void UPDATE_DEPTH2_PAR11(Vlkcom& v, int ispec, float /*oldval*/, int /*ipar*/) {
    derive_tables(v, v, v, v, ispec, v.derived_tables);
}

void LIMIT4(Vlkcom& v, int k) {
    FArray<float, 2>& par = v.sample.formula_par;
    if (par(k, 1) < par(k, 2)) par(k, 1) = par(k, 2);
    if (par(k, 1) > par(k, 3)) par(k, 1) = par(k, 3);
}

}  // namespace vlk
