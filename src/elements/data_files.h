// The element and stopping-coefficient files of the installation folder:
//   "ridoda.dat"  natural isotopes (abundances and masses) of Z = 1..92, fixed-width;
//   "pscoef.dat"  densities, Fermi-velocity and screening-length factors, and the eight
//                 ZBL 1990 proton stopping coefficients of Z = 1..92, free form;
//   "scoef.95a", "scoef.95b"  the ZBL 2000 coefficient table (stopc), free form;
// the user's files of eight stopping coefficients named in the geometry files, the built-in
// Chu straggling coefficients and a helper on isotope names.
//
// Every file is opened for reading only, read and closed within one call; a missing file is
// reported and never created. Files with LF or CR LF line ends are read alike.
#pragma once

#include <string>
#include <string_view>

#include "datamodel/vlkcom.h"

namespace vlk {

// Loads the data of element iel of the extended element index (atomic number z, mass in amu)
// for spectrum g:
//   - ISABUN(iel, 1..6), ISMASS(iel, 1..6) from the two lines of z in "ridoda.dat";
//   - rho(iel), atrho(iel) (2.0 when the file gives 0), vfermi(iel) from the element line of z
//     in "pscoef.dat", and mcoeff(g, leg, iel, 1..8), leg 1 and 2, from its coefficient line;
//   - then, for each leg with stop_from_file(g, leg, iel), the eight coefficients of that
//     leg from the user's file stop_file(g, leg, iel). `geo_file` is the geometry file that
//     named it, for the messages (its first 20 characters are shown).
// The neutron (z = 0, mass exactly 1.0) reads no file: one isotope of mass 1, atrho 4.271,
// vfermi 0 and zero coefficients for every spectrum and leg. Does nothing while vfermi is not
// allocated (the sizing pre-scan). Stops the run when a file is missing or cannot be read, and
// for an atomic number outside 1..92 (the names were checked before).
void DATAIN(Vlkcom& v, int g, int z, float mass, int iel, std::string_view geo_file = {});

// ambda(g, leg) for every spectrum g of the current sample and leg 1..2: the screening-length
// factor of the leg's ion z1(g, leg) from its element line in "pscoef.dat" (8th value); 0 when
// z1 is 0. The file is read only when some ion has z1 > 0.
void NDATAIN(Vlkcom& v);

// Loads the ZBL 2000 table v.installation.stopc(1..93, 1..54) from "scoef.95a" (columns 1..16)
// and "scoef.95b" (columns 17..54) when some spectrum, leg and structure-file element of the
// sample uses stopping model 2, or model 4 with the effective charge from a file; otherwise
// reads nothing. Either file missing while needed stops the run with
//     Can't find SCOEF.95A or SCOEF.95B. Is it in the right directory? Is the path OK?
// (scoef_missing is then true). Sets scoef_missing false otherwise.
void STOPC00(Vlkcom& v);

// Reads the ZBL 2000 table into v.installation.stopc whether or not the sample needs it,
// with the same message when a file is missing.
void load_stopc(Vlkcom& v);

// Copies the built-in Chu straggling-correction coefficients into chucoef(1..4, 1..92).
void CHUCOEFF(Vlkcom& v);

// An isotope name with its mass number moved behind the symbol, for the settings of the
// outside depth programs: "15N" gives "N15", "197Au" gives "Au197". A name without leading
// digits ("Si"), of digits only ("12") or blank is returned as it is. The name is taken to at
// most 5 characters; the result has no trailing blanks.
std::string FULLNAME_EDIT(std::string_view name);

}  // namespace vlk
