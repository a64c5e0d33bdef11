#include "fit/experiment_limits.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "datamodel/calibration_scale.h"
#include "datamodel/general_angles.h"
#include "datamodel/input_places.h"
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

constexpr int kGeneralGeometry = 3;

bool general_angle(const SampleSetup& setup, int ipar, int ispec) {
    return is_angle(ipar) && setup.geometry_setup.geometry(ispec) == kGeneralGeometry;
}

// Angle ipar of a general geometry, within its limits, held where the three angles form a
// set-up with the other two as the model holds them: a value that misses the sizes they
// allow (datamodel/general_angles.h) goes to the nearest value within its limits that
// fits. There is one while the three formed a set-up before the change (the value before
// it); should there be none (the other two moved away from what its limits meet), the
// nearest value that fits at all: the set-up wins over the amplitude. Nothing for the
// other slots and geometries.
void hold_general_angle(const RunSettings& run, const SampleSetup& setup, int ipar, int ispec, FittedModel& model) {
    if (!general_angle(setup, ipar, ispec)) return;
    GeoParams& gp = model.geo_params;
    const float half_turn = run.run_constants.pi;
    auto size = [&](int k) {
        const float x = std::fabs(gp.exp_par(k, ispec));
        return AngleSizes{x, x};
    };
    const AngleSizes allowed =
        general_angle_sizes(ipar, size(exp_slot::kIncidenceAngle), size(exp_slot::kScatteringAngle),
                            size(exp_slot::kExitAngle), half_turn);
    float& x = gp.exp_par(ipar, ispec);
    if (!(size_miss(x, allowed) > half_turn * kAngleRoundingShare)) return;
    const float hi = gp.xparx(ispec, ipar, 2);
    const float lo = std::min(gp.xparx(ispec, ipar, 1), hi);
    if (!nearest_of_size(x, lo, hi, allowed, x)) nearest_of_size(x, -half_turn, half_turn, allowed, x);
}

// What LIMIT3 does to the model alone, for slot ipar of spectrum ispec.
void limit_model_slot(const RunSettings& run, const SampleSetup& setup, int isample, int ipar, int ispec,
                      FittedModel& model) {
    clamp_slot(model, ipar, ispec);
    hold_general_angle(run, setup, ipar, ispec, model);
    if (is_angle(ipar)) fold_exit_angle(run, setup, ispec, model);
    if (linked_slot(run, isample, ipar)) link_model_spectra(run, setup, isample, ispec, model, [](int) {});
}

}  // namespace

void LIMIT3(Vlkcom& v, float oldval, int ipar, int ispec) {
    clamp_slot(v, ipar, ispec);
    hold_general_angle(v, v, ipar, ispec, v);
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

void keep_general_angle(const RunSettings& run, const SampleSetup& setup, int ipar, int ispec, FittedModel& model) {
    if (!general_angle(setup, ipar, ispec)) return;
    clamp_slot(model, ipar, ispec);
    hold_general_angle(run, setup, ipar, ispec, model);
}

namespace {

const char* angle_name(int k) {
    switch (k) {
        case exp_slot::kIncidenceAngle: return "incidence angle";
        case exp_slot::kScatteringAngle: return "scattering angle";
        default: return "exit angle";
    }
}

// The other angles of a general geometry as a message names them: each at its value, a
// fitted one within its amplitude (degrees).
std::string other_angles(const GeoParams& gp, int k, int g, float to_degrees) {
    std::string text;
    for (const int j : {exp_slot::kIncidenceAngle, exp_slot::kScatteringAngle, exp_slot::kExitAngle}) {
        if (j == k) continue;
        text += (text.empty() ? "the " : " and the ") + std::string(angle_name(j)) + " " +
                angle_degrees_text(gp.exp_par(j, g) * to_degrees);
        if (gp.fit_par(j, g)) text += " within its amplitude " + angle_degrees_text(gp.chpar(j, g) * to_degrees);
    }
    return text;
}

std::string pieces_text(const AnglePieces& p, float to_degrees) {
    std::string text;
    for (int i = 0; i < p.count; ++i) {
        text += (i == 0 ? "from " : " and from ") + angle_degrees_text(p.lo[i] * to_degrees) + " to " +
                angle_degrees_text(p.hi[i] * to_degrees);
    }
    return text + " degrees";
}

}  // namespace

void note_general_angle_reach(Vlkcom& v) {
    const float half_turn = v.run_constants.pi;
    const float to_degrees = 180.0f / half_turn;
    const float rounding = half_turn * kAngleRoundingShare;
    const GeoParams& gp = v.geo_params;
    for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) {
        if (v.geometry_setup.geometry(g) != kGeneralGeometry) continue;
        // The sizes of each angle within its limits (its value when it is not fitted).
        auto sizes = [&](int k) {
            if (gp.fit_par(k, g)) return sizes_between(gp.xparx(g, k, 1), gp.xparx(g, k, 2));
            const float x = std::fabs(gp.exp_par(k, g));
            return AngleSizes{x, x};
        };
        for (const int k : {exp_slot::kIncidenceAngle, exp_slot::kScatteringAngle, exp_slot::kExitAngle}) {
            if (!gp.fit_par(k, g)) continue;
            const float lo = gp.xparx(g, k, 1), hi = gp.xparx(g, k, 2);
            const AngleSizes allowed = general_angle_sizes(k, sizes(exp_slot::kIncidenceAngle),
                                                           sizes(exp_slot::kScatteringAngle),
                                                           sizes(exp_slot::kExitAngle), half_turn);
            const AnglePieces reach = values_of_size(lo, hi, allowed);
            if (reach.count == 1 && reach.lo[0] <= lo + rounding && reach.hi[0] >= hi - rounding) continue;
            const float x = gp.exp_par(k, g);
            const std::string box = angle_degrees_text(lo * to_degrees) + " to " + angle_degrees_text(hi * to_degrees) +
                                    " degrees (" + angle_degrees_text(x * to_degrees) + " and its amplitude " +
                                    angle_degrees_text(gp.chpar(k, g) * to_degrees) + ")";
            const std::string rule =
                "general geometry with " + other_angles(gp, k, g, to_degrees) +
                " (| |incidence| - psi | <= |exit| <= min(|incidence| + psi, 360 - |incidence| - psi), psi = 180 - "
                "|scattering|)";
            const std::string where = " Geometry " + header_line_where(v, g, geo_header::kAngles) + ": ";
            if (reach.count == 0 || (reach.count == 1 && reach.hi[0] - reach.lo[0] <= rounding)) {
                v.platform->message(where + "the fitted " + angle_name(k) + " cannot move: of " + box + " only " +
                                    angle_degrees_text(x * to_degrees) + " forms a " + rule + "; it stays at " +
                                    angle_degrees_text(x * to_degrees));
            } else {
                v.platform->message(where + "the fit moves the " + angle_name(k) + " only " +
                                    pieces_text(reach, to_degrees) + " of " + box + ": beyond, it forms no " + rule);
            }
        }
    }
}

void move_exit_angle_along(const RunSettings& run, const SampleSetup& setup, int ipar, int ispec, float before,
                           FittedModel& model) {
    GeoParams& gp = model.geo_params;
    const bool carried = ipar != exp_slot::kExitAngle && gp.fit_par(exp_slot::kExitAngle, ispec);
    if (!general_angle(setup, ipar, ispec) || !carried) {
        keep_general_angle(run, setup, ipar, ispec, model);
        return;
    }
    const float half_turn = run.run_constants.pi;
    const float rounding = half_turn * kAngleRoundingShare;
    clamp_slot(model, ipar, ispec);
    auto exit_sizes = [&](float moved) {
        const bool incidence = ipar == exp_slot::kIncidenceAngle;
        return general_exit_sizes(incidence ? moved : gp.exp_par(exp_slot::kIncidenceAngle, ispec),
                                  incidence ? gp.exp_par(exp_slot::kScatteringAngle, ispec) : moved, half_turn);
    };
    const AngleSizes was = exit_sizes(before), now = exit_sizes(gp.exp_par(ipar, ispec));
    float& beta = gp.exp_par(exp_slot::kExitAngle, ispec);
    const float beta_before = beta;
    // Where the exit angle lies between the ends of its range, 0 to 1; a range of one value
    // (normal incidence, or a scattering angle of a half turn) says nothing of it.
    if (was.hi - was.lo > rounding && now.lo <= now.hi) {
        const float share = std::clamp((std::fabs(beta) - was.lo) / (was.hi - was.lo), 0.0f, 1.0f);
        beta = std::copysign(now.lo + share * (now.hi - now.lo), beta);
    }
    clamp_slot(model, exp_slot::kExitAngle, ispec);
    if (size_miss(beta, now) > rounding) {
        const float hi = gp.xparx(ispec, exp_slot::kExitAngle, 2);
        const float lo = std::min(gp.xparx(ispec, exp_slot::kExitAngle, 1), hi);
        if (!nearest_of_size(beta, lo, hi, now, beta)) beta = beta_before;
    }
    hold_general_angle(run, setup, ipar, ispec, model);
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
