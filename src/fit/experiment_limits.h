// Limits of the experiment parameters of a spectrum (calibration, charge x solid angle,
// beam energy, angles, detector resolution) and the work that follows a change of one of
// them, so that the next simulation of the spectrum needs no other preparation.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Clamps exp_par(ipar, ispec) into [xparx(ispec, ipar, 1), xparx(ispec, ipar, 2)] (the
// upper limit wins when they cross) and redoes what depends on the slot: for an angle (7,
// 8, 9) the exit angle of an IBM or Cornell geometry in the model, then the state's tables
// derived from the model (angle terms, kinematics, surface channels, and for a recoil
// spectrum the built-in recoil cross sections at the new angle); the model's spreads of a
// new detector resolution (10, 11), the surface channels (1, 2, 6), and the linked spectra
// of the sample (1 to 5). Writes the model and the state's derived tables only, never the
// set-up. oldval is the slot's value before the change.
void LIMIT3(Vlkcom& v, float oldval, int ipar, int ispec);

// Spectra ispec..ngeom that follow another's charge x solid angle (link2) or energy
// calibration (link3) take it over.
void LIMIT_SPEC(Vlkcom& v, int ispec);

// What LIMIT3 does to the model alone, for every fitted experiment parameter of the sample,
// spectrum by spectrum and slot by slot: the clamp, the exit angle of an IBM or Cornell
// geometry after an angle, and the linked spectra's take-over of a calibration or charge
// slot; what a restore through the limits leaves in the model. The tables derived from the
// model follow it by themselves (derive_tables, at the next evaluation).
void limit_model(const RunSettings& run, const SampleSetup& setup, int isample, FittedModel& model);

// The detector-resolution part of the detected-energy spreads of spectrum ispec after
// slot 10 (the constant FWHM) has changed: the spread tables of the model are derived from
// the stored ones and the model's FWHM (physics/derived_tables.h), so the stored tables stay
// as they are and a FWHM put back gives back its tables bit for bit; oldval and ipar are
// not needed.
void UPDATE_DEPTH2_PAR10(Vlkcom& v, int ispec, float oldval, int ipar);
// The same after slot 11 (the FWHM term proportional to the detected energy) has changed:
// the model's spread tables move from the term they were stored with, at each row's stored
// detected energy; the stored tables stay as they are. oldval and ipar are not needed.
void UPDATE_DEPTH2_PAR11(Vlkcom& v, int ispec, float oldval, int ipar);

// Parameter a(k-1) of the depth formula (row k of formula_par, k = 1..10, the row that
// formula_fit(k) switches) raised to its lowest value (column 2), then lowered to its
// highest (column 3).
void LIMIT4(Vlkcom& v, int k);

}  // namespace vlk
