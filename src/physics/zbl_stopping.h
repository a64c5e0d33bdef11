// Electronic stopping of an ion in one element by the closed formulas of the ZBL model:
//   - the 1990 family, driven by eight proton coefficients A1..A8 of the target per leg
//     (mcoeff: "pscoef.dat", a user's coefficient file or the stopping-curve fit), with the
//     target's Fermi-velocity factor (vfermi) and the ion's screening-length factor (ambda);
//   - the 2000 family, driven by the coefficient table stopc(row, column) of "scoef.95a" and
//     "scoef.95b" (row Z2 the target, row 93 the two grids).
// Energies e in keV, reduced energies in keV/amu, stopping in eV/(1e15 at/cm2); everything in
// single precision. The kernels take their inputs as arguments; the routines on the shared
// state read the ion of leg `ipart` of the current spectrum and the element `iel`.
#pragma once

#include <array>

#include "toolbox/farray.h"
#include "datamodel/vlkcom.h"

namespace vlk {

// ---- kernels ---------------------------------------------------------------------------------

using Zbl90Coefficients = std::array<float, 8>;  // A1..A8

// The 1990 proton stopping at reduced energy x (keV/amu) in a target of atomic number z2.
// 0 when A7 <= 0 (no coefficients for the element).
float zbl90_proton(float x, const Zbl90Coefficients& a, int z2);

// The 1990 helium stopping at energy e (keV) of an ion of mass m1. 0 for an element without
// coefficients (A7 <= 0), where the formula has no value.
float zbl90_helium(float e, float m1, const Zbl90Coefficients& a, int z2);

// The ZBL effective charge of a partly stripped heavy ion (the fraction zeta = Zeff / Z1),
// and the reduced relative velocity yr that decides between the normal and the low-velocity
// form. `ambda` is the ion's screening-length factor (1990 family only).
struct HeavyIonCharge {
    float zeta = 0;
    float yr = 0;
    float c2 = 0;  // Z1^(2/3)
};
HeavyIonCharge zbl90_heavy_charge(float e_per_amu, int z1, int z2, float vfermi, float ambda);
HeavyIonCharge zbl00_heavy_charge(float e_per_amu, int z1, int z2, const FArray<float, 2>& stopc);

// The 1990 heavy-ion stopping (Z1 >= 3) at energy e (keV).
float zbl90_heavy(float e, int z1, float m1, const Zbl90Coefficients& a, int z2, float vfermi,
                  float ambda);

// The 2000 proton kernel at reduced energy x (keV/amu) in target z2 (1..92).
float zbl00_proton_kernel(float x, int z2, const FArray<float, 2>& stopc);
float zbl00_proton(float e, float m1, int z2, const FArray<float, 2>& stopc);
float zbl00_helium(float e, float m1, int z2, const FArray<float, 2>& stopc);
float zbl00_heavy(float e, int z1, float m1, int z2, const FArray<float, 2>& stopc);
// The 2000 electronic stopping of any ion: 0 for z1 < 1, else by z1 as the three above.
float zbl00_electronic(float e, int z1, float m1, int z2, const FArray<float, 2>& stopc);

// The 1990 helium fractional effective charge squared, from the polynomial in ln(E).
float zbl_helium_charge_fraction(float e_per_amu);

// ---- routines on the shared state: s written, element iel, energy e (keV), leg ipart -----------

void NPSTOP(Vlkcom& v, float& s, int iel, float e, int ipart);
void NHESTOP(Vlkcom& v, float& s, int iel, float e, int ipart);
void NHVYSTP(Vlkcom& v, float& s, int iel, float e, int ipart);
void ZBL_SE(Vlkcom& v, float& s, int iel, float e, int ipart);
void PSTOP00(Vlkcom& v, float& s, int iel, float e, int ipart);
void HESTOP00(Vlkcom& v, float& s, int iel, float e, int ipart);
void HVYSTOP00(Vlkcom& v, float& s, int iel, float e, int ipart);
void ZBL00_SE(Vlkcom& v, float& s, int iel, float e, int ipart);

// Loads the ZBL 2000 table (installation.stopc) when it is not loaded yet: the sample's set-up
// loads it only for the models it expects to need it, and MSTAR falls back to it point by
// point. Missing files end the run as when the set-up loads it.
void require_zbl2000_table(Vlkcom& v);

// The eight 1990 coefficients of element iel for leg ipart of the current spectrum, and of
// spectrum g.
Zbl90Coefficients zbl90_coefficients(const Vlkcom& v, int iel, int ipart);
Zbl90Coefficients zbl90_coefficients(const Vlkcom& v, int g, int iel, int ipart);

// The 1990 electronic stopping of element iel at e (keV) for the particle of leg ipart of
// spectrum g, from that spectrum's coefficients: NPSTOP, NHESTOP or NHVYSTP by the
// particle's Z, and 0 for a particle without charge.
float zbl90_stopping_of_spectrum(const Vlkcom& v, int g, int iel, float e, int ipart);

}  // namespace vlk
