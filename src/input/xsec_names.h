// Names that the cross-section file readers put in their messages: the file of an
// element in the current spectrum and the geometry file that named it.
#pragma once

#include <string>

#include "datamodel/vlkcom.h"

namespace vlk::xsec_names {

// nonrut_file(i, iong, 1) without trailing blanks.
std::string file(const Vlkcom& v, int i);
// The geometry file of the current spectrum without trailing blanks.
std::string geometry(const Vlkcom& v);
// Ends the run: " Non-Rutherford file <file> in <geometry> is missing", with " (line <n>)"
// when a line of the geometry file named it.
[[noreturn]] void missing(const Vlkcom& v, int i);

}  // namespace vlk::xsec_names
