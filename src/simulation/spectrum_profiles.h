// Depth profiles read off a measured particle spectrum in the final simulation: each
// channel's counts, less what the simulation gives to the other elements and to spectra
// linked into this one, placed at a depth and beam energy through the simulation's depth
// grid and divided by the yield per atom there. One file per element; optionally the
// ratio of measured to simulated counts of one element as a point-by-point cross section.
#pragma once

#include "datamodel/spectrum_evaluation.h"
#include "datamodel/vlkcom.h"

namespace vlk {

// Whether the synthesis of spectrum g writes its depth profiles: in the final
// simulation, outside transmission geometry, when the point-by-point mode is on or the
// sample's option asks for profiles.
bool depth_profiles_asked(const EvaluationReads& r, int g);

// Depth (1e15 at/cm2) and beam energy (keV) at which particles of element e leave the
// sample of spectrum g with detected energy E, on the current depth grid. An E equal
// to a grid value is moved 0.01 keV into the interval. flag = -1 when E lies in no
// interval of the grid, unchanged otherwise.
void CHINTERP(const EvaluationReads& r, int g, int e, float& E, float& ein, float& depth, int& flag);

// The profile of every element of spectrum ev.g's technique (the file profile_file(g, e)),
// and the point-by-point file of element pbp_par, into the simulation's final tables (the
// notes of the view's work), on the evaluation's view: set-up, model and run settings read
// as const, the measured, simulated and partial spectra read; writes only the work (the
// element's counts in scratch_buffers, cum_atoms rebuilt as the areal density above each
// grid point, the notes).
void POSTPRO(const SpectrumEvaluation& ev);
// The same for spectrum g of the state.
void POSTPRO(Vlkcom& v, int g);

}  // namespace vlk
