#include "simulation/gamma_recursion.h"

#include <algorithm>
#include <functional>

#include "datamodel/layer_partials.h"
#include "elements/molecule_density.h"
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
Range accumulation_range(const GeometrySetup& gs, int g) {
    if (gs.is_rbs(g) || gs.is_erda(g) || gs.is_nra(g)) {
        const ChannelSpan w = gs.window_span(g);
        return {w.lo, w.hi};
    }
    return {1, gs.nch(g)};
}

// Elements whose layer partial spectra spectrum g keeps; empty for PIXE and unknown kinds.
Range technique_elements(const SampleObjective& ob, int g) {
    const GeometrySetup& gs = ob.setup.geometry_setup;
    if (gs.is_sims(g)) return {gs.sims_el(g), gs.sims_el(g)};
    if (gs.is_nrp(g) || gs.is_nra(g)) return {gs.nr_el(g), gs.nr_el(g)};
    if (gs.is_erda(g)) return {gs.recoil_el(g), gs.recoil_el(g)};
    if (gs.is_rbs(g)) return {1, ob.run.sizing.nels};
    return {1, 0};
}

bool channel_technique(const GeometrySetup& gs, int g) {
    return gs.is_sims(g) || gs.is_nrp(g) || gs.is_erda(g) || gs.is_nra(g) || gs.is_rbs(g);
}

bool is_backscattering(const GeometrySetup& gs, int g) {
    return gs.is_rbs(g) && !gs.is_sims(g) && !gs.is_nrp(g) && !gs.is_pixe(g) && !gs.is_erda(g) && !gs.is_nra(g);
}

// The element spectra of a backscattering spectrum are made by the final synthesis only;
// any other synthesis leaves them as they are (the Markov chain keeps the spectra of its
// side simulations there), so the thickness points average them only then.
bool element_spectra_made(const SampleObjective& ob, int g) {
    return ob.work.simulation.flag_final && is_backscattering(ob.setup.geometry_setup, g);
}

bool keeps_layer_partials(const SampleObjective& ob) {
    return layer_partials_on(ob.spectrum(0)) && ob.partials.b_ijk_tot.allocated();
}

float weight_product(const SampleObjective& ob) {
    float w = 1;
    for (int l = 1; l <= ob.model.sample.nlay; ++l) w *= ob.work.gamma_thickness.p_thick_lay(l);
    return w;
}

void accumulate_layer_partials(const PartialSpectra& a, const SampleObjective& to, int g, float w, Range r) {
    PartialSpectra& ps = to.partials;
    const Range els = technique_elements(to, g);
    for (int e = std::max(els.lo, 1); e <= els.hi; ++e) {
        for (int l = 1; l <= to.model.sample.nlay; ++l) {
            ps.b_ijk_tot_lim(g, e, l, 1) = std::min(ps.b_ijk_tot_lim(g, e, l, 1), a.b_ijk_lim(g, e, l, 1));
            ps.b_ijk_tot_lim(g, e, l, 2) = std::max(ps.b_ijk_tot_lim(g, e, l, 2), a.b_ijk_lim(g, e, l, 2));
            for (int c = r.lo; c <= r.hi; ++c) ps.b_ijk_tot(g, e, l, c) += w * a.b_ijk(g, e, l, c);
        }
    }
}

// One layer of the recursion: every thickness point of layer i with its weight, then the
// layers above it through `next`. The points go into the work thicknesses the synthesis
// reads while the recursion runs; the model keeps its thickness.
template <class Next>
void layer_level(const SampleObjective& ob, int i, Next next) {
    GammaThickness& gt = ob.work.gamma_thickness;
    const float t = gt.thick0(i);
    const float w = ob.model.sample_layer.roughpar(1, i);
    // At most the points the tables hold; a layer without a width or without a thickness
    // is sharp.
    const int n = std::min(gt.npts_gamma(i), static_cast<int>(gt.x_gamma_center.ubound(2)));
    if (n <= 1 || !(w > 0.0f) || !(t > 0.0f)) {
        gt.p_thick_lay(i) = 1;
        gt.thick_point(i) = t;
        next(i - 1);
        return;
    }
    const float a = (t / w) * (t / w);
    const float b = a / t;
    gt.alfa_gamma(i) = a;
    gt.beta_gamma(i) = b;
    float lo = 0;
    float hi = 0;
    gamma_thickness_bounds(a, b, t, ob.run.run_constants.gamma_tail_prob, lo, hi);
    // The weight of point k is the probability between the edges of its interval; the
    // tails beyond the bounds go to the first and the last point (C_n = 1).
    float c_prev = 0;
    for (int k = 1; k <= n; ++k) {
        gt.thick_point(i) = lo + gt.x_gamma_center(i, k) * (hi - lo);
        float c_k = 1;
        if (k < n) {
            float q = 0;
            GRATIO(a, b * (lo + gt.x_gamma_limits(i, k) * (hi - lo)), c_k, q, 0);
        }
        gt.p_thick_lay(i) = c_k - c_prev;
        c_prev = c_k;
        next(i - 1);
    }
}

}  // namespace

void gamma_thickness_bounds(float a, float b, float t, float p, float& lo, float& hi) {
    float x = 0;
    int ierr = 0;
    GAMINV(a, x, -1.0f, p, 1.0f - p, ierr);
    lo = ierr < 0 ? 0.0f : x / b;
    GAMINV(a, x, -1.0f, 1.0f - p, p, ierr);
    hi = (ierr < 0 ? 2.0f * t : x) / b;
}

void INITIALISEVARS_GAMMA_IONG(const SampleObjective& ob, int g) {
    const GeometrySetup& gs = ob.setup.geometry_setup;
    GammaThickness& gt = ob.work.gamma_thickness;
    SpectrumSet& s = ob.spectra;
    for (int l = 1; l <= ob.model.sample.nlay; ++l) gt.thick0(l) = gt.thick_point(l) = ob.model.sample_layer.thick(l);
    gt.points_on = true;
    if (gs.is_pixe(g) && !gs.is_sims(g) && !gs.is_nrp(g)) {
        for (int e = 1; e <= ob.run.sizing.nels; ++e)
            for (int k : kKLLineSlots) s.PIXEFIT_tot(g, e)[static_cast<std::size_t>(k)] = 0;
        return;
    }
    if (!channel_technique(gs, g)) return;
    const Range r = accumulation_range(gs, g);
    for (int c = r.lo; c <= r.hi; ++c) s.totspc_tot(c, g) = 0;
    PartialSpectra& ps = ob.partials;
    if (element_spectra_made(ob, g))
        for (int e = 1; e <= ob.run.sizing.nels; ++e)
            for (int c = r.lo; c <= r.hi; ++c) ps.partial_tot(e, c, g) = 0;
    if (!keeps_layer_partials(ob)) return;
    const Range els = technique_elements(ob, g);
    for (int e = std::max(els.lo, 1); e <= els.hi; ++e) {
        for (int l = 1; l <= ob.model.sample.nlay; ++l) {
            ps.b_ijk_tot_lim(g, e, l, 1) = gs.nch(g);
            ps.b_ijk_tot_lim(g, e, l, 2) = 1;
            for (int c = r.lo; c <= r.hi; ++c) ps.b_ijk_tot(g, e, l, c) = 0;
        }
    }
}

void for_each_thickness_combination(const SampleObjective& ob, int ilay, const std::function<void(float)>& leaf) {
    if (ilay > 0) {
        layer_level(ob, ilay, [&ob, &leaf](int below) { for_each_thickness_combination(ob, below, leaf); });
        return;
    }
    leaf(weight_product(ob));
}

namespace {

void accumulate_thickness_point(const SpectrumSet& a, const PartialSpectra& p, const SampleObjective& to, int g,
                                float w) {
    const GeometrySetup& gs = to.setup.geometry_setup;
    SpectrumSet& s = to.spectra;
    if (gs.is_pixe(g) && !gs.is_sims(g) && !gs.is_nrp(g)) {
        for (int e = 1; e <= to.run.sizing.nels; ++e)
            for (int slot : kKLLineSlots) {
                const auto k = static_cast<std::size_t>(slot);
                s.PIXEFIT_tot(g, e)[k] += static_cast<double>(w) * a.PIXEFIT(g, e)[k];
            }
        return;
    }
    if (!channel_technique(gs, g)) return;
    const Range r = accumulation_range(gs, g);
    if (keeps_layer_partials(to)) accumulate_layer_partials(p, to, g, w, r);
    for (int c = r.lo; c <= r.hi; ++c) s.totspc_tot(c, g) += w * a.totspc(c, g);
    if (!element_spectra_made(to, g)) return;
    PartialSpectra& ps = to.partials;
    for (int e = 1; e <= to.run.sizing.nels; ++e)
        for (int c = r.lo; c <= r.hi; ++c) ps.partial_tot(e, c, g) += w * p.partial(e, c, g);
}

// While the recursion runs the synthesis reads the work thicknesses; once it has ended,
// however (a failure inside it included), the model's again.
class ThicknessPointsEnd {
public:
    explicit ThicknessPointsEnd(GammaThickness& gt) : gt_(gt) {}
    ~ThicknessPointsEnd() { gt_.points_on = false; }
    ThicknessPointsEnd(const ThicknessPointsEnd&) = delete;
    ThicknessPointsEnd& operator=(const ThicknessPointsEnd&) = delete;

private:
    GammaThickness& gt_;
};

}  // namespace

void simulate_thickness_point(const SampleObjective& ob, int g, const StateSteps& steps) {
    const bool fitsc = ob.setup.stopping_fit.fitsc_mode;
    // The noise is drawn on the average, not on the points (simulate_thickness_points).
    if (g > 0) {
        if (!fitsc) synthesis_with_steps(ob, g, steps, false);
        return;
    }
    // The thickness points change the inclusion densities: the compositions follow them.
    MOLLAYERM(ob.spectrum(0));
    if (fitsc) return;
    const int ngeom = ob.run.sizing.ngeom(ob.isample);
    for (int j = 1; j <= ngeom; ++j) synthesis_with_steps(ob, j, steps, false);
}

void accumulate_thickness_points(const SpectrumSet& spectra, const PartialSpectra& partials, const SampleObjective& to,
                                 int g, float w) {
    if (g > 0) {
        accumulate_thickness_point(spectra, partials, to, g, w);
        return;
    }
    const int ngeom = to.run.sizing.ngeom(to.isample);
    for (int j = 1; j <= ngeom; ++j) accumulate_thickness_point(spectra, partials, to, j, w);
}

void RECURSIVECALL_CALC_FUNCTION_IONG(const SampleObjective& ob, int g, int ilay, const StateSteps& steps) {
    for_each_thickness_combination(ob, ilay, [&ob, &steps, g](float w) {
        simulate_thickness_point(ob, g, steps);
        accumulate_thickness_points(ob.spectra, ob.partials, ob, g, w);
    });
}

void RECURSIVECALL_CALC_FUNCTION(const SampleObjective& ob, int ilay, const StateSteps& steps) {
    RECURSIVECALL_CALC_FUNCTION_IONG(ob, 0, ilay, steps);
}

void CLOSEVARS_GAMMA_IONG(const SampleObjective& ob, int g) {
    const GeometrySetup& gs = ob.setup.geometry_setup;
    SpectrumSet& s = ob.spectra;
    ob.work.gamma_thickness.points_on = false;
    if (gs.is_pixe(g) && !gs.is_sims(g) && !gs.is_nrp(g)) {
        for (int e = 1; e <= ob.run.sizing.nels; ++e)
            for (int slot : kKLLineSlots) {
                const auto k = static_cast<std::size_t>(slot);
                s.PIXEFIT(g, e)[k] = s.PIXEFIT_tot(g, e)[k];
            }
        return;
    }
    if (!channel_technique(gs, g)) return;
    const int n = gs.nch(g);
    for (int c = 1; c <= n; ++c) s.totspc(c, g) = s.totspc_tot(c, g);
    PartialSpectra& ps = ob.partials;
    if (element_spectra_made(ob, g))
        for (int e = 1; e <= ob.run.sizing.nels; ++e)
            for (int c = 1; c <= n; ++c) ps.partial(e, c, g) = ps.partial_tot(e, c, g);
    if (!keeps_layer_partials(ob)) return;
    const Range r = accumulation_range(gs, g);
    const Range els = technique_elements(ob, g);
    for (int e = std::max(els.lo, 1); e <= els.hi; ++e) {
        for (int l = 1; l <= ob.model.sample.nlay; ++l) {
            for (int c = r.lo; c <= r.hi; ++c) ps.b_ijk(g, e, l, c) = ps.b_ijk_tot(g, e, l, c);
            ps.b_ijk_lim(g, e, l, 1) = ps.b_ijk_tot_lim(g, e, l, 1);
            ps.b_ijk_lim(g, e, l, 2) = ps.b_ijk_tot_lim(g, e, l, 2);
        }
    }
}

void simulate_thickness_points(const SampleObjective& ob, int g, const StateSteps& steps) {
    const ThicknessPointsEnd end(ob.work.gamma_thickness);
    const int first = g > 0 ? g : 1;
    const int last = g > 0 ? g : ob.run.sizing.ngeom(ob.isample);
    for (int j = first; j <= last; ++j) INITIALISEVARS_GAMMA_IONG(ob, j);
    const bool threaded = steps.thickness_points_in_threads && steps.thickness_points_in_threads(g);
    if (!threaded) RECURSIVECALL_CALC_FUNCTION_IONG(ob, g, ob.model.sample.nlay, steps);
    for (int j = first; j <= last; ++j) CLOSEVARS_GAMMA_IONG(ob, j);
    // The spectra as they are handed out receive their noise, spectrum by spectrum.
    if (steps.noise && !ob.setup.stopping_fit.fitsc_mode)
        for (int j = first; j <= last; ++j) steps.noise(j);
}

}  // namespace vlk
