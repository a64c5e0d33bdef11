// The installation folder (DAVEZEV) and the run-wide tables read from it.
#pragma once

#include <string>
#include <vector>

#include "toolbox/farray.h"

namespace vlk {

inline constexpr int kInstallPathLength = 200;

// The MSTAR helium-stopping database "msdbs1.d", read once per run, and the cubic spline of
// the target interpolated last.
struct MstarDatabase {
    bool operator==(const MstarDatabase&) const = default;
    bool loaded = false;                         // the file was read without error
    std::vector<double> energy;                  // helium energies of the grid, MeV, increasing
    std::vector<int> id;                         // target ids (atomic numbers)
    std::vector<std::string> name;               // target names
    std::vector<std::vector<double>> stopping;   // per target, the values on the grid, MeV cm2/mg
    bool reload = true;                          // the spline must be rebuilt
    int spline_id = 0;                           // target of the spline
    std::string spline_name;
    std::vector<double> x, y, y2;                // knots, values, second derivatives
};

struct Installation {
    bool operator==(const Installation&) const = default;
    // The installation folder without trailing blanks; empty when DAVEZEV is unset, and
    // the data files are then read from the current folder.
    std::string install_path;
    // ZBL 2000 coefficient table: stopc(row 1..93, column 1..54), columns 1..16 from
    // "scoef.95a", 17..54 from "scoef.95b".
    FArray<float, 2> stopc;
    // "scoef.95a" or "scoef.95b" was needed and could not be opened.
    bool scoef_missing = false;
    // isotope_line(Z), Z = 1..92: the element's entry in "isotopes.dat" (its English name),
    // at most 13 characters, cut at the first tab, trailing blanks dropped. Read by BUFFERS,
    // used for the input of the outside stopping-table generator.
    FArray<std::string, 1> isotope_line;
    // Version of the installed outside stopping module: the first 12 characters of the
    // first line of "version" (blank-padded); the key of its cached tables.
    std::string srim_version;
    // The MSTAR database (stopping model 3), read on first use.
    MstarDatabase mstar;
};

}  // namespace vlk
