#include "bayes/perturb_comp.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bayes/latent_fit.h"
#include "elements/molecule_density.h"
#include "fit/structure_limits.h"
#include "physics/channels.h"
#include "simulation/simulation_driver.h"

namespace vlk {
namespace {

// Concentrations below this are raised while the latent spectra are built, so that every
// molecule's elements have a latent spectrum in every layer.
constexpr float kLatentFloor = 0.001f;
// Largest step length of a concentration.
constexpr float kMaxConcStep = 0.25f;
// Molecules whose concentration moves less than this per unit trial take no part.
constexpr float kSmallDidj = 1e-5f;
constexpr int kMaxEstimates = 5;

int spectra_of_sample(const Vlkcom& v) { return v.sizing.ngeom(v.isample); }

void flag_all_spectra(Vlkcom& v) {
    for (int g = 1; g <= spectra_of_sample(v); ++g) v.fit_flags.recalc(g) = true;
}

// The spectra the linear model of the latent spectra describes.
bool has_latent_spectra(const GeometrySetup& gs, int g) {
    return !gs.is_pixe(g) && !gs.is_nrp(g) && !gs.is_sims(g);
}

// Concentrations of layer l divided by their sum; all equal when the sum is not positive.
void normalise_layer(Vlkcom& v, int l) {
    FArray<float, 2>& c = v.sample_layer.atconc;
    const int n = v.sizing.nmols;
    float sum = 0;
    for (int q = 1; q <= n; ++q) sum += c(q, l);
    for (int q = 1; q <= n; ++q) c(q, l) = sum > 0.0f ? c(q, l) / sum : 1.0f / static_cast<float>(n);
}

// The limits a changed concentration of layer l is held to.
void limit_layer(Vlkcom& v, int l) {
    const FArray<float, 1>& z = v.sample_layer.thick_int;
    LIMIT_AMNT_LAY(v, l, z(l - 1), z(l));
    if (v.sample.n_mol_d > 0) LIMIT_AMNT_DELTA(v, l);
}

// Raises every concentration below the floor; a layer with a raised one is renormalised.
// True when any was raised.
bool raise_small_concentrations(Vlkcom& v) {
    FArray<float, 2>& c = v.sample_layer.atconc;
    bool any = false;
    for (int l = 1; l <= v.sample.nlay; ++l) {
        bool raised = false;
        for (int q = 1; q <= v.sizing.nmols; ++q) {
            if (c(q, l) < kLatentFloor) {
                c(q, l) = kLatentFloor;
                raised = true;
            }
        }
        if (raised) normalise_layer(v, l);
        any = any || raised;
    }
    return any;
}

// rate(E): change of the atomic fraction of element E in the layer per unit trial change,
// from didj and the molecules' make-up.
void element_rates(const Vlkcom& v, std::vector<double>& rate) {
    const SampleSubmolecule& sub = v.sample_submolecule;
    const FArray<float, 1>& didj = v.sample_layer.didj;
    std::fill(rate.begin(), rate.end(), 0.0);
    for (int q = 1; q <= v.sizing.nmols; ++q) {
        if (!(std::fabs(didj(q)) >= kSmallDidj)) continue;
        for (int s = 1; s <= v.sample_molecule.nsubmol(q); ++s)
            for (int p = 1; p <= sub.nelsubmol(q, s); ++p)
                rate[static_cast<std::size_t>(sub.molcomp_el(q, s, p))] +=
                    static_cast<double>(didj(q)) * sub.molsubcomp(q, s) * sub.molcomp(q, s, p);
    }
}

// One term per fitted channel of every spectrum of the linear model where layer l has a
// latent spectrum of a changing element: residual data - y_lat, derivative the sum over
// the elements of rate(E) b_ijk(k, E, l, c).
void add_channel_terms(Vlkcom& v, int l, const std::vector<double>& rate, LatentSums& s) {
    const GeometrySetup& gs = v.geometry_setup;
    const PartialSpectra& ps = v.partial_spectra;
    const int nels = v.sizing.nels;
    for (int k = 1; k <= spectra_of_sample(v); ++k) {
        if (!has_latent_spectra(gs, k)) continue;
        const ChannelSpan w = gs.window_span(k);
        const int c0 = w.lo + v.synthesis_memory(k).low_shift;
        int lo = w.hi + 1, hi = c0 - 1;
        for (int e = 1; e <= nels; ++e) {
            if (rate[static_cast<std::size_t>(e)] == 0.0 || !ps.layer_el_latent(k, e, l)) continue;
            lo = std::min(lo, std::max(ps.b_ijk_lim(k, e, l, 1), c0));
            hi = std::max(hi, std::min(ps.b_ijk_lim(k, e, l, 2), w.hi));
        }
        for (int c = lo; c <= hi; ++c) {
            double o = 0;
            bool covered = false;
            for (int e = 1; e <= nels; ++e) {
                const double r = rate[static_cast<std::size_t>(e)];
                if (r == 0.0 || !ps.layer_el_latent(k, e, l)) continue;
                if (c < ps.b_ijk_lim(k, e, l, 1) || c > ps.b_ijk_lim(k, e, l, 2)) continue;
                o += r * ps.b_ijk(k, e, l, c);
                covered = true;
            }
            if (!covered) continue;
            s.add(v, v.fit_target.mcmcdata(c, k) - v.spectrum_set.y_lat(c, k), v.fit_target.mcmcvar(c, k),
                  static_cast<float>(o));
        }
    }
}

// One term per measured K-alpha or L-alpha line (yield at least 1) of a changing element in
// every PIXE spectrum: residual measured - simulated, derivative rate(E) times the line's
// derivative with respect to the element's fraction in layer l.
void add_line_terms(Vlkcom& v, int l, const std::vector<double>& rate, LatentSums& s) {
    if (!v.latent.b_ijk_PIXElay.allocated()) return;
    const GeometrySetup& gs = v.geometry_setup;
    for (int k = 1; k <= spectra_of_sample(v); ++k) {
        if (!gs.is_pixe(k)) continue;
        for (int e = 1; e <= v.sizing.nels; ++e) {
            const double r = rate[static_cast<std::size_t>(e)];
            if (r == 0.0) continue;
            const PixeDataRecord& m = v.pixe_records.PIXEDATA(k, e);
            for (int line : {kKa12, kLa12}) {
                const double y = m.pixe_area[line];
                if (!(y >= 1.0)) continue;
                const double sigma = m.pixe_sigma[line];
                const double o = r * v.latent.b_ijk_PIXElay(k, e, l)[line];
                const double d = y - v.spectrum_set.PIXEFIT(k, e)[line];
                s.add(v, static_cast<float>(d), static_cast<float>(sigma * sigma), static_cast<float>(o));
            }
        }
    }
}

// The spectra that the latent spectra do not describe and that are no PIXE spectra:
// resonance scans and depth profiles. Their derivative along a trial change comes from a
// simulation of the trial itself.
bool takes_trial_simulation(const GeometrySetup& gs, int g) { return !gs.is_pixe(g) && !has_latent_spectra(gs, g); }

bool any_trial_spectrum(const Vlkcom& v) {
    for (int g = 1; g <= spectra_of_sample(v); ++g)
        if (takes_trial_simulation(v.geometry_setup, g)) return true;
    return false;
}

// The current state's simulation of every such spectrum, into scratch slot 2 of `partial`
// over its windows.
void simulate_trial_base(Vlkcom& v) {
    const GeometrySetup& gs = v.geometry_setup;
    FArray<float, 3>& part = v.partial_spectra.partial;
    for (int g = 1; g <= spectra_of_sample(v); ++g) {
        if (!takes_trial_simulation(gs, g)) continue;
        CALC_FUNCTION_IONG(v, g);
        const ChannelSpan w = gs.window_span(g);
        for (int c = w.lo; c <= w.hi; ++c) part(2, c, g) = v.spectrum_set.totspc(c, g);
    }
}

// latent_diff(., g) of every such spectrum: the change of each point per unit trial t of
// the concentrations of layer l along didj (DELTAIDELTAJ_MOL), from a simulation of the
// concentrations moved by t didj against the state's simulation in slot 2. The layer's
// concentrations and element fractions are put back.
void trial_derivatives(Vlkcom& v, int l, float t) {
    const GeometrySetup& gs = v.geometry_setup;
    SampleLayer& sl = v.sample_layer;
    const int nmols = v.sizing.nmols;
    FArray<float, 2>& diff = v.fit_target.latent_diff;
    const FArray<float, 3>& part = v.partial_spectra.partial;
    if (t != 0.0f) {
        for (int q = 1; q <= nmols; ++q) sl.atconc(q, l) = sl.didj_wk(q) + t * sl.didj(q);
        MOLLAYERM_LAY(v, l);
    }
    for (int g = 1; g <= spectra_of_sample(v); ++g) {
        if (!takes_trial_simulation(gs, g)) continue;
        const ChannelSpan w = gs.window_span(g);
        if (t == 0.0f) {
            for (int c = w.lo; c <= w.hi; ++c) diff(c, g) = 0.0f;
            continue;
        }
        CALC_FUNCTION_IONG(v, g);
        for (int c = w.lo; c <= w.hi; ++c) diff(c, g) = (v.spectrum_set.totspc(c, g) - part(2, c, g)) / t;
    }
    if (t != 0.0f) {
        for (int q = 1; q <= nmols; ++q) sl.atconc(q, l) = sl.didj_wk(q);
        MOLLAYERM_LAY(v, l);
    }
}

// One term per fitted point of every such spectrum: residual data minus the state's
// simulation, derivative latent_diff.
void add_trial_terms(Vlkcom& v, LatentSums& s) {
    const GeometrySetup& gs = v.geometry_setup;
    const FArray<float, 3>& part = v.partial_spectra.partial;
    for (int g = 1; g <= spectra_of_sample(v); ++g) {
        if (!takes_trial_simulation(gs, g)) continue;
        const int first = gs.roi_lo(g, 1) + v.synthesis_memory(g).low_shift;
        for (int w = 1; w <= gs.nroi(g); ++w) {
            const int lo = w == 1 ? first : std::max(first, gs.roi_lo(g, w));
            for (int c = lo; c <= gs.roi_hi(g, w); ++c)
                s.add(v, v.fit_target.mcmcdata(c, g) - part(2, c, g), v.fit_target.mcmcvar(c, g),
                      v.fit_target.latent_diff(c, g));
        }
    }
}

// The least-squares change u of a concentration x from the sums (s1: d O / v, s2: O / v,
// s3: O^2 / v), kept within [-1, 1] and x + u within [0, 1], and its standard error.
struct Estimate {
    float u = 0;
    float sigma = 0;
    bool sigma_known = true;  // false: the sums carry no standard error
    float curvature_error = 0;  // 1 / sqrt(s3): the error of u alone, when s3 > 0
};

Estimate estimate(const LatentSums& s, float x) {
    Estimate r;
    if (!(s.s3 > 0.0)) return r;
    r.u = std::min(std::max(static_cast<float>(s.s1 / s.s3), -1.0f), 1.0f);
    r.sigma_known = s.standard_error(r.sigma);
    r.curvature_error = static_cast<float>(1.0 / std::sqrt(s.s3));
    if (x + r.u > 1.0f) r.u = 1.0f - x;
    else if (x + r.u < 0.0f) r.u = -x;
    return r;
}

// The step length of a concentration: the standard error, at most kMaxConcStep. When the
// sums carry no standard error (a layer seen in a single point, or with the same derivative
// in every point) the step it had, and when it had none, the error of the change alone,
// 1 / sqrt(s3): a concentration the spectra see is never left without a step.
float step_length(const Estimate& e, float previous) {
    if (e.sigma_known) return std::min(e.sigma, kMaxConcStep);
    if (previous > 0.0f) return previous;
    return std::min(e.curvature_error, kMaxConcStep);
}

bool converged(float u, float t0, float start) {
    const float gap = std::fabs(t0 - u);
    return (std::fabs(u) + std::fabs(t0)) * 0.125f >= gap || u == 0.0f || gap <= 0.01f * std::fabs(start);
}

}  // namespace

void Y_LATENT(Vlkcom& v, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    const PartialSpectra& ps = v.partial_spectra;
    FArray<float, 2>& y = v.spectrum_set.y_lat;
    const ChannelSpan w = gs.window_span(g);
    for (int c = w.lo; c <= w.hi; ++c) y(c, g) = v.spectrum_set.back(c, g);
    int first = 1, last = 0;
    TECHNIQUE_EL(v, g, first, last);
    const int nlay = v.sample.nlay;
    for (int e = first; e <= last; ++e) {
        for (int l = 1; l <= nlay; ++l) {
            if (!ps.layer_el_latent(g, e, l) && l != nlay) continue;
            const float x = v.depth_slab.amnt(e, l);
            if (!(x > 0.0f)) continue;
            const int c1 = std::max(ps.b_ijk_lim(g, e, l, 1), w.lo);
            const int c2 = std::min(ps.b_ijk_lim(g, e, l, 2), w.hi);
            for (int c = c1; c <= c2; ++c) y(c, g) += x * ps.b_ijk(g, e, l, c);
        }
    }
}

void DELTAIDELTAJ_MOL(Vlkcom& v, int m, int l) {
    SampleLayer& sl = v.sample_layer;
    const int n = v.sizing.nmols;
    const float x = sl.atconc(m, l);
    float t = v.latent.lat_trial;
    if (x + t > 1.0f) t = 1.0f - x;
    if (x + t < 0.0f) t = -x;
    v.latent.lat_trial = t;
    if (t == 0.0f) {
        for (int q = 1; q <= n; ++q) sl.didj(q) = 0;
        return;
    }
    for (int q = 1; q <= n; ++q) sl.didj_wk(q) = sl.atconc(q, l);
    sl.atconc(m, l) = std::max(0.0f, x + t);
    normalise_layer(v, l);
    limit_layer(v, l);
    for (int q = 1; q <= n; ++q) {
        sl.didj(q) = (sl.atconc(q, l) - sl.didj_wk(q)) / t;
        sl.atconc(q, l) = sl.didj_wk(q);
    }
}

void CALC_LATENT_COMP_MOL_PIXE(Vlkcom& v, int g) {
    SampleLayer& sl = v.sample_layer;
    LatentState& lat = v.latent;
    const int nels = v.sizing.nels;
    if (v.fit_target.latent_diff.allocated()) v.fit_target.latent_diff.fill(0.0f);
    lat.latent_on = false;
    flag_all_spectra(v);
    const auto store = [&](int k, int i, int slot) {
        for (int line : {kKa12, kLa12})
            if (v.pixe_records.PIXEDATA(g, k).pixe_area[line] >= 1.0)
                lat.PIXERESULTS_nlay(k, i, slot)[line] = v.spectrum_set.PIXEFIT(g, k)[line];
    };
    for (int i = 1; i <= v.sample.nlay; ++i) {
        for (int k = 1; k <= nels; ++k) {
            for (int j = 1; j <= nels; ++j) sl.amnt_old(j) = v.depth_slab.amnt(j, i);
            v.depth_slab.amnt(k, i) += v.depth_slab.amnt(k, i) < 0.5f ? 0.01f : -0.01f;
            float sum = 0;
            for (int j = 1; j <= nels; ++j) sum += v.depth_slab.amnt(j, i);
            for (int j = 1; j <= nels; ++j)
                v.depth_slab.amnt(j, i) = sum > 0.0f ? v.depth_slab.amnt(j, i) / sum : 1.0f / static_cast<float>(nels);
            const float h = v.depth_slab.amnt(k, i) - sl.amnt_old(k);
            CALC_FUNCTION_IONG(v, g);
            store(k, i, 1);
            for (int j = 1; j <= nels; ++j) v.depth_slab.amnt(j, i) = sl.amnt_old(j);
            CALC_FUNCTION_IONG(v, g);
            store(k, i, 2);
            for (int line : {kKa12, kLa12}) {
                const double d = lat.PIXERESULTS_nlay(k, i, 1)[line] - lat.PIXERESULTS_nlay(k, i, 2)[line];
                lat.b_ijk_PIXElay(g, k, i)[line] = h == 0.0f ? 0.0 : d / h;
            }
        }
    }
}

void CALC_LATENT_COMP_MOLAMNT(Vlkcom& v, int l) {
    SampleLayer& sl = v.sample_layer;
    LatentState& lat = v.latent;
    const GeometrySetup& gs = v.geometry_setup;
    const int nmols = v.sizing.nmols;
    RANDOM_NMOLS(v);
    std::vector<double> rate(static_cast<std::size_t>(v.sizing.nels) + 1);
    // Resonance scans and depth profiles: the state's simulation, made again after a
    // molecule's change has been applied.
    const bool trials = any_trial_spectrum(v);
    bool base_current = false;
    for (int i = 1; i <= nmols; ++i) {
        const int m = sl.mol_order(i);
        for (int q = 1; q <= nmols; ++q) sl.didj_wk(q) = sl.atconc(q, l);
        for (int e = 1; e <= v.sizing.nels; ++e) sl.amnt_old(e) = v.depth_slab.amnt(e, l);
        for (int g = 1; g <= spectra_of_sample(v); ++g) {
            if (!has_latent_spectra(gs, g)) continue;
            Y_LATENT(v, g);
        }
        if (trials && !base_current) {
            simulate_trial_base(v);
            base_current = true;
        }
        const float start = sl.atconc(m, l);
        float t = start < 0.5f ? 0.01f : -0.01f;
        float u = 0;
        Estimate est;
        bool done = false;
        for (int n = 0; n < kMaxEstimates && !done; ++n) {
            lat.lat_trial = t;
            DELTAIDELTAJ_MOL(v, m, l);
            const float t0 = lat.lat_trial;
            // The simulated derivative of the first trial serves the later ones: the
            // direction didj changes with the trial only where a limit cuts it.
            if (trials && n == 0) trial_derivatives(v, l, t0);
            element_rates(v, rate);
            LatentSums sums;
            add_line_terms(v, l, rate, sums);
            add_channel_terms(v, l, rate, sums);
            if (trials) add_trial_terms(v, sums);
            est = estimate(sums, sl.atconc(m, l));
            u = est.u;
            if (converged(u, t0, start)) {
                done = true;
            } else {
                t = u;
            }
        }
        if (!done) u = 0;
        lat.lat_trial = u;
        v.mcmc_deltas.dl_atconc(m, l) = u;
        v.mcmc_steps.sl_atconc(m, l) = step_length(est, v.mcmc_steps.sl_atconc(m, l));
        if (lat.latent_apply) {
            sl.atconc(m, l) = std::max(0.0f, sl.atconc(m, l) + u);
            normalise_layer(v, l);
            limit_layer(v, l);
            MOLLAYERM_LAY(v, l);
            if (u != 0.0f) base_current = false;
        }
    }
}

void PERTURBL_COMP(Vlkcom& v) {
    if (!v.partial_spectra.b_ijk.allocated()) return;  // the sample has no latent tables
    SampleLayer& sl = v.sample_layer;
    const int nlay = v.sample.nlay;
    const int nmols = v.sizing.nmols;
    flag_all_spectra(v);
    for (int l = 1; l <= nlay; ++l)
        for (int q = 1; q <= nmols; ++q) sl.wk_atconc(q, l) = sl.atconc(q, l);
    const bool raised = raise_small_concentrations(v);
    v.latent.latent_on = true;
    CALC_FUNCTION(v);
    v.latent.latent_on = false;
    if (raised) {
        for (int l = 1; l <= nlay; ++l)
            for (int q = 1; q <= nmols; ++q) sl.atconc(q, l) = sl.wk_atconc(q, l);
        MOLLAYERM(v);
    }
    RANDOM_NLAY(v);
    for (int i = 1; i <= nlay; ++i) {
        const int l = sl.lay_order(i);
        for (int g = 1; g <= spectra_of_sample(v); ++g) {
            if (!v.geometry_setup.is_pixe(g)) continue;
            CALC_LATENT_COMP_MOL_PIXE(v, g);
        }
        CALC_LATENT_COMP_MOLAMNT(v, l);
    }
    LIMIT(v);
}

}  // namespace vlk
