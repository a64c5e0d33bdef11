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

// emin_geo of every spectrum of the sample (max(0, mindk kmax E0 + emin_fix) for
// backscattering and recoil spectra, emin_fix for reaction spectra), and marks the
// reaction element of reaction spectra as contributing (fsigfact of its first isotope,
// flag_calc_el). v.iong is the same on return.
void EMINEDOUT(Vlkcom& v);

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
