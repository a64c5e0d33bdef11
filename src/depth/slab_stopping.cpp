#include "depth/slab_stopping.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "depth/stopping_lookup.h"

namespace vlk {
namespace {

// Marks in flag[j], j = 3..last, the grid entries whose material differs from that of
// entry j - 1: another layer, or another concentration of some element (compared as the
// numbers are, so that a NaN differs from everything). Column by column, so that the
// comparisons go through the vector unit.
void mark_material_changes(const EvaluationReads& r, int last, int* flag) {
    const DepthSlab& ds = r.work.depth_slab;
    const int* layer = ds.slab_layer.column().data();  // entry j at j - 1
    for (int j = 3; j <= last; ++j) flag[j] = layer[j - 1] != layer[j - 2];
    for (int e = 1; e <= r.run.sizing.nels; ++e) {
        const float* c = ds.slab_conc.column(e).data();
        for (int j = 3; j <= last; ++j) flag[j] |= c[j - 1] != c[j - 2];
    }
}

// Bragg's rule over the slab's elements on every grid point: the sum SE makes, in the
// same order, with the element tables read straight along the energy index (idx, the
// table index SE takes for each grid energy).
void fill_leg_by_elements(const EvaluationReads& r, int g, int j, int leg, const int* idx, float* t, int points) {
    const FArray<float, 4>& nn = r.setup.stopping_set.nnstop;
    const std::ptrdiff_t stride = &nn(1, 1, g, leg) - &nn(1, 0, g, leg);
    // The fitted entry's table, where this leg carries fitted stopping coefficients.
    const int fitted = r.setup.stopping_fit.stop_fitted && r.derived.fitted_stopping_on(g, leg)
                           ? r.setup.stopping_fit.stop_fit_index
                           : 0;
    // Eight elements at a time, each grid point summed in a register in element order: the
    // same sum as element by element over the whole row, without a load and a store of the
    // row per element.
    constexpr int kBatch = 8;
    const int nels = r.run.sizing.nels;
    for (int k = 0; k < points; ++k) t[k] = 0.0f;
    for (int first = 1; first <= nels; first += kBatch) {
        const int n = std::min(kBatch, nels - first + 1);
        float c[kBatch];
        const float* col[kBatch];
        std::ptrdiff_t step[kBatch];
        for (int b = 0; b < n; ++b) {
            const int el = first + b;
            const bool own = el == fitted;
            c[b] = r.work.depth_slab.slab_conc(j, el);
            col[b] = own ? &r.derived.fitted_stopping(0, g, leg) : &nn(el, 0, g, leg);
            step[b] = own ? 1 : stride;
        }
        for (int k = 0; k < points; ++k) {
            float sum = t[k];
            for (int b = 0; b < n; ++b) sum += c[b] * col[b][step[b] * idx[k]];
            t[k] = sum;
        }
    }
    for (int k = 0; k < points; ++k) t[k] = std::max(t[k], 0.0f);
}

void fill_class(const EvaluationReads& r, int g, SlabStopping& s, int cls, int j) {
    const std::size_t points = static_cast<std::size_t>(s.points);
    const std::size_t need = (static_cast<std::size_t>(cls) + 1) * 2 * points;
    if (s.table.size() < need) s.table.resize(need);
    const int layer = r.work.depth_slab.slab_layer(j);
    // The plain sum over elements for a slab of the sample; SE itself for the surface
    // entry (one value at every energy) and the molecule sums of the stopping fit.
    const bool by_elements = layer != 0 && !r.setup.geometry_setup.stop_fit_on(g);
    for (int leg = 1; leg <= 2; ++leg) {
        const StoppingGrid grid{s.origin[leg - 1], s.step[leg - 1]};
        float* t = s.table.data() + (static_cast<std::size_t>(cls) * 2 + static_cast<std::size_t>(leg - 1)) * points;
        const int* idx = s.grid().grid_index.data() + static_cast<std::size_t>(leg - 1) * points;
        if (by_elements) fill_leg_by_elements(r, g, j, leg, idx, t, s.points);
        else if (layer == 0) std::fill(t, t + points, SE(r, g, 0.0f, j, leg));
        else
            for (int k = 0; k < s.points; ++k) t[k] = SE(r, g, grid.energy(k), j, leg);
    }
}

// The order of floats as integers: a < b exactly when key(a) < key(b) (NaN excluded;
// -0 just below +0).
std::int32_t order_key(float x) {
    const std::int32_t b = std::bit_cast<std::int32_t>(x);
    return b < 0 ? std::numeric_limits<std::int32_t>::min() - b - 1 : b;
}
float from_order_key(std::int32_t k) {
    return std::bit_cast<float>(k < 0 ? std::numeric_limits<std::int32_t>::min() - k - 1 : k);
}

// The float next to finite x towards -inf or +inf.
float float_below(float x) { return from_order_key(order_key(x) - 1); }
float float_above(float x) { return from_order_key(order_key(x) + 1); }

// The lowest energy whose index on the grid (rounded to 0 .. last) is at least k, for
// k = 1 .. last: a float or two from the point half a step below grid energy k, or a
// bisection over all floats when the grid's own rounding is far from that point.
float index_floor(const StoppingGrid& grid, int k, int last) {
    constexpr int kSteps = 16;
    float x = grid.energy(k) - 0.5f * grid.step;
    for (int n = 0; n < kSteps && std::isfinite(x); ++n) {
        if (grid.index(x, last) >= k) {
            const float below = float_below(x);
            if (grid.index(below, last) < k) return x;
            x = below;
        } else {
            x = float_above(x);
        }
    }
    std::int64_t lo = order_key(-std::numeric_limits<float>::infinity());  // index 0 < k
    std::int64_t hi = order_key(std::numeric_limits<float>::infinity());   // index last >= k
    while (hi - lo > 1) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (grid.index(from_order_key(static_cast<std::int32_t>(mid)), last) >= k) hi = mid;
        else lo = mid;
    }
    return from_order_key(static_cast<std::int32_t>(hi));
}

// A scan keeps at most this many tables of its materials.
constexpr int kMostKeptClasses = 64;

float ds_conc(const EvaluationReads& r, int j, int e) { return r.work.depth_slab.slab_conc(j, e); }

}  // namespace

// The rounding of a grid with a positive finite step and a finite origin never falls as
// the energy rises, so an index is the number of floors at or below the energy.
void index_grid(GridIndexing& g) {
    const std::size_t points = static_cast<std::size_t>(g.points);
    const int last = g.points - 1;
    if (g.grid_index.size() < 2 * points) g.grid_index.resize(2 * points);
    if (g.index_floor.size() < 2 * (points + 1)) g.index_floor.resize(2 * (points + 1));
    for (int leg = 0; leg < 2; ++leg) {
        const StoppingGrid grid{g.origin[leg], g.step[leg]};
        int* idx = g.grid_index.data() + static_cast<std::size_t>(leg) * points;
        for (int k = 0; k <= last; ++k) idx[k] = grid.index(grid.energy(k), last);
        g.floors_valid[leg] = grid.step > 0.0f && std::isfinite(grid.step) && std::isfinite(grid.origin);
        if (!g.floors_valid[leg]) continue;
        float* floor = g.index_floor.data() + static_cast<std::size_t>(leg) * (points + 1);
        floor[0] = -std::numeric_limits<float>::infinity();
        for (int k = 1; k <= last; ++k) floor[k] = index_floor(grid, k, last);
        floor[last + 1] = std::numeric_limits<float>::quiet_NaN();
    }
}

void build_slab_stopping(const SpectrumEvaluation& ev) {
    const int g = ev.g;
    const EvaluationReads r(ev);
    SlabStopping& s = ev.work.simulation.slab_stopping;
    const int last = ev.work.depth_slab.nslab;
    s.points = ev.run.sizing.innstop + 1;
    for (int leg = 1; leg <= 2; ++leg) {
        const StoppingGrid grid = stopping_grid(ev.setup.geometry_setup, g, leg);
        s.origin[leg - 1] = grid.origin;
        s.step[leg - 1] = grid.step;
    }
    const std::size_t entries = static_cast<std::size_t>(std::max(last, 1)) + 1;
    if (s.slab_class.size() < entries) s.slab_class.resize(entries);
    // The spectrum's grid indexing, made again only when its grid has changed (compared
    // bit for bit).
    if (s.indexing.size() < static_cast<std::size_t>(g)) s.indexing.resize(static_cast<std::size_t>(g));
    s.spectrum = g;
    GridIndexing& gi = s.indexing[static_cast<std::size_t>(g - 1)];
    auto same = [](const float* a, const float* b) { return std::memcmp(a, b, 2 * sizeof(float)) == 0; };
    if (gi.points != s.points || !same(gi.origin, s.origin) || !same(gi.step, s.step)) {
        std::copy(s.origin, s.origin + 2, gi.origin);
        std::copy(s.step, s.step + 2, gi.step);
        gi.points = s.points;
        index_grid(gi);
    }
    s.slab_class[0] = 0;
    s.slab_class[1] = 0;
    const int nels = ev.run.sizing.nels;
    // Within a scan the tables of its earlier points' materials are taken again (the same
    // sums of the same tables); a scan of very many materials (a formula layer) starts over.
    const bool reuse = s.scan_reuse && s.keyed > 0 && s.keyed < kMostKeptClasses;
    s.classes = reuse ? s.keyed : 1;
    fill_class(r, g, s, 0, 1);
    const auto key = [&](int c) { return s.class_conc.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(nels); };
    auto keep_key = [&](int c, int j, bool sum) {
        const std::size_t need = (static_cast<std::size_t>(c) + 1) * static_cast<std::size_t>(nels);
        if (s.class_conc.size() < need) s.class_conc.resize(need);
        for (int e = 1; e <= nels; ++e)
            key(c)[e - 1] = sum ? ds_conc(r, j, e) : std::numeric_limits<float>::quiet_NaN();
    };
    if (s.scan_reuse) keep_key(0, 1, false);
    const bool sums = !ev.setup.geometry_setup.stop_fit_on(g);
    // Entry j > 2 of the same material as j - 1 shares its table; the flags of the
    // changes are overwritten by the classes as the entries are taken in order.
    int* cls = s.slab_class.data();
    mark_material_changes(r, last, cls);
    for (int j = 2; j <= last; ++j) {
        if (j > 2 && cls[j] == 0) {
            cls[j] = cls[j - 1];
            continue;
        }
        const bool sum = sums && r.work.depth_slab.slab_layer(j) != 0;
        int found = -1;
        if (reuse && sum) {
            for (int c = 1; c < s.keyed && found < 0; ++c) {
                bool same = true;
                for (int e = 1; e <= nels && same; ++e) same = key(c)[e - 1] == ds_conc(r, j, e);
                if (same) found = c;
            }
        }
        if (found >= 0) {
            cls[j] = found;
            continue;
        }
        fill_class(r, g, s, s.classes, j);
        if (s.scan_reuse) keep_key(s.classes, j, sum);
        cls[j] = s.classes++;
    }
    s.keyed = s.scan_reuse ? s.classes : 0;
}

void build_slab_stopping(Vlkcom& v, int g) { build_slab_stopping(spectrum_evaluation(v, g)); }

}  // namespace vlk
