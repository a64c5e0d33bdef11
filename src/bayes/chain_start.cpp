#include "bayes/chain_start.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fit/recalc.h"
#include "fit/structure_limits.h"
#include "simulation/simulation_driver.h"
#include "physics/fitted_stopping.h"
#include "toolbox/format.h"

namespace vlk {

namespace {

// Trials of one stopping coefficient before its step is taken as it stands: a factor between
// 1.3 and 2 per trial covers at least six decades.
constexpr int kMaxStepTrials = 60;

// The largest relative change, as a factor of at least 1, between two stopping curves over
// the energy indices 20 .. size - 21; points whose reference value is 0 are skipped.
float largest_change(const std::vector<float>& ref, const std::vector<float>& now) {
    float dev = 1.0f;
    const int last = static_cast<int>(ref.size()) - 21;
    for (int i = 20; i <= last; ++i) {
        if (ref[i] == 0.0f) continue;
        const float q = now[i] / ref[i];
        if (q <= 0.0f) return HUGE_VALF;
        dev = std::max(dev, std::max(q, 1.0f / q));
    }
    return dev;
}

void beam_stopping_curve(const Vlkcom& v, std::vector<float>& s) {
    const StoppingFit& sf = v.stopping_fit;
    for (int i = 0; i < static_cast<int>(s.size()); ++i)
        s[i] = stopping_power(v, sf.stop_fit_index, i, sf.stop_fit_geo, 1);
}

// The accepted step s of a coefficient c: 0.5 % .. 50 % of c, at most 100; a coefficient of
// 0 has no relative scale, and a step of 0 would freeze the coefficient.
float limited_step(float s, float c) {
    if (c != 0.0f) {
        if (std::abs(s / c) < 0.005f) s = 0.005f * c;
        if (std::abs(s / c) > 0.5f) s = 0.5f * c;
    }
    if (std::abs(s) > 100.0f) s = 100.0f;
    if (s == 0.0f) s = c != 0.0f ? 0.005f * c : 1e-3f;
    return s;
}

// Every layer becomes ndiv sublayers of equal thickness and the same composition, from the
// deepest layer up so that no layer is overwritten before it is split.
void divide_layers(Vlkcom& v, int ndiv) {
    SampleLayer& sl = v.sample_layer;
    const int nlay = v.sample.nlay;
    for (int l = nlay; l >= 1; --l) {
        const float t = sl.thick(l) / static_cast<float>(ndiv);
        for (int s = ndiv; s >= 1; --s) {
            const int to = (l - 1) * ndiv + s;
            sl.thick(to) = t;
            for (int m = 1; m <= v.sizing.nmols; ++m) sl.atconc(m, to) = sl.atconc(m, l);
        }
    }
}

void prepare_layer_structure(Vlkcom& v) {
    Sample& s = v.sample;
    SampleLayer& sl = v.sample_layer;
    float total = 0.0f;
    for (int l = 1; l <= s.nlay; ++l) total += sl.thick(l);
    sl.thick(s.nlay) = sl.thick(s.nlay) + 0.2f * total;
    fill_depth_grid(v);

    s.layer_limit = v.run_constants.maxlay_fit;
    int ndiv = 1;
    if (!s.roughness_on) {
        const float per_layer = static_cast<float>(v.run_constants.maxlay_fit) / (1.5f * static_cast<float>(s.nlay));
        ndiv = std::clamp(static_cast<int>(per_layer), 1, 2);
        // The sublayers must fit in the layer arrays.
        if (ndiv * s.nlay > v.run_constants.maxlay) ndiv = 1;
    }
    for (int l = 1; l <= s.nlay; ++l)
        s.thick_min = std::min(s.thick_min, (sl.thick(l) / static_cast<float>(ndiv)) / 1.1f);
    v.platform->message(fmt::list("ndivlay ", ndiv, " minlayth ", s.thick_min));
    if (ndiv >= 2) {
        divide_layers(v, ndiv);
        s.nlay = ndiv * s.nlay;
        LIMIT(v);
    }
}

}  // namespace

bool depth_profile_search(const Vlkcom& v) {
    return v.run_options.fit_nlayers == 1 || v.mcmc_settings.bi_search == 1;
}

bool layer_search(const Vlkcom& v) {
    if (depth_profile_search(v)) return false;
    const RunOptions& o = v.run_options;
    return (o.fit_nlayers == 0 && (o.fit_thickness == 1 || o.fit_composition == 1)) ||
           v.mcmc_settings.bi_search == 2;
}

void fill_depth_grid(Vlkcom& v) {
    const int nlay = v.sample.nlay;
    const auto& thick = v.sample_layer.thick;
    auto& xerc = v.mcmc_stats.xerc;
    const int n = kDepthBins / nlay;
    const float fn = static_cast<float>(n);
    float c = 0.0f;
    for (int i = 1; i <= nlay - 1; ++i) {
        for (int j = 1; j <= n; ++j) xerc((i - 1) * n + j) = c + static_cast<float>(j - 1) * thick(i) / fn;
        c += thick(i);
    }
    const float last = thick(nlay);
    const int o = (nlay - 1) * n;
    if (nlay == 1) {
        for (int j = 1; j <= n; ++j) xerc(o + j) = c + static_cast<float>(j - 1) * last / fn;
    } else {
        const int m = n / 3;
        const float t = 3.0f * std::max(thick(nlay - 1), c / static_cast<float>(nlay));
        for (int j = 1; j <= m; ++j) xerc(o + j) = c + static_cast<float>(j - 1) * t / fn;
        c += t / 3.0f;
        for (int j = m + 1; j <= n; ++j)
            xerc(o + j) = c + static_cast<float>(j - m - 1) * last / static_cast<float>(n - m);
    }
    c += last;
    for (int k = 1; k <= kDepthBins - n * nlay; ++k)
        xerc(n * nlay + k) = c + static_cast<float>(k - 1) * last / fn;
}

void MCMC_INI_MCMC(Vlkcom& v) {
    McmcStats& st = v.mcmc_stats;
    Sample& s = v.sample;
    const RunOptions& o = v.run_options;
    v.fit_run.var = 0.005f;
    st.ercount.fill(0.0);
    st.erc.fill(0.0);
    st.erc2.fill(0.0);
    st.cut_states.fill(0.0);
    st.probed_layers = 0;
    st.reach_sum = st.reach_sum2 = 0.0;
    st.whole_layers = any_gamma_layer(v.model());
    // The layers as the chain starts, for the layers no recorded state will see.
    st.start_nlay = s.nlay;
    for (int l = 1; l <= s.nlay; ++l) {
        for (int m = 1; m <= v.sizing.nmols; ++m) st.start_layer(l, m) = v.sample_layer.atconc(m, l);
        st.start_layer(l, v.sizing.nmols + 1) = v.sample_layer.thick(l);
    }
    if (o.fit_composition == 1) {
        st.erc_comp.fill(0.0);
        st.erc2_comp.fill(0.0);
        st.erc_subcomp.fill(0.0);
        st.erc2_subcomp.fill(0.0);
    }
    if (v.fit_flags.moldens_fit_on) {
        st.erc_moldens.fill(0.0);
        st.erc2_moldens.fill(0.0);
    }
    if (o.fit_thickness == 1) {
        SampleMolecule& sm = v.sample_molecule;
        for (int k = 1; k <= s.n_mol_depth; ++k) {
            const int m = sm.mol_depth_list(k);
            if (v.sample_layer.atconc(m, s.nlay) > 0.0f) sm.maxdepth(m) = 100000.0f * sm.maxdepth(m);
        }
    }
    if (depth_profile_search(v)) {
        prepare_layer_structure(v);
    } else if (o.fit_nlayers == 0 || v.mcmc_settings.bi_search == 2) {
        s.layer_limit = s.nlay;
    }
    const StoppingFit& sf = v.stopping_fit;
    if (sf.stop_fitted) {
        st.erc_stop.fill(0.0);
        st.erc2_stop.fill(0.0);
        for (int k = 1; k <= 8; ++k) v.grid_search.dmcoeff(k) = v.fitted_tables.mcoeff_fit(k) / 10.0f;
        DETERMINE_DMCOEFF(v);
    }
    const XsecFit& xf = v.xsec_fit;
    if (xf.xnr_fitted) {
        st.erc_xnr.fill(0.0);
        st.erc2_xnr.fill(0.0);
        for (int j = 1; j <= v.run_constants.maxnr; ++j)
            v.grid_search.dynr(j, xf.xnr_fit_geo) = 0.05f * v.fitted_tables.ynr_fit(j);
    }
    if (s.roughness_on) {
        st.erc_rough.fill(0.0);
        st.erc2_rough.fill(0.0);
        v.sample_layer.mcmrough.fill(0.0f);
        v.sample_layer.mcsrough.fill(0.0f);
    }
    AnnealSchedule& sch = v.run_options.schedule;
    if (o.fit_nlayers == 0) {
        sch.layer_penalty = 0.0f;
        v.fit_run.var = 0.1f;
    }
    v.simulation.layer_penalty_ref = 100.0f - static_cast<float>(s.nlay) * sch.layer_penalty;
}

void DETERMINE_DMCOEFF(Vlkcom& v) {
    const int el = v.stopping_fit.stop_fit_index;
    auto& coeff = v.fitted_tables.mcoeff_fit;
    auto& step = v.grid_search.dmcoeff;
    float c[9];
    for (int k = 1; k <= 8; ++k) c[k] = coeff(k);
    std::vector<float> ref(static_cast<std::size_t>(v.sizing.innstop) + 1);
    std::vector<float> now(ref.size());
    RECALC_STOP(v, el);
    beam_stopping_curve(v, ref);
    for (int k = 1; k <= 8; ++k) step(k) = step(k) * (1.0f + 0.5f * R(v));
    for (int k = 1; k <= 8; ++k) {
        // A step of 0 cannot grow by factors.
        if (step(k) == 0.0f) step(k) = limited_step(0.0f, c[k]);
        // A table too short to compare (41 points at least) leaves the step untuned.
        const int trials = v.sizing.innstop >= 40 ? kMaxStepTrials : 0;
        for (int trial = 1; trial <= trials; ++trial) {
            coeff(k) = c[k] + step(k);
            RECALC_STOP(v, el);
            beam_stopping_curve(v, now);
            const float dev = largest_change(ref, now);
            if (dev > 1.1f) {
                step(k) = step(k) / (1.3f + 0.7f * R(v));
            } else if (dev < 1.025f) {
                step(k) = step(k) * (1.3f + 0.7f * R(v));
            } else {
                break;
            }
        }
        step(k) = limited_step(step(k), c[k]);
        // The next coefficient is tuned against the curve of the fitted coefficients, not
        // one that this coefficient's trial step still moves.
        coeff(k) = c[k];
    }
    for (int k = 1; k <= 8; ++k) coeff(k) = c[k];
    RECALC_STOP(v, el);
}

}  // namespace vlk
