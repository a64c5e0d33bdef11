#include "simulation/spectrum_rbs.h"

#include <algorithm>

#include "datamodel/layer_partials.h"
#include "datamodel/spectrum_evaluation.h"
#include "depth/angular_spread.h"
#include "depth/auto_sublayers.h"
#include "depth/depth_energies.h"
#include "depth/synthesis_span.h"
#include "physics/channels.h"
#include "physics/detector_response.h"
#include "simulation/latent_spectra.h"
#include "simulation/spectrum_profiles.h"
#include "simulation/verbose_table.h"
#include "simulation/yield_mapping.h"
#include "spread/depth_convolution.h"
#include "spread/roughness.h"
#include "toolbox/random.h"

namespace vlk {
namespace {

struct Window {
    int lo;
    int hi;
};

// The channels the synthesis computes: the fitting windows widened by the reach of the
// spread kernels at their ends.
Window window(const SpectrumEvaluation& ev) {
    const ChannelSpan w = synthesis_span(ev);
    return {w.lo, w.hi};
}

void reset_layer_partials(const SpectrumEvaluation& ev, Window w) {
    const int g = ev.g;
    PartialSpectra& ps = ev.partials;
    const int n = synthesis_channels(ev);
    for (int e = 1; e <= ev.run.sizing.nels; ++e) {
        for (int l = 1; l <= ev.model.sample.nlay; ++l) {
            ps.b_ijk_lim(g, e, l, 1) = n;
            ps.b_ijk_lim(g, e, l, 2) = 0;
            for (int c = w.lo; c <= w.hi; ++c) ps.b_ijk(g, e, l, c) = 0;
        }
    }
}

// The background of file channel c of a spectrum summed by f > 1: its summed channel's
// background shared evenly among the file channels it sums (for summed channel 1, those
// after the measuring times).
float file_channel_background(const SpectrumEvaluation& ev, int f, int c) {
    const int g = ev.g;
    const int skip = ev.setup.geometry_setup.head_time_channels(g);
    if (skip > 0 && c <= f) {
        const float first = skip < f ? ev.spectra.back(1, g) / static_cast<float>(f - skip) : 0.0f;
        return c > skip ? first : 0.0f;
    }
    return ev.spectra.back((c - 1) / f + 1, g) * (1.0f / static_cast<float>(f));
}

// The background as the start of the spectrum, the layer partials cleared while they are
// kept, and the low-energy shift at its start value. The background goes into every
// channel: the span of a synthesis moves with the calibration and the spread, and a
// channel that an earlier synthesis reached but this one does not must not keep its
// counts (the spectrum is that of the model alone, not of the ones evaluated before it). On
// the file channels of a summed spectrum each channel's background is shared evenly among
// the file channels it sums.
void start_spectrum(const SpectrumEvaluation& ev, Window w) {
    const int g = ev.g;
    const int f = channel_factor(ev);
    const int n = synthesis_channels(ev);
    if (f == 1) {
        for (int c = 1; c <= n; ++c) ev.spectra.totspc(c, g) = ev.spectra.back(c, g);
    } else {
        for (int c = 1; c <= n; ++c) ev.spectra.totspc(c, g) = file_channel_background(ev, f, c);
    }
    if (layer_partials_on(ev)) reset_layer_partials(ev, w);
    start_low_shift(ev);
}

// The incoming-leg path factor of element e at beam energy E, searched from the table's
// first row.
float incoming_path_factor(const SpectrumEvaluation& ev, int e, float E) {
    int k = 1;
    float f = 1.0f;
    angular_path_factor(ev.renewed.depth_tables, ev.work.simulation.notes, ev.g, e, E, 1, k, f);
    return f;
}

// Atoms and detected energies of isotope i of element e on the grid, then its mapping.
// With the angular spread on the stopping power, the incoming path factor scales the
// slab's atoms (slab-driven mapping) or the isotope's kinematic shift (channel-driven).
void isotope_yield(const SpectrumEvaluation& ev, int e, int i) {
    const int g = ev.g;
    const SampleSetup& setup = ev.setup;
    const GeometrySetup& gs = setup.geometry_setup;
    DepthSlab& ds = ev.work.depth_slab;
    const float dk = ev.derived.deltak(e, i, g);
    const float ab = setup.sample_element.ABUN(e, i);
    const float p =
        ev.model.geo_params.exp_par(exp_slot::kCharge, g) * ev.derived.cinc(g) * ev.derived.sigfact(e, i, g);
    const bool spread = setup.spread_setup.as_on(g);
    const bool verbose = ev.work.simulation.flag_verbose3;
    if (gs.auto_sublayers(g) || ev.derived.trans_geo(g)) {
        for (int j = 2; j <= ds.nslab; ++j) {
            ds.slab_atoms(j) = ds.slab_thick(j) * ab * ds.slab_conc(j, e);
            if (spread) ds.slab_atoms(j) *= incoming_path_factor(ev, e, ds.EIN(j));
            ds.eout_iso(j) = ds.EIN(j) * dk + ds.eout_el(j, e);
        }
        const int inlays = ev.run.sizing.inlays;
        for (int j = std::min(ds.nslab + 1, inlays); j <= inlays; ++j) ds.eout_iso(j) = 0;
        EXPANDAUTOL(ev, p, e, i);
        if (verbose) WRITE_VERBOSITY3(ev, p, e, i);
        return;
    }
    const int last = ds.last_point(g, e);
    for (int j = 2; j <= last; ++j) {
        ds.slab_atoms(j) = ds.slab_conc(j, e) * ab * ds.slab_thick(j);
        const float shift = spread ? ds.EIN(j) * dk * incoming_path_factor(ev, e, ds.EIN(j)) : ds.EIN(j) * dk;
        ds.eout_iso(j) = shift + ds.eout_el(j, e);
    }
    ds.eout_iso(last + 1) = ds.EIN(last + 1) * dk + ds.eout_el(last + 1, e);
    EXPAND(ev, p, e, i);
    if (verbose) WRITE_VERBOSITY3(ev, p, e, i);
}

// Adds the element's spectrum (element_sum) into totspc, below ms_limit through the
// multiple-scattering correction polynomial; keeps the added values in counts when the
// element's partial spectrum is wanted. The polynomial and its limit count the spectrum's
// own channels: on a summed spectrum's file channels each takes the factor of the channel
// that holds it.
void add_element(const SpectrumEvaluation& ev, int e, Window w, bool keep) {
    const int g = ev.g;
    const FArray<float, 1>& sum = ev.work.scratch_buffers.element_sum;
    FArray<float, 2>& tot = ev.spectra.totspc;
    FArray<float, 1>& counts = ev.work.channel_work.counts;
    const FArray<float, 3>& mp = ev.model.ms_poly.mspoly;
    const int f = channel_factor(ev);
    const int m = std::min(std::max(w.lo, f * (ev.model.ms_poly.ms_limit(e, g) - 1) + 1), synthesis_channels(ev));
    for (int c = w.lo; c <= m - 1; ++c) {
        const float x = static_cast<float>((c - 1) / f + 1);
        const float q = (mp(e, 1, g) + mp(e, 2, g) * x + mp(e, 3, g) * x * x + mp(e, 4, g) * x * x * x) * sum(c);
        tot(c, g) += q;
        if (keep) counts(c) = q;
    }
    for (int c = m; c <= w.hi; ++c) {
        tot(c, g) += sum(c);
        if (keep) counts(c) = sum(c);
    }
}

// The detector-resolution convolution of the work spectrum (mode 1) or of totspc (mode 0)
// where the straggling state leaves it to the synthesis.
void resolution(const SpectrumEvaluation& ev, int mode) {
    const int g = ev.g;
    const SpreadSetup& s = ev.setup.spread_setup;
    SynthesisMemory& m = ev.work.synthesis_memory(g);
    if (s.stragg_state(g) == StragglingState::kDetector) {
        if (ev.model.geo_params.fit_par(exp_slot::kFwhm, g)) resolution_kernel(ev.setup, ev.model, m, g);
        detector_convolution(ev, mode);
    } else if (s.stragg_state(g) >= StragglingState::kStraggling && s.stragg_shape(g) == StragglingShape::kGamma) {
        resolution_kernel(ev.setup, ev.model, m, g);
        detector_convolution(ev, mode);
    }
}

// Efficiency of channel c: the bin of its energy, kept within the table.
float efficiency(const SampleSetup& setup, const FittedModel& model, int g, int c) {
    const DetectorSetup& d = setup.detector_setup;
    const FArray<float, 2>& effi = d.effi;
    const float x = (CHANNEL2E(model, g, c) - d.effi_emin(g)) / d.effi_step(g) + 0.5f;
    const int top = static_cast<int>(effi.ubound(1));
    const int lo = static_cast<int>(effi.lbound(1));
    const int b = !(x > static_cast<float>(lo)) ? lo : x >= static_cast<float>(top) ? top : static_cast<int>(x);
    return effi(b, g);
}

// The per-layer partial spectra turned into the latent spectra of the chain's linear model.
void latent_spectra(const SpectrumEvaluation& ev) {
    verify_latent(ev);
    conv_latent(ev);
    make_latent(ev);
}

// True when the detected energy of element e changes direction with depth on the grid.
bool energy_not_monotonic(const DepthSlab& ds, int e) {
    const float first = ds.eout_el(3, e) - ds.eout_el(2, e);
    for (int j = 3; j <= ds.nslab - 1; ++j)
        if ((ds.eout_el(j, e) - ds.eout_el(j - 1, e)) * first < 0.0f) return true;
    return false;
}

}  // namespace

// Energies on the depth grid with the roughness of the model when the spread is computed.
void depth_pass(const SpectrumEvaluation& ev) {
    const GeometrySetup& gs = ev.setup.geometry_setup;
    const bool spread = ev.setup.spread_setup.stragg_state(ev.g) >= StragglingState::kStraggling;
    if (spread) ROUGHNESS(ev);
    // The roughness pass has the energies already; they are computed once more where the
    // resonance averaging inside EDOUT reads the beam spread, so that it sees this pass's
    // roughness rather than the last one's.
    if (!(spread && ev.model.sample.roughness_on) || gs.rough_geo_on(ev.g)) EDOUT(ev);
    if (gs.auto_sublayers(ev.g)) LAYERMAUTO(ev);
}

namespace {

// The first file channel that summed channel c holds: f (c - 1) + 1, except that the first
// summed channel leaves out the skip file channels at the head of the data file that hold its
// measuring times (the measured summed channel 1 holds counts only).
int first_summed(int f, int c, int skip) { return c == 1 ? 1 + skip : f * (c - 1) + 1; }

// Sums channels 1 .. f n of the channel-contiguous column a[1 ..] into its channels 1 .. n in
// place (channel c reads channels from f (c - 1) + 1 >= c on) and clears channels n + 1 ..
// f n.
void sum_column(float* a, int f, int n, int skip) {
    for (int c = 1; c <= n; ++c) {
        float s = 0.0f;
        for (int k = first_summed(f, c, skip); k <= f * c; ++k) s += a[k];
        a[c] = s;
    }
    for (int k = n + 1; k <= f * n; ++k) a[k] = 0.0f;
}

// The same for a layer partial spectrum that holds counts in channels lo .. hi only (none
// when hi < lo); its range becomes that of the channels holding them.
void sum_layer_column(float* a, int f, int n, int skip, int& lo, int& hi) {
    if (hi < lo) {
        lo = n;
        hi = 0;
        return;
    }
    const int first = (lo - 1) / f + 1;
    const int last = (hi - 1) / f + 1;
    for (int c = first; c <= last; ++c) {
        float s = 0.0f;
        for (int k = std::max(first_summed(f, c, skip), lo); k <= std::min(f * c, hi); ++k) s += a[k];
        a[c] = s;
    }
    lo = first;
    hi = last;
}

}  // namespace

void sum_file_channels(const SpectrumEvaluation& file_ev) {
    const SpectrumEvaluation& ev = file_ev;
    const int g = ev.g;
    const int f = channel_factor(ev);
    const int n = ev.setup.geometry_setup.nch(g);
    const int skip = ev.setup.geometry_setup.head_time_channels(g);
    sum_column(&ev.spectra.totspc(1, g) - 1, f, n, skip);
    const int nels = ev.run.sizing.nels;
    if (ev.work.simulation.flag_final && ev.setup.geometry_setup.is_rbs(g)) {
        // partial(e, c, g): the elements run fastest.
        FArray<float, 3>& partial = ev.partials.partial;
        for (int e = 1; e <= nels; ++e) {
            for (int c = 1; c <= n; ++c) {
                float s = 0.0f;
                for (int k = first_summed(f, c, skip); k <= f * c; ++k) s += partial(e, k, g);
                partial(e, c, g) = s;
            }
            for (int k = n + 1; k <= f * n; ++k) partial(e, k, g) = 0.0f;
        }
    }
    if (!layer_partials_on(ev)) return;
    PartialSpectra& ps = ev.partials;
    for (int e = 1; e <= nels; ++e)
        for (int l = 1; l <= ev.model.sample.nlay; ++l)
            sum_layer_column(&ps.b_ijk(g, e, l, 1) - 1, f, n, skip, ps.b_ijk_lim(g, e, l, 1), ps.b_ijk_lim(g, e, l, 2));
}

void spectrum_noise(const SpectrumEvaluation& ev, RandomSeeds& random) {
    if (!ev.run.run_options.poisson_noise) return;
    const int g = ev.g;
    FArray<float, 2>& tot = ev.spectra.totspc;
    for (int c = 1; c <= ev.setup.geometry_setup.nch(g); ++c) tot(c, g) = RPOISSON(random, tot(c, g));
}

void spectrum_noise_and_profiles(const SpectrumEvaluation& ev, RandomSeeds& random, bool profile) {
    spectrum_noise(ev, random);
    if (profile && depth_profiles_asked(ev, ev.g)) POSTPRO(ev);
}

// The isotopes' yields into totspc, element by element with its multiple-scattering
// correction (and its partial spectrum in the final simulation), then the detector
// resolution, the efficiency and the latent spectra.
void SPCTRM(const SpectrumEvaluation& ev) {
    const int g = ev.g;
    const SampleSetup& setup = ev.setup;
    const Window w = window(ev);
    const int n = synthesis_channels(ev);
    const int nels = ev.run.sizing.nels;
    SimulationState& sim = ev.work.simulation;
    start_spectrum(ev, w);
    FArray<float, 2>& tot = ev.spectra.totspc;
    FArray<float, 3>& partial = ev.partials.partial;

    const bool keep = sim.flag_final && setup.geometry_setup.is_rbs(g);
    FArray<float, 1>& sum = ev.work.scratch_buffers.element_sum;
    FArray<float, 1>& counts = ev.work.channel_work.counts;
    for (int e = 1; e <= nels; ++e) {
        for (int c = 1; c <= n; ++c) sum(c) = 0;
        sim.flag_new_el = true;
        for (int i = 1; i <= setup.sample_element.nisot(e); ++i) {
            if (!ev.derived.fsigfact(e, i, g)) continue;
            for (int c = 1; c <= n; ++c) counts(c) = 0;
            isotope_yield(ev, e, i);
            for (int c = 1; c <= n; ++c) sum(c) += counts(c);
        }
        add_element(ev, e, w, keep);
        if (keep) {
            resolution(ev, 1);
            for (int c = 1; c <= n; ++c) partial(e, c, g) = counts(c);
        }
    }
    settle_low_shift(ev);
    resolution(ev, 0);

    const bool effi_on = setup.detector_setup.effi_flag(g);
    if (effi_on)
        for (int c = w.lo; c <= w.hi; ++c) tot(c, g) *= efficiency(setup, ev.model, g, c);
    if (layer_partials_on(ev)) latent_spectra(ev);
    if (keep) {
        // Below 0 keV the synthesis leaves nothing. A file channel of a summed spectrum keeps
        // its share of the summed channel's background, which the summed channel holds whole
        // (the double scattering of a summed channel is that of its file channels summed).
        const int f = channel_factor(ev);
        for (int c = w.lo; c <= w.hi; ++c) {
            if (CHANNEL2E(ev.model, g, c) < 0.0f) {
                tot(c, g) = 0;
                if (f > 1) {
                    tot(c, g) = file_channel_background(ev, f, c);
                    if (effi_on) tot(c, g) *= efficiency(setup, ev.model, g, c);
                }
                for (int e = 1; e <= nels; ++e) partial(e, c, g) = 0;
            }
            if (effi_on) {
                const float f = efficiency(setup, ev.model, g, c);
                for (int e = 1; e <= nels; ++e) partial(e, c, g) *= f;
            }
        }
    }
}

// The reaction yield of the first isotope of the reaction element into totspc, then the
// detector resolution, the efficiency and the latent spectra; true when the detected energy
// changes direction with depth.
bool SPCTRM_NRA(const SpectrumEvaluation& ev) {
    const int g = ev.g;
    const SampleSetup& setup = ev.setup;
    const GeometrySetup& gs = setup.geometry_setup;
    const Window w = window(ev);
    const int n = synthesis_channels(ev);
    const int e = gs.nr_el(g);
    start_spectrum(ev, w);
    FArray<float, 2>& tot = ev.spectra.totspc;

    // Every channel is cleared: the mapping may put yield outside the window, and it must
    // not carry over from the spectrum simulated before.
    FArray<float, 1>& counts = ev.work.channel_work.counts;
    for (int c = 1; c <= n; ++c) counts(c) = 0;
    DepthSlab& ds = ev.work.depth_slab;
    const float ab = setup.sample_element.ABUN(e, 1);
    for (int j = 2; j <= ds.nslab; ++j) {
        ds.slab_atoms(j) = ds.slab_conc(j, e) * ab * ds.slab_thick(j);
        ds.eout_iso(j) = ds.eout_el(j, e);
    }
    ds.eout_iso(ds.nslab + 1) = ds.eout_el(ds.nslab + 1, e);
    const bool nonmono = energy_not_monotonic(ds, e);

    // Charge in uC x solid angle in msr x mb/sr x 1e15 at/cm2 gives counts with 1e-21 / e.
    const float p = 1e-21f / ev.run.run_constants.e_charge * ev.derived.cinc(g) *
                    ev.model.geo_params.exp_par(exp_slot::kCharge, g);
    EXPANDNR(ev, p, e, 1);
    settle_low_shift(ev);
    if (ev.work.simulation.flag_verbose3) WRITE_VERBOSITY3(ev, p, e, 1);
    for (int c = w.lo; c <= w.hi; ++c) tot(c, g) += counts(c);

    // The detector resolution of the whole spectrum, with the kernel recomputed when its
    // width is fitted, as for backscattering.
    if (setup.spread_setup.stragg_state(g) == StragglingState::kDetector) {
        if (ev.model.geo_params.fit_par(exp_slot::kFwhm, g))
            resolution_kernel(setup, ev.model, ev.work.synthesis_memory(g), g);
        detector_convolution(ev, 0);
    }
    if (setup.detector_setup.effi_flag(g))
        for (int c = w.lo; c <= w.hi; ++c) tot(c, g) *= efficiency(setup, ev.model, g, c);
    // The reaction element's latent spectra too: the linear model of the chain reads them
    // for every spectrum of its technique.
    if (layer_partials_on(ev)) latent_spectra(ev);
    return nonmono;
}

void SPCTRM(Vlkcom& v, int g) {
    const SpectrumEvaluation ev = spectrum_evaluation(v, g);
    depth_pass(ev);
    SPCTRM(ev);
    spectrum_noise_and_profiles(ev, v.run_constants, true);
}

bool SPCTRM_NRA(Vlkcom& v, int g) {
    const SpectrumEvaluation ev = spectrum_evaluation(v, g);
    depth_pass(ev);
    const bool nonmono = SPCTRM_NRA(ev);
    // A profile needs a detected energy that changes one way with depth.
    spectrum_noise_and_profiles(ev, v.run_constants, !nonmono);
    return nonmono;
}

}  // namespace vlk
