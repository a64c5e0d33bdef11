// Angles and kinematics of a spectrum: the angle checks and the conversion to radians, the
// trigonometric terms and path factors, the exit angle of IBM and Cornell geometries, and,
// for backscattering and recoil spectra, the kinematic factor of every element and isotope,
// the Rutherford factor of every isotope and the flags of the isotopes that reach the
// detector.
//
// The set-up routines act on the current spectrum v.iong, SIG_TRIG and KINEM_F on spectrum g.
// Angles are exp_par slots 7 (scattering angle; the recoil angle of a recoil spectrum),
// 8 (incidence) and 9 (exit): degrees until IANGLE_ONCE, radians afterwards.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Checks the angles (still in degrees) and turns them into radians. Ends the run with
// "   Missed the target!" when |incidence| >= 90, and with "   Detector has crashed!"
// when the exit path runs along the surface (IBM: |theta - alpha| = 90; Cornell:
// |theta| = 90; general: |beta| = 90).
void IANGLE_ONCE(Vlkcom& v);

// The angle terms of the spectrum (pi2_ain, cinc, factg1, factg2, coth, sith, sithsq,
// sith24, and cothsq, cothcub for a recoil spectrum); the exit angle of an IBM or Cornell
// geometry, folded into 0..pi/2, with trans_geo cleared for a reflection geometry.
// Ends the run with "Geometry is undefined" for a geometry type other than 1, 2 or 3.
// The first form works on the state's current spectrum.
void IANGLE(Vlkcom& v);
void IANGLE(Vlkcom& v, int g);

// Recoil spectrum: finds the recoiling element (the last structure element named like
// the detected particle) and makes its isotopes the only contributors. Ends the run when
// no element matches. Other spectra: recoil_el = 0 and nothing else.
void IKINEM_SIGMA_ONCE(Vlkcom& v);

// Kinematic factors (recoi, deltak, maxdk, kmax, mindk), Rutherford factors (sigfact, to
// be divided by the square of the beam energy in keV), the contributing isotopes
// (fsigfact, backscattering only), flag_calc_el, and sith2_cm for screening code "a".
// Nothing for other techniques. The first form works on the state's current spectrum.
void IKINEM_SIGMA(Vlkcom& v);
void IKINEM_SIGMA(Vlkcom& v, int g);

// Angular factor of the Rutherford cross section of isotope j of element i at the angle
// now held in coth/sithsq of the current spectrum (backscattering), the recoil angular
// factor (recoil detection), 0 for other techniques.
float SIG_TRIG(const Vlkcom& v, int g, int i, int j);

// Kinematic factor of element i (its mean mass) at the angle now held in coth/sith of
// the current spectrum; 0 when the element cannot reach the detector or for techniques
// other than backscattering and recoil detection.
float KINEM_F(const Vlkcom& v, int g, int i);

}  // namespace vlk
