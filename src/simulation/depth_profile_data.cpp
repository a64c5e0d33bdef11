#include "simulation/depth_profile_data.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "datamodel/layer_partials.h"
#include "elements/molecule_density.h"
#include "physics/fitted_xsec.h"
#include "platform/run_stop.h"
#include "toolbox/constants.h"
#include "toolbox/format.h"
#include "toolbox/numerics.h"

namespace vlk {
namespace {

constexpr int kMaxPoints = 10000;      // points of the simulated profile
constexpr int kMaxKernel = 500;        // half-width of the resolution kernel, steps

void sensitivity_table(const SpectrumEvaluation& ev, int el, SimsWork& w) {
    const int g = ev.g;
    w.sigma_x.clear();
    w.sigma_y.clear();
    if (ev.model.geo_params.flag_function_data(g)) {
        const FArray<float, 3>& p = ev.model.geo_params.vals_sigma_function;
        for (int i = 0; i <= 100; ++i) {
            const float x = static_cast<float>(i) / 100.0f;
            w.sigma_x.push_back(x);
            w.sigma_y.push_back(std::max(0.0f, p(g, 1, 1) + p(g, 2, 1) * x + p(g, 3, 1) * x * x));
        }
        return;
    }
    const XsecTable& t = ev.setup.xsec_table;
    for (int k = 1; k <= t.nxnr(el, g); ++k) {
        w.sigma_x.push_back(t.xnr(k, el, g));
        w.sigma_y.push_back(xsec_point(ev.setup, ev.model, ev.derived, k, el, g));
    }
    if (w.sigma_x.empty()) {
        w.sigma_x.push_back(0.5f);
        w.sigma_y.push_back(1.0f);
    }
}

// Sensitivity at concentration x: linear between table points, the last point's value
// beyond the table and the first point's below it.
float sensitivity(const SimsWork& w, float x) {
    const auto k = std::upper_bound(w.sigma_x.begin(), w.sigma_x.end(), x) - w.sigma_x.begin();
    const auto n = static_cast<std::ptrdiff_t>(w.sigma_x.size());
    if (k == 0) return w.sigma_y.front();
    if (k == n) return w.sigma_y.back();
    const auto i = static_cast<std::size_t>(k - 1);
    const float x0 = w.sigma_x[i];
    const float y0 = w.sigma_y[i];
    if (!(w.sigma_x[i + 1] > x0)) return y0;  // a table out of order
    return y0 + (x - x0) * (w.sigma_y[i + 1] - y0) / (w.sigma_x[i + 1] - x0);
}

// Mean concentration of every depth cell [depth(j-1), depth(j)] of the layers.
void cell_means(SimsWork& w, const std::vector<float>& t, const std::vector<float>& c, int first, int last) {
    std::size_t layer = 0;
    float top = 0;
    for (int j = first; j <= last; ++j) {
        const float z0 = w.depth[static_cast<std::size_t>(j - 1)];
        const float z1 = w.depth[static_cast<std::size_t>(j)];
        float sum = 0;
        float layer_top = top;
        for (std::size_t L = layer; L < t.size() && layer_top < z1; ++L) {
            const float bottom = layer_top + t[L];
            const float overlap = std::min(z1, bottom) - std::max(z0, layer_top);
            if (overlap > 0.0f) sum += overlap * c[L];
            layer_top = bottom;
        }
        w.signal[static_cast<std::size_t>(j)] = sum / w.step;
        while (layer < t.size() && top + t[layer] <= z1) top += t[layer++];
    }
}

// Simpson weights of a Gaussian of standard deviation sigma over cells of width h: the
// share of the cell itself and of the cells i = 1..U away.
int kernel(float sigma, float h, std::vector<float>& wt) {
    if (!(sigma > 0.0f)) {  // no resolution: the cell keeps its value
        wt.assign(1, 1.0f);
        return 0;
    }
    const int u = std::min(kMaxKernel, count_at_most(kGaussTail * sigma / h, kMaxKernel) + 1);
    const float norm = h / (sigma * kSqrt2Pi);
    const float inv = 1.0f / (2.0f * sigma * sigma);
    auto g = [inv](float x) { return std::exp(-x * x * inv); };
    wt.resize(static_cast<std::size_t>(u) + 1);
    wt[0] = (2.0f / 3.0f * g(0.0f) + 1.0f / 3.0f * g(0.5f * h)) * norm;
    for (int i = 1; i <= u; ++i) {
        const float x = static_cast<float>(i) * h;
        wt[static_cast<std::size_t>(i)] =
            (2.0f / 3.0f * g(x) + 1.0f / 6.0f * (g(x - 0.5f * h) + g(x + 0.5f * h))) * norm;
    }
    return u;
}

void convolve(SimsWork& w, int first, int last) {
    const int n = static_cast<int>(w.depth.size()) - 1;
    std::vector<float> out(w.depth.size(), 0.0f);
    std::vector<float> wt;
    int u = -1;
    for (int p = first; p <= last; ++p) {
        const float y = w.signal[static_cast<std::size_t>(p)];
        if (!(y > 0.0f)) continue;
        if (u < 0 || w.dfwhm != 0.0f)
            u = kernel((w.depth[static_cast<std::size_t>(p)] * w.dfwhm + w.fwhm) / kFwhmPerSigma, w.step, wt);
        out[static_cast<std::size_t>(p)] += y * wt[0];
        for (int i = 1; i <= u; ++i) {
            const float share = y * wt[static_cast<std::size_t>(i)];
            if (p + i <= n) out[static_cast<std::size_t>(p + i)] += share;
            if (p - i >= 1) out[static_cast<std::size_t>(p - i)] += share;
        }
    }
    for (int j = 1; j <= n; ++j) {
        const float x = out[static_cast<std::size_t>(j)];
        w.signal[static_cast<std::size_t>(j)] = x == 0.0f ? 0.0f : w.scale * x * sensitivity(w, x);
    }
}

// Signal of the simulated profile at depth d (nm), linear between points. Outside the
// profile: 0, or with `hold_ends` the value of the nearest end.
float signal_at(const SimsWork& w, float d, bool hold_ends) {
    const int n = static_cast<int>(w.depth.size()) - 1;
    if (n < 1) return 0.0f;
    const float first = w.depth[1];
    const float last = w.depth[static_cast<std::size_t>(n)];
    if (d < first || d > last || n == 1) {
        if (!hold_ends) return n == 1 && d == first ? w.signal[1] : 0.0f;
        return d <= first ? w.signal[1] : w.signal[static_cast<std::size_t>(n)];
    }
    const int j = std::clamp(count_at_most((d - first) / w.step, n) + 1, 1, n - 1);
    const auto i = static_cast<std::size_t>(j);
    const float x0 = w.depth[i];
    return w.signal[i] + (d - x0) * (w.signal[i + 1] - w.signal[i]) / (w.depth[i + 1] - x0);
}

float channel_depth(const SpectrumEvaluation& ev, int k) {
    const int g = ev.g;
    const FArray<float, 2>& p = ev.model.geo_params.exp_par;
    return ev.setup.nrp_xsec.e0_nrp(g, k) * p(exp_slot::kGain, g) + p(exp_slot::kOffset, g);
}

// The signal of channel k: the mean of the simulated signal at the depths of the data file's
// points that the channel averages (its own point when the profile is not averaged), as the
// measured channel is the mean of their values.
float channel_signal(const SpectrumEvaluation& ev, const SimsWork& w, int k, bool hold_ends) {
    const int g = ev.g;
    const FArray<float, 2>& p = ev.model.geo_params.exp_par;
    const NrpXsec& x = ev.setup.nrp_xsec;
    const int f = x.averaging_factor(g);
    float sum = 0.0f;
    for (int i = (k - 1) * f + 1; i <= k * f; ++i)
        sum += signal_at(w, x.e0_nrp_file(g, i) * p(exp_slot::kGain, g) + p(exp_slot::kOffset, g), hold_ends);
    return f == 1 ? sum : sum / static_cast<float>(f);
}

bool profile_output(const SpectrumEvaluation& ev) {
    return ev.work.simulation.flag_final &&
           (ev.run.run_options.point_by_point == 1 || ev.run.batch_entry.sample_option(ev.isample) >= 1);
}

// Thickness in nm of the layers 1..n; a layer without atomic density has none.
std::vector<float> layer_nm(const SpectrumEvaluation& ev, int n) {
    std::vector<float> t;
    for (int L = 1; L <= n; ++L) {
        const float rho = DENS(ev, L);
        if (!(rho > 0.0f)) {
            fatal(" Depth-profile spectrum " + std::to_string(ev.g) + ": layer " + std::to_string(L) +
                  " has no atomic density, so its thickness in nm is unknown."
                  " Please correct the molecule densities");
        }
        t.push_back(layer_thickness(ev, L) / rho);
    }
    return t;
}

void layer_partials(const SpectrumEvaluation& ev, SimsWork& w, int el, const std::vector<float>& t) {
    const int g = ev.g;
    PartialSpectra& ps = ev.partials;
    const int nch = ev.setup.geometry_setup.nch(g);
    for (int e = 1; e <= ev.run.sizing.nels; ++e) {
        for (int L = 1; L <= ev.model.sample.nlay; ++L) {
            ps.b_ijk_lim(g, e, L, 1) = nch;
            ps.b_ijk_lim(g, e, L, 2) = 1;
            for (int k = 1; k <= nch; ++k) ps.b_ijk(g, e, L, k) = 0;
        }
    }
    const bool log_data = ev.setup.geometry_setup.sims_log(g);
    for (int L = 1; L <= static_cast<int>(t.size()); ++L) {
        const float amount = ev.work.depth_slab.amnt(el, L);
        if (!(amount > 0.0f)) continue;
        std::vector<float> c(static_cast<std::size_t>(L), 0.0f);
        c.back() = amount;
        SIMS_CALC(w, std::vector<float>(t.begin(), t.begin() + L), c);
        for (int k = 1; k <= nch; ++k) {
            const float s = channel_signal(ev, w, k, true);
            if (s != 0.0f) {
                ps.b_ijk_lim(g, el, L, 1) = std::min(ps.b_ijk_lim(g, el, L, 1), k);
                ps.b_ijk_lim(g, el, L, 2) = std::max(ps.b_ijk_lim(g, el, L, 2), k);
            }
            ps.b_ijk(g, el, L, k) = log_data ? (s > 0.0f ? std::log(s) : 0.0f) : s;
        }
    }
}

void sample_channels(const SpectrumEvaluation& ev, const SimsWork& w, bool empty) {
    const int g = ev.g;
    SpectrumSet& ss = ev.spectra;
    const bool log_data = ev.setup.geometry_setup.sims_log(g);
    for (int k = 1; k <= ev.setup.geometry_setup.nch(g); ++k) {
        const float s = empty ? 0.0f : channel_signal(ev, w, k, false);
        if (!log_data) {
            ss.totspc(k, g) = s;
            continue;
        }
        // A logarithm exists only for a positive signal.
        ss.sims_log_underflow_flag(k, g) = !(s > 0.0f);
        ss.totspc(k, g) = s > 0.0f ? std::log(s) : 0.0f;
    }
}

// The concentration profile derived from the measured signal, channel by channel, into the
// simulation's final tables. The measured spectrum itself is left as it is.
void note_derived_profile(const SpectrumEvaluation& ev, SimsWork& w, int el) {
    const int g = ev.g;
    const GeometrySetup& gs = ev.setup.geometry_setup;
    const int nch = gs.nch(g);
    const SpectrumSet& ss = ev.spectra;
    std::vector<float> values(static_cast<std::size_t>(nch));
    for (int k = 1; k <= nch; ++k) {
        const float d = ss.data(k, g);
        // The data's own mark: the simulation's flags say where it has no signal.
        const bool linear = !gs.sims_log(g) || ss.sims_data_no_log(k, g);
        values[static_cast<std::size_t>(k - 1)] = linear ? d : std::exp(d);
    }
    SimulationNotes& notes = ev.work.simulation.notes;
    SIMS_TREMLOW(notes, w, values);
    ProfileTable t;
    t.layout = ProfileTable::Layout::derived;
    t.name = fmt::trim(gs.profile_file(g, el));
    t.spectrum = g;
    t.element = el;
    t.columns = 2;
    t.values.reserve(2 * static_cast<std::size_t>(nch));
    for (int k = 1; k <= nch; ++k) {
        t.values.push_back(channel_depth(ev, k));
        t.values.push_back(w.signal[static_cast<std::size_t>(k - 1)]);
    }
    notes.tables.profile(std::move(t));
}

enum class Slope { rising, falling, flat, ambiguous };

Slope slope_of(const std::vector<float>& r) {
    bool rises = false;
    bool falls = false;
    for (std::size_t k = 1; k < r.size(); ++k) {
        rises = rises || r[k] > r[k - 1];
        falls = falls || r[k] < r[k - 1];
    }
    if (rises && falls) return Slope::ambiguous;
    return rises ? Slope::rising : falls ? Slope::falling : Slope::flat;
}

// Concentration whose response is `value`; false when the response is flat where the
// value must be inverted.
bool invert(const SimsWork& w, const std::vector<float>& r, Slope slope, float value, float& conc) {
    const std::vector<float>& x = w.sigma_x;
    const std::size_t n = r.size();
    conc = 0;
    if (value == 0.0f) return true;
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const float lo = std::min(r[k], r[k + 1]);
        const float hi = std::max(r[k], r[k + 1]);
        if (lo < hi && lo <= value && value <= hi) {
            conc = x[k] + (value - r[k]) * (x[k + 1] - x[k]) / (r[k + 1] - r[k]);
            return true;
        }
    }
    // Below the response of the first point of a rising table: proportional to the
    // signal, as for a constant sensitivity, and never negative.
    if (slope == Slope::rising && value < r[0]) {
        conc = r[0] > 0.0f ? x[0] * std::max(value, 0.0f) / r[0] : x[0];
        return true;
    }
    // Otherwise the straight line through the last two points.
    if (r[n - 1] == r[n - 2]) return false;
    const float s = (x[n - 1] - x[n - 2]) / (r[n - 1] - r[n - 2]);
    conc = value * s + (x[n - 2] - r[n - 2] * s);
    return true;
}

}  // namespace

void SIMS_CALC(SimsWork& w, const std::vector<float>& t, const std::vector<float>& c) {
    float total = 0;
    for (float x : t) total += x;
    auto reach = [&w](float z) { return kGaussTail * (w.fwhm + w.dfwhm * z) / kFwhmPerSigma; };
    const int l = count_at_most(reach(0.0f) / w.step, kMaxPoints);
    int a = count_at_most(reach(total) / w.step, kMaxPoints) + 1;
    const int m = count_at_most(total / w.step, kMaxPoints);
    if (a + l + m + 3 > kMaxPoints) a = std::max(0, kMaxPoints - 2 - m - l);
    const int n = std::min(m + l + a + 2, kMaxPoints);
    w.depth.assign(static_cast<std::size_t>(n) + 1, 0.0f);
    w.signal.assign(static_cast<std::size_t>(n) + 1, 0.0f);
    for (int j = 1; j <= n; ++j) w.depth[static_cast<std::size_t>(j)] = static_cast<float>(j - l - 2) * w.step;
    const int last = std::min(n - a + 1, n);
    cell_means(w, t, c, l + 3, last);
    for (int j = 1; j <= n; ++j) w.depth[static_cast<std::size_t>(j)] -= 0.5f * w.step;
    convolve(w, l + 2, last);
}

bool SIMS_TREMLOW(Vlkcom& v, SimsWork& w, const std::vector<float>& values) {
    return SIMS_TREMLOW(v.simulation.notes, w, values);
}

bool SIMS_TREMLOW(SimulationNotes& notes, SimsWork& w, const std::vector<float>& values) {
    const std::size_t n = w.sigma_x.size();
    std::vector<float> r(n);
    for (std::size_t k = 0; k < n; ++k) r[k] = w.sigma_y[k] > 0.0f ? w.sigma_y[k] * w.scale * w.sigma_x[k] : 0.0f;
    w.signal.assign(values.size(), 0.0f);
    const Slope slope = n > 1 ? slope_of(r) : Slope::rising;
    if (slope == Slope::ambiguous) {
        notes.line(fmt::list("SIMS response function ambiguous"));
        return false;
    }
    // One table point is a constant sensitivity: the inverse of the forward signal
    // scale x concentration x sensitivity.
    const float constant = n == 1 ? w.scale * w.sigma_y[0] : 0.0f;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (n == 1 && constant > 0.0f) {
            w.signal[i] = values[i] / constant;
            continue;
        }
        if (n == 1 || slope == Slope::flat || !invert(w, r, slope, values[i], w.signal[i])) {
            notes.message(fmt::list("SIMS response function flat where the measured signal must be"
                                          " inverted: no concentration profile derived"));
            std::fill(w.signal.begin(), w.signal.end(), 0.0f);
            return false;
        }
    }
    return true;
}

void SIMS(const SpectrumEvaluation& ev) {
    const int g = ev.g;
    const GeometrySetup& gs = ev.setup.geometry_setup;
    const int el = gs.sims_el(g);
    const bool newb = layer_partials_on(ev);
    const int nlay = ev.model.sample.nlay;
    if (el == 0) {
        for (int k = 1; k <= gs.nch(g); ++k) {
            ev.spectra.totspc(k, g) = 0;
            if (gs.sims_log(g)) ev.spectra.sims_log_underflow_flag(k, g) = true;
        }
        if (newb)
            for (int e = 1; e <= ev.run.sizing.nels; ++e)
                for (int L = 1; L <= nlay; ++L)
                    for (int k = 1; k <= gs.nch(g); ++k) ev.partials.b_ijk(g, e, L, k) = 0;
        return;
    }
    SimsWork w;
    const FArray<float, 2>& p = ev.model.geo_params.exp_par;
    w.fwhm = p(exp_slot::kFwhm, g);
    w.dfwhm = p(exp_slot::kFwhmSlope, g);
    w.scale = p(exp_slot::kCharge, g);
    sensitivity_table(ev, el, w);
    int deepest = 0;
    for (int L = 1; L <= nlay; ++L)
        if (ev.work.depth_slab.amnt(el, L) > 0.0f) deepest = L;
    const std::vector<float> t = layer_nm(ev, deepest);
    float total = 0;
    for (float x : t) total += x;
    w.step = std::max(0.25f * w.fwhm, 1.1f * total / 10000.0f);
    // Without a step (no layer holds the element, or it has no thickness, and no
    // resolution) the profile is empty.
    const bool empty = deepest == 0 || !(w.step > 0.0f);
    if (newb) layer_partials(ev, w, el, empty ? std::vector<float>{} : t);
    if (!empty) {
        std::vector<float> c;
        for (int L = 1; L <= deepest; ++L) c.push_back(ev.work.depth_slab.amnt(el, L));
        SIMS_CALC(w, t, c);
    }
    sample_channels(ev, w, empty);
    if (profile_output(ev)) note_derived_profile(ev, w, el);
}

void SIMS(Vlkcom& v, int g) { SIMS(spectrum_evaluation(v, g)); }

}  // namespace vlk
