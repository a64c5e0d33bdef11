// The per-sample result files other than the results report: the depth profiles (by
// molecule and by element), the profile written back in the layout the profile reader
// takes, the fit file of every spectrum and the partial spectra of backscattering spectra.
#pragma once

#include <string>

#include "datamodel/vlkcom.h"
#include "output/result_lines.h"

namespace vlk {

// Thickness of each layer in nm (1e15 at/cm2 over 1e22 at/cm3), layers 1..nlay; a layer
// of zero atomic density counts as 0 nm.
std::vector<float> layer_thickness_nm(const Vlkcom& v);

// The depth-profile tables: by molecule under depth_name, and by element under the same
// name with "pe" in place of "p" when some molecule is a compound.
void write_depth_profiles(const Vlkcom& v, const std::string& depth_name,
                          const std::vector<float>& thick_nm);

// Lines of the profile file written back (name: the sample's ".prf").
ResultLines profile_file_lines(const Vlkcom& v, const std::string& prf_name);

// Lines of the fit file of spectrum g.
ResultLines fit_file_lines(const Vlkcom& v, const std::string& name, int g);

// Lines of the partial-spectra file of spectrum g.
ResultLines partial_file_lines(const Vlkcom& v, const std::string& name, int g);

}  // namespace vlk
