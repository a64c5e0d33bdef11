#include "simulation/gamma_points.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "depth/stopping_lookup.h"
#include "physics/channels.h"
#include "simulation/gamma_recursion.h"
#include "spread/straggling.h"
#include "toolbox/constants.h"
#include "toolbox/format.h"
#include "toolbox/incomplete_gamma.h"
#include "toolbox/numerics.h"
#include "physics/stopping_tables.h"

namespace vlk {
namespace {

float lower_p(float a, float x) {
    float p = 0;
    float q = 0;
    GRATIO(a, x, p, q, 0);
    return p;
}

// Thickness (1e15 at/cm2) below which the probability is `p`; 0 when the inversion fails.
float thickness_at(float a, float b, float p) {
    float x = 0;
    int ierr = 0;
    GAMINV(a, x, -1.0f, p, 1.0f - p, ierr);
    return ierr < 0 ? 0.0f : x / b;
}

// Energy spread (keV FWHM) of element e of spectrum g at beam energy E, from the rows of
// its energy-spread table (energies falling with the row).
float spread_at(const Vlkcom& v, int g, int e, float E) {
    const FArray<float, 4>& d = v.derived_tables.spread;
    const int n = v.depth_tables.depth_npts(g, e);
    if (d(g, e, 1, n) > E) return d(g, e, 2, n);
    for (int k = n; k >= 2; --k)
        if (d(g, e, 1, k) <= E && E <= d(g, e, 1, k - 1)) return 0.5f * (d(g, e, 2, k) + d(g, e, 2, k - 1));
    return d(g, e, 2, 1);
}

// First and last slab of the run of slabs of layer i on the current depth grid.
void layer_slabs(const Vlkcom& v, int i, int& jfirst, int& jlast) {
    const DepthSlab& ds = v.depth_slab;
    jfirst = jlast = 2;
    for (int j = 2; j <= ds.nslab; ++j) {
        if (ds.slab_layer(j) != i) continue;
        jfirst = jlast = j;
        while (jlast < ds.nslab && ds.slab_layer(jlast + 1) == i) ++jlast;
        if (jlast == ds.nslab) jlast = jfirst;
        return;
    }
}

// The thickness step that spectrum g resolves in layer i: the larger of the depth-grid
// step s and the thickness whose energy loss equals the energy spread there.
float resolved_step(const Vlkcom& v, int g, int i, float s) {
    int e1 = 1;
    int e2 = v.sizing.nels;
    TECHNIQUE_EL(v, g, e1, e2);
    int jfirst = 0;
    int jlast = 0;
    layer_slabs(v, i, jfirst, jlast);
    const DepthTables& t = v.depth_tables;
    float S = 0;
    float Sc = 0;
    float W = 0;
    for (int e = 1; e <= v.sizing.nels; ++e) {
        const float amount = v.depth_slab.amnt(e, i);
        const int n = t.depth_npts(g, e);
        if (!(amount > 0.0f) || n <= 2) continue;
        const int i1 = std::min(jfirst, n);
        const int i2 = std::min(jlast, n);
        const float eps = i1 == i2 ? EPSIL(v, g, i1, e) : 0.5f * (EPSIL(v, g, i1, e) + EPSIL(v, g, i2, e));
        const float o = eps * amount;
        S += o;
        const DepthMode mode = t.depth_mode(g, e);
        if (mode >= DepthMode::kComputed && v.derived_tables.flag_calc_el(e, g) && e1 <= e && e <= e2) {
            Sc += o;
            W += o * spread_at(v, g, e, v.depth_slab.EIN(jfirst));
        } else if (mode == DepthMode::kDetector) {
            W += o * v.geo_params.exp_par(exp_slot::kFwhm, g);
        }
    }
    if (Sc > 0.0f && S > 0.0f) s = std::max(s, (W / Sc) / S);
    return s;
}

struct LayerPoints {
    int i;          // layer
    float a, b;     // shape and rate
    float lo, hi;   // thickness range, 1e15 at/cm2
    float p;        // tail probability left out on each side
    std::vector<float> edge;  // edge[0] = lo, edge[1..n] upper edges of the intervals
    bool refined = false;
    int n() const { return static_cast<int>(edge.size()) - 1; }
};

// Splits each of the first intervals into m + 1 when the resolution rule reached its
// largest count, so the steep rise of the distribution near x_lo is sampled finely.
void refine_lower_edges(LayerPoints& L, float dx, float step, int max_points) {
    const int m = std::clamp(count_at_most(dx / step * 0.5f + 0.5f, max_points), 1, max_points);
    const int q = max_points / m;
    std::vector<float> e{L.edge[0]};
    for (int j = 1; j <= q; ++j)
        for (int u = 1; u <= m + 1; ++u)
            e.push_back(L.edge[static_cast<std::size_t>(j - 1)] + static_cast<float>(u) * dx / static_cast<float>(m + 1));
    for (int j = q + 1; j <= L.n(); ++j) e.push_back(L.edge[static_cast<std::size_t>(j)]);
    L.edge = std::move(e);
    L.refined = true;
}

// An interval holding more than 10 % of the probability gets edges inserted at equal
// steps of probability, at most `cap` intervals in all.
void split_heavy_leading_intervals(LayerPoints& L, int cap) {
    float p_prev = L.p;
    int k = 1;
    while (k <= L.n()) {
        const float p_k = lower_p(L.a, L.b * L.edge[static_cast<std::size_t>(k)]);
        const float c = (p_k - p_prev) / 0.1f;
        if (c <= 1.0f) break;
        const int m = std::min(static_cast<int>(c), cap - L.n());
        if (m <= 0) break;
        std::vector<float> inserted;
        for (int u = 1; u <= m; ++u)
            inserted.push_back(thickness_at(L.a, L.b, p_prev + (p_k - p_prev) * static_cast<float>(u) / static_cast<float>(m + 1)));
        L.edge.insert(L.edge.begin() + k, inserted.begin(), inserted.end());
        k += m + 1;
        p_prev = lower_p(L.a, L.b * L.edge[static_cast<std::size_t>(k - 1)]);
    }
}

void drop_duplicate_first_edges(LayerPoints& L) {
    while (L.n() >= 2 && L.edge[2] == L.edge[1]) L.edge.erase(L.edge.begin() + 2);
    if (L.n() >= 2 && L.edge[1] == 0.0f) L.edge[1] = L.edge[2] / 1000.0f;
}

// Edges closer than f steps to the last kept edge whose interval holds less than 5 p are
// removed; the first fifth of the edges and the last edge always stay.
void merge_close_light_intervals(LayerPoints& L, float step, int max_points) {
    const int n = L.n();
    const int q5 = n / 5;
    const float fn = static_cast<float>(n);
    float f = 2.0f;
    if (L.refined) {
        f = 3.0f * std::pow(fn / static_cast<float>(max_points), 1.5f);
    } else if (2 * n > max_points) {
        f = 2.0f * std::pow(fn / static_cast<float>(max_points / 2), 1.5f);
    }
    float last = L.edge[static_cast<std::size_t>(q5)];
    float p_last = lower_p(L.a, L.b * last);
    std::vector<float> kept(L.edge.begin(), L.edge.begin() + q5 + 1);
    for (int k = q5 + 1; k <= n - 1; ++k) {
        const float x = L.edge[static_cast<std::size_t>(k)];
        if (x - last >= f * step) {
            last = x;
            p_last = lower_p(L.a, L.b * x);
            kept.push_back(x);
            continue;
        }
        const float p_k = lower_p(L.a, L.b * x);
        if (p_k - p_last >= 5.0f * L.p) {
            last = x;
            p_last = p_k;
            kept.push_back(x);
        }
    }
    kept.push_back(L.edge[static_cast<std::size_t>(n)]);
    L.edge = std::move(kept);
}

void too_many_combinations(Vlkcom& v, double combinations) {
    static const char* const before[] = {
        "danger WARNING WARNING danger WARNING WARNING WARNING WARNING",
        "WARNING danger WARNING WARNING WARNING danger WARNING WARNING",
        "WARNING WARNING danger WARNING WARNING WARNING WARNING danger",
        "WARNING danger WARNING danger WARNING WARNING WARNING WARNING",
        "WARNING WARNING WARNING danger danger WARNING WARNING WARNING",
        "danger WARNING WARNING WARNING WARNING danger WARNING WARNING",
        "WARNING danger WARNING WARNING WARNING WARNING danger WARNING"};
    static const char* const after[] = {
        "WARNING danger WARNING WARNING WARNING danger WARNING WARNING",
        "WARNING WARNING WARNING danger danger WARNING WARNING WARNING",
        "WARNING WARNING danger WARNING WARNING danger WARNING WARNING",
        "danger WARNING WARNING WARNING WARNING WARNING danger WARNING",
        "WARNING WARNING danger WARNING WARNING WARNING WARNING danger",
        "WARNING danger WARNING WARNING danger WARNING WARNING WARNING",
        "danger WARNING WARNING WARNING WARNING WARNING danger WARNING"};
    Platform& out = *v.platform;
    for (const char* line : before) out.console_write(line);
    out.console_write(" ");
    const auto n = static_cast<std::int64_t>(std::min(combinations, 9.0e18));
    out.console_write(fmt::Line()
                          .text("Each calculation requires ")
                          .i(n, 6)
                          .text(" different functions due to roughness")
                          .str());
    out.console_write("This is going to be extremely slow");
    out.console_write("You should consider imposing Gaussian roughness or less layers with roughness");
    out.console_write(" ");
    for (const char* line : after) out.console_write(line);
    out.console_write("");
}

bool particle_spectrum(const GeometrySetup& gs, int g) {
    return gs.is_rbs(g) || gs.is_erda(g) || gs.is_nra(g) || gs.is_nrp(g);
}

// Points of layer i from the resolution of every spectrum: the largest count any spectrum
// asks for and the finest step. `cap` is the per-layer limit of three or more layers.
void resolution_count(Vlkcom& v, LayerPoints& L, int& cap, int table) {
    GammaThickness& gt = v.gamma_thickness;
    const GeometrySetup& gs = v.geometry_setup;
    const int ng = gt.ngamma_lay;
    const int max_points = v.run_constants.max_gamma_points;
    const float range = L.hi - L.lo;
    const float t = gt.thick0(L.i);
    const float w = v.sample_layer.roughpar(1, L.i);
    for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) {
        float s = state_slab_steps(v, v, v.derived_tables, v, g).sublayer / v.derived_tables.cinc(g);
        int n_g = 1;
        if (particle_spectrum(gs, g)) {
            STRAGGLING(v, g);
            s = resolved_step(v, g, L.i, s);
            const float ratio = s > 0.0f ? range / s : range;
            if (ng < 3) {
                n_g = std::max(count_at_most(ratio, max_points), std::min(3, max_points));
            } else {
                n_g = std::max(count_at_most(ratio, cap), 3);
                cap = std::min(cap, n_g);
            }
        } else if (gs.is_sims(g) || gs.is_pixe(g)) {
            if (ng < 3) {
                const float r = (w / kFwhmPerSigma) / t;
                n_g = r <= 1.0f ? 5 : count_at_most(5.0f * std::max(r, 3.0f) + 0.5f, table);
            } else {
                n_g = std::max(static_cast<int>(std::pow(1001.0f, 1.0f / static_cast<float>(ng))), 3);
            }
        }
        gt.npts_gamma(L.i) = std::min(std::max(gt.npts_gamma(L.i), n_g), table);
        gt.step_gamma(L.i) = std::min(gt.step_gamma(L.i), s);
    }
}

// Product of the points of layers 1..i and of the cap for every gamma layer below i.
double combinations(const Vlkcom& v, int i, int cap) {
    double n = 1;
    for (int k = 1; k <= i; ++k) n *= std::max(v.gamma_thickness.npts_gamma(k), 1);
    for (int k = i + 1; k <= v.sample.nlay; ++k)
        if (v.sample_layer.flag_gamma_thick(k)) n *= cap;
    return n;
}

// Lower and upper regularised incomplete gamma functions P(a, b x) and Q(a, b x); at
// the ends of the axis (x <= 0, x infinite) they are exact.
struct GammaCdf {
    float p, q;
    double f;  // (b x)^a exp(-b x) / Gamma(a + 1) = P(a, b x) - P(a + 1, b x)
};

GammaCdf gamma_cdf(float a, float b, float x) {
    if (!(x > 0.0f)) return {0.0f, 1.0f, 0.0};
    if (std::isinf(x)) return {1.0f, 0.0f, 0.0};
    GammaCdf c{0, 0, 0};
    GRATIO(a, b * x, c.p, c.q, 0);
    const double y = static_cast<double>(b) * static_cast<double>(x);
    const double ad = a;
    c.f = std::exp(ad * std::log(y) - y - std::lgamma(ad + 1.0));
    return c;
}

// Probability between two points, from whichever tail of the distribution keeps its
// digits in single precision.
double probability_between(const GammaCdf& lo, const GammaCdf& hi) {
    return hi.p <= 0.5f ? static_cast<double>(hi.p) - lo.p : static_cast<double>(lo.q) - hi.q;
}

// Thickness of point k: the mean thickness within its interval, so that the probability-
// weighted points keep the layer's mean thickness t = a / b. The interval is the one its
// weight comes from, the first from zero and the last to infinity (the tails go to the end
// points): E[x | u < x < w] = (a / b) (1 - [f(w) - f(u)] / [P(a, b w) - P(a, b u)]). The
// middle of the interval would lie above where the probability is in the long tail, and
// the layer would gain amount. Kept inside the interval against rounding.
float conditional_mean(float a, float b, const GammaCdf& lo, const GammaCdf& hi, float u, float w) {
    const double mass = probability_between(lo, hi);
    const float mid = 0.5f * (u + w);
    if (!(mass > 0.0)) return mid;
    const double x = (static_cast<double>(a) / b) * (1.0 - (hi.f - lo.f) / mass);
    if (!std::isfinite(x)) return mid;
    return static_cast<float>(std::clamp(x, static_cast<double>(u), static_cast<double>(w)));
}

void store_fractions(Vlkcom& v, const LayerPoints& L) {
    GammaThickness& gt = v.gamma_thickness;
    const int n = L.n();
    const float span = L.hi - L.lo;
    gt.npts_gamma(L.i) = n;
    gt.x_gamma_limits(L.i, 0) = L.lo;
    GammaCdf below = gamma_cdf(L.a, L.b, 0.0f);
    for (int k = 1; k <= n; ++k) {
        const float lo = L.edge[static_cast<std::size_t>(k - 1)];
        const float hi = L.edge[static_cast<std::size_t>(k)];
        const GammaCdf above = gamma_cdf(L.a, L.b, k < n ? hi : std::numeric_limits<float>::infinity());
        gt.x_gamma_center(L.i, k) = (conditional_mean(L.a, L.b, below, above, lo, hi) - L.lo) / span;
        gt.x_gamma_limits(L.i, k) = (hi - L.lo) / span;
        below = above;
    }
    gt.x_gamma_limits(L.i, n) = 1.0f;  // the last edge is x_hi itself
    if (n > 1) v.platform->console_write(fmt::list("npts_gamma(ilay)", L.i, n));
}

// One point at the nominal thickness.
void sharp_layer(Vlkcom& v, int i) {
    v.gamma_thickness.npts_gamma(i) = 1;
    v.gamma_thickness.x_gamma_center(i, 1) = 0.5f;
    v.gamma_thickness.x_gamma_limits(i, 1) = 1.0f;
}

void layer_points(Vlkcom& v, int i, int& cap) {
    GammaThickness& gt = v.gamma_thickness;
    const RunConstants& rc = v.run_constants;
    const int table = static_cast<int>(gt.x_gamma_center.ubound(2));
    const int max_points = rc.max_gamma_points;
    const float t = gt.thick0(i);
    const float w = v.sample_layer.roughpar(1, i);
    gt.npts_gamma(i) = 1;
    gt.step_gamma(i) = 1e20f;
    // A layer without a thickness or a width is sharp: one point, weight 1.
    if (!(t > 0.0f) || !(w > 0.0f)) return sharp_layer(v, i);
    LayerPoints L{i, (t / w) * (t / w), 0, 0, 0, rc.gamma_tail_prob, {}};
    L.b = L.a / t;
    gt.alfa_gamma(i) = L.a;
    gt.beta_gamma(i) = L.b;
    gamma_thickness_bounds(L.a, L.b, t, L.p, L.lo, L.hi);
    if (!(L.hi > L.lo)) return sharp_layer(v, i);
    resolution_count(v, L, cap, table);
    const int n = std::max(gt.npts_gamma(i), 1);
    const float dx = (L.hi - L.lo) / static_cast<float>(n);
    for (int k = 0; k <= n; ++k) L.edge.push_back(L.lo + static_cast<float>(k) * dx);
    L.edge[static_cast<std::size_t>(n)] = L.hi;
    if (n == max_points && gt.ngamma_lay < 3 && gt.step_gamma(i) > 0.0f)
        refine_lower_edges(L, dx, gt.step_gamma(i), max_points);
    const double combos = combinations(v, i, cap);
    if (combos >= rc.max_gamma_combinations) {
        too_many_combinations(v, combos);
    } else {
        split_heavy_leading_intervals(L, table);
        drop_duplicate_first_edges(L);
        merge_close_light_intervals(L, gt.step_gamma(i), max_points);
    }
    store_fractions(v, L);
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
    v.gamma_thickness.ngamma_lay = count;
    return count;
}

void CALC_NPTS_GAMMA(Vlkcom& v) {
    const int nlay = v.sample.nlay;
    GammaThickness& gt = v.gamma_thickness;
    SampleLayer& sl = v.sample_layer;
    for (int i = 1; i <= nlay; ++i) gt.thick0(i) = sl.thick(i);
    if (v.sample.force_gauss_roughness) {
        for (int i = 1; i <= nlay; ++i) {
            sl.flag_gamma_thick(i) = false;
            gt.npts_gamma(i) = 1;
        }
        return;
    }
    const int ng = gt.ngamma_lay;
    int cap = ng > 0 ? static_cast<int>(std::pow(static_cast<float>(v.run_constants.max_gamma_combinations + 1),
                                                 1.0f / static_cast<float>(ng)))
                     : 1;
    for (int i = 1; i <= nlay; ++i) {
        if (!sl.flag_gamma_thick(i)) {
            gt.npts_gamma(i) = 1;
            continue;
        }
        layer_points(v, i, cap);
    }
}

}  // namespace vlk
