// MSTAR stopping of ions from helium to argon (Z1 = 2..18): the helium stopping of the target
// at the same velocity, from the database "msdbs1.d" of measured helium stopping powers
// interpolated by a natural cubic spline, scaled by Z1^2/4 and by a fitted ion/helium ratio.
// Everything in double precision; no routine stops the run: failures are error codes,
// and the stopping-table builder writes its own message.
#pragma once

#include <span>
#include <string>

#include "toolbox/free_form.h"
#include "datamodel/vlkcom.h"

namespace vlk {

// Stopping of ion z1 in target id (atomic number) at specific energy e (MeV/u), in the unit
// of the database (MeV cm2/mg). mode: "a"/"b" choose the phase from the target (condensed
// "c"/"d", gas "g"/"h"); the letter finally used is written back. ierr 0 on success.
void MSTAR1(Vlkcom& v, int id, char& mode, int z1, double e, std::string& name, double& s, int& ierr);

// Helium stopping of target id at helium energy e (MeV), by the spline of its database table.
void MSSEAL(Vlkcom& v, int id, double e, double& s, std::string& name, int& ierr);

// The ion/helium stopping ratio of ion z1 in target id at specific energy e (MeV/u).
void MSKORV(char mode, int z1, int id, double e, double& ratio, int& ierr);

// Copies the table of target id (at most `capacity` points) from the database, reading the
// file on the first call of the run (and again after a failed read).
void MSRDB1(Vlkcom& v, int id, int capacity, std::string& name, std::span<double> energy,
            std::span<double> stopping, int& n, int& ierr);

// Parses a whole database text into db (the reading of MSRDB1); returns the error code.
int parse_mstar_database(FreeFormReader& in, MstarDatabase& db);

// The five-term rational approximation of the error function used by the ratio function.
double MSERF1(double d);

}  // namespace vlk
