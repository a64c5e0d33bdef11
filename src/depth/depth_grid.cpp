#include "depth/depth_grid.h"

#include <algorithm>
#include <limits>

#include "depth/synthesis_span.h"
#include "input/structure_init.h"
#include "toolbox/interpreter.h"

namespace vlk {
namespace {

// Distance above the bottom of a rough layer, in widths, at which a Gaussian falls to 1 %
// of its peak.
constexpr float kRoughZone = 3.0348542f;
// Relative variation of the formula across a slab from which the slab is split.
constexpr float kFormulaSplit = 0.01f;
constexpr int kFormulaMaxSplit = 20;

// The element whose depth range limits the grid of a recoil or reaction spectrum; 0 for
// the others.
int element_of_interest(const SampleSetup& setup, int g) {
    const GeometrySetup& gs = setup.geometry_setup;
    if (gs.is_erda(g)) return gs.recoil_el(g);
    if (gs.is_nra(g) || gs.is_nrp(g)) return gs.nr_el(g);
    return 0;
}

bool holds(const DepthSlab& ds, int el, int L) { return el > 0 && ds.amnt(el, L) > 0.0f; }

void copy_slab(DepthSlab& ds, int nels, int to, int from, float thick) {
    ds.slab_layer(to) = ds.slab_layer(from);
    for (int e = 1; e <= nels; ++e) ds.slab_conc(to, e) = ds.slab_conc(from, e);
    ds.slab_thick(to) = thick;
}

// Writes the grid entries from entry 2 down, following the depth t of the slab tops and,
// in formula mode, the deepest entry where the formula is non-zero.
class GridWriter {
public:
    GridWriter(const SpectrumEvaluation& ev, DepthFormula& f)
        : f_(f), ds_(ev.work.depth_slab), nels_(ev.run.sizing.nels), inlays_(ev.run.sizing.inlays),
          formula_(ev.run.sizing.flag_formula) {
        clear(k_);
    }

    int next() const { return k_; }
    bool capped() const { return capped_; }
    float depth() const { return t_; }
    int formula_cut() const { return formula_cut_; }

    // One regular slab of layer L and thickness g; false once the cap is reached.
    bool regular(int L, float g) {
        write(L, g);
        if (formula_) {
            if (f_(t_) > 0.0f) formula_cut_ = k_ + 1;
            t_ += g / 2.0f;
            if (f_(t_) > 0.0f) formula_cut_ = k_ + 1;
            t_ += g / 2.0f;
        }
        return advance();
    }

    // One sub-slab of a rough zone.
    bool sub(int L, float g) {
        write(L, g);
        t_ += g;
        return advance();
    }

private:
    void write(int L, float g) {
        ds_.slab_layer(k_) = L;
        ds_.slab_thick(k_) = g;
        for (int e = 1; e <= nels_; ++e) ds_.slab_conc(k_, e) = ds_.amnt(e, L);
    }
    bool advance() {
        if (k_ == inlays_) {
            capped_ = true;
            return false;
        }
        clear(++k_);
        return true;
    }
    // Composition slots above nels are never read.
    void clear(int k) {
        ds_.slab_thick(k) = 0;
        for (int e = 1; e <= nels_; ++e) ds_.slab_conc(k, e) = 0;
    }

    DepthFormula& f_;
    DepthSlab& ds_;
    int nels_;
    int inlays_;
    bool formula_;
    int k_ = 2;
    bool capped_ = false;
    float t_ = 0;
    int formula_cut_ = 0;
};

// The most times finer than its step a grid is made behind an absorber foil or dead layer.
constexpr int kMaxFoilRefinement = 8;
// The least stretch of the detected energies by the foil for which the grid is made finer.
constexpr float kFoilStretchRefined = 1.25f;

// How many times finer than its step the grid of spectrum ev.g is made behind an absorber
// foil or dead layer: the foil widens a difference of the energies in front of it by the
// ratio of the stopping behind it to that in front, most where it nearly stops the
// particles, and the synthesis puts a slab's particles evenly between the detected energies
// of its two ends. Where the foil stretches a slab's energies several times, the
// particles crowd to one end of it, and the counts of a channel follow where the slab
// boundaries fall (which moves with the thickness of any layer, even one below the depth
// the windows see). The widest stretch of the foil grid's energies that still come out
// at or above the grid's lowest energy, doubled and rounded, up to kMaxFoilRefinement; 1
// without a foil or where it stretches them less than kFoilStretchRefined times.
int foil_refinement(const SpectrumEvaluation& ev) {
    const int g = ev.g;
    const DetectorSetup& d = ev.setup.detector_setup;
    if (!(d.foil_on(g) || d.dead_on(g)) || !(d.afoil(g) > 0.0f)) return 1;
    const int top = ev.run.run_constants.nfoil_energies;
    const float floor = std::max(grid_floor(ev.work, ev.setup, g), 0.0f);
    auto behind = [&](int j) { return d.bfoil(g) + static_cast<float>(j) * d.afoil(g) - d.deltfoil(j, g); };
    float widest = 1.0f;
    float b0 = behind(1);
    for (int j = 1; j < top; ++j) {
        const float b1 = behind(j + 1);
        if (b0 > 0.0f && b0 >= floor) widest = std::max(widest, (b1 - b0) / d.afoil(g));
        b0 = b1;
    }
    // Doubled, so that a slab's span of detected energy stays below what it is without the
    // foil: the stretch changes across a slab, and the synthesis takes it as even.
    if (!(widest >= kFoilStretchRefined)) return 1;
    if (!(2.0f * widest < static_cast<float>(kMaxFoilRefinement))) return kMaxFoilRefinement;
    return std::max(1, static_cast<int>(2.0f * widest + 0.5f));
}

// Writes the slabs of layer L, `finer` times as many as the step gives; false when the cap
// is reached inside it.
bool layer_slabs(const SpectrumEvaluation& ev, GridWriter& w, int L, int finer) {
    const DepthSlab& ds = ev.work.depth_slab;
    const Sample& sample = ev.model.sample;
    const SampleLayer& sl = ev.model.sample_layer;
    const float th = layer_thickness(ev, L);
    // The first layer of a sample of several layers gets slabs of half the step. The rule
    // looks at the sample, not at the layers the grid covers: a recoil or reaction grid
    // stops at the deepest layer holding the element of interest, and a step that depended
    // on it would let the composition of a layer far below the windows' reach move every
    // channel of the surface signal.
    const float step = ((L == 1 && ev.model.sample.nlay > 1) ? 0.5f * ds.slab_step : ds.slab_step) /
                       static_cast<float>(finer);
    int n = std::max(2, static_cast<int>(th / step));
    float g = th / static_cast<float>(n);
    int a = n;
    int nsub = 1;
    const float sigma = sl.roughpar(1, L);
    if (sample.rough_code(1) == 1 && sigma > 1e-6f) {
        a = std::max(0, static_cast<int>((th - kRoughZone * sigma) / g) + 1);
        nsub = static_cast<int>(g / sigma + 6.5f);
        if (a == n) {
            nsub = 3;
            a = n - 1;
        }
    }
    if (sample.rough_model(4) == 1 && L > 1 && sl.roughpar(1, L - 1) > 0.0f) {
        n += 2;
        a += 2;
        g = th / static_cast<float>(n);
    }
    for (int i = 1; i <= a; ++i)
        if (!w.regular(L, g)) return false;
    const float gs = g / static_cast<float>(nsub);
    for (int i = a + 1; i <= n; ++i)
        for (int s = 1; s <= nsub; ++s)
            if (!w.sub(L, gs)) return false;
    return true;
}

// Formula mode: slabs across which the formula varies are split into 3 to 20 sub-slabs.
// False when the grid's cap cut off its deepest sub-slabs.
bool split_formula_slabs(const SpectrumEvaluation& ev, DepthFormula& f) {
    DepthSlab& ds = ev.work.depth_slab;
    const int nels = ev.run.sizing.nels;
    const int inlays = ev.run.sizing.inlays;
    int extra = 0;
    float t0 = 0;
    for (int k = 1; k <= ds.nslab; ++k) ds.nlays_formula(k) = 1;
    for (int k = 2; k <= ds.nslab - 1; ++k) {
        const float var = VAR_FORMULA(f, ev.model.sample, ds.slab_thick(k), t0);
        if (var >= kFormulaSplit) {
            const int ns = std::min(kFormulaMaxSplit, static_cast<int>((var - kFormulaSplit) * 18.0f) + 3);
            ds.nlays_formula(k) = ns;
            extra += ns - 1;
            ds.formula_layer(ds.slab_layer(k)) = true;
        }
        t0 += ds.slab_thick(k);
    }
    if (ds.nslab >= 3) {
        int r = extra;
        for (int k = ds.nslab - 1; k >= 2; --k) {
            const int parts = ds.nlays_formula(k);
            const int last = k + r;
            const int first = last - parts + 1;
            const int L = ds.slab_layer(k);
            ds.roi_reallayer_formula(L, 1) = std::max(2, std::min(ds.roi_reallayer_formula(L, 1), first));
            ds.roi_reallayer_formula(L, 2) = std::min(inlays, std::max(ds.roi_reallayer_formula(L, 2), last));
            const float part = ds.slab_thick(k) / static_cast<float>(parts);
            for (int p = last; p >= first; --p)
                if (p <= inlays) copy_slab(ds, nels, p, k, part);
            r -= parts - 1;
        }
    }
    const bool whole = ds.nslab + extra <= inlays;
    const int split = std::min(ds.nslab + extra, inlays);
    if (split < inlays) {
        ds.slab_thick(split) = 0;
        for (int e = 1; e <= nels; ++e) ds.slab_conc(split, e) = 0;
    }
    ds.nslab = split;
    return whole;
}

// Formula mode: the composition of every slab from the formula's mean over it (Simpson).
void formula_compositions(const SpectrumEvaluation& ev, DepthFormula& formula) {
    DepthSlab& ds = ev.work.depth_slab;
    const SampleSubmolecule& sub = ev.model.sample_submolecule;
    const int fm = ev.model.sample.formula_mol;
    float t = 0;
    for (int k = 2; k <= ds.nslab - 1; ++k) {
        const float h = ds.slab_thick(k) / 4.0f;
        float f[5];
        for (int q = 0; q < 5; ++q) {
            f[q] = formula.concentration(t);
            if (q < 4) t += h;
        }
        const float mean = ((f[0] + f[4]) / 3.0f + (f[1] + f[3]) * 4.0f / 3.0f + f[2] * 2.0f / 3.0f) / 4.0f;
        if (!(mean > 0.0f) || fm < 1) continue;
        for (int e = 1; e <= ev.run.sizing.nels; ++e) ds.slab_conc(k, e) *= 1.0f - mean;
        for (int j = 1; j <= ev.setup.sample_molecule.nsubmol(fm); ++j)
            for (int m = 1; m <= sub.nelsubmol(fm, j); ++m)
                ds.slab_conc(k, sub.molcomp_el(fm, j, m)) = sub.molcomp(fm, j, m) * sub.molsubcomp(fm, j) * mean;
    }
}

}  // namespace

void LAYERM(const SpectrumEvaluation& ev, float step_factor) {
    const int g = ev.g;
    DepthSlab& ds = ev.work.depth_slab;
    const GeometrySetup& gs = ev.setup.geometry_setup;
    const int nlay = ev.model.sample.nlay;
    const int inlays = ev.run.sizing.inlays;
    const bool formula = ev.run.sizing.flag_formula;
    // The straggling tables' grid (built while the spread is not ready) reaches deeper than
    // the synthesis, so that the synthesis finds the widths of its deepest deposits.
    set_synthesis_span(ev, ev.work.simulation.spread_ready ? 1.0f : 2.0f);
    ds.slab_step = step_factor * gs.sublayer_step(g) / ev.derived.cinc(g);
    ds.slab_layer(1) = 0;
    ds.ended_by_energy = false;
    ds.ended_with_element = false;
    if (formula) {
        for (int L = 1; L <= nlay; ++L) {
            ds.formula_layer(L) = false;
            ds.roi_reallayer_formula(L, 1) = std::numeric_limits<int>::max();
            ds.roi_reallayer_formula(L, 2) = 0;
        }
    }

    const int el = element_of_interest(ev.setup, g);
    const bool limited = gs.is_erda(g) || gs.is_nra(g) || gs.is_nrp(g);
    if (limited) {
        // A model with the element in no layer gets the empty grid: no slab can hold its
        // atoms. (The layer count of an earlier grid would reach layers this model does not
        // have, whose thickness and composition are left over from an earlier model.)
        ds.nlay_grid = 0;
        for (int L = nlay; L >= 1; --L) {
            if (holds(ds, el, L)) {
                ds.nlay_grid = L;
                break;
            }
        }
    } else {
        ds.nlay_grid = nlay;
    }

    DepthFormula f(ev.run.interpreter, ev.model.sample, ev.work.simulation.formula_stack);
    GridWriter w(ev, f);
    const int finer = foil_refinement(ev);
    int cut = 0;
    if (ds.nlay_grid < 1) {
        ds.nslab = 2;
    } else {
        for (int L = 1; L <= ds.nlay_grid; ++L) {
            if (!layer_slabs(ev, w, L, finer)) {
                if (holds(ds, el, L) || (formula && f(w.depth()) > 0.0f)) cut = inlays;
                break;
            }
            if (limited && (holds(ds, el, L) || ev.derived.trans_geo(g) || formula)) cut = w.next();
        }
        ds.nslab = w.capped() ? inlays : w.next();
        if (formula) cut = std::max(cut, w.formula_cut());
    }
    if (limited) ds.nslab = std::clamp(cut, 2, inlays);
    // Below a whole grid ending with the element's deepest layer no slab holds an atom of
    // the element: what lies there changes nothing this spectrum detects.
    bool whole = !w.capped();
    if (formula) {
        whole = split_formula_slabs(ev, f) && whole;
        formula_compositions(ev, f);
    }
    ds.ended_with_element = limited && ds.nlay_grid < nlay && whole;
    if (ds.nlay_grid != nlay) ds.slab_layer(ds.nslab) = ds.nlay_grid + 1;
}

void LAYERM(Vlkcom& v, int g, float step_factor) { LAYERM(spectrum_evaluation(v, g), step_factor); }

}  // namespace vlk
