#include "simulation/simulation_driver.h"

#include <algorithm>
#include <limits>

#include "depth/depth_energies.h"
#include "depth/depth_grid.h"
#include "depth/spectrum_nrp.h"
#include "elements/molecule_density.h"
#include "physics/derived_tables.h"
#include "physics/detector_response.h"
#include "pixe/pixe_link.h"
#include "simulation/depth_profile_data.h"
#include "simulation/gamma_recursion.h"
#include "simulation/gamma_threads.h"
#include "simulation/probed_depth.h"
#include "simulation/spectrum_profiles.h"
#include "simulation/spectrum_rbs.h"
#include "simulation/spectrum_workers.h"
#include "spread/depth_convolution.h"

namespace vlk {

bool any_gamma_layer(const FittedModel& model) {
    for (int l = 1; l <= model.sample.nlay; ++l)
        if (model.sample_layer.flag_gamma_thick(l)) return true;
    return false;
}

namespace {

// The first fitted channel of every window of spectrum j, from the low-energy shift its
// synthesis has just set: window 1 starts low_shift channels in, the others not before it.
void window_starts(const SampleSetup& setup, SynthesisMemory& m, int j) {
    const GeometrySetup& gs = setup.geometry_setup;
    m.fit_lo(1) = m.low_shift + gs.roi_lo(j, 1);
    for (int k = 2; k <= gs.nroi(j); ++k) m.fit_lo(k) = std::max(m.fit_lo(1), gs.roi_lo(j, k));
}

// Adds the channels of spectrum j into those of spectrum t it is linked to.
void add_linked_channels(const SampleSetup& setup, SpectrumSet& spectra, int j, int t) {
    const GeometrySetup& gs = setup.geometry_setup;
    // The window count of the linked spectrum j ends both ranges; without windows, the
    // whole spectra.
    const int w = gs.nroi(j);
    const int c0 = gs.window_span(t).lo;
    const int c1 =
        w < 1 ? std::min(gs.nch(t), gs.nch(j)) : std::min(gs.roi_hi(t, w), gs.roi_hi(j, w));
    FArray<float, 2>& tot = spectra.totspc;
    for (int c = c0; c <= c1; ++c) tot(c, t) += tot(c, j);
}

// Adds the measured lines of PIXE spectrum j into the fitted lines of spectrum t.
void add_linked_lines(const RunSettings& run, const SampleSetup& setup, SpectrumSet& spectra, int j, int t) {
    const PixeRecords& p = setup.pixe_records;
    for (int e = 1; e <= run.sizing.nels; ++e)
        for (int line : {kKa12, kLa12})
            if (p.PIXEDATA(j, e).pixe_area[line] >= 1.0)
                spectra.PIXEFIT(t, e)[line] += spectra.PIXEFIT(j, e)[line];
}

bool every_spectrum_flagged(const FArray<bool, 1>& recalc, int ngeom) {
    for (int g = 1; g <= ngeom; ++g)
        if (!recalc(g)) return false;
    return true;
}

// The synthesis of spectrum g on the view: by its technique, or averaged over the thickness
// points of layers of gamma-distributed thickness; the caller's state steps after each
// synthesis.
void simulate_one_spectrum(const SampleObjective& ob, int g, const StateSteps& steps) {
    if (any_gamma_layer(ob.model)) {
        // The thickness points of gamma-distributed layers read the spread tables too (a
        // synthesis derives its tables first).
        derive_tables(ob.run, ob.setup, ob.renewed, ob.model, g, ob.derived);
        simulate_thickness_points(ob, g, steps);
        return;
    }
    synthesis_with_steps(ob, g, steps);
}

// The synthesis of a backscattering, recoil or reaction spectrum by its technique on the
// view; true for a reaction spectrum whose detected energy changes direction with depth.
bool channel_synthesis(const SpectrumEvaluation& ev) {
    const GeometrySetup& gs = ev.setup.geometry_setup;
    LAYERM(ev);
    depth_pass(ev);
    if (!gs.is_rbs(ev.g) && !gs.is_erda(ev.g)) return SPCTRM_NRA(ev);
    SPCTRM(ev);
    return false;
}

// Marks the synthesis of spectrum g on its file's channels for as long as it lives.
class FileSynthesisMark {
public:
    FileSynthesisMark(SpectrumWork& work, int g) : work_(work) { work_.file_synthesis_g = g; }
    ~FileSynthesisMark() { work_.file_synthesis_g = 0; }
    FileSynthesisMark(const FileSynthesisMark&) = delete;
    FileSynthesisMark& operator=(const FileSynthesisMark&) = delete;

private:
    SpectrumWork& work_;
};

// A spectrum whose channels each sum f channels of its data file is simulated on those file
// channels, as the unsummed spectrum would be, and its file channels are then summed into its
// own: the spectrum is the sum of its file channels' simulation by construction, whatever
// the widths of the spread against a summed channel. The synthesis reads the model with the
// spectrum's calibration on the file channels (gain / f, quadratic term / f^2, the offset
// as it is), its windows on the file channels (synthesis_windows) and its low-energy shift
// in file channels (start: conv_kind f; back: rounded up to whole channels of its own, so
// that no fitted channel holds a file channel below the shifted window).
bool file_channel_synthesis(const SpectrumEvaluation& ev) {
    const int g = ev.g;
    const int f = ev.setup.geometry_setup.summing_factor(g);
    SpectrumWork& work = ev.work;
    work.file_model = ev.model;
    FArray<float, 2>& p = work.file_model.geo_params.exp_par;
    p(exp_slot::kGain, g) /= static_cast<float>(f);
    p(exp_slot::kQuadratic, g) /= static_cast<float>(f * f);
    const SpectrumEvaluation file_ev{ev.run,    ev.setup, ev.renewed, work.file_model, ev.latent, ev.isample,
                                     g,         work,     ev.derived, ev.spectra,      ev.partials};
    SynthesisMemory& m = work.synthesis_memory(g);
    bool changes_direction = false;
    {
        const FileSynthesisMark mark(work, g);
        // The set-up's resolution kernel is on the spectrum's own channels.
        resolution_kernel(ev.setup, work.file_model, m, g);
        m.sigfwhm = 0.0f;
        m.low_shift *= f;
        changes_direction = channel_synthesis(file_ev);
        sum_file_channels(file_ev);
    }
    m.low_shift = (m.low_shift + f - 1) / f;
    return changes_direction;
}

}  // namespace

void synthesis_with_steps(const SampleObjective& ob, int g, const StateSteps& steps, bool noise) {
    const bool changes_direction = simulate_technique(ob.spectrum(g));
    if (steps.after_synthesis) steps.after_synthesis(g, changes_direction, noise);
}

StateSteps state_steps(const SampleObjective& ob, const CallerResources& res, bool point_threads) {
    // Two pointers each: the steps are made per evaluation, and closures this small are
    // held without an allocation.
    StateSteps steps;
    steps.after_synthesis = [o = &ob, r = &res](int g, bool changes_direction, bool noise) {
        state_after_synthesis(o->spectrum(g), r->random, changes_direction, noise);
    };
    steps.noise = [o = &ob, r = &res](int g) { state_noise(o->spectrum(g), r->random); };
    if (point_threads)
        steps.thickness_points_in_threads = [o = &ob, r = &res](int g) {
            return thickness_points_in_threads(*o, g, r->platform);
        };
    return steps;
}

namespace {

// Backscattering, recoil and reaction spectra receive noise and depth profiles; resonance
// scans, PIXE and measured depth profiles neither.
bool noisy_technique(const GeometrySetup& gs, int g) {
    if (gs.is_nrp(g) || gs.is_pixe(g)) return false;
    return gs.is_rbs(g) || gs.is_erda(g) || gs.is_nra(g);
}

}  // namespace

void state_after_synthesis(const SpectrumEvaluation& ev, RandomSeeds& random, bool changes_direction, bool noise) {
    if (!noisy_technique(ev.setup.geometry_setup, ev.g)) return;
    if (noise) spectrum_noise(ev, random);
    if (!changes_direction && depth_profiles_asked(ev, ev.g)) POSTPRO(ev);
}

void state_noise(const SpectrumEvaluation& ev, RandomSeeds& random) {
    if (noisy_technique(ev.setup.geometry_setup, ev.g)) spectrum_noise(ev, random);
}

void simulate_spectrum(Vlkcom& v, int g) {
    const SampleObjective ob = sample_objective(v);
    const CallerResources res = caller_resources(v);
    simulate_one_spectrum(ob, g, state_steps(ob, res, false));
}

bool simulate_technique(const SpectrumEvaluation& ev) {
    const int g = ev.g;
    const GeometrySetup& gs = ev.setup.geometry_setup;
    // A synthesis starts without a kept depth-convolution kernel, so that its first deposit
    // builds one rather than taking the last one of an earlier synthesis when the widths
    // are close: the spectrum depends on the model alone, not on what was simulated before
    // (for a layer of gamma-distributed thickness, on its thickness point alone, not on the
    // point simulated before it).
    ev.work.synthesis_memory(g).sigfwhm = 0.0f;
    // The tables of the model this synthesis reads: those of a model put back after a move
    // are those it had before the move.
    derive_tables(ev.run, ev.setup, ev.renewed, ev.model, g, ev.derived);
    if (gs.is_nrp(g)) {
        SPCTRM_NRP(ev);
        return false;
    }
    if (gs.is_sims(g)) {
        // A measured profile over its own depths counts as seeing the whole sample.
        ev.work.synthesis_memory(g).probed_depth = std::numeric_limits<float>::infinity();
    }
    if (gs.is_pixe(g)) {
        ev.work.synthesis_memory(g).probed_depth = pixe_probed_depth(ev);
        CALL_ZORIXMAIN(ev);
        return false;
    }
    if (gs.is_rbs(g) || gs.is_erda(g) || gs.is_nra(g)) {
        const bool changes_direction = gs.summing_factor(g) > 1 ? file_channel_synthesis(ev) : channel_synthesis(ev);
        // On the spectrum's own channels, with the shift rounded to them.
        probed_depth_of_synthesis(ev);
        return changes_direction;
    }
    if (gs.is_sims(g)) SIMS(ev);
    return false;
}

void CALC_TOTSPC(const SampleObjective& ob, const FArray<bool, 1>& recalc, const CallerResources& res) {
    MOLLAYERM(ob.spectrum(0));
    // Every flagged spectrum is simulated first, so a sum never depends on the order of the
    // spectra in the batch.
    if (!simulate_flagged_in_threads(ob, recalc, res.platform))
        simulate_flagged_spectra(ob, recalc, state_steps(ob, res, true));
    link_flagged(ob, recalc);
}

void CALC_TOTSPC(Vlkcom& v) { CALC_TOTSPC(sample_objective(v), v.fit_flags.recalc, caller_resources(v)); }

void link_flagged(const SampleObjective& ob, const FArray<bool, 1>& recalc) {
    const int ngeom = ob.run.sizing.ngeom(ob.isample);
    const GeometrySetup& gs = ob.setup.geometry_setup;
    for (int j = 1; j <= ngeom; ++j) {
        if (!recalc(j)) continue;
        const int t = ob.run.batch_entry.link1(ob.isample, j);
        if (gs.is_pixe(j)) {
            if (t != 0) add_linked_lines(ob.run, ob.setup, ob.spectra, j, t);
            continue;
        }
        window_starts(ob.setup, ob.work.synthesis_memory(j), j);
        if (t != 0) add_linked_channels(ob.setup, ob.spectra, j, t);
    }
}

void simulate_flagged_spectra(const SampleObjective& ob, const FArray<bool, 1>& recalc, const StateSteps& steps) {
    if (ob.setup.stopping_fit.fitsc_mode) return;
    const int ngeom = ob.run.sizing.ngeom(ob.isample);
    for (int j = 1; j <= ngeom; ++j)
        if (recalc(j)) simulate_one_spectrum(ob, j, steps);
}

void simulate_flagged(const SampleObjective& ob, const FArray<bool, 1>& recalc) {
    MOLLAYERM(ob.spectrum(0));
    simulate_flagged_spectra(ob, recalc);
    link_flagged(ob, recalc);
}

void CALC_FUNCTION(Vlkcom& v) {
    const SampleObjective ob = sample_objective(v);
    const CallerResources res = caller_resources(v);
    MOLLAYERM(ob.spectrum(0));
    const int ngeom = ob.run.sizing.ngeom(ob.isample);
    if (any_gamma_layer(ob.model)) {
        // All spectra at each combination of thickness points.
        simulate_thickness_points(ob, 0, state_steps(ob, res, true));
        return;
    }
    if (ob.setup.stopping_fit.fitsc_mode) return;
    // Every spectrum flagged, the spectrum threads simulate them side by side when that pays
    // (the same spectra bit for bit).
    const FArray<bool, 1>& recalc = v.fit_flags.recalc;
    if (every_spectrum_flagged(recalc, ngeom) && simulate_flagged_in_threads(ob, recalc, res.platform)) return;
    const StateSteps steps = state_steps(ob, res, false);
    for (int j = 1; j <= ngeom; ++j) simulate_one_spectrum(ob, j, steps);
}

void CALC_FUNCTION_IONG(Vlkcom& v, int g) {
    if (v.stopping_fit.fitsc_mode) return;
    const SampleObjective ob = sample_objective(v);
    const CallerResources res = caller_resources(v);
    simulate_one_spectrum(ob, g, state_steps(ob, res, true));
}

void CALC_FUNCTION_IONG(Vlkcom& v) { CALC_FUNCTION_IONG(v, v.iong); }

}  // namespace vlk
