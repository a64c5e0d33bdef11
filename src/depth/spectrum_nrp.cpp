#include "depth/spectrum_nrp.h"

#include <algorithm>
#include <cmath>

#include "datamodel/layer_partials.h"
#include "depth/auto_sublayers.h"
#include "depth/depth_energies.h"
#include "depth/depth_grid.h"
#include "depth/resonance_xsec.h"
#include "toolbox/constants.h"
#include "toolbox/format.h"
#include "toolbox/numerics.h"

namespace vlk {
namespace {

// Ions per uC times msr per sr times cm2 per mb times 1e15 atoms: 1e-6 / e * 1e-3 * 1e-27
// * 1e15.
constexpr float kCountsPerUnit = 0.0062415097f;
constexpr float kBesFwhmDefault = 0.01f;   // keV, beam spread when the spectrum gives none
constexpr int kProgressAbove = 50;         // scans longer than this show " Done: "

// The resonant element's table, copied for the averaging.
XsecTableView copy_table(Vlkcom& v, int g, int el) {
    NrpXsec& x = v.nrp_xsec;
    const XsecTable& t = v.xsec_table;
    const XsecTableView own = xsec_table_view(v, g, el);
    const int n = t.nxnr(el, g);
    for (int k = 0; k <= n; ++k) {
        const auto i = static_cast<std::size_t>(k);
        x.sigmsigma_nrp_xnra_nrp_e(k) = t.xnr(k, el, g);
        x.sigma_nrp_data(k) = own.y[i];
        x.sigma_nrp_intdata(k) = own.yint[i];
    }
    XsecTableView view;
    view.x = x.sigmsigma_nrp_xnra_nrp_e.flat();
    view.y = x.sigma_nrp_data.flat();
    view.yint = x.sigma_nrp_intdata.flat();
    view.index = own.index;
    view.n = n;
    view.step = v.geometry_setup.scross(g);
    view.top = v.sizing.icross;
    view.ratio = false;
    return view;
}

// The beam energy spread against beam energy at this energy of the scan, from the spread
// tables; rows of x_depth (energy, decreasing) and y_depth (standard deviation).
struct SpreadLookup {
    int rows = 0;
    int pos = 1;
    float at(const Vlkcom& v, float e) {
        int flag = 0;
        const DepthSlab& ds = v.depth_slab;
        return INTERP_XDECREASE_BOTTOMUP(ds.x_depth.flat(), ds.y_depth.flat(), e, pos, rows, flag);
    }
};

SpreadLookup spread_table(Vlkcom& v, int g) {
    const int p = v.geometry_setup.pointer_nrp_iong(g);
    const int ie = v.simulation.nrp_ie0;
    const NrpXsec& x = v.nrp_xsec;
    SpreadLookup s;
    s.rows = x.idepth_nrp(p, ie);
    for (int k = 1; k <= s.rows; ++k) {
        v.depth_slab.x_depth(k) = x.de_depth_nrp(p, ie, 1, k);
        v.depth_slab.y_depth(k) = x.de_depth_nrp(p, ie, 2, k);
    }
    return s;
}

// Spreads (standard deviations) at the top and bottom of slab i.
struct SlabSpread {
    float top = 0;
    float bottom = 0;
};

SlabSpread slab_spread(Vlkcom& v, int g, SpreadLookup& s, int el, int i, float sb) {
    const DepthSlab& ds = v.depth_slab;
    SlabSpread r;
    if (v.spread_setup.flag_lowe(g)) {
        // The low-energy steps keep variances.
        r.top = std::sqrt(std::max(ds.lowe_strag(el, i), 0.0f));
        r.bottom = std::sqrt(std::max(ds.lowe_strag(el, i + 1), 0.0f));
    } else if (s.rows > 0) {
        r.top = s.at(v, ds.EIN(i));
        r.bottom = s.at(v, ds.EIN(i + 1));
    } else {
        r.top = r.bottom = sb;  // no spread table: the beam spread alone
    }
    const SpreadSetup& ss = v.spread_setup;
    if (v.detector_setup.beamfoil_on(g) && ss.bes(g) > 0.0f) {
        const float f = ss.md_bes(g) > 0.0f ? ss.md_bes(g) : kBesFwhmDefault;
        r.top += std::sqrt(std::max(ss.bes(g) - f * f / kFwhmSquaredPerVariance, 0.0f));
    }
    return r;
}

void log_fault(Vlkcom& v, NrpFault f) {
    if (f == NrpFault::none) return;
    const NrpFaultLines lines = NRP_FAULT_LINES(f);
    v.simulation.notes.message(lines.first);
    v.simulation.notes.message(lines.second);
}

void reset_layer_partials(Vlkcom& v, int g) {
    const int el = v.geometry_setup.nr_el(g);
    const int nch = v.geometry_setup.nch(g);
    PartialSpectra& ps = v.partial_spectra;
    for (int l = 1; l <= v.sample.nlay; ++l) {
        ps.b_ijk_lim(g, el, l, 1) = nch;
        ps.b_ijk_lim(g, el, l, 2) = 0;
        for (int k = 1; k <= nch; ++k) ps.b_ijk(g, el, l, k) = 0.0f;
    }
}

// Depth grid, energies and yield of the current beam energy of the scan.
void one_beam_energy(Vlkcom& v, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    SimulationState& sim = v.simulation;
    LAYERM(v, g);
    // The low-energy correction, when on, writes the fraction of the beam left after each
    // slab; until it does, the whole beam counts.
    v.depth_slab.flux_nrp.fill(1.0f);
    if (layer_partials_on(v)) reset_layer_partials(v, g);
    sim.nrp_yield_on = false;
    const bool rough = v.spread_setup.stragg_state(g) >= StragglingState::kStraggling && gs.rough_geo_on(g) &&
                       v.sample.roughness_on;
    bool produced = false;
    if (!rough) {
        sim.nrp_yield_on = !gs.auto_sublayers(g);
        EDOUT(v, g);
        produced = sim.nrp_yield_on;
    }
    if (gs.auto_sublayers(g)) {
        sim.nrp_yield_on = true;
        LAYERMAUTO(v, g);
        produced = true;
    }
    if (!produced) {
        sim.nrp_yield_on = true;
        EDOUT(v, g);
    }
}

}  // namespace

float NRP_NPB(int n, std::span<const float> ntot, float c, std::span<const float> sigma,
              std::span<const float> flux, float qo, float eff) {
    if (n < 1) return 0.0f;
    float sum = 0;
    for (std::size_t j = 0; j < static_cast<std::size_t>(n); ++j) sum += sigma[j] * ntot[j] * flux[j];
    return kCountsPerUnit * c * qo * eff * sum;
}

void resonance_profiling_terms(Vlkcom& v, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    const int el = gs.nr_el(g);
    const XsecTableView table = copy_table(v, g, el);
    if (!v.simulation.nrp_yield_on) return;

    DepthSlab& ds = v.depth_slab;
    const bool averaged = v.xsec_table.res_active(el, g);
    SpreadLookup lookup = averaged ? spread_table(v, g) : SpreadLookup{};
    const float sb = std::sqrt(std::max(v.spread_setup.bes(g), 0.0f));
    // In front of a beam foil: a scan point's energy is the energy of the beam that reaches it.
    const float e0 = v.simulation.nrp_scan_on ? v.simulation.nrp_e0 : v.detector_setup.e0_beamfoil(g);
    const StragglingShape shape = v.spread_setup.stragg_shape(g);
    // Terms of the slabs 2 .. nslab - 1 (the slab in which the beam stops, or the closing
    // entry, does not contribute); term j belongs to slab j + 1.
    const int npts = ds.nslab - 2;
    float carried = -1.0f;
    NrpFault fault = NrpFault::none;
    for (int i = 2; i <= ds.nslab - 1; ++i) {
        ds.ntot_nrp(i - 1) = ds.slab_thick(i) * ds.slab_conc(i, el);
        if (!v.spread_setup.flag_lowe(g)) ds.flux_nrp(i - 1) = 1.0f;
        if (averaged) {
            const SlabSpread s = slab_spread(v, g, lookup, el, i, sb);
            ds.sigma_nrp_s(i - 1) = RESONANCE_NRP(table.n, ds.EIN(i), ds.EIN(i + 1), s.top, s.bottom, carried,
                                                  shape, sb, e0, table, &fault);
        } else {
            ds.sigma_nrp_s(i - 1) = INTERPOLATE_CROSSSECTION(v, g, el, ds.EIN(i + 1), ds.EIN(i));
        }
    }
    log_fault(v, fault);
    const float e1 = v.detector_setup.effi(1, g);
    const float eff = e1 == 0.0f ? 1.0f : e1;
    v.spectrum_set.totspc(v.simulation.nrp_ie0, g) =
        NRP_NPB(npts, ds.ntot_nrp.flat(), gs.cinc(g), ds.sigma_nrp_s.flat(), ds.flux_nrp.flat(),
                v.geo_params.exp_par(exp_slot::kCharge, g), eff);
}

void SPCTRM_NRP(Vlkcom& v, int g) {
    const int n = v.geometry_setup.nch(g);
    SimulationNotes& out = v.simulation.notes;
    if (n > kProgressAbove) out.prompt(" Done: ");
    for (int ie = 1; ie <= n; ++ie) {
        const ScanPoint point(v.simulation, ie, v.nrp_xsec.e0_nrp(g, ie));
        one_beam_energy(v, g);
        if (ie % 10 == 0)
            out.prompt(fmt::F(static_cast<float>(ie) * 100.0f / static_cast<float>(n), 6, 2) + "%... ");
    }
    if (n > kProgressAbove) out.line(fmt::Line().list(" ").str());
}

}  // namespace vlk
