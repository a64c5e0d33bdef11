// When the spectrum syntheses keep the yield of every element in every layer (b_ijk).
#pragma once

#include "datamodel/spectrum_evaluation.h"
#include "datamodel/vlkcom.h"

namespace vlk {

// True while the syntheses keep the per-layer partial spectra and build the latent spectra
// from them: the latent switch of the Markov chain, or the new-bag mode of a sample's final
// output; only when the sample has the tables.
inline bool layer_partials_on(const Vlkcom& v) {
    return (v.simulation.flag_newb || v.latent.latent_on) && v.partial_spectra.b_ijk.allocated();
}
inline bool layer_partials_on(const SpectrumEvaluation& ev) {
    return (ev.work.simulation.flag_newb || ev.latent.latent_on) && ev.partials.b_ijk.allocated();
}

}  // namespace vlk
