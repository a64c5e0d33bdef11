#include "simulation/objective.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "simulation/figure_sums.h"
#include "simulation/simulation_driver.h"

namespace vlk {
namespace {

// The term a point adds: x itself, or beyond the cut-off c only logarithmically.
struct PlainTerm {
    float operator()(float x) const { return x; }
};
struct LogTerm {
    float c;
    float operator()(float x) const { return x <= c ? x : c + std::log(1.0f + x - c); }
};

// Sum over the fitting windows of the spectrum against the fit's targets; n counts the points.
template <class Term>
float channel_sum(const SpectrumEvaluation& ev, Term term, float& n) {
    const int g = ev.g;
    const GeometrySetup& gs = ev.setup.geometry_setup;
    const FArray<float, 2>& var = ev.setup.fit_target.mcmcvar;
    const SynthesisMemory& m = ev.work.synthesis_memory(g);
    // A window that reaches past the measured channels ends with them.
    const auto window = [&](int k) {
        return ChannelRange{std::max(m.fit_lo(k), 1), std::min(gs.roi_hi(g, k), gs.nch(g))};
    };
    return window_sum(ev.setup, ev.spectra, g, ev.setup.fit_target.mcmcdata, window,
                      [&](int c) { return var(c, g); }, term, n);
}

// Whether the windows as the geometry file gives them, window 1 from its own first channel,
// hold a point the figure compares: then a state in which no point is compared lost them
// to the low-energy shift of its evaluation.
bool set_up_windows_compare(const SpectrumEvaluation& ev) {
    const int g = ev.g;
    const GeometrySetup& gs = ev.setup.geometry_setup;
    const FArray<float, 2>& var = ev.setup.fit_target.mcmcvar;
    const auto window = [&](int k) {
        return ChannelRange{std::max(gs.roi_lo(g, k), 1), std::min(gs.roi_hi(g, k), gs.nch(g))};
    };
    float n = 0;
    window_sum(ev.setup, ev.spectra, g, ev.setup.fit_target.mcmcdata, window, [&](int c) { return var(c, g); },
               PlainTerm{}, n);
    return n > 0.0f;
}

// The figure of merit of the spectrum into its slot chig(g); the points it counted into the
// work. A spectrum whose windows the evaluation emptied (the low-energy shift past every
// window's end) compares nothing and has no figure: it gets +infinity, which every search
// takes as worse than any state that compares its points, never the 0 of a perfect fit.
template <class Term>
void spectrum_figure(const SpectrumEvaluation& ev, Term term, bool normalise_pixe) {
    const int g = ev.g;
    const GeometrySetup& gs = ev.setup.geometry_setup;
    float n = 0;
    float s = 0;
    bool pixe = false;
    if (gs.is_rbs(g) || gs.is_erda(g) || gs.is_nra(g) || gs.is_nrp(g) || gs.is_sims(g)) {
        s = channel_sum(ev, term, n);
        if (n == 0.0f && set_up_windows_compare(ev)) s = std::numeric_limits<float>::infinity();
    } else if (gs.is_pixe(g)) {
        s = line_sum(ev.run, ev.setup, ev.spectra, g, term, n);
        pixe = true;
    }
    SimulationState& sim = ev.work.simulation;
    sim.npts_x2 = n;
    const bool normalise = ev.run.run_options.x2_normalised && !ev.model.sample.mcmc_running && (!pixe || normalise_pixe);
    float& chig = ev.spectra.chig(g);
    if (!normalise || !std::isfinite(s)) chig = s;
    else chig = n > 0.0f ? s / (n * sim.nspec_eff) : 0.0f;
}

bool linked_to(const Vlkcom& v, int j, int i) {
    const BatchEntry& b = v.batch_entry;
    const int s = v.isample;
    return b.link1(s, j) == i || b.link2(s, j) == i || b.link3(s, j) == i;
}

}  // namespace

void spectrum_figure_plain(const SpectrumEvaluation& ev) { spectrum_figure(ev, PlainTerm{}, false); }

void spectrum_figure_log(const SpectrumEvaluation& ev) {
    spectrum_figure(ev, LogTerm{ev.run.run_options.log_cutoff_sq}, true);
}

void CALC_IONG_PURE(Vlkcom& v, int ispec) { spectrum_figure_plain(spectrum_evaluation(v, ispec)); }

void CALC_IONG_LOG(Vlkcom& v, int ispec) { spectrum_figure_log(spectrum_evaluation(v, ispec)); }

void NXRIDODA(Vlkcom& v, float& x2) {
    CALC_TOTSPC(v);
    x2 = sample_figures(sample_objective(v), objective_flags(v));
}

float NXRIDODA(const SampleObjective& ob, const ObjectiveFlags& flags) {
    simulate_flagged(ob, flags.recalc);
    return sample_figures(ob, flags);
}

float sample_figures(const SampleObjective& ob, const ObjectiveFlags& flags) {
    const int ngeom = ob.run.sizing.ngeom(ob.isample);
    const float f = ob.run.run_options.schedule.layer_penalty;
    const float penalty = 100.0f - static_cast<float>(ob.model.sample.nlay) * f;
    const float ref = flags.layer_penalty_ref;
    float x2 = 0;
    for (int g = 1; g <= ngeom; ++g) {
        if (ob.run.batch_entry.link1(ob.isample, g) != 0) continue;
        if (flags.recalc(g)) {
            const SpectrumEvaluation ev = ob.spectrum(g);
            if (ob.run.run_options.x2_plain) spectrum_figure(ev, PlainTerm{}, false);
            else spectrum_figure(ev, LogTerm{flags.log_cutoff_sq}, true);
            // The penalty never divides by zero nor turns the figure negative: with no
            // room left for another layer the figure is left as it is.
            if (!ob.model.sample.mcmc_running && penalty > 0.0f && ref > 0.0f)
                ob.spectra.chig(g) = ref * ob.spectra.chig(g) / penalty;
        }
        x2 += ob.spectra.chig(g);
    }
    return x2;
}

void CHECK_RECALC_IONG(Vlkcom& v, int ispec) {
    const int n = v.sizing.ngeom(v.isample);
    const BatchEntry& b = v.batch_entry;
    FArray<bool, 1>& recalc = v.fit_flags.recalc;
    const int s = v.isample;
    int t = b.link1(s, ispec);
    if (t == 0) t = b.link2(s, ispec);
    if (t == 0) t = b.link3(s, ispec);
    if (t != 0) {
        recalc(t) = true;
        for (int j = t + 1; j <= n; ++j)
            if (linked_to(v, j, t)) recalc(j) = true;
    }
    for (int j = ispec + 1; j <= n; ++j) {
        if (!linked_to(v, j, ispec)) continue;
        if (recalc(j)) recalc(ispec) = true;
        if (recalc(ispec)) recalc(j) = true;
    }
    for (int i = 1; i <= n - 1; ++i) {
        if (!recalc(i)) continue;
        for (int j = i + 1; j <= n; ++j)
            if (linked_to(v, j, i)) recalc(j) = true;
    }
}

void X2_FITSC(Vlkcom& v, float& x2) {
    x2 = 0;
    const StoppingFit& f = v.stopping_fit;
    for (int i = 1; i <= f.fitsc_npts; ++i) {
        if (!(f.error_fitsc(i) != 0.0f)) continue;
        const float q = (f.s_fitsc(i) - v.derived_tables.fitsc_stopping(i)) / f.error_fitsc(i);
        x2 += q * q;
    }
}

}  // namespace vlk
