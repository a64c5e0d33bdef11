#include "fit/experiment_limits.h"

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
    derive_tables(v, v, v, g, v.derived_tables);
}

}  // namespace

void LIMIT3(Vlkcom& v, float oldval, int ipar, int ispec) {
    GeoParams& gp = v.geo_params;
    float& x = gp.exp_par(ipar, ispec);
    if (x > gp.xparx(ispec, ipar, 2)) {
        x = gp.xparx(ispec, ipar, 2);
    } else if (x < gp.xparx(ispec, ipar, 1)) {
        x = gp.xparx(ispec, ipar, 1);
    }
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
    // The calibration and charge slots are the ones that linked spectra take over.
    if (v.batch_entry.sample_linked(v.isample) && ipar >= exp_slot::kGain && ipar <= exp_slot::kQuadratic)
        LIMIT_SPEC(v, ispec);
}

void LIMIT_SPEC(Vlkcom& v, int ispec) {
    FArray<float, 2>& p = v.geo_params.exp_par;
    const BatchEntry& b = v.batch_entry;
    for (int k = ispec; k <= v.sizing.ngeom(v.isample); ++k) {
        if (const int n = b.link2(v.isample, k); n != 0)
            p(exp_slot::kCharge, k) = v.geo_params.spec_cha(k) * p(exp_slot::kCharge, n);
        if (const int n = b.link3(v.isample, k); n != 0) {
            for (const int slot : {exp_slot::kGain, exp_slot::kOffset, exp_slot::kQuadratic}) p(slot, k) = p(slot, n);
            XFINMAX(v, k);
        }
    }
}

void UPDATE_DEPTH2_PAR10(Vlkcom& v, int ispec, float /*oldval*/, int /*ipar*/) {
    derive_tables(v, v, v, ispec, v.derived_tables);
}

void UPDATE_DEPTH2_PAR11(Vlkcom& v, int ispec, float /*oldval*/, int /*ipar*/) {
    derive_tables(v, v, v, ispec, v.derived_tables);
}

void LIMIT4(Vlkcom& v, int k) {
    FArray<float, 2>& par = v.sample.formula_par;
    if (par(k, 1) < par(k, 2)) par(k, 1) = par(k, 2);
    if (par(k, 1) > par(k, 3)) par(k, 1) = par(k, 3);
}

}  // namespace vlk
