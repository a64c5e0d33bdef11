// Limits of the fitted corrections of a spectrum: the multiple-scattering correction
// polynomial of an element, the parameters of a cross section given as a function, and the
// points of a tabulated cross section.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Keeps c1..c3 of mspoly(iel, ., ispec) within mspoly_step (relative) of their reference
// values xmspolyx and recomputes c4 so that the correction takes val_cutoff at channel
// ms_limit. Nothing when ms_mode(iel, ispec) is 2.
void LIMITMS(Vlkcom& v, int iel, int ispec);

// Keeps the correction's value y at channel x while it still takes val_cutoff at ms_limit:
// c3 clamped, then c2 and c1 solved with the present c4, then c1 and c2 clamped (so both
// conditions may hold only approximately afterwards). Nothing when ms_mode is 2.
void LIMITMS1(Vlkcom& v, int iel, float x, float y, int ispec);

// The three parameters of a function-form cross section of spectrum ispec into their
// limits, then the first two at least 0 and the third at least -0.5 times the second.
void LIMIT_SIGMA_FUNCTION(Vlkcom& v, int ispec);

// Sensitivity point ipt of depth-profile spectrum ispec (the model's ynr_sens, at the
// energies of the table of element iel): the product energy x value may not fall below
// that of the point before nor rise above that of the point after.
void LIMIT_SIGMA_DATA(Vlkcom& v, int ipt, int iel, int ispec);

}  // namespace vlk
