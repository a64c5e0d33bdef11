// Inclusions in the layers of a sample (structure-file keywords "sphere" and "cylinder"):
// spheres or cylinders of a second material (molecule incl_mol) or voids, filling the volume
// fraction fvol_sphere(L) of layer L. A path through such a layer crosses a number of
// inclusions that varies from path to path; where the inclusion material slows the particle
// differently from the matrix, its energy spreads. The terms below add that variance
// (keV^2) to the roughness variances of the depth grid: exit side into rough2(., iel), beam
// side into de_rough2.
//
// The variance of the inclusion path along a path of length P through a layer of volume
// fraction a is a P <l^2> / <l> (a Poisson number of chords), <l> and <l^2> being the mean
// and mean square chord of one inclusion; times the squared stopping contrast.
#pragma once

#include "datamodel/spectrum_evaluation.h"

namespace vlk {

// The lookups read the evaluation's records only (a view or the whole state); the terms run in
// an evaluation, on its view, for its spectrum ev.g, and write its work only (the depth grid's
// variances, and the notes of a stopping index out of range).

// Effective atomic density (1e22 at/cm3) of layer L with its inclusions.
float DENS_VOID(const EvaluationReads& r, int l);

// Squared stopping contrast between matrix and inclusion at depth point k of layer L, each
// leg with its path factor once (keV^2/nm^2): the beam leg seen in the detected energy
// (times the kinematic factor of element iel), the outgoing leg, their sum, and the beam leg
// in the beam energy.
float DS2_IN(const SpectrumEvaluation& ev, int k, int iel, int l);
float DS2_OUT(const SpectrumEvaluation& ev, int k, int iel, int l);
float DS2(const SpectrumEvaluation& ev, int k, int iel, int l);
float DE_DS2(const SpectrumEvaluation& ev, int k, int l);

// Chords of a sphere of radius incl_radius crossed by straight lines from all directions:
// inverse mean chord 3/(4R), square of the mean chord (4R/3)^2, chord variance 2R^2/9.
float A_V_SPHERE(const EvaluationReads& r);
float LMED2_SPHERE(const EvaluationReads& r);
float LSIG2_SPHERE(const EvaluationReads& r);

void ROUGH_SPHERE(const SpectrumEvaluation& ev, int iel);
void DE_ROUGH_SPHERE(const SpectrumEvaluation& ev);

// Chords of an upright cylinder (radius r, height h, axis along the surface normal) along a
// direction of elevation phi (radians) above the surface plane: along the axis every chord
// is the height; across it the chords of the circle between two points of its rim, mean
// 4R/pi and variance 2R^2 (pi^2 - 8)/pi^2; in between a mixture weighted by the areas the
// top and the side present.
float cylinder_mean_chord(float r, float h, float phi);
float cylinder_chord_variance(float r, float h, float phi);

// Elevation of a leg's direction from its angle beta to the normal, folded into 0..pi/2.
float fold_to_elevation(float beta);

// The chord statistics of spectrum g's legs (1 incoming, 2 outgoing), and the inverse
// mean chord at depth t (nm) along the incoming direction.
float LMED2_CYLINDER(const EvaluationReads& r, int g, int leg);
float LSIG2_CYLINDER(const EvaluationReads& r, int g, int leg);
float A_V_CYLINDER(const EvaluationReads& r, int g, float t);

void ROUGH_CYLINDER(const SpectrumEvaluation& ev, int iel);
void DE_ROUGH_CYLINDER(const SpectrumEvaluation& ev);

}  // namespace vlk
