// Stopping of the material of one slab of the depth grid, read from the spectrum's
// tables at the nearest grid energy, and the energy-loss factors derived from it.
// Stopping values are in eV per 1e15 at/cm2; energy-loss factors in keV per 1e15 at/cm2.
#pragma once

#include "datamodel/spectrum_evaluation.h"

namespace vlk {

// Stopping of slab j at energy e (keV) for the beam (ipart 1) or the detected particle
// (ipart 2) of spectrum g; 1e-6 for the surface entry, never negative.
// It reads the evaluation's records only (a view or the whole state).
float SE(const EvaluationReads& r, int g, float e, int j, int ipart);

// Stopping of the inclusion molecule as present in the layer of slab j, and of the rest
// of that layer (the matrix), at table index ie. An index outside 0..1000 answers 1e-6 and
// leaves one record in the evaluation's notes (diagnostic file "elt0" or "egt1000").
float SE_SPHERE(const EvaluationReads& r, SimulationNotes& notes, int g, int ie, int j, int ipart);
float SE_NONSPHERE(const EvaluationReads& r, SimulationNotes& notes, int g, int ie, int j, int ipart);

// Energy-loss factor [S] at depth point j for particles detected from element iel.
float EPSIL(const EvaluationReads& r, int g, int j, int iel);

// Beam part of the energy-loss factor at depth point j.
float DE_EPSIL(const EvaluationReads& r, int g, int j);

// Energy (keV) of the particle a reaction emits at beam energy e (keV) with the reaction
// coefficients of spectrum g at the scattering angle of the derived tables (anra); 0 below
// the reaction's threshold.
float reaction_energy(const SampleSetup& setup, const DerivedTables& derived, int g, float e);

}  // namespace vlk
