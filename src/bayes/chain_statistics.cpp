#include "bayes/chain_statistics.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "bayes/chain_start.h"
#include "physics/fitted_stopping.h"
#include "simulation/probed_depth.h"
#include "simulation/simulation_driver.h"

namespace vlk {

namespace {

template <class Sum>
void add(Sum& sum, Sum& sum2, float x, auto... at) {
    const double d = static_cast<double>(x);
    sum(at...) += d;
    sum2(at...) += d * d;
}

void add_compositions(Vlkcom& v) {
    const MoleculeFitList& fl = v.molecule_fit_list;
    const SampleMolecule& sm = v.sample_molecule;
    const SampleSubmolecule& ss = v.sample_submolecule;
    McmcStats& st = v.mcmc_stats;
    for (int k = 1; k <= fl.nfitcomp; ++k) {
        const int i = fl.fitcomp_mol(k);
        for (int j = 1; j <= sm.nsubmol(i); ++j)
            for (int p = 1; p <= ss.nelsubmol(i, j); ++p) add(st.erc_comp, st.erc2_comp, ss.molcomp(i, j, p), i, j, p);
    }
    for (int k = 1; k <= fl.nfitsub; ++k) {
        const int i = fl.fitsub_mol(k);
        for (int j = 1; j <= sm.nsubmol(i); ++j) add(st.erc_subcomp, st.erc2_subcomp, ss.molsubcomp(i, j), i, j);
    }
}

void add_densities(Vlkcom& v) {
    const MoleculeFitList& fl = v.molecule_fit_list;
    McmcStats& st = v.mcmc_stats;
    for (int k = 1; k <= fl.nfitdens; ++k) {
        const int i = fl.fitdens_mol(k);
        for (int q = 1; q <= fl.fitdens_n(k); ++q) {
            const int j = fl.fitdens_sub(k, q);
            add(st.erc_moldens, st.erc2_moldens, v.sample_submolecule.moldens(i, j), i, j);
        }
    }
}

// Each bin takes the composition of the layer at its depth: the walk moves to the next layer
// when the bottom of the current one lies above the bin (at most one layer per bin), and
// stops below the last layer.
void add_depth_profile(Vlkcom& v) {
    const SampleLayer& sl = v.sample_layer;
    McmcStats& st = v.mcmc_stats;
    const int nlay = v.sample.nlay;
    int l = 1;
    float bottom = sl.thick(1);
    for (int b = 1; b <= kDepthBins; ++b) {
        if (bottom < st.xerc(b)) {
            ++l;
            if (l > nlay) break;
            bottom += sl.thick(l);
        }
        st.ercount(b) += 1.0;
        for (int m = 1; m <= v.sizing.nmols; ++m) add(st.erc, st.erc2, sl.atconc(m, l), b, m);
    }
}

// The totals of a state hold the amounts down to `depth`, the deepest depth its spectra
// probe: a layer reaching below that depth counts only down to it, a layer below it
// nothing. The depth is summed with them.
void add_layers(Vlkcom& v, float depth) {
    const SampleLayer& sl = v.sample_layer;
    McmcStats& st = v.mcmc_stats;
    const int nmols = v.sizing.nmols;
    const int nlay = v.sample.nlay;
    const std::vector<float> part = probed_thicknesses(v.model(), depth);
    const int probed = layers_within(v.model(), depth);
    double bottom = 0.0;
    for (int l = 1; l <= nlay; ++l) {
        bottom += static_cast<double>(sl.thick(l));
        // Below the depth in this state, in part or whole: seen in other states, the layer
        // is measured only partly over the chain.
        if (part[static_cast<std::size_t>(l)] < sl.thick(l)) st.cut_states(l) += 1.0;
    }
    for (int m = 1; m <= nmols; ++m) {
        double amount = 0.0;
        for (int l = 1; l <= nlay; ++l) {
            add(st.erc, st.erc2, sl.atconc(m, l), l, m);
            amount += static_cast<double>(part[static_cast<std::size_t>(l)]) * static_cast<double>(sl.atconc(m, l));
        }
        st.erc(kSampleTotalsRow, m) += amount;
        st.erc2(kSampleTotalsRow, m) += amount * amount;
    }
    const double reach = std::min(static_cast<double>(depth), bottom);
    st.reach_sum += reach;
    st.reach_sum2 += reach * reach;
    st.probed_layers = std::max(st.probed_layers, probed);
    for (int l = 1; l <= nlay; ++l) add(st.erc, st.erc2, sl.thick(l), l, nmols + 1);
}

void add_roughness(Vlkcom& v) {
    Sample& s = v.sample;
    McmcStats& st = v.mcmc_stats;
    if (s.rough_code(1) == 1) s.rough_slots(1) = s.nlay;
    for (int p = 1; p <= 3; ++p) {
        if (s.rough_code(p) != 1) continue;
        for (int l = 1; l <= s.rough_slots(p); ++l)
            add(st.erc_rough, st.erc2_rough, v.sample_layer.roughpar(p, l), p, l);
    }
}

}  // namespace

void ERMEDAV(Vlkcom& v) {
    // A chain that started from layers of gamma-distributed thickness keeps every layer
    // whole in the totals of every state: it needs no depth.
    const bool layers = !depth_profile_search(v) && layer_search(v) && !v.mcmc_stats.whole_layers;
    ERMEDAV(v, layers ? state_probed_depth(v) : std::numeric_limits<float>::infinity());
}

void ERMEDAV(Vlkcom& v, float probed_depth) {
    McmcStats& st = v.mcmc_stats;
    if (v.run_options.fit_composition == 1) add_compositions(v);
    if (v.fit_flags.moldens_fit_on) add_densities(v);
    if (depth_profile_search(v)) {
        add_depth_profile(v);
    } else if (layer_search(v)) {
        add_layers(v, probed_depth);
    }
    const StoppingFit& sf = v.stopping_fit;
    if (sf.stop_fitted) {
        for (int i = 1; i <= v.sizing.innstop; ++i)
            add(st.erc_stop, st.erc2_stop, stopping_power(v, sf.stop_fit_index, i, sf.stop_fit_geo, 1), i);
    }
    const XsecFit& xf = v.xsec_fit;
    if (xf.xnr_fitted) {
        const int n = v.xsec_table.nxnr(xf.xnr_fit_el, xf.xnr_fit_geo);
        for (int i = 1; i <= n; ++i) add(st.erc_xnr, st.erc2_xnr, v.fitted_tables.ynr_fit(i), i);
    }
    if (v.sample.roughness_on) add_roughness(v);
}

}  // namespace vlk
