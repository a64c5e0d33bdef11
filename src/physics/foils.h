// Matter outside the sample: the beam foil in front of the sample, and the absorber foil,
// dead layer and active layer in front of and in the detector.
//
// The foils' stopping is read from the stopping tables nnstop of the foil's own spectrum
// (leg 1 for the beam foil, leg 2 for the detector side), never from those of the spectrum
// the set-up or the output happens to be at, at the grid index nearest to the energy,
// summed over the foil's elements with their atomic fractions. Each walk takes, per
// step, the stopping at the energy before the step times the step thickness.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// A particle that keeps less than this fraction of its energy behind the foil, dead layer and
// non-ionising loss is stopped there (the fraction lies far below any channel's energy and
// above the rounding of the losses, which add up to the whole energy of a stopped particle).
// The set-up's check of what reaches the detector and every synthesis take the same rule.
inline constexpr float kFoilStopped = 1e-4f;

// Beam foil of spectrum v.iong: walks the beam through the first beam-foil layer
// (min(int(T/50) + 1, 100) steps) for the beam energy and, when it is fitted, for the ends
// of its limits (in front of the foil), into de_beamfoil(g, -1..1) (all three the beam
// energy's when it is not fitted); keeps the energy in front of the foil in e0_beamfoil and
// puts the energy behind it in exp_par(6). A lower limit at which the beam stops in the
// foil is raised to the least energy that crosses it, with a message naming line 4 and the
// "beamfoil" line. With straggling on (stragg_state 2) bes becomes the variance of the
// beam's energy spread behind the foil, from the given spread md_bes (or 0.01 keV FWHM) and
// the foil's straggling at the beam energy. Ends the run when the beam stops in the foil.
void BEAMFOIL(Vlkcom& v);

// The beam energy in front of the beam foil of spectrum g for the state `model`, whose beam
// energy is the one behind the foil (beam_foil_state: the start's e0_beamfoil at the start's
// energy and where the beam energy is not fitted); the model's beam energy where there is no
// beam foil. No allocation: the objective's depth step takes it.
float beam_energy_in_front_of_foil(const SampleSetup& setup, const FittedModel& model, int g);
// Of a beam that leaves the beam foil of spectrum g with `behind` keV (a state's beam
// energy, which the model holds behind the foil): the energy in front of the foil and the
// variance of its energy spread behind it, from BEAMFOIL's walk over a fitted energy's reach
// (interpolated in the energy behind); the start's own (e0_beamfoil and bes) for the start's
// energy and for one that is not fitted. No allocation: the objective's derived tables take it.
void beam_foil_state(const DetectorSetup& d, const SpreadSetup& s, int g, float behind, float& front, float& bes);

// The beam energy in front of the beam foil of spectrum g that comes out of it with `behind`
// keV, by the walk BEAMFOIL takes (to the float nearest it): a fitted beam energy, which the
// model holds behind the foil, as line 4 gives it. e0_beamfoil for the start's energy.
float beam_energy_in_front(const Vlkcom& v, int g, float behind);

// The energy behind the beam foil of spectrum g of a beam that enters it with `front` keV,
// by the walk BEAMFOIL takes (0 when the beam stops in the foil): a run whose line 4 gives
// `front` starts from this energy at the sample.
float beam_energy_behind_foil(const Vlkcom& v, int g, float front);

// The beam energy of spectrum g as line 4 gives it, of the state v holds: in front of the
// beam foil when there is one (the walk back through it of a fitted energy), so that a run
// of it with that line 4 simulates the state.
float incident_beam_energy(const Vlkcom& v, int g);

// Detector-side tables of spectrum v.iong on the grid E_j = bfoil + j afoil,
// j = 1..nfoil_energies (eminfoil .. emaxfoil, which is 0 .. emaxfoil for every technique
// that has the tables): deltfoil, the energy lost between sample and detector signal
// in the absorber foil, the dead layer and, when asked for, by non-ionising loss in the
// active layer; stragg2_foil, the variance added in the absorber foil (straggling and
// thickness inhomogeneity); tschalar_foil, (S(E_out)/S(E_j))^2 of the absorber foil.
// Also limits the last channel of fitting windows 1..nroi-1 of backscattering and
// recoil spectra to that of window nroi. Nothing for resonance-profiling spectra.
void FOIL(Vlkcom& v);

// The beam ion of energy e (keV) through the absorber foil of spectrum g, with that
// spectrum's stopping tables of the beam (leg 1), in the steps of the detected particles' walk: the energy
// it keeps behind the foil (0 when the foil stops it), and its range in the foil's material
// (1e15 at/cm2), the walk taken on until the energy runs out (a stopping of 0 ends it).
struct BeamThroughFoil {
    float behind = 0;
    float range = 0;
};
BeamThroughFoil beam_through_absorber_foil(const Vlkcom& v, int g, float e);

}  // namespace vlk
