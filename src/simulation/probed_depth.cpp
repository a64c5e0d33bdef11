#include "simulation/probed_depth.h"

#include <algorithm>
#include <limits>

#include "depth/depth_energies.h"
#include "depth/depth_grid.h"
#include "elements/molecule_density.h"
#include "physics/derived_tables.h"
#include "simulation/simulation_driver.h"
#include "simulation/spectrum_rbs.h"

namespace vlk {

namespace {

// The distance, in widths, at which a Gaussian falls to 1 % of its peak (the reach of the
// depth grid's roughness refinement).
constexpr float kRoughnessReach = 3.0348542f;

// The top of every layer 1..nlay (entry 0 unused) as the probed depth sees it: its depth
// from the surface, less the roughness reach of the layers above it; empty for a model with
// layers of gamma-distributed thickness.
std::vector<float> seen_tops(const FittedModel& model) {
    const int nlay = model.sample.nlay;
    if (any_gamma_layer(model)) return {};
    const Sample& s = model.sample;
    const SampleLayer& sl = model.sample_layer;
    const bool rough = s.rough_code(1) == 1 && s.rough_model(6) != 1;
    std::vector<float> tops(static_cast<std::size_t>(std::max(nlay, 0)) + 1, 0.0f);
    float top = 0.0f;
    float reach = 0.0f;
    for (int l = 1; l <= nlay; ++l) {
        tops[static_cast<std::size_t>(l)] = top - reach;
        top += sl.thick(l);
        if (rough) reach += kRoughnessReach * std::max(sl.roughpar(1, l), 0.0f);
    }
    return tops;
}

}  // namespace

float pixe_probed_depth(const SpectrumEvaluation& ev) {
    const int nlay = ev.model.sample.nlay;
    const int nels = ev.run.sizing.nels;
    const DepthSlab& ds = ev.work.depth_slab;
    int deepest = 0;
    for (int l = nlay; l >= 1 && deepest == 0; --l) {
        for (int e = 1; e <= nels; ++e) {
            const LineRecord& area = ev.setup.pixe_records.PIXEDATA(ev.g, e).pixe_area;
            if ((area[kKa12] >= 1.0 || area[kLa12] >= 1.0) && ds.amnt(e, l) > 0.0f) {
                deepest = l;
                break;
            }
        }
    }
    if (deepest == nlay) return std::numeric_limits<float>::infinity();
    return layer_bottom(ev, deepest);
}

float deepest_probed_depth(const Vlkcom& v) {
    constexpr float kWhole = std::numeric_limits<float>::infinity();
    if (!v.synthesis_memory.allocated() || v.isample < 1) return kWhole;
    const int ngeom = v.sizing.ngeom(v.isample);
    if (ngeom < 1) return kWhole;
    float deepest = 0.0f;
    for (int g = 1; g <= ngeom; ++g) deepest = std::max(deepest, v.synthesis_memory(g).probed_depth);
    return deepest;
}

int layers_within(const FittedModel& model, float depth) {
    const int nlay = model.sample.nlay;
    if (!(depth < std::numeric_limits<float>::infinity())) return nlay;
    const std::vector<float> tops = seen_tops(model);
    if (tops.empty()) return nlay;
    // A layer whose top lies at the depth or deeper takes every layer below it along: no
    // layer's top lies above the top of the layer above it.
    for (int l = 1; l <= nlay; ++l)
        if (tops[static_cast<std::size_t>(l)] >= depth) return l - 1;
    return nlay;
}

std::vector<float> probed_thicknesses(const FittedModel& model, float depth) {
    const int nlay = model.sample.nlay;
    std::vector<float> part(static_cast<std::size_t>(std::max(nlay, 0)) + 1, 0.0f);
    const bool whole = !(depth < std::numeric_limits<float>::infinity()) || any_gamma_layer(model);
    float top = 0.0f;
    for (int l = 1; l <= nlay; ++l) {
        const float thick = model.sample_layer.thick(l);
        if (whole) {
            part[static_cast<std::size_t>(l)] = thick;
            continue;
        }
        const float seen = std::max(thick, 0.0f);
        // The amount counts from the layer's own top: the roughness reach of the layers
        // above decides whether the layer is seen, not how much of it lies above the depth.
        // A depth at the layer's bottom, summed as the tops are, takes the layer whole:
        // bottom less top can round below the thickness.
        part[static_cast<std::size_t>(l)] = top + seen > depth ? std::clamp(depth - top, 0.0f, seen) : seen;
        top += thick;
    }
    return part;
}

int probed_layer_count(const Vlkcom& v) { return layers_within(v.model(), deepest_probed_depth(v)); }

std::vector<float> probed_depths_of_windows(Vlkcom& v) {
    const int ngeom = v.sizing.ngeom(v.isample);
    std::vector<float> depths(static_cast<std::size_t>(std::max(ngeom, 0)) + 1,
                              std::numeric_limits<float>::infinity());
    const GeometrySetup& gs = v.geometry_setup;
    MOLLAYERM(v);
    for (int g = 1; g <= ngeom; ++g) {
        SynthesisMemory& m = v.synthesis_memory(g);
        if (gs.is_rbs(g) || gs.is_erda(g) || gs.is_nra(g)) {
            derive_tables(v, v, v, v, g, v.derived_tables);
            v.simulation.nrp_yield_on = false;
            LAYERM(v, g);
            // The energies with the roughness rows, whose spread widens the windows' reach.
            depth_pass(spectrum_evaluation(v, g));
        } else if (gs.is_pixe(g)) {
            m.probed_depth = pixe_probed_depth(spectrum_evaluation(v, g));
        } else if (!gs.is_nrp(g)) {
            m.probed_depth = std::numeric_limits<float>::infinity();
        }
        depths[static_cast<std::size_t>(g)] = m.probed_depth;
    }
    return depths;
}

float state_probed_depth(Vlkcom& v) {
    const int ngeom = v.sizing.ngeom(v.isample);
    if (ngeom < 1 || !v.synthesis_memory.allocated()) return std::numeric_limits<float>::infinity();
    struct GridNotes {
        int nlay_reached;
        float e0min;
    };
    std::vector<GridNotes> kept(static_cast<std::size_t>(ngeom) + 1);
    for (int g = 1; g <= ngeom; ++g) {
        const SynthesisMemory& m = v.synthesis_memory(g);
        kept[static_cast<std::size_t>(g)] = {m.nlay_reached, m.e0min};
    }
    probed_depths_of_windows(v);
    for (int g = 1; g <= ngeom; ++g) {
        SynthesisMemory& m = v.synthesis_memory(g);
        m.nlay_reached = kept[static_cast<std::size_t>(g)].nlay_reached;
        m.e0min = kept[static_cast<std::size_t>(g)].e0min;
    }
    return deepest_probed_depth(v);
}

}  // namespace vlk
