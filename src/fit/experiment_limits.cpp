#include "fit/experiment_limits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "datamodel/calibration_scale.h"
#include "datamodel/general_angles.h"
#include "datamodel/input_places.h"
#include "input/value_limits.h"
#include "physics/channels.h"
#include "physics/derived_tables.h"
#include "physics/kinematics.h"
#include "toolbox/format.h"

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

// An angle of an IBM, Cornell or general set-up (not of a depth profile).
bool held_angle(const SampleSetup& setup, int ipar, int ispec) {
    const GeometrySetup& gs = setup.geometry_setup;
    const int geometry = gs.geometry(ispec);
    return is_angle(ipar) && geometry >= 1 && geometry <= kGeneralGeometry && !gs.is_sims(ispec);
}

Line7Rules line7_rules(const RunSettings& run, const SampleSetup& setup, int ispec) {
    const GeometrySetup& gs = setup.geometry_setup;
    return {.geometry = gs.geometry(ispec),
            .transmission = gs.trans_geo_read(ispec),
            .backscattering = gs.is_rbs(ispec),
            .recoil = gs.is_erda(ispec),
            .half_turn = run.run_constants.pi};
}

AngleSpan at(const GeoParams& gp, int k, int ispec) {
    const float x = gp.exp_par(k, ispec);
    return {x, x};
}

// The values angle ipar of spectrum ispec may take within `own` with the other two as the
// model holds them.
AnglePieces values_with_others(const RunSettings& run, const SampleSetup& setup, int ipar, int ispec,
                               const GeoParams& gp, AngleSpan own, float slack) {
    return line7_values(ipar, own, at(gp, exp_slot::kIncidenceAngle, ispec), at(gp, exp_slot::kScatteringAngle, ispec),
                        at(gp, exp_slot::kExitAngle, ispec), line7_rules(run, setup, ispec), slack);
}

// Angle ipar, within its limits, held where the three angles form a set-up that line 7
// accepts with the other two as the model holds them (datamodel/general_angles.h: for a
// general geometry the triangle rule, and for every form the edges line 7 refuses and the
// side of the sample): a value that misses goes to the nearest value within its limits that
// is accepted. There is one while the three were accepted before the change (the value before
// it); should there be none (the other two moved away from what its limits meet), the nearest
// value that is accepted at all: the set-up wins over the amplitude; should there be none
// either, it stays. Nothing for the other slots.
void hold_angle(const RunSettings& run, const SampleSetup& setup, int ipar, int ispec, FittedModel& model) {
    if (!held_angle(setup, ipar, ispec)) return;
    GeoParams& gp = model.geo_params;
    const float half_turn = run.run_constants.pi;
    const float rounding = half_turn * kAngleRoundingShare;
    float& x = gp.exp_par(ipar, ispec);
    if (values_with_others(run, setup, ipar, ispec, gp, {x, x}, rounding).count > 0) return;
    const float hi = gp.xparx(ispec, ipar, 2);
    const float lo = std::min(gp.xparx(ispec, ipar, 1), hi);
    if (nearest_in(x, values_with_others(run, setup, ipar, ispec, gp, {lo, hi}, 0.0f), x)) return;
    nearest_in(x, values_with_others(run, setup, ipar, ispec, gp, {-half_turn, half_turn}, 0.0f), x);
}

// What LIMIT3 does to the model alone, for slot ipar of spectrum ispec.
void limit_model_slot(const RunSettings& run, const SampleSetup& setup, int isample, int ipar, int ispec,
                      FittedModel& model) {
    clamp_slot(model, ipar, ispec);
    hold_angle(run, setup, ipar, ispec, model);
    if (is_angle(ipar)) fold_exit_angle(run, setup, ispec, model);
    if (linked_slot(run, isample, ipar)) link_model_spectra(run, setup, isample, ispec, model, [](int) {});
}

}  // namespace

void LIMIT3(Vlkcom& v, float oldval, int ipar, int ispec) {
    clamp_slot(v, ipar, ispec);
    hold_angle(v, v, ipar, ispec, v);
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

void keep_angle(const RunSettings& run, const SampleSetup& setup, int ipar, int ispec, FittedModel& model) {
    if (!held_angle(setup, ipar, ispec)) return;
    clamp_slot(model, ipar, ispec);
    hold_angle(run, setup, ipar, ispec, model);
}

namespace {

const char* angle_name(int k) {
    switch (k) {
        case exp_slot::kIncidenceAngle: return "incidence angle";
        case exp_slot::kScatteringAngle: return "scattering angle";
        default: return "exit angle";
    }
}

// An amplitude (radians) in degrees for a message, as written: to three figures below
// 0.01 degree, where angle_degrees_text would say 0, and from a million degrees on;
// "without bound" for an infinite one.
std::string amplitude_degrees_text(float radians, float to_degrees) {
    const double degrees = static_cast<double>(radians) * to_degrees;
    if (std::isinf(degrees)) return "without bound";
    if (std::fabs(degrees) >= 0.01 && std::fabs(degrees) < 1e6) return angle_degrees_text(static_cast<float>(degrees));
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", degrees);
    return text;
}

// An angle's span lo..hi (radians) with its value x and amplitude a (as read) for a message.
std::string span_text(float lo, float hi, float x, float a, float to_degrees) {
    const std::string around =
        angle_degrees_text(x * to_degrees) + " and its amplitude " + amplitude_degrees_text(a, to_degrees);
    const double half_turn = 180.0 / to_degrees;
    if (!(static_cast<double>(hi) - lo < 2.0 * half_turn))
        return "every value (" + around + ")";
    // A span narrower than a tenth of a degree is given to a thousandth, so that its ends
    // are not rounded onto each other or onto the start.
    auto end = [&](float x) {
        if (!((hi - lo) * to_degrees < 0.1f)) return angle_degrees_text(x * to_degrees);
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", static_cast<double>(x) * to_degrees);
        return std::string(text);
    };
    return end(lo) + " to " + end(hi) + " degrees (" + around + ")";
}

// The other angles of a general geometry as a message names them: each at its value, a
// fitted one within its amplitude as read (degrees).
std::string other_angles(const GeoParams& gp, const float* read_amplitude, int k, int g, float to_degrees,
                         bool general) {
    std::string text;
    for (const int j : {exp_slot::kIncidenceAngle, exp_slot::kScatteringAngle, exp_slot::kExitAngle}) {
        if (j == k || (j == exp_slot::kExitAngle && !general)) continue;
        text += (text.empty() ? "the " : " and the ") + std::string(angle_name(j)) + " " +
                angle_degrees_text(gp.exp_par(j, g) * to_degrees);
        if (gp.fit_par(j, g)) {
            const float a = read_amplitude[j - exp_slot::kScatteringAngle];
            text += " within its amplitude " + amplitude_degrees_text(a, to_degrees);
        }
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

// What line 7 takes of the angles of spectrum g, as a message says it.
std::string line7_rule_text(const Line7Rules& r) {
    std::string text = "line 7 takes an incidence angle below 90 degrees in size, a scattering angle up to 180";
    if (r.backscattering) text += " and from 2 (backscattering)";
    if (r.recoil) text += " and below 90 (a recoil)";
    const char* side = r.transmission ? "transmission" : "reflection";
    const char* beyond = r.transmission ? "below 90" : "above 90";
    switch (r.geometry) {
        case 1:
            text += std::string(", and |scattering - incidence| ") + beyond + " (" + side + ", as read)";
            break;
        case 2: text += std::string(", and |scattering| ") + beyond + " (" + side + ", as read)"; break;
        default:
            text += std::string(", |exit| ") + (r.transmission ? "above 90" : "below 90") + " (" + side +
                    ", as read), and | |incidence| - psi | <= |exit| <= min(|incidence| + psi, 360 - |incidence| - "
                    "psi), psi = 180 - |scattering|";
            break;
    }
    return text + "; a fit keeps " + angle_degrees_text(180.0f * kEdgeShare) + " degrees off each edge";
}

}  // namespace

void note_angle_reach(Vlkcom& v) {
    const float half_turn = v.run_constants.pi;
    const float to_degrees = 180.0f / half_turn;
    const float rounding = half_turn * kAngleRoundingShare;
    GeoParams& gp = v.geo_params;
    for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) {
        if (!held_angle(v, exp_slot::kIncidenceAngle, g)) continue;
        const Line7Rules rules = line7_rules(v, v, g);
        // Each angle within its limits (its value when it is not fitted).
        auto span = [&](int k) {
            if (gp.fit_par(k, g)) return AngleSpan{gp.xparx(g, k, 1), gp.xparx(g, k, 2)};
            return at(gp, k, g);
        };
        // An IBM or Cornell exit angle follows the other two.
        const bool general = rules.geometry == kGeneralGeometry;
        // The amplitudes as read: a message names them, not one already cut to its reach.
        const float read_amplitude[3] = {gp.chpar(exp_slot::kScatteringAngle, g),
                                         gp.chpar(exp_slot::kIncidenceAngle, g), gp.chpar(exp_slot::kExitAngle, g)};
        for (const int k : {exp_slot::kIncidenceAngle, exp_slot::kScatteringAngle, exp_slot::kExitAngle}) {
            if (!gp.fit_par(k, g) || (k == exp_slot::kExitAngle && !general)) continue;
            const float lo = gp.xparx(g, k, 1), hi = gp.xparx(g, k, 2);
            const AnglePieces reach =
                line7_values(k, {lo, hi}, span(exp_slot::kIncidenceAngle), span(exp_slot::kScatteringAngle),
                             span(exp_slot::kExitAngle), rules);
            if (reach.count == 1 && reach.lo[0] <= lo + rounding && reach.hi[0] >= hi - rounding) continue;
            const float x = gp.exp_par(k, g);
            const std::string box =
                span_text(lo, hi, x, read_amplitude[k - exp_slot::kScatteringAngle], to_degrees);
            const std::string rule = "set-up that line 7 accepts with " +
                                     other_angles(gp, read_amplitude, k, g, to_degrees, general) + " (" +
                                     line7_rule_text(rules) + ")";
            const std::string where = " Geometry " + header_line_where(v, g, geo_header::kAngles) + ": ";
            if (reach.count == 0) {
                // Nothing within the limits keeps off the edges: the angle stays as read (a
                // set-up line 7 took), unfitted, rather than be moved beyond its limits.
                v.platform->message(where + "the fitted " + angle_name(k) + " cannot move: none of " + box +
                                    " forms a " + rule + "; it stays at " + angle_degrees_text(x * to_degrees) +
                                    " as read, and is not fitted");
                gp.fit_par(k, g) = false;
                gp.xparx(g, k, 1) = gp.xparx(g, k, 2) = x;
                continue;
            }
            if (reach.count == 1 && reach.hi[0] - reach.lo[0] <= rounding) {
                const std::string held = angle_degrees_text(reach.lo[0] * to_degrees);
                v.platform->message(where + "the fitted " + angle_name(k) + " cannot move: of " + box + " only " +
                                    held + " forms a " + rule + "; the fit holds it at " + held);
            } else {
                v.platform->message(where + "the fit moves the " + angle_name(k) + " only " +
                                    pieces_text(reach, to_degrees) + " of " + box + ": beyond, it forms no " + rule);
            }
            // The limits become the span of what the angle reaches, and an amplitude wider
            // than that span (any float) is cut to it: the moves stay in range.
            gp.xparx(g, k, 1) = reach.lo[0];
            gp.xparx(g, k, 2) = reach.hi[reach.count - 1];
            const float width = reach.hi[reach.count - 1] - reach.lo[0];
            if (width > rounding) gp.chpar(k, g) = std::min(gp.chpar(k, g), width);
        }
    }
}

namespace {

// The lowest beam energy of a resonance scan's data file (its slot holds the highest).
float lowest_scan_energy(const Vlkcom& v, int g) {
    float low = v.geometry_setup.emaxnrp(g);
    for (int k = 1; k <= v.geometry_setup.nch_orig(g); ++k) low = std::min(low, v.nrp_xsec.e0_nrp_file(g, k));
    return low;
}

std::string kev_text(float e) { return fmt::shortest(e) + " keV"; }

// The beam energy slot of spectrum g, fitted, of a technique whose line 4 holds a beam energy.
bool fitted_beam_energy(const Vlkcom& v, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    return !gs.is_sims(g) && !gs.is_ndp(g) && v.geo_params.fit_par(exp_slot::kBeamEnergy, g);
}

// The least value of the beam-energy slot of spectrum g at x that line 4 takes: for a scan,
// whose slot holds its highest energy, the one that keeps its lowest above the least.
float least_beam_slot(const Vlkcom& v, int g, float x) {
    return v.geometry_setup.is_nrp(g) ? x - lowest_scan_energy(v, g) + kLeastBeamEnergy : kLeastBeamEnergy;
}

// The largest beam energy line 4 takes for spectrum g: PIXE's own tables end lower.
float most_beam_energy(const Vlkcom& v, int g) {
    return v.geometry_setup.is_pixe(g) ? kMaxPixeBeamEnergy : kMaxBeamEnergy;
}

// The limits lo..hi of the beam-energy slot of spectrum g at x cut to what line 4 takes (x
// itself, read from line 4, stays within them).
void cut_to_line4(const Vlkcom& v, int g, float x, float& lo, float& hi) {
    lo = std::max(lo, std::min(least_beam_slot(v, g, x), x));
    hi = std::min(hi, std::max(most_beam_energy(v, g), x));
}

// What line 4 takes of the beam energy of spectrum g, as the set-up's messages say it.
std::string line4_rule(const Vlkcom& v, int g) {
    if (v.geometry_setup.is_pixe(g))
        return "a PIXE beam energy above 0 and at most 100000 keV (100 MeV)";
    if (v.geometry_setup.is_nrp(g))
        return "each beam energy of the scan above 0 and at most " + kev_text(kMaxBeamEnergy) + " (1 GeV)";
    return "a beam energy above 0 and at most " + kev_text(kMaxBeamEnergy) + " (1 GeV)";
}

// The stopping and foil grids of a spectrum span its beam energy raised by twice the
// amplitude (within what line 4 accepts), and the sizing gives them as many more points
// (beam_reach_grid_factor), up to a limit: beyond it the grids are coarser than those of a
// run at the beam energy alone, and the set-up says so.
void note_coarse_energy_grids(const Vlkcom& v, int g) {
    // PIXE's yields come from its own tables, in steps that do not depend on the reach.
    if (v.geometry_setup.is_pixe(g)) return;
    const GeoParams& gp = v.geo_params;
    const float margin = gp.exp_par(exp_slot::kGain, g) + 2.0f * gp.exp_par(exp_slot::kFwhm, g);
    const float x = gp.exp_par(exp_slot::kBeamEnergy, g);
    const float own = x + std::max(margin, 0.0f);
    // A scan's grids span its highest energy raised by the offset's amplitude (set_energy_grids).
    const float span = (v.geometry_setup.is_nrp(g) ? 1.0f : 2.0f) * gp.chpar(exp_slot::kBeamEnergy, g);
    const float spanned = beam_energy_top(x, span) + std::max(margin, 0.0f);
    const double stretch = static_cast<double>(spanned) / own;
    if (v.sizing.innstop_default < 1) return;
    const double points = std::min(static_cast<double>(v.sizing.innstop) / v.sizing.innstop_default,
                                   static_cast<double>(v.run_constants.nfoil_energies) / kFoilGridPoints);
    // A step up to a twentieth coarser than a run's is taken as a run's.
    if (!(stretch > 1.05 * points)) return;
    // Whole below 10 would say "1 times" of a stretch by 1.4: a tenth there.
    auto times = [](double r) {
        return fmt::shortest(static_cast<float>(r >= 10.0 ? std::round(r) : std::round(r * 10.0) / 10.0));
    };
    v.platform->message(" Geometry " + header_line_where(v, g, geo_header::kBeamEnergy) +
                        ": the amplitude of the beam energy stretches the energy grids of the simulation to " +
                        kev_text(spanned) + ", " + times(stretch) +
                        " times those of the beam energy alone, in only " + times(points) +
                        " times the points (the most a set-up gives them): the fit simulates more coarsely than a "
                        "run of its state (give the beam energy an amplitude of its uncertainty)");
}

}  // namespace

void keep_beam_energy_reach(Vlkcom& v) {
    if (v.run_options.talk_char == 'r') return;
    const bool fits = v.run_options.option_number != 0;
    GeoParams& gp = v.geo_params;
    const GeometrySetup& gs = v.geometry_setup;
    constexpr int k = exp_slot::kBeamEnergy;
    for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) {
        if (gs.is_sims(g) || gs.is_ndp(g)) continue;
        const float x = gp.exp_par(k, g);
        float& amplitude = gp.chpar(k, g);
        if (!fits || !fitted_beam_energy(v, g) || !(amplitude > 0.0f)) {
            amplitude = 0.0f;
            gp.fit_par(k, g) = false;
            gp.xparx(g, k, 1) = gp.xparx(g, k, 2) = x;
            continue;
        }
        const float least = least_beam_slot(v, g, x);
        float& lo = gp.xparx(g, k, 1);
        float& hi = gp.xparx(g, k, 2);
        if (lo >= least && hi <= most_beam_energy(v, g)) {
            note_coarse_energy_grids(v, g);
            continue;
        }
        const std::string wide =
            std::isinf(amplitude) ? "an amplitude without bound" : "its amplitude " + kev_text(amplitude);
        cut_to_line4(v, g, x, lo, hi);
        amplitude = std::min(amplitude, std::max(hi - x, x - lo));
        // A scan's slot holds its highest energy, and a fit moves all of them by one offset.
        const std::string what = gs.is_nrp(g) ? "highest beam energy of the scan" : "beam energy";
        v.platform->message(" Geometry " + header_line_where(v, g, geo_header::kBeamEnergy) + ": the fit moves the " +
                            what + " only from " + kev_text(lo) + " to " + kev_text(hi) + " (" + kev_text(x) +
                            " within " + wide + " reaches beyond what line 4 takes: " + line4_rule(v, g) +
                            "; a fit keeps " + kev_text(kLeastBeamEnergy) + " above 0)");
        note_coarse_energy_grids(v, g);
    }
}

void hold_beam_energy_limits(Vlkcom& v) {
    if (v.run_options.talk_char == 'r') return;
    GeoParams& gp = v.geo_params;
    constexpr int k = exp_slot::kBeamEnergy;
    for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) {
        if (!fitted_beam_energy(v, g)) continue;
        const float x = gp.exp_par(k, g);
        float& lo = gp.xparx(g, k, 1);
        float& hi = gp.xparx(g, k, 2);
        if (v.detector_setup.beamfoil_on(g)) {
            lo = v.detector_setup.de_beamfoil(g, -1);
            hi = v.detector_setup.de_beamfoil(g, 1);
        } else {
            cut_to_line4(v, g, x, lo, hi);
        }
    }
}

void move_exit_angle_along(const RunSettings& run, const SampleSetup& setup, int ipar, int ispec, float before,
                           FittedModel& model) {
    GeoParams& gp = model.geo_params;
    const bool carried = ipar != exp_slot::kExitAngle && gp.fit_par(exp_slot::kExitAngle, ispec);
    if (!general_angle(setup, ipar, ispec) || !carried) {
        keep_angle(run, setup, ipar, ispec, model);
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
    const AngleSizes was = exit_sizes(before), range = exit_sizes(gp.exp_par(ipar, ispec));
    // The part of the new range on the exit angle's side of the sample, off the surface.
    const AngleSizes own = own_angle_sizes(exp_slot::kExitAngle, line7_rules(run, setup, ispec));
    const AngleSizes now{std::max(range.lo, own.lo), std::min(range.hi, own.hi)};
    float& beta = gp.exp_par(exp_slot::kExitAngle, ispec);
    const float beta_before = beta;
    // Where the exit angle lies between the ends of its range, 0 to 1; a range of one value
    // (normal incidence, or a scattering angle of a half turn) says nothing of it.
    if (was.hi - was.lo > rounding && range.lo <= range.hi) {
        const float share = std::clamp((std::fabs(beta) - was.lo) / (was.hi - was.lo), 0.0f, 1.0f);
        beta = std::copysign(range.lo + share * (range.hi - range.lo), beta);
    }
    clamp_slot(model, exp_slot::kExitAngle, ispec);
    if (size_miss(beta, now) > rounding) {
        const float hi = gp.xparx(ispec, exp_slot::kExitAngle, 2);
        const float lo = std::min(gp.xparx(ispec, exp_slot::kExitAngle, 1), hi);
        if (!nearest_of_size(beta, lo, hi, now, beta)) beta = beta_before;
    }
    hold_angle(run, setup, ipar, ispec, model);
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
