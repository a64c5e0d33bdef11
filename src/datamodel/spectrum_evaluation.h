// The evaluation of one spectrum: what its synthesis and its figure of merit read and what they
// may write, as a view on the state's records. The run settings, the sample's set-up, the
// tables the fit renews and the fitted model are reached as const only, so a routine that takes
// the view cannot write them (the compiler refuses it); the spectrum's work, the tables derived
// from the model and the spectrum's result slot are the writable parts.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

struct SpectrumEvaluation {
    const RunSettings& run;
    const SampleSetup& setup;
    // The spread tables and the double-scattering state the fit renews for its best state.
    const RenewedTables& renewed;
    const FittedModel& model;
    // The switches of the Markov chain's latent model (whether the per-layer partial
    // spectra are kept).
    const LatentState& latent;
    // The sample of the batch and the spectrum evaluated.
    int isample;
    int g;
    // Work of the evaluation: depth grid, channel buffers, kernels, the synthesis memory of
    // every spectrum (this one's at synthesis_memory(g)), notes.
    SpectrumWork& work;
    // Tables derived from the model, rebuilt by the evaluation when their model values move.
    DerivedTables& derived;
    // The results: the evaluation writes column g of the totals (totspc, chig) and the
    // partial spectra of spectrum g only.
    SpectrumSet& spectra;
    PartialSpectra& partials;
};

// What the lookups of one spectrum's evaluation read, every record const: made from the
// evaluation's view or from the whole state, so a lookup that takes it serves both.
struct EvaluationReads {
    EvaluationReads(const SpectrumEvaluation& ev)  // NOLINT: a view converts implicitly
        : run(ev.run),
          setup(ev.setup),
          renewed(ev.renewed),
          model(ev.model),
          work(ev.work),
          derived(ev.derived),
          isample(ev.isample) {}
    EvaluationReads(const Vlkcom& v)  // NOLINT: so does the state
        : run(v), setup(v), renewed(v), model(v), work(v), derived(v.derived_tables), isample(v.isample) {}
    const RunSettings& run;
    const SampleSetup& setup;
    const RenewedTables& renewed;
    const FittedModel& model;
    const SpectrumWork& work;
    const DerivedTables& derived;
    int isample;
};

// The thickness of layer l as the synthesis sees it: the model's, or while the recursion over
// gamma-distributed thicknesses runs, its current thickness point (work).
inline float layer_thickness(const SpectrumEvaluation& ev, int l) {
    return ev.work.gamma_thickness.points_on ? ev.work.gamma_thickness.thick_point(l) : ev.model.sample_layer.thick(l);
}

// The factor by which the channels the evaluation works on are narrower than the spectrum's:
// a summed spectrum's synthesis works on the channels of its data file, each of its
// channels the sum of summing_factor of them; 1 on the spectrum's own channels.
inline int channel_factor(const SpectrumEvaluation& ev) {
    return ev.work.file_synthesis_g == ev.g ? ev.setup.geometry_setup.summing_factor(ev.g) : 1;
}

// The channels the evaluation works on: nch, or a summed spectrum's file channels.
inline int synthesis_channels(const SpectrumEvaluation& ev) {
    return ev.setup.geometry_setup.nch(ev.g) * channel_factor(ev);
}

// The span of the fitting windows on those channels (summed channel c holds file channels
// f (c - 1) + 1 .. f c).
inline ChannelSpan synthesis_windows(const SpectrumEvaluation& ev) {
    const ChannelSpan w = ev.setup.geometry_setup.window_span(ev.g);
    const int f = channel_factor(ev);
    return {f * (w.lo - 1) + 1, f * w.hi};
}

// The first channel the fit compares, on the channels the evaluation works on: the first of
// window 1 moved up by the low-energy shift, which counts those same channels (a summed
// spectrum's file channels while its synthesis runs, its own after it).
inline int first_fitted_channel(const SpectrumEvaluation& ev) {
    return synthesis_windows(ev).lo + ev.work.synthesis_memory(ev.g).low_shift;
}

// The evaluation of spectrum g on the state v.
inline SpectrumEvaluation spectrum_evaluation(Vlkcom& v, int g) {
    return {v, v, v, v, v.latent, v.isample, g, v, v.derived_tables, v.spectrum_set, v.partial_spectra};
}

}  // namespace vlk
