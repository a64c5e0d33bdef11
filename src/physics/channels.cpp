#include "physics/channels.h"

#include <algorithm>

namespace vlk {

void TECHNIQUE_EL(const Vlkcom& v, int i, int& first, int& last) {
    const GeometrySetup& g = v.geometry_setup;
    if (g.is_rbs(i)) {
        first = 1;
        last = v.sizing.nels;
    } else if (g.is_erda(i)) {
        first = last = g.recoil_el(i);
    } else if (g.is_nra(i) || g.is_nrp(i)) {
        first = last = g.nr_el(i);
    }
}

int foil_grid_point(const Vlkcom& v, int ispec, float e) {
    const DetectorSetup& d = v.detector_setup;
    const int npoints = v.run_constants.nfoil_energies;
    const float x = (e - d.bfoil(ispec)) / d.afoil(ispec) + 0.5f;
    if (!(x >= 1.0f)) return 0;  // also a NaN from an empty grid
    if (x >= static_cast<float>(npoints)) return npoints;
    return static_cast<int>(x);
}

namespace {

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

}  // namespace

void XFINMAX(Vlkcom& v, int ispec) {
    GeometrySetup& g = v.geometry_setup;
    if (g.is_nra(ispec) || g.is_pixe(ispec)) return;
    // Follows the calibration: a fit that moves it rewrites the set-up here.
    v.setup_revision.bump();
    const IsotopeKinematics& kin = v.isotope_kinematics;
    const DetectorSetup& d = v.detector_setup;
    const FArray<float, 2>& p = v.geo_params.exp_par;
    for (int i = 1; i <= v.sizing.nels; ++i) {
        if (!kin.fsigfact(i, 1, ispec)) continue;
        float e = (kin.recoi(i, ispec) + kin.maxdk(i, ispec)) * p(exp_slot::kBeamEnergy, ispec);
        if (d.foil_on(ispec)) e -= d.deltfoil(foil_grid_point(v, ispec, e), ispec);
        const float c = calibration_channel(p(exp_slot::kGain, ispec), p(exp_slot::kOffset, ispec),
                                            p(exp_slot::kQuadratic, ispec), e);
        // A blank ROI line leaves a spectrum without fitting windows: then only its
        // channel count limits the surface channel.
        const int last = g.window_span(ispec).hi;
        g.surface_channel(i, ispec) = std::min(channel_above(c, last), g.nch(ispec));
    }
}

}  // namespace vlk
