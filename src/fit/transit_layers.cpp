// Moves of the number of layers: a merge of two neighbouring layers, a split of one layer, the
// insertion of a thin layer between two neighbours, and the insertion of a layer just above a
// substrate. A layer travels with its thickness, its molecule concentrations and the two
// Markov-chain step lengths that belong to it. Nothing is clamped here; the caller runs LIMIT
// next.
#include <algorithm>
#include <cmath>

#include "fit/transit.h"

namespace vlk {

namespace {

// Copies layer `from` (thickness, concentrations, their step lengths) to slot `to`.
void copy_layer(Vlkcom& v, int from, int to) {
    SampleLayer& sl = v.sample_layer;
    McmcSteps& st = v.mcmc_steps;
    sl.thick(to) = sl.thick(from);
    st.sl_thick(to) = st.sl_thick(from);
    for (int m = 1; m <= v.sizing.nmols; ++m) {
        sl.atconc(m, to) = sl.atconc(m, from);
        st.sl_atconc(m, to) = st.sl_atconc(m, from);
    }
}

// A step length that belongs to a thickness, scaled with its layer from `before` to `after`;
// kept as it is when the layer had no thickness to scale from.
float scaled_step(float step, float after, float before) { return before != 0.0f ? step * after / before : step; }

// Layers k and k+1 become one: thickness-weighted means of the concentrations and step lengths
// (plain means when both layers are empty), a present all-or-nothing molecule takes the whole
// layer, and the layers below move up.
void merge_layers(Vlkcom& v, int k) {
    Sample& sa = v.sample;
    SampleLayer& sl = v.sample_layer;
    McmcSteps& st = v.mcmc_steps;
    const float t1 = sl.thick(k), t2 = sl.thick(k + 1);
    const float total = t1 + t2;
    auto mean = [&](float a, float b) { return total != 0.0f ? (a * t1 + b * t2) / total : (a + b) / 2.0f; };
    sa.nlay = sa.nlay - 1;
    v.fit_run.nlay_changed = true;
    st.sl_thick(k) = mean(st.sl_thick(k), st.sl_thick(k + 1));
    const int nmols = v.sizing.nmols;
    for (int m = 1; m <= nmols; ++m) {
        sl.atconc(m, k) = mean(sl.atconc(m, k), sl.atconc(m, k + 1));
        st.sl_atconc(m, k) = mean(st.sl_atconc(m, k), st.sl_atconc(m, k + 1));
    }
    for (int i = 1; i <= sa.n_mol_d; ++i) {
        const int d = v.sample_molecule.mol_d_list(i);
        if (sl.atconc(d, k) > 0.0f) {
            for (int m = 1; m <= nmols; ++m) sl.atconc(m, k) = m == d ? 1.0f : 0.0f;
            break;
        }
    }
    sl.thick(k) = total;
    for (int j = k + 1; j <= sa.nlay; ++j) copy_layer(v, j + 1, j);
}

// Layer k (of n before the move) cut in two at a random point; both parts keep its composition.
void split_layer(Vlkcom& v, int n) {
    Sample& sa = v.sample;
    SampleLayer& sl = v.sample_layer;
    McmcSteps& st = v.mcmc_steps;
    const int k = static_cast<int>(R(v) * static_cast<float>(n - 1)) + 1;
    sa.nlay = n + 1;
    v.fit_run.nlay_changed = true;
    for (int j = n; j >= k; --j) copy_layer(v, j, j + 1);
    const float t = sl.thick(k);
    const float u = R(v);
    sl.thick(k) = std::max(t - u * t, sa.thick_min);
    sl.thick(k + 1) = std::max(u * t, sa.thick_min);
    st.sl_thick(k) = scaled_step(st.sl_thick(k), sl.thick(k), t);
    st.sl_thick(k + 1) = scaled_step(st.sl_thick(k + 1), sl.thick(k + 1), t);
}

// A thin layer inserted between two neighbours (of n layers before the move), with their mean
// composition; it takes its thickness half from each neighbour.
void insert_layer(Vlkcom& v, int n) {
    Sample& sa = v.sample;
    SampleLayer& sl = v.sample_layer;
    McmcSteps& st = v.mcmc_steps;
    const int a = static_cast<int>(R(v) * static_cast<float>(n - 2)) + 1;
    sa.nlay = n + 1;
    v.fit_run.nlay_changed = true;
    for (int j = n; j >= a + 1; --j) copy_layer(v, j, j + 1);
    const int b = a + 2;
    const int thinner = sl.thick(b) < sl.thick(a) ? b : a;
    const float u = R(v);
    const float d = std::max((0.01f + 0.49f * u * u) * sl.thick(thinner), sa.thick_min);
    sl.thick(a + 1) = d;
    for (const int side : {thinner, thinner == a ? b : a}) {
        const float before = sl.thick(side);
        sl.thick(side) = std::max(before - d / 2.0f, sa.thick_min);
        st.sl_thick(side) = scaled_step(st.sl_thick(side), sl.thick(side), before);
    }
    const float ta = sl.thick(a), tb = sl.thick(b);
    // Step lengths weighted by the inverse neighbour thicknesses; plain means when a neighbour
    // has no thickness.
    const bool weighted = ta > 0.0f && tb > 0.0f;
    const float wsum = weighted ? 1.0f / ta + 1.0f / tb : 0.0f;
    st.sl_thick(a + 1) = weighted ? d * (st.sl_thick(a) / (ta * ta) + st.sl_thick(b) / (tb * tb)) / wsum
                                  : (st.sl_thick(a) + st.sl_thick(b)) / 2.0f;
    for (int m = 1; m <= v.sizing.nmols; ++m) {
        sl.atconc(m, a + 1) = (sl.atconc(m, a) + sl.atconc(m, b)) / 2.0f;
        st.sl_atconc(m, a + 1) = weighted ? (st.sl_atconc(m, a) / ta + st.sl_atconc(m, b) / tb) / wsum
                                          : (st.sl_atconc(m, a) + st.sl_atconc(m, b)) / 2.0f;
    }
}

// A layer inserted just above the bottom (substrate) layer, with a composition halfway between
// the layer above and the substrate; in a one-layer sample halfway between the substrate and an
// even mixture of every molecule.
void insert_above_substrate(Vlkcom& v) {
    Sample& sa = v.sample;
    SampleLayer& sl = v.sample_layer;
    McmcSteps& st = v.mcmc_steps;
    const float u = R(v);
    if (sa.nlay >= sa.layer_limit || u >= 0.1f * std::sqrt(v.fit_run.var)) return;
    const int n = sa.nlay;
    sa.nlay = n + 1;
    v.fit_run.nlay_changed = true;
    copy_layer(v, n, n + 1);
    const int nmols = v.sizing.nmols;
    if (n + 1 >= 3) {
        const float above = sl.thick(n - 1);
        sl.thick(n) = std::max(sa.thick_min, (0.25f + 1.75f * R(v)) * above);
        st.sl_thick(n) = above != 0.0f ? sl.thick(n) * st.sl_thick(n - 1) / above : st.sl_thick(n - 1);
        for (int m = 1; m <= nmols; ++m) {
            sl.atconc(m, n) = (sl.atconc(m, n - 1) + sl.atconc(m, n + 1)) / 2.0f;
            st.sl_atconc(m, n) = st.sl_atconc(m, n - 1);
        }
    } else {
        sl.thick(1) = (1.0f + 4.0f * R(v)) * sa.thick_min;
        st.sl_thick(1) = sl.thick(1) / 100.0f;
        for (int m = 1; m <= nmols; ++m) {
            sl.atconc(m, 1) = (sl.atconc(m, 2) + 1.0f / static_cast<float>(nmols)) / 2.0f;
            st.sl_atconc(m, 1) = sl.atconc(m, 1) / 100.0f;
        }
    }
}

}  // namespace

void TRANSIT_JOINSPLIT(Vlkcom& v) {
    Sample& sa = v.sample;
    v.fit_run.nlay_changed = false;
    const int n = sa.nlay;
    if (R(v) < 0.5f) {
        if (n <= 2) return;
        merge_layers(v, static_cast<int>(R(v) * static_cast<float>(n - 1)) + 1);
        return;
    }
    const float u2 = R(v);
    if (n < sa.layer_limit) {
        if (u2 < 0.2f) {
            split_layer(v, n);
        } else if (n > 1) {
            insert_layer(v, n);
        }
    }
    if (sa.flag_mol_s) insert_above_substrate(v);
}

void TRANSIT_JOIN(Vlkcom& v, int k) { merge_layers(v, k); }

}  // namespace vlk
