#include "simulation/gamma_recursion.h"

#include <algorithm>

#include "simulation/simulation_driver.h"
#include "toolbox/incomplete_gamma.h"

namespace vlk {
namespace {

struct Range {
    int lo;
    int hi;
};

// Channels of spectrum g that the accumulation covers: the ROI window of backscattering,
// recoil and reaction spectra, every channel otherwise.
Range accumulation_range(const Vlkcom& v, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    if (gs.is_rbs(g) || gs.is_erda(g) || gs.is_nra(g)) return {gs.roi_lo(g, 1), gs.roi_hi(g, gs.nroi(g))};
    return {1, gs.nch(g)};
}

// Thickness bounds of layer i (1e15 at/cm2) at the tail probability p on each side; a
// failed inversion gives 0 below and 2 w^2 above.
void thickness_bounds(float a, float b, float t, float p, float& lo, float& hi) {
    float x = 0;
    int ierr = 0;
    GAMINV(a, x, -1.0f, p, 1.0f - p, ierr);
    lo = ierr < 0 ? 0.0f : x / b;
    GAMINV(a, x, -1.0f, 1.0f - p, p, ierr);
    hi = (ierr < 0 ? 2.0f * t : x) / b;
}

float weight_product(const Vlkcom& v) {
    float w = 1;
    for (int l = 1; l <= v.sample.nlay; ++l) w *= v.gamma_thickness.p_thick_lay(l);
    return w;
}

// A PIXE spectrum has line yields instead of channels: the K and L lines are averaged, in
// double precision.
void accumulate_lines(Vlkcom& v, int g, float w) {
    PixeRecords& p = v.pixe_records;
    for (int e = 1; e <= v.sizing.nels; ++e)
        for (int s : kKLLineSlots) {
            const auto k = static_cast<std::size_t>(s);
            p.PIXEFIT_tot(g, e)[k] += static_cast<double>(w) * p.PIXEFIT(g, e)[k];
        }
}

void accumulate(Vlkcom& v, int g, float w) {
    if (v.geometry_setup.is_pixe(g)) {
        accumulate_lines(v, g, w);
        return;
    }
    const Range r = accumulation_range(v, g);
    SpectrumSet& s = v.spectrum_set;
    for (int c = r.lo; c <= r.hi; ++c) s.totspc_tot(c, g) += w * s.totspc(c, g);
    if (!v.geometry_setup.is_rbs(g)) return;
    PartialSpectra& ps = v.partial_spectra;
    for (int e = 1; e <= v.sizing.nels; ++e)
        for (int c = r.lo; c <= r.hi; ++c) ps.partial_tot(e, c, g) += w * ps.partial(e, c, g);
}

void leaf(Vlkcom& v) {
    if (!v.stopping_fit.fitsc_mode) simulate_technique(v);
    accumulate(v, v.iong, weight_product(v));
}

}  // namespace

int INITIALISERECURS(Vlkcom& v) {
    const Sample& smp = v.sample;
    SampleLayer& sl = v.sample_layer;
    const bool on = smp.rough_model(1) != 0 && !smp.force_gauss_roughness;
    int count = 0;
    for (int i = 1; i <= smp.nlay; ++i) {
        const float t = sl.thick(i);
        const float w = sl.roughpar(1, i);
        if (on) v.gamma_thickness.thick0(i) = t;
        sl.flag_gamma_thick(i) = on && (w > t / 5.0f || (smp.force_gamma_roughness && w > 0.0f));
        if (sl.flag_gamma_thick(i)) ++count;
    }
    return count;
}

void INITIALISEVARS_GAMMA_IONG(Vlkcom& v) {
    const int g = v.iong;
    GammaThickness& gt = v.gamma_thickness;
    for (int l = 1; l <= v.sample.nlay; ++l) gt.thick0(l) = v.sample_layer.thick(l);
    if (v.geometry_setup.is_pixe(g)) {
        for (int e = 1; e <= v.sizing.nels; ++e)
            for (int s : kKLLineSlots) v.pixe_records.PIXEFIT_tot(g, e)[static_cast<std::size_t>(s)] = 0;
        return;
    }
    const Range r = accumulation_range(v, g);
    for (int c = r.lo; c <= r.hi; ++c) v.spectrum_set.totspc_tot(c, g) = 0;
    if (v.geometry_setup.is_rbs(g))
        for (int e = 1; e <= v.sizing.nels; ++e)
            for (int c = r.lo; c <= r.hi; ++c) v.partial_spectra.partial_tot(e, c, g) = 0;
}

void RECURSIVECALL_CALC_FUNCTION_IONG(Vlkcom& v, int ilay) {
    if (ilay <= 0) {
        leaf(v);
        return;
    }
    GammaThickness& gt = v.gamma_thickness;
    SampleLayer& sl = v.sample_layer;
    const int i = ilay;
    const float t = gt.thick0(i);
    const float w = sl.roughpar(1, i);
    // At most the points the tables hold; a layer without a width or without a thickness
    // is sharp.
    const int n = std::min(gt.npts_gamma(i), static_cast<int>(gt.x_gamma_center.ubound(2)));
    if (n <= 1 || !(w > 0.0f) || !(t > 0.0f)) {
        gt.p_thick_lay(i) = 1;
        sl.thick(i) = t;
        RECURSIVECALL_CALC_FUNCTION_IONG(v, i - 1);
        return;
    }
    const float a = (t / w) * (t / w);
    const float b = a / t;
    gt.alfa_gamma(i) = a;
    gt.beta_gamma(i) = b;
    float lo = 0;
    float hi = 0;
    thickness_bounds(a, b, t, v.run_constants.gamma_tail_prob, lo, hi);
    // The weight of point k is the probability between the edges of its interval; the
    // tails beyond the bounds go to the first and the last point (C_n = 1).
    float c_prev = 0;
    for (int k = 1; k <= n; ++k) {
        sl.thick(i) = lo + gt.x_gamma_center(i, k) * (hi - lo);
        float c_k = 1;
        if (k < n) {
            float q = 0;
            GRATIO(a, b * (lo + gt.x_gamma_limits(i, k) * (hi - lo)), c_k, q, 0);
        }
        gt.p_thick_lay(i) = c_k - c_prev;
        c_prev = c_k;
        RECURSIVECALL_CALC_FUNCTION_IONG(v, i - 1);
    }
}

void CLOSEVARS_GAMMA_IONG(Vlkcom& v) {
    const int g = v.iong;
    for (int l = 1; l <= v.sample.nlay; ++l) v.sample_layer.thick(l) = v.gamma_thickness.thick0(l);
    if (v.geometry_setup.is_pixe(g)) {
        PixeRecords& p = v.pixe_records;
        for (int e = 1; e <= v.sizing.nels; ++e)
            for (int s : kKLLineSlots)
                p.PIXEFIT(g, e)[static_cast<std::size_t>(s)] = p.PIXEFIT_tot(g, e)[static_cast<std::size_t>(s)];
        return;
    }
    const int n = v.geometry_setup.nch(g);
    for (int c = 1; c <= n; ++c) v.spectrum_set.totspc(c, g) = v.spectrum_set.totspc_tot(c, g);
    if (v.geometry_setup.is_rbs(g))
        for (int e = 1; e <= v.sizing.nels; ++e)
            for (int c = 1; c <= n; ++c) v.partial_spectra.partial(e, c, g) = v.partial_spectra.partial_tot(e, c, g);
}

}  // namespace vlk
