#include "depth/auto_sublayers.h"

#include "depth/depth_energies.h"
#include "toolbox/format.h"

namespace vlk {
namespace {

struct Slab {
    int layer = 0;
    float thick = 0;
};

void copy_conc(const SpectrumEvaluation& ev, int to, int from) {
    if (to == from) return;
    DepthSlab& ds = ev.work.depth_slab;
    for (int e = 1; e <= ev.run.sizing.nels; ++e) ds.slab_conc(to, e) = ds.slab_conc(from, e);
}

void put(const SpectrumEvaluation& ev, int to, int from, float thick) {
    DepthSlab& ds = ev.work.depth_slab;
    copy_conc(ev, to, from);
    ds.slab_layer(to) = ds.slab_layer(from);
    ds.slab_thick(to) = thick;
}

// Highest table index k <= n with top > xnr(k) > bottom; 0 when there is none.
int highest_inside(const SpectrumEvaluation& ev, int e, int n, float top, float bottom) {
    for (int k = n; k >= 1; --k) {
        const float x = ev.setup.xsec_table.xnr(k, e, ev.g);
        if (top > x && x > bottom) return k;
    }
    return 0;
}

// Inserts grid points at the table energies xnr(j0..kmax) of element e; true when a point
// was inserted or a zero-thickness part made.
bool insert_points(const SpectrumEvaluation& ev, int e, int kmax) {
    const int g = ev.g;
    DepthSlab& ds = ev.work.depth_slab;
    const int ns = ds.nslab;
    const int inlays = ev.run.sizing.inlays;
    const FArray<float, 3>& xnr = ev.setup.xsec_table.xnr;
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
    if (moved_onto_old) put(ev, spare, ns - 1, ds.slab_thick(ns - 1));
    put(ev, h_last, ns, ds.slab_thick(ns));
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
            put(ev, p, src, (q - t) * old / (h - r));
            if (ds.slab_thick(p) == 0.0f) {
                zero = true;
                ev.work.simulation.notes.line(fmt::Line()
                                              .list(" auto 0 - look at the cross section file around ", r,
                                                    " keV, element ", e, " geo ", g)
                                              .str());
            }
            ++j;
            t = q;
        } else {
            put(ev, p, src, (h == r || h == t) ? 0.0f : (h - t) * old / (h - r));
            --s;
            t = h;
        }
    }
    ds.nslab = h_last;
    return zero || kmax >= j0;
}

// Removes the zero-thickness entries among 2 .. nslab - 1.
void remove_empty(const SpectrumEvaluation& ev) {
    DepthSlab& ds = ev.work.depth_slab;
    const int h_last = ds.nslab;
    int to = 2;
    for (int from = 2; from <= h_last; ++from) {
        if (from < h_last && ds.slab_thick(from) == 0.0f) continue;
        if (to != from) put(ev, to, from, ds.slab_thick(from));
        ++to;
    }
    ds.nslab = to - 1;
}

// Splits the slabs whose beam loss exceeds half the resonance width: a slab losing de keV
// becomes q + 1 = trunc(de / w) + 1 equal parts. The slabs are taken from the bottom up, and a
// slab whose parts would pass the grid's length stays whole. The parts of slab k are placed at
// k + (the parts added above it), so the grid is rebuilt in one pass from the bottom, every slab
// moved once (moving the slabs below each split one by one took most of a deep scan's time).
int parts_added(const DepthSlab& ds, int m, float w, int ns, int added, int inlays) {
    const float de = ds.EIN(m) - ds.EIN(m + 1);
    if (!(de > w)) return 0;
    // More parts than the grid holds (a width near 0) leave the slab whole before any
    // conversion.
    const float r = de / w;
    if (!(r < static_cast<float>(inlays))) return 0;
    const int q = static_cast<int>(r);
    return ns + added + q > inlays ? 0 : q;
}

void resonance_width(const SpectrumEvaluation& ev) {
    DepthSlab& ds = ev.work.depth_slab;
    const float w = 0.5f * ev.setup.geometry_setup.nrp_reswidth(ev.g);
    const int ns = ds.nslab;
    const int inlays = ev.run.sizing.inlays;
    int total = 0;
    for (int m = ns - 1; m >= 2; --m) total += parts_added(ds, m, w, ns, total, inlays);
    if (total == 0) return;
    // The closing entry, then each slab from the bottom up; `below` counts the parts added
    // below slab m, as the split from the bottom up counted them when it reached m.
    put(ev, ns + total, ns, ds.slab_thick(ns));
    int below = 0;
    for (int m = ns - 1; m >= 2; --m) {
        const int q = parts_added(ds, m, w, ns, below, inlays);
        const int to = m + total - below - q;
        if (q == 0) {
            if (to != m) put(ev, to, m, ds.slab_thick(m));
        } else {
            const float part = ds.slab_thick(m) / static_cast<float>(q + 1);
            for (int k = to + q; k >= to; --k) put(ev, k, m, part);
        }
        below += q;
    }
    ds.nslab = ns + total;
}

// EDOUT on a grid that a later EDOUT of this refinement replaces: the beam energies are all
// it needs, so a scan point's yield is left to the last one (its slab terms, summed twice
// before, were half a scan's time). The final synthesis keeps both, as its table energies
// and messages note every grid it passes.
void beam_energies_only(const SpectrumEvaluation& ev) {
    SimulationState& sim = ev.work.simulation;
    const bool yield = sim.nrp_yield_on;
    if (!sim.flag_final) sim.nrp_yield_on = false;
    EDOUT(ev);
    sim.nrp_yield_on = yield;
}

void refine(const SpectrumEvaluation& ev) {
    const int g = ev.g;
    const DepthSlab& ds = ev.work.depth_slab;
    const GeometrySetup& gs = ev.setup.geometry_setup;
    const XsecTable& xt = ev.setup.xsec_table;
    bool changed = false;
    for (int e = 1; e <= ev.run.sizing.nels; ++e) {
        const std::string& name = xt.nonrut_file(e, g, 1);
        if (name.empty() || name[0] == ' ') continue;
        const int n = xt.nxnr(e, g);
        const int kmax = n < 1 ? 0 : highest_inside(ev, e, n, ds.EIN(2), ds.EIN(ds.nslab));
        if (kmax == 0) {
            if (ev.work.simulation.nrp_yield_on) EDOUT(ev);
            return;
        }
        if (!gs.autol_off_nrp(g)) {
            changed = insert_points(ev, e, kmax) || changed;
            if (changed) remove_empty(ev);
            beam_energies_only(ev);
        }
    }
    if (gs.is_nrp(g) && gs.nrp_reswidth(g) > 0.0f && ds.nslab >= 3) resonance_width(ev);
    EDOUT(ev);
}

}  // namespace

void LAYERMAUTO(const SpectrumEvaluation& ev) { refine(ev); }

void LAYERMAUTO(Vlkcom& v, int g) { refine(spectrum_evaluation(v, g)); }

}  // namespace vlk
