#include "depth/depth_grid.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

#include "depth/depth_energies.h"
#include "depth/grid_stretch.h"
#include "depth/stopping_lookup.h"
#include "depth/synthesis_span.h"
#include "physics/fitted_stopping.h"
#include "physics/stopping_grid.h"
#include "input/structure_init.h"
#include "toolbox/interpreter.h"
#include "physics/stopping_tables.h"
#include "toolbox/numerics.h"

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

// How layer L is cut: n slabs of thickness g, the last n - a of them (in a rough zone) each
// cut into nsub sub-slabs.
struct LayerCut {
    int n = 2;
    int a = 2;
    int nsub = 1;
    float g = 0;
    // Grid entries the layer takes.
    long long entries() const { return a + static_cast<long long>(n - a) * nsub; }
};

// The cut of layer L into slabs `finer` times as many as the step gives, the step grown by
// `stretch`.
LayerCut layer_cut(const SpectrumEvaluation& ev, int L, int finer, float stretch) {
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
                       static_cast<float>(finer) * stretch;
    LayerCut c;
    c.n = int_part_within(th / step, 2, 1000000000);
    c.g = th / static_cast<float>(c.n);
    c.a = c.n;
    const float sigma = sl.roughpar(1, L);
    if (sample.rough_code(1) == 1 && sigma > 1e-6f) {
        // Slabs above the rough zone; none when the zone reaches past the layer's top (a
        // roughness many times the layer, as a fit may try).
        const float above = (th - kRoughZone * sigma) / c.g;
        c.a = above > -1.0f ? int_part_within(above, 0, c.n) + 1 : 0;
        c.nsub = static_cast<int>(std::min(c.g / sigma + 6.5f, 1e6f));
        if (c.a == c.n) {
            c.nsub = 3;
            c.a = c.n - 1;
        }
    }
    if (sample.rough_model(4) == 1 && L > 1 && sl.roughpar(1, L - 1) > 0.0f) {
        c.n += 2;
        c.a += 2;
        c.g = th / static_cast<float>(c.n);
    }
    return c;
}

// Writes the slabs of layer L, `finer` times as many as the step gives, the step grown by
// `stretch`; false when the cap is reached inside it.
bool layer_slabs(const SpectrumEvaluation& ev, GridWriter& w, int L, int finer, float stretch) {
    const LayerCut c = layer_cut(ev, L, finer, stretch);
    for (int i = 1; i <= c.a; ++i)
        if (!w.regular(L, c.g)) return false;
    const float gs = c.g / static_cast<float>(c.nsub);
    for (int i = c.a + 1; i <= c.n; ++i)
        for (int s = 1; s <= c.nsub; ++s)
            if (!w.sub(L, gs)) return false;
    return true;
}

// Stopping (eV per 1e15 at/cm2) of the composition of layer L at energy e on leg 1 (the
// beam) or 2 (the detected particle) of spectrum ev.g, by Bragg's rule over its elements.
float layer_stopping(const SpectrumEvaluation& ev, int L, float e, int leg) {
    const DepthSlab& ds = ev.work.depth_slab;
    const int i = stopping_grid(ev.setup.geometry_setup, ev.g, leg).index(e, ev.run.sizing.innstop);
    float s = 0.0f;
    for (int el = 1; el <= ev.run.sizing.nels; ++el)
        if (ds.amnt(el, L) > 0.0f) s += ds.amnt(el, L) * stopping_power(ev.setup, ev.derived, el, i, ev.g, leg);
    return std::max(s, 0.0f);
}

// The share of the beam energy the walk of needed_depth loses (in and out) per step.
constexpr float kNeedWalkShare = 0.005f;
// The margin on the depth the walk finds: the energies of the grid come from the slabs'
// own stopping, the angular spread lengthens the paths, and a grid a little deeper than
// needed only ends by energy.
constexpr float kNeedMargin = 1.15f;

// The depth (1e15 at/cm2) down to which the grid of spectrum ev.g must reach, no deeper than
// `whole` (the layers it covers): where the beam falls to the grid's floor, or where the
// fastest particle the spectrum detects, made there, leaves the sample at that floor. A walk
// down the layers follows the beam and, backwards, a detected particle that leaves the
// surface at the floor (the energy it needs at each depth to do so); the depth is where the
// energy the particle is made with falls to what it needs. Backscattering takes the largest
// kinematic factor of the elements the spectrum detects; a recoil spectrum its recoil's; a
// reaction its product's energy. The floor is that behind any absorber foil: in front of it
// the particles need more, and the depth found lies deeper than they reach. A spectrum
// seen in transmission needs the whole grid.
float needed_depth(const SpectrumEvaluation& ev, float whole) {
    const int g = ev.g;
    const GeometrySetup& gs = ev.setup.geometry_setup;
    const DepthSlab& ds = ev.work.depth_slab;
    if (ev.derived.trans_geo(g)) return whole;
    float k = 0.0f;
    if (gs.is_rbs(g)) {
        for (int el = 1; el <= ev.run.sizing.nels; ++el)
            if (ev.derived.flag_calc_el(el, g))
                k = std::max(k, ev.derived.recoi(el, g) + std::max(ev.derived.maxdk(el, g), 0.0f));
    } else if (gs.is_erda(g)) {
        const int el = gs.recoil_el(g);
        k = ev.derived.recoi(el, g) + std::max(ev.derived.maxdk(el, g), 0.0f);
    }
    const bool reaction = !gs.is_rbs(g) && !gs.is_erda(g);
    const float f1 = ev.derived.factg1(g), f2 = ev.derived.factg2(g);
    const float e0 = beam_energy(ev, g);
    const float floor = std::max(grid_floor(ev.work, ev.setup, g), 0.0f);
    float e_in = e0;
    float e_need = floor;
    float x = 0.0f;
    for (int L = 1; L <= ds.nlay_grid; ++L) {
        float left = layer_thickness(ev, L);
        while (left > 0.0f) {
            const float s_in = f1 * layer_stopping(ev, L, e_in, 1);
            const float s_out = f2 * layer_stopping(ev, L, e_need, 2);
            const float per = s_in + s_out;
            const float dx = per > 0.0f ? std::min(left, std::max(ds.slab_step, kNeedWalkShare * e0 / per)) : left;
            e_in -= dx * s_in;
            e_need += dx * s_out;
            x += dx;
            left -= dx;
            const float made = reaction ? reaction_energy(ev.setup, ev.derived, g, e_in) : k * e_in;
            if (!(e_in > floor) || !(made > e_need)) return std::min(whole, kNeedMargin * x);
        }
    }
    return whole;
}

// Slabs the grid holds above its last (closing) entry.
constexpr int kClosingEntries = 2;
// The share of the slabs at hand the stretched layers are planned to take: the cut of a
// layer into whole slabs and a rough zone's sub-slabs take a few more than planned.
constexpr float kStretchBudget = 0.97f;

// Spectrum g detects particles that leave the sample towards its detector, so that its
// energies depend on the path out: backscattering, recoils and reaction products (neutron
// depth profiling included). A resonance scan counts gamma rays against the beam energy and
// a PIXE or measured depth profile has no path out on the depth grid.
bool detects_through_exit(const GeometrySetup& gs, int g) {
    return !gs.is_nrp(g) && (gs.is_rbs(g) || gs.is_erda(g) || gs.is_nra(g));
}

// The factors by which the steps of layers 1..nlay_grid grow so that the grid of ev.g reaches
// the depth it needs within its slabs (grid_stretch.h), into the work's layer_stretch; all 1
// when the slabs at the step reach it. Only backscattering, recoil and reaction spectra are
// stretched.
void plan_stretch(const SpectrumEvaluation& ev, int finer) {
    DepthSlab& ds = ev.work.depth_slab;
    const GeometrySetup& gs = ev.setup.geometry_setup;
    const int g = ev.g;
    const int nlay = ds.nlay_grid;
    const long long inlays = ev.run.sizing.inlays;
    std::vector<float>& stretch = ds.layer_stretch;
    if (stretch.size() < static_cast<std::size_t>(nlay) + 1) stretch.resize(static_cast<std::size_t>(nlay) + 1);
    std::fill(stretch.begin(), stretch.begin() + nlay + 1, 1.0f);
    ds.needed_depth = 0.0f;
    ds.stretched = false;
    if (nlay < 1 || !detects_through_exit(gs, g)) return;
    long long at_step = 0;
    float whole = 0.0f;
    for (int L = 1; L <= nlay; ++L) {
        at_step += layer_cut(ev, L, finer, 1.0f).entries();
        whole += layer_thickness(ev, L);
    }
    if (at_step + kClosingEntries <= inlays) return;
    const float need = needed_depth(ev, whole);
    ds.needed_depth = need;
    // The slabs layer by layer down to the depth needed, at the given steps.
    auto entries_to_need = [&](const std::vector<float>& s) {
        double n = 0.0, top = 0.0;
        for (int L = 1; L <= nlay && top < need; ++L) {
            const double th = layer_thickness(ev, L);
            const double part = std::min(th, static_cast<double>(need) - top);
            n += static_cast<double>(layer_cut(ev, L, finer, s[static_cast<std::size_t>(L)]).entries()) *
                 (th > 0.0 ? part / th : 1.0);
            top += th;
        }
        return n;
    };
    if (entries_to_need(stretch) + kClosingEntries <= static_cast<double>(inlays)) return;
    float budget = kStretchBudget * static_cast<float>(inlays - kClosingEntries);
    std::vector<float>& m = ds.layer_need;
    if (m.size() < static_cast<std::size_t>(nlay)) m.resize(static_cast<std::size_t>(nlay));
    float top = 0.0f;
    for (int L = 1; L <= nlay; ++L) {
        const float th = layer_thickness(ev, L);
        const float part = std::clamp(need - top, 0.0f, th);
        const LayerCut c = layer_cut(ev, L, finer, 1.0f);
        m[static_cast<std::size_t>(L - 1)] = th > 0.0f ? static_cast<float>(c.entries()) * part / th : 0.0f;
        top += th;
    }
    const std::span<const float> need_at_step(m.data(), static_cast<std::size_t>(nlay));
    for (int tries = 0; tries < 8; ++tries) {
        const float cap = stretch_cap(need_at_step, budget);
        for (int L = 1; L <= nlay; ++L)
            stretch[static_cast<std::size_t>(L)] = stretch_factor(m[static_cast<std::size_t>(L - 1)], cap);
        if (entries_to_need(stretch) + kClosingEntries <= static_cast<double>(inlays)) break;
        budget *= 0.9f;
    }
    ds.stretched = true;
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
            const int ns = std::min(kFormulaMaxSplit, count_at_most((var - kFormulaSplit) * 18.0f, kFormulaMaxSplit) + 3);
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

// The most times longer than its path in that a slab's path out may be.
constexpr float kMostExitPathRatio = 6.0f;

// The factor (at most 1) by which the depth step of spectrum ev.g shrinks at a grazing exit.
// The step gives every slab the same path along the beam whatever the incidence angle, so
// that slabs lose about the same energy on the way in; the detected particle's path out of
// a slab is longer by cos(incidence) / cos(exit), which the step does not see. Within a few
// degrees of a 90 degree exit that ratio runs into the thousands: one slab of a gold film
// then spans most of the detected energies, its particles spread evenly across them, and a
// grid whose floor cuts that slab loses every count of the windows while the final
// simulation, whose floor lies lower, keeps them. Where the ratio exceeds
// kMostExitPathRatio the step shrinks by it, so that no slab's path out exceeds that many
// times its path in; the slabs the particles leave the sample from then number the same at
// any exit angle. The factor is continuous in the angles, and 1 wherever the exit is less
// than kMostExitPathRatio times more oblique than the incidence (for normal incidence, an
// exit within 80.4 degrees of the normal). A spectrum whose energies do not depend on the
// path out keeps the step at any exit angle.
float grazing_exit_refinement(const SpectrumEvaluation& ev) {
    if (!detects_through_exit(ev.setup.geometry_setup, ev.g)) return 1.0f;
    const float in = ev.derived.factg1(ev.g), out = ev.derived.factg2(ev.g);
    if (!(in > 0.0f) || !(out > kMostExitPathRatio * in)) return 1.0f;
    return kMostExitPathRatio * in / out;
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
    // The depth step of the state's incidence angle, kinematics and beam energy, finer at a
    // grazing exit.
    ds.slab_step = step_factor * state_slab_steps(ev.run, ev.setup, ev.derived, ev.model, g).sublayer / ev.derived.cinc(g) *
                   grazing_exit_refinement(ev);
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
    plan_stretch(ev, finer);
    int cut = 0;
    if (ds.nlay_grid < 1) {
        ds.nslab = 2;
    } else {
        for (int L = 1; L <= ds.nlay_grid; ++L) {
            if (!layer_slabs(ev, w, L, finer, ds.layer_stretch[static_cast<std::size_t>(L)])) {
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
