// The two events of a double-scattering trajectory along one direction of the grid: their
// angles, the kinematic factor of each element, the laboratory Rutherford angular factor
// and the electron-screening correction.
//
// Direction frame: z the outward normal of the surface, y in the plane of incidence, the
// beam travelling along (0, sin a, -cos a); direction (sin t cos p, sin t sin p, cos t).
#pragma once

#include "dscatt/ds_work.h"

namespace vlk {

// Scattering angle of the first event for a direction (theta, phi), the incidence angle
// alpha in radians; exactly pi/2 becomes 0.4995 pi.
float first_event_angle(float alpha, float theta, float phi);

// The directions of spectrum g's set-up (DsGeometry), from its geometry type and angles
// (radians), solved in double precision:
//  - IBM (alpha, theta): the detector in the plane of incidence at alpha + pi - theta from
//    the normal; a negative incidence is its mirror image (-alpha, -theta), and at normal
//    incidence the sign of theta only says on which side the detector stands;
//  - Cornell (alpha, theta): the detector turned by theta from the beam about the axis
//    across the plane of incidence, by the sizes of the angles; at normal incidence the IBM
//    set-up (0, |theta|), which it is;
//  - general (alpha, theta, beta), by the sizes of the angles: the detector at beta from the
//    normal and pi - theta from the reversed beam, its azimuth the one root of
//    sin(alpha) sin(beta) b + cos(alpha) cos(beta) = cos(pi - theta) (b the cosine of its
//    azimuth from the plane of incidence on the side opposite the beam; b < 0 puts it on the
//    beam's side, as in forward scattering). Angles that close to within kDsCoplanar of a
//    set-up in the plane of incidence (pi - theta = |alpha - beta| or alpha + beta) put the
//    detector in the plane: the angles' single-precision rounding alone would turn it out
//    of the plane by up to milliradians at a small tilt. At normal incidence or exit the
//    azimuth is free and taken in the plane, as the IBM set-up has it. Angles that form no
//    set-up take the nearest azimuth.
// Any other geometry type gives the defaults (normal incidence, the detector on the normal).
DsGeometry ds_geometry(const Vlkcom& v, int g);

// The tolerance (rad) within which the general geometry's angles are taken as coplanar.
inline constexpr double kDsCoplanar = 2e-6;

// Scattering angle of the second event (towards the detector) for a direction (theta, phi)
// of the grid; never within 1e-4 of pi/2.
float SCAT2(const DsGeometry& geo, float theta, float phi);

// Kinematic factor of an event of process p with projectile mass mp on target mass m2 at
// the laboratory angle psi: the energy after the event over the energy before it; 0 where
// no projectile of the process goes (behind arcsin(m2/mp) or 90 degrees for one not lighter
// than the target, recoils beyond 90 degrees).
float kinematic_factor(DsProcess p, float mp, float m2, float psi);

// The laboratory Rutherford angular factor of element i for event k (1 or 2) of the pass:
// the cross section over (e^2/(4 pi eps0)/(4E))^2; always >= 0.
float TRIG_FACTOR(const Vlkcom& v, const DsWork& w, float sinpsi, float cospsi, int i, int k);

// The per-direction tables of direction j: ds_cut, the path factor, cs1 = sig1 * c1,
// cs2 = sig2 * c2 and the kinematic factors of both events.
void RECOI_SIG(const Vlkcom& v, DsWork& w, int j, float c1, float c2);

// The part of the screening factor that does not depend on the energy, for one element,
// one event and one direction.
ScreenPrep screening_prep(Screening code, DsProcess p, float mp, int zp, float m2, int z2, float psi);

// Fills the screening of both events of direction j for the elements of the pass.
void prepare_screening(const Vlkcom& v, DsWork& w, int j);

// Electron-screening factor of element i for the first (SCREEN1) and the second (SCREEN2)
// event along direction j at projectile energy e (keV), by the spectrum's screening code.
float SCREEN1(const Vlkcom& v, const DsWork& w, int i, float e, int j);
float SCREEN2(const Vlkcom& v, const DsWork& w, int i, float e, int j);
// The calculation of both: projectile (mp, zp) on element i at laboratory angle psi.
float screening_factor(Screening code, DsProcess p, float mp, int zp, float m2, int z2, float e, float psi);

}  // namespace vlk
