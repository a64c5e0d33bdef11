// Names of the files written for a sample. Every name is a short prefix taken from the
// batch file's own name (its first characters, up to a '.', at most 3, after any folder
// part), a fixed template and two-character codes of the sample, spectrum and element
// numbers, so that no name is longer than 12 characters. The names are returned without
// blank padding; sample_file_path() places a name in the batch file's folder, where every
// result, log and profile file of the run is written.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "datamodel/vlkcom.h"

namespace vlk {

// Two-character code of n: the digits for 0..99; for 100..359 a letter for the tens
// ('a' for 100..109 up to 'z' for 350..359) and the units digit. For n outside 0..359 the
// first character of `code` is left as it was. `code` is made 2 characters long first.
void I3_2_A2(int n, std::string& code);
// The same, starting from two blanks.
std::string I3_2_A2(int n);

// The prefix of every name: the batch file's name after any folder part, up to its first
// '.' and at most 3 characters ("runs/ab.spc" gives "ab", "sample.spc" gives "sam").
std::string batch_prefix(const RunSettings& run);

// Result names of sample v.isample: profile written back "PSS.prf", results "PSS.res",
// depth profiles "PpSS.dat", and fit_names(i) = "PfSSGG.dat" for spectra i = 1..
// ngeom(isample); entries of fit_names beyond ngeom(isample) are left untouched (the
// array must reach at least that far).
void FILESWR(const Vlkcom& v, std::string& prf_name, std::string& res_name,
             std::string& depth_name, FArray<std::string, 1>& fit_names);

// The log name "PSS.log" of sample v.isample; also fills profile_file(j, k) = "P2SSGGKK.dat"
// for spectra j = 1..ngeom(isample) and elements k = 1..nels, P2 being the prefix cut to
// 2 characters.
std::string NAMES(Vlkcom& v);

// Partial-spectra name "PxSSGG.dat" of spectrum g (the one-argument form: v.iong) of sample
// v.isample.
std::string NOMEPART(const Vlkcom& v, int g);
std::string NOMEPART(const Vlkcom& v);

// Peak and edge listing "PpeakSS.pe" of sample v.isample (shared by its spectra).
std::string FILEPEAKSEDGES(const Vlkcom& v);

// The batch file's path, with "\\" taken as the folder separator.
std::filesystem::path batch_path(const RunSettings& run);

// Where a generated name is written: in the folder of the batch file.
std::filesystem::path sample_file_path(const Vlkcom& v, std::string_view name);

}  // namespace vlk
