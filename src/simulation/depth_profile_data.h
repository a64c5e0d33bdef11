// Measured depth profiles of one element ("SIMS" data: a signal against depth): the signal
// the layer model should give at each measured depth, and in the final simulation the
// concentration profile derived point by point from the measured signal.
//
// The element's concentration of the layers is averaged over thin depth cells, blurred by
// a Gaussian depth resolution whose FWHM grows linearly with depth (exp_par(10) at the
// surface, exp_par(11) nm per nm), turned into signal by the element's sensitivity
// (response) curve times exp_par(4), and sampled at the depths of the data file's points
// e0_nrp_file(g, i) * exp_par(1) + exp_par(2) (nm); a channel that averages f points of the
// file is the mean of the signal at their f depths. Thicknesses in nm are thick / DENS.
#pragma once

#include <vector>

#include "datamodel/spectrum_evaluation.h"
#include "datamodel/vlkcom.h"

namespace vlk {

// Sensitivity curve of a depth-profile spectrum: sensitivity against atomic fraction
// (ascending), and the signal scale, depth step and resolution of the simulated profile.
struct SimsWork {
    std::vector<float> sigma_x;  // concentration of each table point
    std::vector<float> sigma_y;  // sensitivity there
    float step = 0;              // depth step of the simulated profile, nm
    float scale = 0;             // signal per unit of concentration times sensitivity
    float fwhm = 0;              // depth-resolution FWHM at the surface, nm
    float dfwhm = 0;             // its growth with depth, nm per nm
    std::vector<float> depth;    // depth of each point of the simulated profile, nm
    std::vector<float> signal;   // simulated signal there (SIMS_CALC), or the concentration
                                 // derived for each measured value (SIMS_TREMLOW)
};

// Simulated signal of spectrum g into totspc; for logarithmic data its natural
// logarithm, with the channels without signal flagged in sims_log_underflow_flag. While
// the layer partials are kept (layer_partials_on) the layer partial spectra b_ijk as well. In the final simulation, when the
// profile output is asked for, the profile derived from the data (the file
// profile_file(g, element)) goes into the simulation's final tables. A layer of the element's depth range with no atomic
// density ends the run with a message.
// Set-up, model and run settings are only read; the spectrum's channels, its partial
// spectra and the notes are written.
void SIMS(const SpectrumEvaluation& ev);
// The same on the state v for spectrum g.
void SIMS(Vlkcom& v, int g);

// Signal against depth of layers with thicknesses t (nm) and concentrations c of the
// element, on the step and resolution of `w`.
void SIMS_CALC(SimsWork& w, const std::vector<float>& t, const std::vector<float>& c);

// Concentration of each measured signal value into w.signal, by the inverse of the
// response R(x) = scale * x * sensitivity(x) (a one-point table is a constant
// sensitivity). A response that rises and falls, or is flat where it must be inverted,
// gives 0 everywhere and a message; false then.
bool SIMS_TREMLOW(SimulationNotes& notes, SimsWork& w, const std::vector<float>& values);
// The same with the notes of the state v.
bool SIMS_TREMLOW(Vlkcom& v, SimsWork& w, const std::vector<float>& values);

}  // namespace vlk
