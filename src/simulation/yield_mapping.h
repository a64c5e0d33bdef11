// The yield of one isotope of one element put onto the channels of spectrum g, from
// the isotope's atoms per slab (depth_slab.slab_atoms) and detected energies per point
// (depth_slab.eout_iso): channel by channel (EXPAND) or slab by slab (EXPANDAUTOL). Both
// add into channel_work.counts; p is charge x solid angle x Rutherford factor of the
// isotope, e and i the element and isotope.
#pragma once

#include "datamodel/spectrum_evaluation.h"

namespace vlk {

// The mappings of one evaluation write only its work (the depth grid's isotope columns, the
// channel buffers, the kernels) and its partial spectra; the set-up and the model are read.
void EXPAND(const SpectrumEvaluation& ev, float p, int e, int i);
void EXPANDAUTOL(const SpectrumEvaluation& ev, float p, int e, int i);
// The same on the evaluation of spectrum g of the state.
void EXPAND(Vlkcom& v, int g, float p, int e, int i);
void EXPANDAUTOL(Vlkcom& v, int g, float p, int e, int i);

// The nuclear-reaction yield of isotope i of element e, slab by slab: p x mean reaction
// cross section (mb/sr) over each piece x the piece's atoms; depth-spread elements go
// through the reaction depth convolution.
void EXPANDNR(const SpectrumEvaluation& ev, float p, int e, int i);
void EXPANDNR(Vlkcom& v, int g, float p, int e, int i);

}  // namespace vlk
