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

// The angle terms of spectrum g (pi2_ain, cinc, factg1, factg2, coth, sith, sithsq, sith24,
// and cothsq, cothcub for a recoil spectrum; trans_geo, the header's trans_geo_read cleared
// for a reflection geometry) from the model's angles, into the derived tables, with the
// angles they were built from.
void build_angle_tables(const RunSettings& run, const SampleSetup& setup, const FittedModel& model, int g,
                        DerivedTables& derived);

// Whether the angle terms of spectrum g were built from the angles the model holds now
// (compared bit for bit; no allocation).
bool angle_tables_current(const FittedModel& model, int g, const DerivedTables& derived);

// The exit angle of an IBM or Cornell geometry, from the model's scattering and incidence
// angles, folded into 0..pi/2, into the model. Nothing for a general geometry. Ends the
// run with "Geometry is undefined" for a geometry type other than 1, 2 or 3.
void fold_exit_angle(const RunSettings& run, const SampleSetup& setup, int g, FittedModel& model);

// The exit angle into the model (fold_exit_angle), then the angle terms from the model's
// angles into the state's derived tables (build_angle_tables). The first form works on
// the state's current spectrum.
void IANGLE(Vlkcom& v);
void IANGLE(Vlkcom& v, int g);

// Recoil spectrum: finds the recoiling element (the last structure element named like
// the detected particle) and makes its isotopes the only contributors (fsigfact_fixed,
// flag_calc_el_fixed). Ends the run when
// no element matches. Backscattering spectra: recoil_el = 0, and a message for each element
// lighter than the beam that scatters it into the detector on two kinematic branches (only
// the upper one is simulated), naming the angle line. Other spectra: recoil_el = 0.
void IKINEM_SIGMA_ONCE(Vlkcom& v);

// The kinematic tables of spectrum g, from the model's scattering angle (through the angle
// terms of the derived tables, built first) into the derived tables: kinematic factors
// (recoi, deltak, maxdk, kmax, mindk), Rutherford factors (sigfact, to be divided by the
// square of the beam energy in keV), the contributing isotopes (fsigfact: those that reach
// the detector in a backscattering spectrum, the set-up's fsigfact_fixed otherwise),
// flag_calc_el (the set-up's flag_calc_el_fixed, and for backscattering the elements with
// an abundant isotope, above 10 %, that reaches the detector: one lighter than the beam on
// the upper kinematic branch), and sith2_cm for screening code "a". Every
// entry of the spectrum is made anew. Only the flags for other techniques.
void build_kinematic_tables(const RunSettings& run, const SampleSetup& setup, const FittedModel& model, int g,
                            DerivedTables& derived);

// The kinematic tables of the spectrum into the state's derived tables
// (build_kinematic_tables); for a backscattering spectrum, an element whose spread comes
// from a file or an outside program, with no abundant isotope heavier than the beam reaching
// the detector while one lighter than the beam (or rare) does, has its spread computed
// instead (depth_mode).
// The first form works on the state's current spectrum.
void IKINEM_SIGMA(Vlkcom& v);
void IKINEM_SIGMA(Vlkcom& v, int g);

// Angular factor of the Rutherford cross section of isotope j of element i at the angle
// now held in coth/sithsq of spectrum g's derived tables (backscattering), the recoil
// angular factor (recoil detection), 0 for other techniques.
float SIG_TRIG(const Vlkcom& v, int g, int i, int j);

// Kinematic factor of element i (its mean mass) at the angle now held in coth/sith of
// spectrum g's derived tables; 0 when the element cannot reach the detector or for
// techniques other than backscattering and recoil detection.
float KINEM_F(const Vlkcom& v, int g, int i);

}  // namespace vlk
