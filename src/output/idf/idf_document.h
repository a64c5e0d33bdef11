// The IDF document of a sample: an XML file in the IBA data format, extended by the
// program's own elements under the prefix "vlk:", written after a simulation-only run. It
// holds the sample (elements, molecules, layers, roughness and inclusions, point-by-point
// profiles), every independent spectrum with its set-up, data, physics and simulated
// spectra, and a copy of the run's input files.
#pragma once

#include <string>

#include "datamodel/vlkcom.h"

namespace vlk {

// Writes the document of sample v.isample beside its results file: the results-file name
// with the extension "idf" (batch "ab", sample 1: "ab01.idf"), in the batch file's folder.
// Nothing is written in the stopping-fit mode. The file is written under a temporary name
// and renamed when complete. The molecules are named as the structure file wrote them; the
// state is only read.
void WRITE_IDF(const Vlkcom& v);

// The document's file name for sample v.isample.
std::string idf_file_name(const Vlkcom& v);

}  // namespace vlk
