// Energy ranges that later tables and the exit-energy walk must cover: the detected-energy
// range of the absorber-foil table of a spectrum, and the lowest detected energy that the
// exit-energy walk follows.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// eminfoil and emaxfoil of spectrum v.iong: from the lowest to the highest energy a
// detected particle can have during the whole fit (beam energy raised by its fit
// amplitude chpar(6)), widened by 3 channels and the resolution FWHM; every grid starts at
// 0. Backscattering with double scattering takes the full beam energy; a reaction spectrum
// scans the product energy over beam energies 0 .. E0 + gain + 3 chpar(6). Ends the run when a
// reaction gives no real product energy at any of those beam energies. Other techniques
// are left alone.
void EMINFOILEMAXFOIL(Vlkcom& v);

// The largest coefficient anra of the product energy of reaction spectrum g
// (sqrt(m1 m3) cos(theta) / (m3 + m4), physics/reaction_setup.h) over the scattering angles
// a fit may move it to, within its amplitude: the product is fastest at the angle of least
// size. The set-up's in a run that fits nothing or where the angle is not fitted.
float fastest_reaction_anra(const Vlkcom& v, int g);

// emin_geo of every spectrum of the sample (max(0, mindk kmax E0 + emin_fix) for
// backscattering and recoil spectra, emin_fix for reaction spectra), and marks the
// reaction element of reaction spectra as contributing (fsigfact of its first isotope,
// flag_calc_el). v.iong is the same on return.
void EMINEDOUT(Vlkcom& v);

// max(0, mindk kmax E0 + emin_fix) of a backscattering or recoil spectrum g, with the
// kinematic tables d and the beam energy of `model`.
float elastic_emin_geo(const DerivedTables& d, const FittedModel& model, int g, float emin_fix);

// emin_geo of spectrum g for the state `model` whose kinematic tables are d: that of
// EMINEDOUT from the state's isotope spread, kinematic factor and beam energy (and the
// set-up's emin_fix, or the final synthesis's while it stands) for backscattering and
// recoils; the set-up's otherwise.
float state_emin_geo(const SampleSetup& setup, const DerivedTables& d, const FittedModel& model, int g);

// The lowest energies of the final synthesis, which writes every channel of spectrum g, not
// only the fitting windows: emin_fix the energy of the first channel less a channel and a
// tenth of the spectrum's channels (0.5 keV for a reaction spectrum), at least 0, and
// emin_geo max(0, mindk kmax E0 + emin_fix), mindk the lowest (at most 0) isotope spread of
// the contributing isotopes.
struct WholeSpectrumFloor {
    float emin_fix = 0.0f;
    float emin_geo = 0.0f;
};
WholeSpectrumFloor whole_spectrum_floor(const Vlkcom& v, int g);

}  // namespace vlk
