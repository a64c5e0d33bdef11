// The per-slab physics of one isotope's synthesis in the final simulation at the highest
// output level: the rows of its verbose dump, as numbers for the run driver to write.
#pragma once

#include "datamodel/spectrum_evaluation.h"

namespace vlk {

// The table of element k, isotope i (1 for a reaction) of spectrum g as the synthesis has
// just mapped it, into the simulation's final tables (it replaces an earlier one of the same
// spectrum, element and isotope); p is the isotope's yield prefactor. The widths found last
// carry on into slabs whose beam energy the spread table does not bracket.
// The table goes into the evaluation's notes.
void WRITE_VERBOSITY3(const SpectrumEvaluation& ev, float p, int k, int i);
void WRITE_VERBOSITY3(Vlkcom& v, int g, float p, int k, int i);

}  // namespace vlk
