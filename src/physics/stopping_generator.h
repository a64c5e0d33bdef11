// Stopping model 4: electronic stopping tables from the outside stopping module
// ("SRModule.exe" in the installation folder), exchanged through "sr.in" and "sr.out" in that
// folder, with a cache of generated tables in its sub-folder "se".
//
// The module is started from its absolute path with an argument vector, never through a
// shell, with the installation folder as its working folder (the program's own current folder
// is never changed). A missing installation folder or module, a non-zero exit status and a
// missing, short or unreadable "sr.out" end the run with a message, so a failed run is never
// read or cached. A cache file is written under a temporary name and renamed.
//
// Cache file (one per particle, target element and range n = 0..25, covering energies up to
// 0.1 * 2^n keV): "<install>/se/<particle><element><letter a+n>.se", first line the module's
// version, then s_stopfile(1..3000) one value per line, entry j at energy j * 0.1 * 2^n / 3000.
#pragma once

#include <istream>
#include <span>
#include <string>

#include "datamodel/vlkcom.h"

namespace vlk {

// Fills nnstop(i, 0..innstop, iong, leg) from the module: a cached table interpolated onto
// the grid (generated and cached first when missing or of another module version), or, when
// no cache name can be formed, values generated directly on the grid; times scalese.
void srim_stopping_table(Vlkcom& v, int i, int leg);

// Reads the module version (installation.srim_version) from the file "version" of the
// installation folder; a missing or empty file ends the run.
void CHECK_SRIM03_VERSION(Vlkcom& v);

// Reads the cache file `name` into s_stopfile(1..3000) when its first line is the module's
// version; regenerate is false then. Another version, or a file that cannot be read whole,
// sets regenerate.
void READ_SRIM03(Vlkcom& v, const std::string& name, bool& regenerate);

// s_stopfile(1..3000) from the module at energies j * 0.1 * 2^n / 3000 keV, j = 1..3000.
void SRIM03_GENERATE(Vlkcom& v, int i, int leg, int n);

// nnstop(i, 1..innstop, iong, leg) from the module at the grid energies; nnstop(i, 0) = 0.
void SRIM03(Vlkcom& v, int i, int leg);

// Writes the cache file `name`: the version line, then s_stopfile(1..3000).
void WRITE_SRIM03(Vlkcom& v, const std::string& name);

// Reads the module's answer for out.size() energies: 4 header lines, then one line per
// energy whose characters 13..21 hold the electronic stopping (its second character is the
// decimal separator, a point or a comma). Returns an empty text, or what is wrong with it.
std::string read_module_output(std::istream& in, std::span<float> out);

}  // namespace vlk
