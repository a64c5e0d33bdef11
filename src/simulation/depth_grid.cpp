#include "simulation/depth_grid.h"

#include <algorithm>

namespace vlk {
namespace {

// Distance above the bottom of a rough layer, in widths, at which a Gaussian falls to 1 %
// of its peak.
constexpr float kRoughZone = 3.0348542f;

// The element whose depth range limits the grid of a recoil or reaction spectrum; 0 for
// the others.
int element_of_interest(const Vlkcom& v, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    if (gs.is_erda(g)) return gs.recoil_el(g);
    if (gs.is_nra(g) || gs.is_nrp(g)) return gs.nr_el(g);
    return 0;
}

bool holds(const Vlkcom& v, int el, int L) { return el > 0 && v.sample_layer.amnt(el, L) > 0.0f; }

// Writes slab entries while the grid has room.
class GridWriter {
public:
    explicit GridWriter(Vlkcom& v) : v_(v), ds_(v.depth_slab), inlays_(v.sizing.inlays) { clear(k_); }

    int next() const { return k_; }
    bool capped() const { return capped_; }

    // One slab of layer L and thickness t; false once the cap is reached.
    bool put(int L, float t) {
        ds_.slab_layer(k_) = L;
        ds_.slab_thick(k_) = t;
        for (int e = 1; e <= v_.sizing.nels; ++e) ds_.slab_conc(k_, e) = v_.sample_layer.amnt(e, L);
        if (k_ == inlays_) {
            capped_ = true;
            return false;
        }
        clear(++k_);
        return true;
    }

private:
    // Composition slots above nels are never read.
    void clear(int k) {
        ds_.slab_thick(k) = 0;
        for (int e = 1; e <= v_.sizing.nels; ++e) ds_.slab_conc(k, e) = 0;
    }

    Vlkcom& v_;
    DepthSlab& ds_;
    int inlays_;
    int k_ = 2;
    bool capped_ = false;
};

// Writes the slabs of layer L; false when the cap is reached inside it.
bool layer_slabs(Vlkcom& v, GridWriter& w, int L) {
    const DepthSlab& ds = v.depth_slab;
    const SampleLayer& sl = v.sample_layer;
    const float th = sl.thick(L);
    const float step = (L == 1 && ds.nlay_grid > 1) ? 0.5f * ds.slab_step : ds.slab_step;
    int n = std::max(2, static_cast<int>(th / step));
    float g = th / static_cast<float>(n);
    int a = n;
    int nsub = 1;
    const float sigma = sl.roughpar(1, L);
    if (v.sample.rough_code(1) == 1 && sigma > 1e-6f) {
        a = std::max(0, static_cast<int>((th - kRoughZone * sigma) / g) + 1);
        nsub = static_cast<int>(g / sigma + 6.5f);
        if (a == n) {
            nsub = 3;
            a = n - 1;
        }
    }
    if (v.sample.rough_model(4) == 1 && L > 1 && sl.roughpar(1, L - 1) > 0.0f) {
        n += 2;
        a += 2;
        g = th / static_cast<float>(n);
    }
    for (int i = 1; i <= a; ++i)
        if (!w.put(L, g)) return false;
    const float gs = g / static_cast<float>(nsub);
    for (int i = a + 1; i <= n; ++i)
        for (int s = 1; s <= nsub; ++s)
            if (!w.put(L, gs)) return false;
    return true;
}

}  // namespace

void LAYERM(Vlkcom& v) {
    const int g = v.iong;
    DepthSlab& ds = v.depth_slab;
    const GeometrySetup& gs = v.geometry_setup;
    const int nlay = v.sample.nlay;
    const int inlays = v.sizing.inlays;
    ds.slab_step = gs.sublayer_step(g) / gs.cinc(g);
    ds.slab_layer(1) = 0;

    const int el = element_of_interest(v, g);
    const bool limited = gs.is_erda(g) || gs.is_nra(g) || gs.is_nrp(g);
    if (limited) {
        for (int L = nlay; L >= 1; --L) {
            if (holds(v, el, L)) {
                ds.nlay_grid = L;
                break;
            }
        }
    } else {
        ds.nlay_grid = nlay;
    }

    GridWriter w(v);
    int cut = 0;
    if (ds.nlay_grid < 1) {
        ds.nslab = 2;
    } else {
        for (int L = 1; L <= ds.nlay_grid; ++L) {
            if (!layer_slabs(v, w, L)) {
                if (holds(v, el, L)) cut = inlays;
                break;
            }
            if (limited && (holds(v, el, L) || gs.trans_geo(g))) cut = w.next();
        }
        ds.nslab = w.capped() ? inlays : w.next();
    }
    if (limited) ds.nslab = std::clamp(cut, 2, inlays);
    if (ds.nlay_grid != nlay) ds.slab_layer(ds.nslab) = ds.nlay_grid + 1;

    SampleLayer& sl = v.sample_layer;
    sl.thick_int(0) = 0;
    for (int L = 1; L <= nlay; ++L) sl.thick_int(L) = sl.thick_int(L - 1) + sl.thick(L);
}

}  // namespace vlk
