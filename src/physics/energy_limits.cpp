#include "physics/energy_limits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "datamodel/calibration_scale.h"
#include "physics/channels.h"
#include "physics/kinematics.h"
#include "toolbox/format.h"
#include "platform/run_stop.h"
#include "input/value_limits.h"

namespace vlk {
namespace {

constexpr float kUnset = 1e30f;
// A bound on the beam energies scanned for a reaction (a beam energy near 0 makes the
// step tiny).
constexpr std::int64_t kMaxScan = 100'000'000;

// Largest isotope spread of the elements with at least one contributing isotope in the
// kinematic tables d of spectrum g; >= 0.
float largest_isotope_spread(const Vlkcom& v, const DerivedTables& d, int g) {
    float spread = 0.0f;
    for (int i = 1; i <= v.sizing.nels; ++i) {
        for (int j = 1; j <= v.sample_element.nisot(i); ++j) {
            if (d.fsigfact(i, j, g)) {
                spread = std::max(spread, d.maxdk(i, g));
                break;
            }
        }
    }
    return spread;
}

// A scattering angle that stands for 0 in the kinematic tables (radians): the tables of an
// angle of 0 divide by its sine.
constexpr float kForwardAngle = 1e-3f;

// The scattering angle (radians) of spectrum g within the range a fit may move it over (its
// value and amplitude) whose size is least: there the detected particles are fastest (an
// elastic or recoil kinematic factor and a reaction product's energy grow as the size of the
// scattering angle falls). The angle itself when it is not fitted, and in a run that fits
// nothing: there an amplitude changes no table.
float fastest_scattering_angle(const Vlkcom& v, int g) {
    const GeoParams& p = v.geo_params;
    const float theta = p.exp_par(exp_slot::kScatteringAngle, g);
    if (v.run_options.option_number == 0 || !p.fit_par(exp_slot::kScatteringAngle, g)) return theta;
    const float amplitude = std::fabs(p.chpar(exp_slot::kScatteringAngle, g));
    const float lo = theta - amplitude, hi = theta + amplitude;
    if (!(lo > 0.0f || hi < 0.0f)) return kForwardAngle;
    return std::fabs(lo) < std::fabs(hi) ? lo : hi;
}

// The largest kinematic factor, with the largest isotope spread, of the detected particles of
// a backscattering or recoil spectrum g in the kinematic tables d.
float fastest_factor(const Vlkcom& v, const DerivedTables& d, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    const float spread = largest_isotope_spread(v, d, g);
    if (gs.is_erda(g)) return spread + d.recoi(gs.recoil_el(g), g);
    // Doubly scattered particles may reach the detector with up to the beam energy.
    if (v.ds_setup.ds_on(g)) return 1.0f;
    return spread + d.kmax(g);
}

// fastest_factor over the scattering angles the fit may reach: at the angle of the set-up
// and at the fastest one (the tables of the set-up's angle are left as they are).
float fastest_factor_in_fit(const Vlkcom& v, int g) {
    const float here = fastest_factor(v, v.derived_tables, g);
    const float theta = fastest_scattering_angle(v, g);
    if (theta == v.geo_params.exp_par(exp_slot::kScatteringAngle, g)) return here;
    FittedModel model = v.model();
    model.geo_params.exp_par(exp_slot::kScatteringAngle, g) = theta;
    DerivedTables d = v.derived_tables;
    build_angle_tables(v, v, model, g, d);
    build_kinematic_tables(v, v, model, g, d);
    return std::max(here, fastest_factor(v, d, g));
}


// Range of the reaction-product energies over the scanned beam energies. The fastest product
// sets the top of the grid; the products of every depth leave the sample slower, down to
// nothing where the sample stops them, and reach the foil with any energy in between: the grid
// starts at 0, as for backscattering and recoils. (The slowest product made at the surface is
// no bound on what leaves a thick sample.)
void reaction_range(Vlkcom& v, float gain, float e0, float margin, float amplitude) {
    // The product is fastest at the scattering angle of least size the fit may reach: its
    // energy grows with anra, which grows with the angle's cosine.
    const int g = v.iong;
    const float anra = fastest_reaction_anra(v, g);
    const GeometrySetup& gs = v.geometry_setup;
    const float step = e0 / 100.0f;
    std::int64_t n = 1;
    if (step > 0.0f) {
        const double count = std::floor((beam_energy_top(e0, 3.0f * amplitude) + gain + step) / step);
        n = static_cast<std::int64_t>(std::clamp(count, 0.0, static_cast<double>(kMaxScan)));
    }
    const float widening = margin > 0.0f ? margin : 0.0f;
    float high = -kUnset;
    for (std::int64_t k = 0; k < n; ++k) {
        const float e = static_cast<float>(k) * step;
        const float x = anra * std::sqrt(e / 1000.0f);
        const float d = x * x + gs.cnra(g) * e / 1000.0f + gs.bnra(g);
        if (d <= 0.0f) continue;
        const float r = x + std::sqrt(d);
        high = std::max(high, 1000.0f * r * r + widening);
    }
    if (high == -kUnset) {
        fatal(*v.platform, fmt::Line()
                           .text(" The reaction of GEO file ")
                           .text(fmt::trim(fmt::first(v.batch_entry.geo_file(v.isample, g), 40)))
                           .text(" gives no product energy for beam energies up to ")
                           .text(fmt::adjustl_trim(fmt::F(beam_energy_top(e0, 3.0f * amplitude) + gain, 12, 1)))
                           .text(" keV")
                           .str());
    }
    v.detector_setup.emaxfoil(g) = high;
    v.detector_setup.eminfoil(g) = 0.0f;
}

}  // namespace

float fastest_reaction_anra(const Vlkcom& v, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    const float theta = fastest_scattering_angle(v, g);
    const float m1 = gs.mnra(g, 1), m3 = gs.mnra(g, 3), m4 = gs.mnra(g, 4);
    return std::max(gs.anra(g), std::sqrt(m1 * m3) * std::cos(theta) / (m3 + m4));
}

void EMINFOILEMAXFOIL(Vlkcom& v) {
    const int g = v.iong;
    const GeometrySetup& gs = v.geometry_setup;
    const FArray<float, 2>& p = v.geo_params.exp_par;
    // The margin in the data file's channels: summing them leaves the foil grid as it is.
    const float gain = file_gain(v, g), e0 = p(exp_slot::kBeamEnergy, g), fwhm = p(exp_slot::kFwhm, g);
    const float amplitude = v.geo_params.chpar(exp_slot::kBeamEnergy, g);
    const float margin = 3.0f * gain + fwhm;
    DetectorSetup& d = v.detector_setup;
    if (gs.is_nra(g)) {
        reaction_range(v, gain, e0, margin, amplitude);
        return;
    }
    // The fastest particle the fit can give: at the beam energy raised by its amplitude and
    // at the scattering angle of least size within its amplitude.
    if (gs.is_erda(g) || gs.is_rbs(g)) {
        d.eminfoil(g) = 0.0f;
        d.emaxfoil(g) = fastest_factor_in_fit(v, g) * beam_energy_top(e0, amplitude) + margin;
    }
}

float elastic_emin_geo(const DerivedTables& d, const FittedModel& model, int g, float emin_fix) {
    const float e0 = model.geo_params.exp_par(exp_slot::kBeamEnergy, g);
    return std::max(0.0f, d.mindk(g) * d.kmax(g) * e0 + emin_fix);
}

float state_emin_geo(const SampleSetup& setup, const DerivedTables& d, const FittedModel& model, int g) {
    const GeometrySetup& gs = setup.geometry_setup;
    if (!gs.is_rbs(g) && !gs.is_erda(g)) return gs.emin_geo(g);
    return elastic_emin_geo(d, model, g, gs.emin_fix(g));
}

void EMINEDOUT(Vlkcom& v) {
    GeometrySetup& gs = v.geometry_setup;
    for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) {
        if (gs.is_rbs(g) || gs.is_erda(g)) {
            gs.emin_geo(g) = elastic_emin_geo(v.derived_tables, v, g, gs.emin_fix(g));
        } else if (gs.is_nra(g)) {
            const int r = gs.nr_el(g);
            v.isotope_kinematics.fsigfact_fixed(r, 1, g) = true;
            v.isotope_kinematics.flag_calc_el_fixed(r, g) = true;
            // The reaction element's flags reach the derived tables' contributions.
            build_kinematic_tables(v, v, v, g, v.derived_tables);
            gs.emin_geo(g) = gs.emin_fix(g);
        }
    }
}

WholeSpectrumFloor whole_spectrum_floor(const Vlkcom& v, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    const DerivedTables& d = v.derived_tables;
    float mindk = 0;
    for (int j = 1; j <= v.sizing.nels; ++j) {
        for (int k = 1; k <= v.sample_element.nisot(j); ++k) {
            if (d.fsigfact(j, k, g)) mindk = std::min(mindk, d.deltak(j, k, g));
        }
    }
    const float gain = v.geo_params.exp_par(exp_slot::kGain, g);
    WholeSpectrumFloor f;
    f.emin_fix = gs.is_nra(g) ? 0.5f
                              : std::max(0.0f, CHANNEL2E(v, g, 1) - gain - gain * static_cast<float>(gs.nch(g)) / 10);
    f.emin_geo = std::max(0.0f, mindk * d.kmax(g) * v.geo_params.exp_par(exp_slot::kBeamEnergy, g) + f.emin_fix);
    return f;
}

}  // namespace vlk
