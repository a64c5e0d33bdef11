// Cross sections the program carries itself, so that no file is needed:
//  - recoils of 1H and 2H detected with a helium-4 beam (ERDA), as ratios to the
//    Rutherford recoil cross section: fitted polynomials in energy and angle, and for 2H a
//    Gaussian resonance near 2.1 MeV;
//  - the reaction D(3He,p)4He (NRA), in mb/sr in the laboratory frame, with an angular
//    distribution for the detected proton or alpha particle.
// Each fills the element's table (maxnr points up to the highest energy the spectrum needs)
// and its working tables, and the table is written to a text file beside the batch file
// for the user; its name, after a blank so that the element still counts as having no
// file of its own, goes into nonrut_file.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Whether the recoiling element of spectrum g reads the built-in recoil table: a recoil
// spectrum with xnr_fit_on2 (1H) or xnr_fit_on (2H) whose element has neither a file nor a
// SigmaCalc table, and whose table INONRERD has made.
bool builtin_recoil_xsec(const SampleSetup& setup, int g);

// The built-in recoil table of spectrum g at the model's recoil angle, into the derived
// tables (recoil_ynr and its working tables, recoil_xsec_on): the energies of the set-up's
// table, the values at the model's angle. The set-up's own table, made at the angle read,
// stays as INONRERD made it (and is what INONRERD_WRITEX writes).
void build_builtin_recoil_xsec(const RunSettings& run, const SampleSetup& setup, const FittedModel& model, int g,
                               DerivedTables& derived);

// Built-in recoil table of recoil_el(iong) when xnr_fit_on2 (1H) or xnr_fit_on (2H) is
// set and the element has neither a file nor a SigmaCalc table. The second form builds that
// of spectrum g.
void INONRERD(Vlkcom& v);
void INONRERD(Vlkcom& v, int g);

// Writes the table of element iel of spectrum iong as "xsSSGGEELL.dat" (a SigmaCalc table
// of leg `leg`) or "xhSSGG.dat" / "xdSSGG.dat" (the built-in 1H / 2H recoil table): every
// point, or every (n div 500)-th from the first for longer tables. Nothing when the element
// has a file of its own.
void INONRERD_WRITEX(Vlkcom& v, int iel, int leg);

// The built-in D(3He,p)4He cross section of the reaction element of spectrum iong, for a
// helium-3 beam on deuterium detecting the proton or the alpha particle, and its table
// file "xnSSGG.dat" (grid point, energy, value).
void INONRUTNRATHETA(Vlkcom& v);

// Table of element iel: kind 1 the alpha particle detected, 2 the proton.
void NRATHETA(Vlkcom& v, int kind, int iel);

// The angular factors of D(3He,p)4He above 0.75 MeV (below 2.2625 MeV through a linear
// step, v2 above), for the cosine x of the scattering angle: kind 1 the alpha particle
// detected, 2 the proton.
struct D3HeAngular {
    float v1 = 1;
    float v2 = 1;
};
D3HeAngular d3he_angular(int kind, float x);

// The D(3He,p)4He cross section (mb/sr) at beam energy e_kev with the angular factors a,
// before its factor to the laboratory frame.
float d3he_cm_value(const D3HeAngular& a, float e_kev);

// Legendre polynomials of degree 1 to 3.
float P1(float x);
float P2(float x);
float P3(float x);

}  // namespace vlk
