// How deep the spectra of a sample see: the depth below which nothing reaches the windows
// of any spectrum, and the layers that lie wholly below it. Such a layer changes no
// simulated spectrum, so no fit can tell its thickness or composition: the result files
// mark it as not probed and leave it out of their totals.
#pragma once

#include <vector>

#include "datamodel/spectrum_evaluation.h"
#include "datamodel/vlkcom.h"

namespace vlk {

// The depth a PIXE spectrum vouches for: the bottom of the deepest layer that holds an element
// with a measured line (a K-alpha or L-alpha yield of at least 1 count), and the whole sample
// (infinity) when the last layer holds one. Below that layer the lines the spectrum is
// compared on come from no atom, whatever else the beam excites there; a sample without such
// an element gives 0. Reads the element amounts per layer of the evaluation's work
// (MOLLAYERM).
float pixe_probed_depth(const SpectrumEvaluation& ev);

// The deepest depth (1e15 at/cm2 from the surface) that the last synthesis of any spectrum
// of the current sample probed; infinity when one of them sees the whole sample (or none
// was simulated).
float deepest_probed_depth(const Vlkcom& v);

// The number of layers, counted from the surface, that reach above `depth`: every layer
// after them has its top at `depth` or deeper. With layer roughness (models 1 and 4) a top
// is taken shallower by 3.0348542 times the roughness of every layer above it, the reach of
// a Gaussian down to 1 % of its peak. A model with layers of gamma-distributed thickness
// keeps all its layers.
int layers_within(const FittedModel& model, float depth);

// The thickness (1e15 at/cm2) of each layer 1..nlay (entry 0 unused) that lies above
// `depth`, the part a spectrum sees: the whole layer above it, 0 below it, the part down to
// it of the layer that reaches across it, from the layer tops as the layers lie (with
// roughness too: its reach decides which layers are seen, layers_within, not how much of
// them lies above the depth), so that the parts add up to the depth or to the whole
// sample above it. An infinite depth, or a model with layers of gamma-distributed
// thickness, keeps every layer whole.
std::vector<float> probed_thicknesses(const FittedModel& model, float depth);

// The layers of the current state that some spectrum probes: all nlay, or the first ones.
int probed_layer_count(const Vlkcom& v);

// The depth each spectrum g = 1 .. ngeom (entry g; entry 0 unused) probes through its
// windows, from the model as it stands (a recoil or reaction spectrum no deeper than the
// bottom of the deepest layer holding its element): the depth grid and its energies of
// every spectrum that has one, without a spectrum; a resonance-profiling spectrum keeps the
// depth of its last synthesis, a PIXE spectrum takes pixe_probed_depth, the others see the
// whole sample. Writes the work's grid and the
// spectra's synthesis memory as a synthesis does. The final simulation, which opens the
// windows to the whole spectrum, hands these back to the result files.
std::vector<float> probed_depths_of_windows(Vlkcom& v);

// The deepest depth the spectra of the current state probe, found as the result files find
// it (probed_depths_of_windows, the largest of its depths), and left in each spectrum's
// synthesis memory for deepest_probed_depth. The memory's other notes on the grid (the
// layers it reached, its lowest beam energy) stay those of the state's last synthesis: a
// Markov chain that records the state goes on from them.
float state_probed_depth(Vlkcom& v);

}  // namespace vlk
