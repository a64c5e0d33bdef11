#include "depth/stopping_lookup.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "physics/stopping_grid.h"
#include "toolbox/format.h"

namespace vlk {
namespace {

constexpr float kSurfaceStopping = 1e-6f;
// Highest table index the inclusion lookups accept.
constexpr int kInclusionIndexMax = 1000;

// Stopping of molecule m at table index i, weighted by its concentration in layer L; the
// molecule's own table when it has one, else Bragg's rule over its elements.
float molecule_stopping(const EvaluationReads& r, int g, int m, int i, int L, int leg) {
    const StoppingSet& st = r.setup.stopping_set;
    const DepthSlab& ds = r.work.depth_slab;
    const float c = ds.inclusion_shares_on ? ds.layer_atconc(m, L) : r.model.sample_layer.atconc(m, L);
    if (st.mol_own_stop(g, leg, m))
        return stopping_power(r.setup, r.derived, r.run.sizing.nelstot_final + m, i, g, leg) * c;
    const SampleSubmolecule& sub = r.model.sample_submolecule;
    float s = 0;
    for (int jj = 1; jj <= r.setup.sample_molecule.nsubmol(m); ++jj)
        for (int k = 1; k <= sub.nelsubmol(m, jj); ++k)
            s += stopping_power(r.setup, r.derived, sub.molcomp_el(m, jj, k), i, g, leg) * c * sub.molsubcomp(m, jj) *
                 sub.molcomp(m, jj, k);
    return s;
}

// The inclusion lookups' index: outside 0..1000 the diagnostic file named after the side
// gets one record and the caller answers 1e-6; within it, the index is kept in the table.
bool inclusion_index(const EvaluationReads& r, SimulationNotes& notes, int g, int& ie, int j, int ipart) {
    if (ie < 0 || ie > kInclusionIndexMax) {
        notes.file(ie < 0 ? "elt0" : "egt1000", fmt::Line().list(r.isample, g, ie, j, ipart).str() + '\n');
        return false;
    }
    ie = std::min(ie, r.run.sizing.innstop);
    return true;
}

}  // namespace

float SE(const EvaluationReads& r, int g, float e, int j, int ipart) {
    const DepthSlab& ds = r.work.depth_slab;
    const int L = ds.slab_layer(j);
    if (L == 0) return kSurfaceStopping;
    const int i = stopping_grid(r.setup.geometry_setup, g, ipart).index(e, r.run.sizing.innstop);
    float s = 0;
    if (r.setup.geometry_setup.stop_fit_on(g)) {
        if (r.run.sizing.nmols < 1) return 0;
        for (int m = 1; m <= r.run.sizing.nmols; ++m) s += molecule_stopping(r, g, m, i, L, ipart);
    } else {
        for (int el = 1; el <= r.run.sizing.nels; ++el)
            s += ds.slab_conc(j, el) * stopping_power(r.setup, r.derived, el, i, g, ipart);
    }
    return std::max(s, 0.0f);
}

float SE_SPHERE(const EvaluationReads& r, SimulationNotes& notes, int g, int ie, int j, int ipart) {
    if (!inclusion_index(r, notes, g, ie, j, ipart)) return kSurfaceStopping;
    const int L = r.work.depth_slab.slab_layer(j);
    if (L == 0) return kSurfaceStopping;
    const int m = r.model.sample.incl_mol;
    if (m < 1) return 0;  // a void has no stopping
    return std::max(molecule_stopping(r, g, m, ie, L, ipart), 0.0f);
}

float SE_NONSPHERE(const EvaluationReads& r, SimulationNotes& notes, int g, int ie, int j, int ipart) {
    if (!inclusion_index(r, notes, g, ie, j, ipart)) return kSurfaceStopping;
    const int L = r.work.depth_slab.slab_layer(j);
    if (L == 0) return kSurfaceStopping;
    float s = 0;
    for (int m = 1; m <= r.run.sizing.nmols; ++m)
        if (m != r.model.sample.incl_mol) s += molecule_stopping(r, g, m, ie, L, ipart);
    return std::max(s, 0.0f);
}

float reaction_energy(const SampleSetup& setup, const DerivedTables& derived, int g, float e) {
    const GeometrySetup& gs = setup.geometry_setup;
    const float a = derived.anra_model(g) * std::sqrt(e / 1000.0f);
    const float r = gs.cnra(g) * e / 1000.0f + gs.bnra(g) + a * a;
    if (!(r >= 0.0f)) return 0.0f;  // below the threshold the reaction emits nothing
    const float q = a + std::sqrt(r);
    return 1000.0f * q * q;
}

float EPSIL(const EvaluationReads& r, int g, int j, int iel) {
    const GeometrySetup& gs = r.setup.geometry_setup;
    const float e = r.work.depth_slab.EIN(j);
    const float s_in = SE(r, g, e, j, 1);
    const float k = r.derived.recoi(iel, g);
    const float e_out = gs.is_nra(g) ? reaction_energy(r.setup, r.derived, g, e) : k * e;
    const float s_out = SE(r, g, e_out, j, 2);
    return k * s_in * r.derived.factg1(g) + s_out * r.derived.factg2(g);
}

float DE_EPSIL(const EvaluationReads& r, int g, int j) {
    return SE(r, g, r.work.depth_slab.EIN(j), j, 1) * r.derived.factg1(g);
}

}  // namespace vlk
