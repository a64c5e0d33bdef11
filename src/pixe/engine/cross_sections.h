// Ionisation and X-ray production cross sections for protons and helium ions: the empirical
// proton K-shell fit, the ECPSSR theory for the K shell of other ions and for the L subshells,
// Coster-Kronig redistribution of L vacancies, fluorescence yields and line fractions.
#pragma once

#include "pixe/engine/records.h"

namespace vlk::zorix {

// Production cross section of every line at ion energy E (keV), in barn x 1e-9 (cm2 x 1e15).
void xrayProductionCrossSections(const AbsRecord& abs, const FCKRecord& fck, int Z1, int Z, double M2,
                                 double E, LineRecord& out);
// Empirical K-shell ionisation cross section of protons, barn; E in keV.
double kShellProtonCrossSection(double E, int Z);
double kShellReducedVelocity(double E_MeV, int Z);
double legendreP(double x, int n);
// out[1] = ECPSSR K-shell ionisation cross section (barn) x the FCK K-shell factor.
void kShellECPSSR(const AbsRecord& abs, const FCKRecord& fck, double E, int Z1, int Z, double M2,
                  LineRecord& out);
// out[1..3] = L1, L2, L3 fluorescent-vacancy cross sections (barn); the ionisation cross
// sections of the three subshells go to ionisation[1..3] when it is given.
void lSubshellECPSSR(const AbsRecord& abs, const FCKRecord& fck, double E, int Z1, int Z, double M2,
                     LineRecord& out, LineRecord* ionisation = nullptr);
double ecpssrFunctionF(int kind, int subshell, double x);
double ecpssrBindingFunction(int kind, int subshell, double xi, double theta);
double ecpssrCoulombFunction(double x, int n);
double ecpssrExpFactor(double xiR, double theta);
double lShellCorrectionTable(int Z1, int subshell, double xiR, double theta);
double relativisticCorrection(int kind, int Z, double x);

}  // namespace vlk::zorix
