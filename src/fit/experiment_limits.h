// Limits of the experiment parameters of a spectrum (calibration, charge x solid angle,
// beam energy, angles, detector resolution) and the work that follows a change of one of
// them, so that the next simulation of the spectrum needs no other preparation.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Clamps exp_par(ipar, ispec) into [xparx(ispec, ipar, 1), xparx(ispec, ipar, 2)] (the
// upper limit wins when they cross), holds an angle where it forms a set-up that line 7
// accepts with the other two (keep_angle), and redoes what depends on the slot: for
// an angle (7, 8, 9) the exit angle of an IBM or Cornell geometry in the model, then the state's tables
// derived from the model (angle terms, kinematics, surface channels, and for a recoil
// spectrum the built-in recoil cross sections at the new angle); the model's spreads of a
// new detector resolution (10, 11), the surface channels (1, 2, 6), and the linked spectra
// of the sample (1 to 5). Writes the model and the state's derived tables only, never the
// set-up. oldval is the slot's value before the change.
void LIMIT3(Vlkcom& v, float oldval, int ipar, int ispec);

// Angle ipar (7, 8 or 9) of spectrum ispec of an IBM, Cornell or general geometry, in the
// model: clamped into its limits, then held where the three angles form a set-up that line 7
// accepts (line7_values, datamodel/general_angles.h: an incidence angle below a quarter
// turn, a scattering angle within the half turn and the technique's bounds, the side of the
// sample as read, and for a general geometry the triangle rule), each refused edge kept
// kEdgeShare away, with the other two as they are: a value that misses goes to the nearest
// value within its limits that is accepted (there is one while the three were accepted
// before the change), or, should there be none, to the nearest accepted at all. The other
// angles never move with it. Nothing for other slots. A move that changes several angles
// before LIMIT3 holds each one right after its change.
void keep_angle(const RunSettings& run, const SampleSetup& setup, int ipar, int ispec, FittedModel& model);

// A move of angle ipar of spectrum ispec from `before` to the value the model holds now,
// kept to a set-up. When a general geometry's scattering or incidence angle moved and its
// exit angle is fitted, the exit angle moves along: it keeps its place between the two ends
// of the range the other two allow (an exit angle at an end, a coplanar set-up, stays at
// that end, as an IBM exit angle follows its angles), within its limits; should its limits
// meet none of the new range (on its side of the sample), it stays and the moved angle is
// held instead. Otherwise, and for the exit angle itself and the other geometries,
// keep_angle. The moves of the annealing and the grid
// search call it; LIMIT3 moves no other slot, so that a value put back is put back whole.
void move_exit_angle_along(const RunSettings& run, const SampleSetup& setup, int ipar, int ispec, float before,
                           FittedModel& model);

// At the set-up of a fit, once the limits are made: for every fitted angle of an IBM, Cornell
// or general geometry whose limits reach values that line 7 refuses with any of the other two
// within theirs (keep_angle's rule), a message naming the geometry file and its angle line,
// with the values the fit can move it to and the rule, the amplitudes as read; "cannot move"
// when that is one value alone (the fit holds it there) or none (it stays as read, and is
// no longer fitted: a value line 7 took, within the edges a fit keeps off). Its limits then
// become the span of those values, and an amplitude wider than that span is cut to it, so
// that an amplitude of any size keeps the moves within range.
void note_angle_reach(Vlkcom& v);

// At the set-up of a run, once the limits are made and before any table is made to cover the
// beam energy's reach (the amplitude chpar(6)): for every spectrum whose beam energy a fit
// moves, its limits become what line 4 accepts of them (kLeastBeamEnergy to kMaxBeamEnergy;
// for a resonance scan, an offset that keeps the scan's energies so), with a message naming
// the geometry file, line 4 and the reach when they were wider, and the amplitude is cut to
// the larger distance from the start to a limit, so that an amplitude of any size keeps the
// moves, and the tables, within range. A run that fits nothing (a simulation, not a REPEAT
// session, whose tables cover the energies the user may write) moves no beam energy: its
// amplitude becomes 0 and the slot unfitted, so that the run writes what it writes without
// one. An amplitude not above 0 becomes 0 too. Neutron depth profiles and depth profiles
// are left alone (line 4 holds no beam energy of theirs).
void keep_beam_energy_reach(Vlkcom& v);

// After the limits are made again from the state (the data reader's CHANGPAR): a fitted
// beam energy's limits become again what keep_beam_energy_reach made them, behind a beam
// foil (where the model holds the energy behind it) the energies that come out of the foil
// at their ends (de_beamfoil(g, -1) and (g, 1)), so that every state the fit tries has an
// energy in front of the foil that line 4 takes.
void hold_beam_energy_limits(Vlkcom& v);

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
