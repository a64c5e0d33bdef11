#include "depth/auto_sublayers.h"

#include "depth/depth_energies.h"
#include "toolbox/format.h"

namespace vlk {
namespace {

struct Slab {
    int layer = 0;
    float thick = 0;
};

void copy_conc(Vlkcom& v, int to, int from) {
    if (to == from) return;
    for (int e = 1; e <= v.sizing.nels; ++e) v.depth_slab.slab_conc(to, e) = v.depth_slab.slab_conc(from, e);
}

void put(Vlkcom& v, int to, int from, float thick) {
    DepthSlab& ds = v.depth_slab;
    copy_conc(v, to, from);
    ds.slab_layer(to) = ds.slab_layer(from);
    ds.slab_thick(to) = thick;
}

// Highest table index k <= n with top > xnr(k) > bottom; 0 when there is none.
int highest_inside(const Vlkcom& v, int g, int e, int n, float top, float bottom) {
    for (int k = n; k >= 1; --k) {
        const float x = v.xsec_table.xnr(k, e, g);
        if (top > x && x > bottom) return k;
    }
    return 0;
}

// Inserts grid points at the table energies xnr(j0..kmax) of element e; true when a point
// was inserted or a zero-thickness part made.
bool insert_points(Vlkcom& v, int g, int e, int kmax) {
    DepthSlab& ds = v.depth_slab;
    const int ns = ds.nslab;
    const int inlays = v.sizing.inlays;
    const FArray<float, 3>& xnr = v.xsec_table.xnr;
    int l = 0;
    for (int k = kmax; k >= 1; --k) {
        if (xnr(k, e, g) <= ds.EIN(ns)) {
            l = k;
            break;
        }
    }
    int j0 = l + 1;
    int h_last = ns + (kmax - l);
    if (h_last >= inlays) {
        j0 = ns + kmax - inlays + 2;
        h_last = inlays - 1;
    }
    // When the cap moves the closing entry up onto the last old slab, that slab is read
    // from a spare entry.
    const int spare = inlays + 1;
    const bool moved_onto_old = h_last == ns - 1;
    if (moved_onto_old) put(v, spare, ns - 1, ds.slab_thick(ns - 1));
    put(v, h_last, ns, ds.slab_thick(ns));
    bool zero = false;
    int s = ns;
    int j = j0;
    float t = ds.EIN(ns);
    for (int p = h_last - 1; p >= 2; --p) {
        const float r = ds.EIN(s);
        const float h = ds.EIN(s - 1);
        const int src = moved_onto_old && s - 1 == h_last ? spare : s - 1;
        const float old = ds.slab_thick(src);
        if (j <= kmax && r < xnr(j, e, g) && xnr(j, e, g) <= h) {
            const float q = xnr(j, e, g);
            put(v, p, src, (q - t) * old / (h - r));
            if (ds.slab_thick(p) == 0.0f) {
                zero = true;
                v.simulation.notes.line(fmt::Line()
                                              .list(" auto 0 - look at the cross section file around ", r,
                                                    " keV, element ", e, " geo ", g)
                                              .str());
            }
            ++j;
            t = q;
        } else {
            put(v, p, src, (h == r || h == t) ? 0.0f : (h - t) * old / (h - r));
            --s;
            t = h;
        }
    }
    ds.nslab = h_last;
    return zero || kmax >= j0;
}

// Removes the zero-thickness entries among 2 .. nslab - 1.
void remove_empty(Vlkcom& v) {
    DepthSlab& ds = v.depth_slab;
    const int h_last = ds.nslab;
    int to = 2;
    for (int from = 2; from <= h_last; ++from) {
        if (from < h_last && ds.slab_thick(from) == 0.0f) continue;
        if (to != from) put(v, to, from, ds.slab_thick(from));
        ++to;
    }
    ds.nslab = to - 1;
}

// Splits the slabs whose beam loss exceeds half the resonance width.
void resonance_width(Vlkcom& v, int g) {
    DepthSlab& ds = v.depth_slab;
    const float w = 0.5f * v.geometry_setup.nrp_reswidth(g);
    const int ns = ds.nslab;
    int added = 0;
    for (int m = ns - 1; m >= 2; --m) {
        const float de = ds.EIN(m) - ds.EIN(m + 1);
        if (!(de > w)) continue;
        const int q = static_cast<int>(de / w);
        if (ns + added + q > v.sizing.inlays) continue;
        for (int k = ns + added; k >= m + 1; --k) put(v, k + q, k, ds.slab_thick(k));
        const float part = ds.slab_thick(m) / static_cast<float>(q + 1);
        for (int k = m; k <= m + q; ++k) put(v, k, m, part);
        added += q;
    }
    ds.nslab = ns + added;
}

}  // namespace

void LAYERMAUTO(Vlkcom& v, int g) {
    DepthSlab& ds = v.depth_slab;
    const GeometrySetup& gs = v.geometry_setup;
    bool changed = false;
    for (int e = 1; e <= v.sizing.nels; ++e) {
        const std::string& name = v.xsec_table.nonrut_file(e, g, 1);
        if (name.empty() || name[0] == ' ') continue;
        const int n = v.xsec_table.nxnr(e, g);
        const int kmax = n < 1 ? 0 : highest_inside(v, g, e, n, ds.EIN(2), ds.EIN(ds.nslab));
        if (kmax == 0) {
            if (v.simulation.nrp_yield_on) EDOUT(v, g);
            return;
        }
        if (!gs.autol_off_nrp(g)) {
            changed = insert_points(v, g, e, kmax) || changed;
            if (changed) remove_empty(v);
            EDOUT(v, g);
        }
    }
    if (gs.is_nrp(g) && gs.nrp_reswidth(g) > 0.0f && ds.nslab >= 3) resonance_width(v, g);
    EDOUT(v, g);
}

}  // namespace vlk
