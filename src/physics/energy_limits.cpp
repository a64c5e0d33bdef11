#include "physics/energy_limits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "datamodel/calibration_scale.h"
#include "physics/channels.h"
#include "physics/kinematics.h"
#include "toolbox/format.h"
#include "platform/run_stop.h"

namespace vlk {
namespace {

constexpr float kUnset = 1e30f;
// A bound on the beam energies scanned for a reaction (a beam energy near 0 makes the
// step tiny).
constexpr std::int64_t kMaxScan = 100'000'000;

// Largest isotope spread of the elements with at least one contributing isotope; >= 0.
float largest_isotope_spread(const Vlkcom& v) {
    const int g = v.iong;
    const DerivedTables& ik = v.derived_tables;
    float spread = 0.0f;
    for (int i = 1; i <= v.sizing.nels; ++i) {
        for (int j = 1; j <= v.sample_element.nisot(i); ++j) {
            if (ik.fsigfact(i, j, g)) {
                spread = std::max(spread, ik.maxdk(i, g));
                break;
            }
        }
    }
    return spread;
}

// Range of the reaction-product energies over the scanned beam energies. The fastest product
// sets the top of the grid; the products of every depth leave the sample slower, down to
// nothing where the sample stops them, and reach the foil with any energy in between: the grid
// starts at 0, as for backscattering and recoils. (The slowest product made at the surface is
// no bound on what leaves a thick sample.)
void reaction_range(Vlkcom& v, float gain, float e0, float margin, float amplitude) {
    const int g = v.iong;
    const GeometrySetup& gs = v.geometry_setup;
    const float step = e0 / 100.0f;
    std::int64_t n = 1;
    if (step > 0.0f) {
        const double count = std::floor((3.0 * amplitude + e0 + gain + step) / step);
        n = static_cast<std::int64_t>(std::clamp(count, 0.0, static_cast<double>(kMaxScan)));
    }
    const float widening = margin > 0.0f ? margin : 0.0f;
    float high = -kUnset;
    for (std::int64_t k = 0; k < n; ++k) {
        const float e = static_cast<float>(k) * step;
        const float x = gs.anra(g) * std::sqrt(e / 1000.0f);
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
                           .text(fmt::adjustl_trim(fmt::F(3.0f * amplitude + e0 + gain, 12, 1)))
                           .text(" keV")
                           .str());
    }
    v.detector_setup.emaxfoil(g) = high;
    v.detector_setup.eminfoil(g) = 0.0f;
}

}  // namespace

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
    const float spread = largest_isotope_spread(v);
    if (gs.is_erda(g)) {
        d.eminfoil(g) = 0.0f;
        d.emaxfoil(g) =
            (spread + v.derived_tables.recoi(gs.recoil_el(g), g)) * (e0 + amplitude) + margin;
    } else if (gs.is_rbs(g)) {
        d.eminfoil(g) = 0.0f;
        // Doubly scattered particles may reach the detector with up to the beam energy.
        const float k = v.ds_setup.ds_on(g) ? 1.0f : spread + v.derived_tables.kmax(g);
        d.emaxfoil(g) = k * (e0 + amplitude) + margin;
    }
}

void EMINEDOUT(Vlkcom& v) {
    GeometrySetup& gs = v.geometry_setup;
    for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) {
        if (gs.is_rbs(g) || gs.is_erda(g)) {
            const float e0 = v.geo_params.exp_par(exp_slot::kBeamEnergy, g);
            const DerivedTables& d = v.derived_tables;
            gs.emin_geo(g) = std::max(0.0f, d.mindk(g) * d.kmax(g) * e0 + gs.emin_fix(g));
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
