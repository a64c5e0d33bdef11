// What the cross-section file reader needs of the physics layer once a table is read:
// the conversions of its values into laboratory differential values (ratios to
// Rutherford for backscattering and recoils) and the build of its working tables.
// Declared here so that the reader can call them; defined in physics/xsec_conversions.cpp
// and physics/xsec_tables.cpp, which document them.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Total cross sections (mb) of element iel in spectrum iong become isotropic differential
// ones (mb/sr).
void TOTAL2DIFF_NONRUTCS(Vlkcom& v, int iel);
// Centre-of-mass differential cross sections of element iel become laboratory ones, for
// the technique of spectrum iong.
void CM2LAB_NONRUTCS(Vlkcom& v, int iel);
// Laboratory cross sections in mb/sr of element iel become ratios to Rutherford.
void MB2RR(Vlkcom& v, int iel);
// Working tables of element iel in spectrum iong from the table of spectrum ig.
void MAKE_NONRUTCS(Vlkcom& v, int iel, int ig);

}  // namespace vlk
