// Per-sample initialisation: every geometry file of the sample read, the fit state of the
// sample prepared, and the angle, kinematic, cross-section, efficiency, stopping and foil
// tables of every spectrum built, with the lowest energies of the synthesis.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Initialises sample v.isample after ALLOC_VARS and INITSTRUCTURE, before READDATA. Leaves
// iong at ngeom(isample) + 1 (1 without spectra). Returns early, after its message, in the
// stopping-curve mode ("Fitting of a stopping curve"): no physics set-up then. A geometry
// file that cannot be opened ends the run with " Problem with geometry file ...".
void INIT(Vlkcom& v);

// The steps of the sample's fit state, in the order INIT runs them; each acts on every
// spectrum of sample v.isample.

// Change amplitudes of slots 1 to 5 from chpar_default, with the charge amplitude at most
// 0.05 for resonance and depth-profile spectra and the offset amplitude at least 1000
// channels (and the gain fixed unless the schedule is custom) for depth profiles.
void init_change_amplitudes(Vlkcom& v);

// Markov-chain defaults, the fit switches of the control settings, "mcmc.bi" in a fitting
// run, and no change of the number of layers under layer roughness.
void init_fit_switches(Vlkcom& v);

// xnr_fit_emin/emax opened to [1e-32, 1e32] when neither was given; max_beam_energy.
void init_xsec_window_and_beam(Vlkcom& v);

// The stopping-curve fit spread to every RBS spectrum with the same beam ion; the
// reference spectrum ends as the one with the highest beam energy.
void init_stopping_fit(Vlkcom& v);

// spec_cha of charge-tied spectra and the calibration of calibration-tied ones.
void init_linked_spectra(Vlkcom& v);

// The fitted cross section's point list and the bounds of the last layer's thickness when
// it is a substrate: 100 to 10000 times the largest depth step of the spectra, or the
// structure file's largest layer thickness when no spectrum has a depth step.
void init_fit_points_and_last_layer(Vlkcom& v);

// A spectrum summed into another fits the union of both spectra's windows, as does the other.
void init_common_windows(Vlkcom& v);

// Ends the run: the absorber foil, dead layer or non-ionising loss of spectrum g stops every
// particle it can detect, which reach them with at most `most` keV. The message names the
// geometry file, the beam energy's line, the foil's and dead layer's lines and the windows.
[[noreturn]] void detector_layers_stop_all(const Vlkcom& v, int g, float most);

// After a synthesis: a reaction spectrum behind an absorber foil or dead layer that stop every
// product the synthesis made ends the run as detector_layers_stop_all does, unless another
// spectrum added into the same one has particles that come through. The set-up's check takes
// the fastest product any beam energy can give; the sample's own products may come slower.
void check_products_reach_detector(const Vlkcom& v);

// "... constant in fit" lines of a fitting run for each fit switch that is off.
void report_constant_parts(Vlkcom& v);

}  // namespace vlk
