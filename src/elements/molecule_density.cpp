/*
 * Turns the molecular description of the sample into densities and element fractions. MOL_DENSITY
 * has to run first, because the NORM functions pull changed values back towards the reference
 * copies it makes. MOLLAYERM then takes each layer through layer_shares, which weighs matrix
 * against inclusions, and element_amounts, which spreads the molecules over their elements. The
 * inclusion densities used on the way come from DENS_NONSPHERE and DENS_SPHERE, which call back
 * into MOLATRHO_FULL here.
 */
#include "elements/molecule_density.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "elements/inclusion_density.h"

namespace vlk {

namespace {

// dst takes the shape and the values of src, keeping its own name; released when src is.
template <class T, int R>
void copy_values(FArray<T, R>& dst, const FArray<T, R>& src, std::string_view name) {
    if (!src.allocated()) {
        dst.deallocate();
        return;
    }
    std::array<Bounds, R> bounds;
    bool same = dst.allocated();
    for (int d = 1; d <= R; ++d) {
        bounds[static_cast<std::size_t>(d - 1)] = Bounds{src.lbound(d), src.ubound(d)};
        same = same && dst.lbound(d) == src.lbound(d) && dst.ubound(d) == src.ubound(d);
    }
    // Storage is renewed only when a bound differs. The flat copy below needs equal bounds, so
    // that each value lands at its own indices.
    if (!same) dst.allocate_bounds(name, bounds);
    std::copy(src.flat().begin(), src.flat().end(), dst.flat().begin());
}

// Sums the elements' atomic densities weighted by their fractions in sub-molecule j, so it must be
// called again whenever molcomp changes.
float computed_density(const Vlkcom& v, int m, int j) {
    const SampleSubmolecule& s = v.sample_submolecule;
    float d = 0;
    for (int k = 1; k <= s.nelsubmol(m, j); ++k)
        d += v.sample_element.atrho(s.molcomp_el(m, j, k)) * s.molcomp(m, j, k);
    return d;
}

// Only sub-molecules flagged in flag_moldens_calc are overwritten; the densities of the others
// stay as they are.
void recompute_densities(Vlkcom& v, int m) {
    SampleSubmolecule& s = v.sample_submolecule;
    for (int j = 1; j <= v.sample_molecule.nsubmol(m); ++j)
        if (s.flag_moldens_calc(m, j)) s.moldens(m, j) = computed_density(v, m, j);
}

// Void inclusions hold no atoms and so take no share of the layer's composition.
bool inclusions_in(const EvaluationReads& r, int l) {
    const Sample& s = r.model.sample;
    return (s.flag_sphere || s.flag_cylinder) && !s.flag_void_incl && r.model.sample_layer.fvol_sphere(l) > 0.0f;
}

// The molecule concentrations of layer l into c(., l): atconc, and with inclusions the
// inclusion molecule takes the share of the atoms that its volume fraction gives while the
// matrix molecules share the rest in their proportions. A layer without any material keeps
// atconc.
void layer_shares(const EvaluationReads& r, int l, FArray<float, 2>& c) {
    const Sample& s = r.model.sample;
    const FArray<float, 2>& atconc = r.model.sample_layer.atconc;
    const int n = r.run.sizing.nmols;
    for (int m = 1; m <= n; ++m) c(m, l) = atconc(m, l);
    if (!inclusions_in(r, l)) return;
    const float f = r.model.sample_layer.fvol_sphere(l);
    // Volume fractions become atom counts here. With f = 0.2, a matrix density of 5 and an
    // inclusion density of 10, a = 4 and b = 2: the inclusion molecule gets 1/3 and the matrix
    // 2/3.
    const float a = (1.0f - f) * DENS_NONSPHERE(r, l);
    const float b = DENS_SPHERE(r) * f;
    // Written as a negation so that a NaN sum also leaves the copied atconc.
    if (!(a + b > 0)) return;
    float others = 0;
    for (int m = 1; m <= n; ++m)
        if (m != s.incl_mol) others += c(m, l);
    // In a layer of incl_mol alone others is 0, and the scale would divide by it; a is 0 as well,
    // so incl_mol gets b / b = 1 below.
    if (others > 0.0f) {
        const float scale = (a / (a + b)) / others;
        for (int m = 1; m <= n; ++m)
            if (m != s.incl_mol) c(m, l) *= scale;
    }
    c(s.incl_mol, l) = b / (a + b);
}

// The element fractions of layer l from the molecule concentrations c(., l): amount(e)
// is the fraction of element e, cleared first.
template <class Amount>
void element_amounts(const EvaluationReads& r, int l, const FArray<float, 2>& c, Amount amount) {
    const SampleSubmolecule& s = r.model.sample_submolecule;
    const int nels = r.run.sizing.nels;
    const int nmols = r.run.sizing.nmols;
    for (int e = 1; e <= nels; ++e) amount(e) = 0;
    for (int m = 1; m <= nmols; ++m) {
        for (int j = 1; j <= r.setup.sample_molecule.nsubmol(m); ++j) {
            // Added up, since one element can occur in several sub-molecules and molecules.
            for (int k = 1; k <= s.nelsubmol(m, j); ++k)
                amount(s.molcomp_el(m, j, k)) += c(m, l) * s.molsubcomp(m, j) * s.molcomp(m, j, k);
        }
    }
}

// The element fractions of layer l into the evaluation's work (depth_slab.amnt).
void element_amounts(const EvaluationReads& r, int l, const FArray<float, 2>& c, DepthSlab& ds) {
    FArray<float, 2>& amnt = ds.amnt;
    element_amounts(r, l, c, [&](int e) -> float& { return amnt(e, l); });
}

}  // namespace

void MOL_DENSITY(Vlkcom& v) {
    SampleSubmolecule& s = v.sample_submolecule;
    // The densities come before the copies, so that moldens0 holds the computed values too.
    for (int m = 1; m <= v.sizing.nmols; ++m) recompute_densities(v, m);
    copy_values(s.molcomp0, s.molcomp, "molcomp0");
    copy_values(s.molsubcomp0, s.molsubcomp, "molsubcomp0");
    copy_values(s.moldens0, s.moldens, "moldens0");
}

void MOLLAYERM_LAY(Vlkcom& v, int ilay) { element_amounts(v, ilay, v.sample_layer.atconc, v.depth_slab); }

void MOLLAYERM(const SpectrumEvaluation& ev) {
    const EvaluationReads r(ev);
    DepthSlab& ds = ev.work.depth_slab;
    // The loop only ever sets the flag, so a value from an earlier call has to be cleared here.
    ds.inclusion_shares_on = false;
    for (int l = 1; l <= ev.model.sample.nlay; ++l) {
        layer_shares(r, l, ds.layer_atconc);
        if (inclusions_in(r, l)) ds.inclusion_shares_on = true;
        element_amounts(r, l, ds.layer_atconc, ds);
    }
}

void MOLLAYERM(Vlkcom& v) { MOLLAYERM(spectrum_evaluation(v, 0)); }

std::vector<float> layer_element_fractions(const Vlkcom& v, int l) {
    FArray<float, 2> c;
    // layer_shares writes c(m, l) under the layer's own index, so the second dimension must reach
    // l.
    c.allocate("layer_shares", std::max(v.sizing.nmols, 1), l);
    layer_shares(v, l, c);
    std::vector<float> amount(static_cast<std::size_t>(std::max(v.sizing.nels, 0)));
    element_amounts(v, l, c, [&](int e) -> float& { return amount[static_cast<std::size_t>(e - 1)]; });
    return amount;
}

void NORM_MOLCOMP(Vlkcom& v, int imol, int isub) {
    SampleSubmolecule& s = v.sample_submolecule;
    const int n = s.nelsubmol(imol, isub);
    float sum = 0;
    for (int k = 1; k <= n; ++k) sum += s.molcomp(imol, isub, k);
    for (int k = 1; k <= n; ++k) {
        float& c = s.molcomp(imol, isub, k);
        // Fractions 0.5 and 0.3 with references 0.6 and 0.4 lack 0.2 and become 0.62 and 0.38. The
        // result sums to 1 only if the references do.
        c = sum > 1 ? c / sum : c + s.molcomp0(imol, isub, k) * (1 - sum);
    }
    recompute_densities(v, imol);
}

void NORM_MOLSUBCOMP(Vlkcom& v, int imol) {
    SampleSubmolecule& s = v.sample_submolecule;
    const int n = v.sample_molecule.nsubmol(imol);
    if (n < 1) return;
    float sum = 0;
    for (int j = 1; j <= n; ++j) {
        // Raised before it is added, so a negative fraction cannot lower the sum that the others
        // are scaled by.
        s.molsubcomp(imol, j) = std::max(s.molsubcomp(imol, j), 0.0f);
        sum += s.molsubcomp(imol, j);
    }
    for (int j = 1; j <= n; ++j) {
        float& f = s.molsubcomp(imol, j);
        // Fractions 0.9 and 0.6 sum to 1.5 and become 0.6 and 0.4.
        f = sum > 1 ? f / sum : f + s.molsubcomp0(imol, j) * (1 - sum);
    }
    recompute_densities(v, imol);
}

void NORM_MOLDENS(Vlkcom& v, int imol, int isub) {
    SampleSubmolecule& s = v.sample_submolecule;
    const float r = s.moldens0(imol, isub);
    float& d = s.moldens(imol, isub);
    // The limits come from the fixed reference, so repeated calls cannot drift: with r = 8, a
    // density of 3 becomes 4 and one of 20 becomes 16.
    if (d < 0.5f * r) d = 0.5f * r;
    else if (d > 2 * r) d = 2 * r;
}

float MOLATRHO_FULL(const EvaluationReads& r, int imol) {
    const SampleSubmolecule& s = r.model.sample_submolecule;
    // At least sub-molecule 1 is read, even when nsubmol is 0.
    const int n = std::max(r.setup.sample_molecule.nsubmol(imol), 1);
    float d = 0;
    for (int j = 1; j <= n; ++j) d += s.moldens(imol, j) * s.molsubcomp(imol, j);
    return d;
}

// Weighs with the model's atconc, not with layer_atconc, so the volume fraction of inclusions does
// not enter.
float DENS(const EvaluationReads& r, int ilay) {
    const int n = std::max(r.run.sizing.nmols, 1);
    float d = 0;
    for (int m = 1; m <= n; ++m) d += r.model.sample_layer.atconc(m, ilay) * MOLATRHO_FULL(r, m);
    return d;
}

}  // namespace vlk
