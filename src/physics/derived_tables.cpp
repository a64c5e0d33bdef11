#include "physics/derived_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "physics/angle_xsec.h"
#include "physics/builtin_xsec.h"
#include "physics/channels.h"
#include "physics/fitted_stopping.h"
#include "physics/fitted_xsec.h"
#include "physics/foils.h"
#include "physics/kinematics.h"
#include "physics/model_keys.h"
#include "physics/xsec_tables.h"
#include "toolbox/constants.h"

namespace vlk {

namespace {

// The model values behind the calibration tables of spectrum g, in key order.
constexpr int kCalibrationSlots[kCalibrationKeys] = {exp_slot::kGain, exp_slot::kOffset, exp_slot::kQuadratic,
                                                     exp_slot::kBeamEnergy, exp_slot::kScatteringAngle};

// The channel above the fractional channel c: trunc(c + 1), at most `last`, at least 1.
int channel_above(float c, int last) {
    const float k1 = c + 1.0f;
    int k = 0;
    if (k1 >= static_cast<float>(last)) {
        k = last;
    } else if (k1 > 0.0f) {
        k = static_cast<int>(k1);
    }
    return k <= 0 ? 1 : k;
}

// The highest channel of every element of spectrum g whose particles reach the detector:
// the channel just above the energy of its fastest particles from the surface, after the
// absorber foil when there is one, limited to the spectrum's channels, at least 1. The
// synthesis maps no channel above its span (the last fitting window's last channel and the
// reach of the spread kernels above it): the yield above the window that spreads into it
// is mapped. A summed spectrum's synthesis works on the channels of its data file: so do its
// surface channels.
void surface_channels(const RunSettings& run, const SampleSetup& setup, const FittedModel& model, int g,
                      DerivedTables& derived) {
    FArray<int, 2>& top = derived.surface_channel;
    const GeometrySetup& gs = setup.geometry_setup;
    const int nels = run.sizing.nels;
    for (int i = 1; i <= nels; ++i) top(i, g) = 0;
    if (gs.is_nra(g) || gs.is_pixe(g)) return;
    const DetectorSetup& d = setup.detector_setup;
    const FArray<float, 2>& p = model.geo_params.exp_par;
    const auto f = static_cast<float>(gs.summing_factor(g));
    const float gain = p(exp_slot::kGain, g) / f;
    const float quadratic = p(exp_slot::kQuadratic, g) / (f * f);
    for (int i = 1; i <= nels; ++i) {
        if (!derived.fsigfact(i, 1, g)) continue;
        float e = (derived.recoi(i, g) + derived.maxdk(i, g)) * p(exp_slot::kBeamEnergy, g);
        if (d.foil_on(g)) e -= d.deltfoil(foil_grid_point(d, run.run_constants.nfoil_energies, g, e), g);
        const float c = calibration_channel(gain, p(exp_slot::kOffset, g), quadratic, e);
        top(i, g) = channel_above(c, gs.summed_file_channels(g));
    }
}

// Moves the widths of rows 1 .. n of element iel's spread table from the detector FWHM
// they were stored with to f.
void move_resolution(FArray<float, 4>& t, int g, int iel, int n, float f0, float f, bool rough) {
    const float d = f * f - f0 * f0;
    move_spread_widths(t, g, iel, n, rough, [d](int) { return d; });
}

bool has_spread_tables(const RenewedTables& renewed, const DerivedTables& derived) {
    return renewed.depth_tables.depth.size() > 0 && derived.spread.size() > 0;
}

bool same_bits(float a, float b) { return key_bits(a) == key_bits(b); }

// Moves the widths of rows 1 .. n of element iel's spread table from the resolution
// FWHM f0 + a0 E they were stored with to f + a E, E the detected energy of each row.
void move_resolution_and_slope(FArray<float, 4>& t, const FArray<float, 3>& edet, int g, int iel, int n, float f0,
                               float a0, float f, float a, bool rough) {
    move_spread_widths(t, g, iel, n, rough, [&](int p) {
        const float e = edet(g, iel, p);
        return (a * e + f) * (a * e + f) - (a0 * e + f0) * (a0 * e + f0);
    });
}

}  // namespace

void build_spread_tables(const RunSettings& run, const RenewedTables& renewed, const FittedModel& model, int g,
                         DerivedTables& derived) {
    if (!has_spread_tables(renewed, derived)) return;
    const DepthTables& t = renewed.depth_tables;
    FArray<float, 4>& s = derived.spread;
    const float f = model.geo_params.exp_par(exp_slot::kFwhm, g);
    const float a = model.geo_params.exp_par(exp_slot::kFwhmSlope, g);
    const std::int64_t last = s.ubound(4);
    for (int iel = 1; iel <= run.sizing.nels; ++iel) {
        for (std::int64_t p = s.lbound(4); p <= last; ++p)
            for (int r = 1; r <= 4; ++r) s(g, iel, r, p) = t.depth(g, iel, r, p);
        const float f0 = t.depth_fwhm(g, iel);
        const float a0 = t.depth_fwhm_slope(g, iel);
        // A straggling file's widths are those of the file whatever the resolution: a run
        // takes them as read, and so does the fit.
        const DepthMode mode = t.depth_mode(g, iel);
        if (mode < DepthMode::kComputed || mode == DepthMode::kFile) continue;
        if (same_bits(f, f0) && same_bits(a, a0)) continue;
        // The rows the table holds, and the one after them that the grid's last point reads.
        const int n = static_cast<int>(std::min<std::int64_t>(t.depth_npts(g, iel) + 1, last));
        // (Whether the sample is rough is the structure file's, fixed for the run of a sample:
        // the resolution alone keys the tables.)
        if (mode == DepthMode::kProgram) {
            // The outside programs are given the constant FWHM alone, and their tables carry
            // no energy term.
            move_resolution(s, g, iel, n, f0, f, model.sample.roughness_on);
        } else if (a == 0.0f && a0 == 0.0f) {
            // A constant FWHM, before and after: one change for every row. (With an energy
            // term, a move of the constant FWHM alone changes the squared width by
            // f^2 - f0^2 + 2 a E (f - f0): it depends on the row's energy as well.)
            move_resolution(s, g, iel, n, f0, f, model.sample.roughness_on);
        } else {
            move_resolution_and_slope(s, t.depth_edet, g, iel, n, f0, a0, f, a, model.sample.roughness_on);
        }
    }
    derived.spread_key(g) = slot_bits(model, exp_slot::kFwhm, g);
    derived.spread_slope_key(g) = slot_bits(model, exp_slot::kFwhmSlope, g);
    derived.spread_generation(g) = t.generation.count;
    derived.spread_built(g) = true;
}

bool spread_tables_current(const RenewedTables& renewed, const FittedModel& model, int g,
                           const DerivedTables& derived) {
    return derived.spread_built(g) && derived.spread_generation(g) == renewed.depth_tables.generation.count &&
           derived.spread_key(g) == slot_bits(model, exp_slot::kFwhm, g) &&
           derived.spread_slope_key(g) == slot_bits(model, exp_slot::kFwhmSlope, g);
}

void record_spread_fwhm(const FittedModel& model, int g, int iel, DepthTables& tables) {
    tables.depth_fwhm(g, iel) = model.geo_params.exp_par(exp_slot::kFwhm, g);
    tables.depth_fwhm_slope(g, iel) = model.geo_params.exp_par(exp_slot::kFwhmSlope, g);
}

void record_spread_energies(const FArray<float, 2>& edet, int n, int g, int iel, DepthTables& tables) {
    const int last = static_cast<int>(tables.depth_edet.ubound(3));
    for (int p = 1; p <= std::min(n, last); ++p) tables.depth_edet(g, iel, p) = edet(p, iel);
}

void build_calibration_tables(const RunSettings& run, const SampleSetup& setup, const FittedModel& model, int g,
                              DerivedTables& derived) {
    surface_channels(run, setup, model, g, derived);
    if (setup.detector_setup.beamfoil_on(g)) {
        beam_foil_state(setup.detector_setup, setup.spread_setup, g, model.geo_params.exp_par(exp_slot::kBeamEnergy, g),
                        derived.beamfoil_state_front(g), derived.beamfoil_state_bes(g));
    }
    store_slot_keys(model, g, kCalibrationSlots, derived.calibration_key);
    derived.calibration_built(g) = true;
}

bool calibration_tables_current(const FittedModel& model, int g, const DerivedTables& derived) {
    return derived.calibration_built(g) && slot_keys_match(model, g, kCalibrationSlots, derived.calibration_key);
}

void build_angle_xsec_tables(const RunSettings& run, const SampleSetup& setup, const FittedModel& model, int g,
                             DerivedTables& derived) {
    build_screening_tables(run, setup, g, derived);
    build_builtin_recoil_xsec(run, setup, model, g, derived);
    build_state_xsec_tables(run, setup, model, g, derived);
}

bool derive_angle_tables(const RunSettings& run, const SampleSetup& setup, const FittedModel& model, int g,
                         DerivedTables& derived) {
    if (setup.geometry_setup.is_sims(g)) {
        // No angle terms: the transmission flag is the header's.
        derived.trans_geo(g) = setup.geometry_setup.trans_geo_read(g);
        return false;
    }
    if (angle_tables_current(model, g, derived)) return false;
    build_angle_tables(run, setup, model, g, derived);
    build_kinematic_tables(run, setup, model, g, derived);
    build_angle_xsec_tables(run, setup, model, g, derived);
    return true;
}

bool derive_tables(const RunSettings& run, const SampleSetup& setup, const RenewedTables& renewed,
                   const FittedModel& model, int g, DerivedTables& derived) {
    // The stopping tables of fitted stopping coefficients (physics/fitted_stopping.h) and
    // the cross-section tables of fitted points (physics/fitted_xsec.h).
    const bool stopping = derive_fitted_stopping(run, setup, model, g, derived);
    const bool xsec = derive_fitted_xsec(run, setup, model, g, derived);
    bool rebuilt = stopping || xsec;
    // Before the calibration tables, which read the kinematic factors.
    if (derive_angle_tables(run, setup, model, g, derived)) rebuilt = true;
    if (!calibration_tables_current(model, g, derived)) {
        build_calibration_tables(run, setup, model, g, derived);
        rebuilt = true;
    }
    if (has_spread_tables(renewed, derived) && !spread_tables_current(renewed, model, g, derived)) {
        build_spread_tables(run, renewed, model, g, derived);
        rebuilt = true;
    }
    return rebuilt;
}

}  // namespace vlk
