// The state a fit reports is the one its results file prints. The results file gives the
// beam energy to 0.1 keV, the angles to 0.01 degree and the calibration, charge and detector
// resolution to five figures; where the spectrum is steep, a state between those digits has a
// figure that a run of its printed values does not give (a run of a beam energy 0.05 keV off
// at a narrow resonance, or of a gain 5e-5 off under 10^4 counts a channel, moves the figure
// by 1 %). So a fit ends, and writes its files, on the values its printed digits read back
// as, with their own figure.
#pragma once

#include <functional>

#include "datamodel/vlkcom.h"
#include "fit/gridls.h"

namespace vlk {

// The value that slot k of spectrum g reads back as when its printed form in the results
// file is written back into the geometry and batch files (the beam energy on line 4 in front
// of any beam foil, the angles on line 7, the resolution on line 5, the calibration on line
// 9 on the channels as read, the charge in the batch file), `steps` printed digits up
// (above 0) or down (below 0) from the printed value of the state in v. False for a slot
// that no such line holds, or whose printed value reads back as no number (it stands then
// as it is): the exit angle of an IBM or Cornell geometry, which follows the others; the
// beam energy of a resonance scan, a depth profile or an NDP spectrum, which the results
// file does not print; the calibration and charge that a linked spectrum takes over.
bool printed_value(const Vlkcom& v, int k, int g, int steps, float& value);

// Whether every fitted experiment parameter of the sample is at the value its printed form
// reads back as.
bool on_printed_state(const Vlkcom& v);

// Takes every fitted experiment parameter of the sample to the value it reads back as from
// the results file, then tries the neighbouring printed values of each (one digit up or down,
// a few digits on while the figure falls, one parameter at a time) and keeps those that lower
// the figure. Returns the figure of the state left in v, every spectrum simulated for it
// (fom, or the sample's figure of merit when empty).
float take_printed_state(Vlkcom& v, const FigureOfMerit& fom = {});

// Writes the results of the printed state of the state in v (take_printed_state, then
// `write`), and puts the search's own state back, its spectra simulated again: the search
// goes on from where it was, as if nothing had been written.
void write_printed_state(Vlkcom& v, const FigureOfMerit& fom, const std::function<void()>& write);

}  // namespace vlk
