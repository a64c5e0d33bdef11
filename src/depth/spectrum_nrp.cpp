#include "depth/spectrum_nrp.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "datamodel/layer_partials.h"
#include "depth/auto_sublayers.h"
#include "depth/depth_energies.h"
#include "depth/depth_grid.h"
#include "depth/resonance_grid.h"
#include "depth/resonance_xsec.h"
#include "physics/fitted_xsec.h"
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
// A beam below the energy where the table falls to this share of its peak makes next to
// nothing; its mean this many spreads below that energy leaves a thousandth of it above.
constexpr float kYieldingShare = 0.01f;
constexpr float kReachWidths = 3.09f;

// The resonant element's table as the averaging reads it: its values as they stand, never
// as a ratio to Rutherford.
XsecTableView resonance_table(const SpectrumEvaluation& ev, int el) {
    XsecTableView view = xsec_table_view(ev.run, ev.setup, ev.derived, ev.g, el);
    view.ratio = false;
    return view;
}

// The beam energy spread against beam energy at this energy of the scan, from the spread
// tables; rows of x_depth (energy, decreasing) and y_depth (standard deviation).
struct SpreadLookup {
    int rows = 0;
    int pos = 1;
    float at(const DepthSlab& ds, float e) {
        int flag = 0;
        return INTERP_XDECREASE_BOTTOMUP(ds.x_depth.flat(), ds.y_depth.flat(), e, pos, rows, flag);
    }
};

// The spread rows of the scan's current beam energy, copied into the work's lookup rows.
SpreadLookup spread_table(const SpectrumEvaluation& ev) {
    const int p = ev.setup.geometry_setup.pointer_nrp_iong(ev.g);
    const int ie = ev.work.simulation.nrp_ie0;
    const NrpXsec& x = ev.setup.nrp_xsec;
    DepthSlab& ds = ev.work.depth_slab;
    SpreadLookup s;
    s.rows = x.idepth_nrp(p, ie);
    for (int k = 1; k <= s.rows; ++k) {
        ds.x_depth(k) = x.de_depth_nrp(p, ie, 1, k);
        ds.y_depth(k) = x.de_depth_nrp(p, ie, 2, k);
    }
    return s;
}

// Spreads (standard deviations) at the top and bottom of slab i.
struct SlabSpread {
    float top = 0;
    float bottom = 0;
};

// The beam of the scan as the model has it. The spread tables hold the set-up's beam spread
// (md_bes) in every row; a fitted spread (slot 10, FWHM) changes each row's variance by the
// difference of the two beam variances. `extra` is exactly 0 while the slot keeps the spread
// read, so that the rows are then taken as they stand.
struct ScanBeam {
    float sb = 0;     // beam spread, standard deviation (keV)
    float extra = 0;  // variance added to every spread of the tables (keV2)
};

float beam_fwhm(float fwhm) { return fwhm > 0.0f ? fwhm : kBesFwhmDefault; }

ScanBeam scan_beam(const SpectrumEvaluation& ev) {
    const int g = ev.g;
    const SpreadSetup& ss = ev.setup.spread_setup;
    const float table_variance = std::max(ss.bes(g), 0.0f);
    ScanBeam b;
    b.sb = std::sqrt(table_variance);
    const float read = beam_fwhm(ss.md_bes(g));
    const float fitted = beam_fwhm(ev.model.geo_params.exp_par(exp_slot::kFwhm, g));
    // (A beam foil's own spread is added apart; a scan has none.)
    if (fitted == read || ev.setup.detector_setup.beamfoil_on(g)) return b;
    const float variance = fitted * fitted / kFwhmSquaredPerVariance;
    b.extra = variance - read * read / kFwhmSquaredPerVariance;
    b.sb = std::sqrt(variance);
    return b;
}

// A spread of the tables with the fitted beam's variance in place of the one read.
float with_beam(float s, const ScanBeam& b) {
    return b.extra == 0.0f ? s : std::sqrt(std::max(s * s + b.extra, 0.0f));
}

SlabSpread slab_spread(const SpectrumEvaluation& ev, SpreadLookup& s, int el, int i, const ScanBeam& beam) {
    const int g = ev.g;
    const DepthSlab& ds = ev.work.depth_slab;
    const SpreadSetup& ss = ev.setup.spread_setup;
    SlabSpread r;
    if (ss.flag_lowe(g)) {
        // The low-energy steps keep variances.
        r.top = std::sqrt(std::max(ds.lowe_strag(el, i), 0.0f));
        r.bottom = std::sqrt(std::max(ds.lowe_strag(el, i + 1), 0.0f));
    } else if (s.rows > 0) {
        r.top = s.at(ds, ds.EIN(i));
        r.bottom = s.at(ds, ds.EIN(i + 1));
    } else {
        r.top = r.bottom = beam.sb;  // no spread table: the beam spread alone
        return r;
    }
    r.top = with_beam(r.top, beam);
    r.bottom = with_beam(r.bottom, beam);
    if (ev.setup.detector_setup.beamfoil_on(g) && ss.bes(g) > 0.0f) {
        const float f = ss.md_bes(g) > 0.0f ? ss.md_bes(g) : kBesFwhmDefault;
        r.top += std::sqrt(std::max(ss.bes(g) - f * f / kFwhmSquaredPerVariance, 0.0f));
    }
    return r;
}

// The grid of the Gaussian average of the element's table (depth/resonance_grid.h); none for
// the gamma shape, or for a table the fit moves (a new grid at every evaluation would cost
// more than it saves).
const ResonanceAverageGrid* averaging_grid(const SpectrumEvaluation& ev, int el, const XsecTableView& table) {
    if (ev.setup.spread_setup.stragg_shape(ev.g) != StragglingShape::kGaussian) return nullptr;
    if (reads_fitted_xsec(ev.setup, ev.derived, el, ev.g)) return nullptr;
    return &resonance_grid_of(ev.work.synthesis_memory(ev.g).resonance_grid, table);
}

void log_fault(SimulationNotes& notes, NrpFault f) {
    if (f == NrpFault::none) return;
    const NrpFaultLines lines = NRP_FAULT_LINES(f);
    notes.message(lines.first);
    notes.message(lines.second);
}

void reset_layer_partials(const SpectrumEvaluation& ev) {
    const int g = ev.g;
    const int el = ev.setup.geometry_setup.nr_el(g);
    const int nch = ev.setup.geometry_setup.nch(g);
    PartialSpectra& ps = ev.partials;
    for (int l = 1; l <= ev.model.sample.nlay; ++l) {
        ps.b_ijk_lim(g, el, l, 1) = nch;
        ps.b_ijk_lim(g, el, l, 2) = 0;
        for (int k = 1; k <= nch; ++k) ps.b_ijk(g, el, l, k) = 0.0f;
    }
}

// Depth grid, energies and yield of the current beam energy of the scan.
void one_beam_energy(const SpectrumEvaluation& ev) {
    const int g = ev.g;
    const GeometrySetup& gs = ev.setup.geometry_setup;
    SimulationState& sim = ev.work.simulation;
    LAYERM(ev);
    // The low-energy correction, when on, writes the fraction of the beam left after each
    // slab; until it does, the whole beam counts.
    ev.work.depth_slab.flux_nrp.fill(1.0f);
    if (layer_partials_on(ev)) reset_layer_partials(ev);
    sim.nrp_yield_on = false;
    const bool rough = ev.setup.spread_setup.stragg_state(g) >= StragglingState::kStraggling && gs.rough_geo_on(g) &&
                       ev.model.sample.roughness_on;
    bool produced = false;
    if (!rough) {
        sim.nrp_yield_on = !gs.auto_sublayers(g);
        EDOUT(ev);
        produced = sim.nrp_yield_on;
    }
    if (gs.auto_sublayers(g)) {
        sim.nrp_yield_on = true;
        LAYERMAUTO(ev);
        produced = true;
    }
    if (!produced) {
        sim.nrp_yield_on = true;
        EDOUT(ev);
    }
}

// The lowest energy (keV) at which the reaction element's table reaches a hundredth of its
// highest value: a beam below it makes next to nothing. A resonance's own width lies above it
// (five half-widths below the peak for a Breit-Wigner line). 0 for an empty table.
float lowest_yielding_energy(const XsecTableView& t) {
    float top = 0.0f;
    for (int k = 1; k <= t.n; ++k) top = std::max(top, t.y[static_cast<std::size_t>(k)]);
    if (!(top > 0.0f)) return 0.0f;
    for (int k = 1; k <= t.n; ++k)
        if (t.y[static_cast<std::size_t>(k)] >= kYieldingShare * top) {
            // Between the point below and this one where the table crosses the share.
            if (k == 1) return t.x[1];
            const float y0 = t.y[static_cast<std::size_t>(k - 1)], y1 = t.y[static_cast<std::size_t>(k)];
            const float x0 = t.x[static_cast<std::size_t>(k - 1)], x1 = t.x[static_cast<std::size_t>(k)];
            return x0 + (x1 - x0) * (kYieldingShare * top - y0) / (y1 - y0);
        }
    return 0.0f;
}

// The depth (1e15 at/cm2) at which the beam of the depth grid just built has slowed below
// e_low with all but a thousandth of its particles: its mean energy lies kReachWidths of its
// spread (beam spread and straggling, as the averaging takes them) below e_low. Nothing deeper
// adds to the point's yield. Infinity when the grid ends first.
float resonance_reach(const SpectrumEvaluation& ev, float e_low) {
    const int g = ev.g;
    const DepthSlab& ds = ev.work.depth_slab;
    const int el = ev.setup.geometry_setup.nr_el(g);
    const bool averaged = ev.setup.xsec_table.res_active(el, g);
    SpreadLookup lookup = averaged ? spread_table(ev) : SpreadLookup{};
    const ScanBeam beam = scan_beam(ev);
    float depth = 0.0f;
    for (int i = 2; i <= ds.nslab - 1; ++i) {
        const float spread = averaged ? slab_spread(ev, lookup, el, i, beam).top : 0.0f;
        if (ds.EIN(i) + kReachWidths * spread < e_low) return depth;
        depth += ds.slab_thick(i);
    }
    return std::numeric_limits<float>::infinity();
}

// The point of the data file of highest beam energy among its first n (the first of
// equals); 0 for an empty scan.
int highest_scan_point(const SpectrumEvaluation& ev, int n) {
    const NrpXsec& x = ev.setup.nrp_xsec;
    int top = 0;
    for (int ie = 1; ie <= n; ++ie)
        if (top == 0 || x.e0_nrp_file(ev.g, ie) > x.e0_nrp_file(ev.g, top)) top = ie;
    return top;
}

// The scan's points share the stopping tables of their materials while it runs.
class ScanStopping {
public:
    explicit ScanStopping(SlabStopping& s) : s_(s) {
        s_.scan_reuse = true;
        s_.keyed = 0;
    }
    ~ScanStopping() {
        s_.scan_reuse = false;
        s_.keyed = 0;
    }
    ScanStopping(const ScanStopping&) = delete;
    ScanStopping& operator=(const ScanStopping&) = delete;

private:
    SlabStopping& s_;
};

// Each point of the curve is the mean of the yields of the data file's points it averages
// (one point each when the scan is not averaged), every file point simulated at its own
// beam energy: near the edge of a resonance the yield at the mean beam energy is not the
// mean of the yields.
void excitation_curve(const SpectrumEvaluation& ev) {
    const int g = ev.g;
    const ScanStopping shared_tables(ev.work.simulation.slab_stopping);
    const int n = ev.setup.geometry_setup.nch(g);
    const NrpXsec& x = ev.setup.nrp_xsec;
    const int f = x.averaging_factor(g);
    const int points = n * f;
    SimulationState& sim = ev.work.simulation;
    SimulationNotes& out = sim.notes;
    // The scan's progress is shown for the one simulation that stands alone, the final one
    // of a sample, never for each evaluation of a fit or a chain.
    const bool progress = sim.flag_final;
    if (progress && points > kProgressAbove) out.prompt(" Done: ");
    // The scan sees as deep as the beam of its highest energy still makes the reaction, and
    // no deeper than the deepest layer holding the element (the grid of every point ends
    // there).
    float& probed = ev.work.synthesis_memory(g).probed_depth;
    const int top = highest_scan_point(ev, points);
    const float e_low = lowest_yielding_energy(resonance_table(ev, ev.setup.geometry_setup.nr_el(g)));
    float deepest = 0.0f;
    float reach = std::numeric_limits<float>::infinity();
    for (int c = 1; c <= n; ++c) {
        float sum = 0.0f;
        for (int ie = (c - 1) * f + 1; ie <= c * f; ++ie) {
            const ScanPoint point(sim, ie, scan_energy(ev.setup, ev.model, g, ie));
            sim.nrp_yield = 0.0f;
            one_beam_energy(ev);
            sum += sim.nrp_yield;
            deepest = std::max(deepest, probed);
            if (ie == top) reach = resonance_reach(ev, e_low);
            if (progress && ie % 10 == 0)
                out.prompt(fmt::F(static_cast<float>(ie) * 100.0f / static_cast<float>(points), 6, 2) + "%... ");
        }
        ev.spectra.totspc(c, g) = f == 1 ? sum : sum / static_cast<float>(f);
    }
    if (progress && points > kProgressAbove) out.line(fmt::Line().list(" ").str());
    probed = n >= 1 ? std::min(deepest, reach) : std::numeric_limits<float>::infinity();
}

}  // namespace

float NRP_NPB(int n, std::span<const float> ntot, float c, std::span<const float> sigma,
              std::span<const float> flux, float qo, float eff) {
    if (n < 1) return 0.0f;
    float sum = 0;
    for (std::size_t j = 0; j < static_cast<std::size_t>(n); ++j) sum += sigma[j] * ntot[j] * flux[j];
    return kCountsPerUnit * c * qo * eff * sum;
}

void resonance_profiling_terms(const SpectrumEvaluation& ev) {
    const int g = ev.g;
    const SampleSetup& setup = ev.setup;
    const GeometrySetup& gs = setup.geometry_setup;
    const SpreadSetup& ss = setup.spread_setup;
    SimulationState& sim = ev.work.simulation;
    if (!sim.nrp_yield_on) return;
    const int el = gs.nr_el(g);
    const XsecTableView table = resonance_table(ev, el);

    DepthSlab& ds = ev.work.depth_slab;
    const bool averaged = setup.xsec_table.res_active(el, g);
    const ResonanceAverageGrid* grid = averaged ? averaging_grid(ev, el, table) : nullptr;
    SpreadLookup lookup = averaged ? spread_table(ev) : SpreadLookup{};
    const ScanBeam beam = scan_beam(ev);
    // In front of a beam foil: a scan point's energy is the energy of the beam that reaches it.
    const float e0 = sim.nrp_scan_on ? sim.nrp_e0 : setup.detector_setup.e0_beamfoil(g);
    const StragglingShape shape = ss.stragg_shape(g);
    // Terms of the slabs 2 .. nslab - 1 (the slab in which the beam stops, or the closing
    // entry, does not contribute); term j belongs to slab j + 1.
    const int npts = ds.nslab - 2;
    float carried = -1.0f;
    NrpFault fault = NrpFault::none;
    SynthesisMemory& memory = ev.work.synthesis_memory(g);
    const bool final_synthesis = sim.flag_final;
    for (int i = 2; i <= ds.nslab - 1; ++i) {
        ds.ntot_nrp(i - 1) = ds.slab_thick(i) * ds.slab_conc(i, el);
        if (final_synthesis && ds.ntot_nrp(i - 1) > 0.0f) memory.note_table_energies(el, ds.EIN(i), ds.EIN(i + 1));
        if (!ss.flag_lowe(g)) ds.flux_nrp(i - 1) = 1.0f;
        if (averaged) {
            const SlabSpread s = slab_spread(ev, lookup, el, i, beam);
            ds.sigma_nrp_s(i - 1) = RESONANCE_NRP(table.n, ds.EIN(i), ds.EIN(i + 1), s.top, s.bottom, carried,
                                                  shape, beam.sb, e0, table, &fault, grid);
        } else {
            ds.sigma_nrp_s(i - 1) =
                INTERPOLATE_CROSSSECTION(ev.run, setup, ev.derived, g, el, ds.EIN(i + 1), ds.EIN(i));
        }
    }
    log_fault(ev.work.simulation.notes, fault);
    const float e1 = setup.detector_setup.effi(1, g);
    const float eff = e1 == 0.0f ? 1.0f : e1;
    sim.nrp_yield =
        NRP_NPB(npts, ds.ntot_nrp.flat(), ev.derived.cinc(g), ds.sigma_nrp_s.flat(), ds.flux_nrp.flat(),
                ev.model.geo_params.exp_par(exp_slot::kCharge, g), eff);
}

void resonance_profiling_terms(Vlkcom& v, int g) { resonance_profiling_terms(spectrum_evaluation(v, g)); }

void SPCTRM_NRP(const SpectrumEvaluation& ev) { excitation_curve(ev); }

void SPCTRM_NRP(Vlkcom& v, int g) { excitation_curve(spectrum_evaluation(v, g)); }

}  // namespace vlk
