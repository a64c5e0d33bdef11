// The per-spectrum tables of the Chu/Yang straggling model (Chu's correction H, the
// effective-charge fraction of the ion and Yang's correlation term, on an even energy
// grid per leg), the straggling of one slab of the depth grid, and the part of a beam
// energy distribution that lies above zero energy.
//
// Chu's and Yang's fits are evaluated with the energy per mass in MeV/amu, the unit in
// which their coefficients are published (with keV the correction terms all but vanish).
#pragma once

#include "datamodel/spectrum_evaluation.h"

namespace vlk {

// Chu's factor H = 1/(1 + A1 x^A2 + A3 x^A4), x in MeV/amu; 1 for a hydrogen target
// (a = the four coefficients, or null).
float chu_factor(const float* a, int z2, float mev_per_amu);

// Yang's correlation term Delta for an ion z1 in a target z2, x in MeV/amu.
float yang_delta(int z1, int z2, float mev_per_amu);

// Effective-charge fraction gamma of an ion z1 at kev_per_amu in a target z2 with Fermi
// velocity vf (Bohr velocities) and screening factor lambda.
float straggling_charge_fraction(int z1, int z2, float kev_per_amu, float vf, float lambda);

// Builds the straggling tables of spectrum g for both legs (the beam only for a
// resonance-profiling spectrum); nothing for a Bohr spectrum.
void ZETA4STRAGG(Vlkcom& v, int g);

// Straggling variance (keV^2) of leg `leg` crossing slab j of the depth grid with path
// areal density nt (1e18 at/cm2) at energy e: the rule summed over the sample's elements.
float STRAGG2_LAYER(const EvaluationReads& v, int g, float e, int j, float nt, int leg);

// The part of a Gaussian beam-energy distribution around e (variance lowe_strag(iel, j))
// that lies in [0, e + 4.8 sigma]: its weight and its mean energy.
void LOWE_DEPT(const EvaluationReads& v, int iel, int j, float e, float& mean, float& weight);

}  // namespace vlk
