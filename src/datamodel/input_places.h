// Where a value of the current sample's input was written: the batch-file line of a
// spectrum and the geometry-file line of a header value, for messages that name the file
// and the line that caused them.
#pragma once

#include <string>

#include "datamodel/vlkcom.h"

namespace vlk {

// The line of the batch file that gives spectrum e of sample s. The batch list holds one
// line per spectrum from line 1 on, without gaps: any other line ends it.
int batch_line(const Vlkcom& v, int s, int e);

// "<batch file>, line <n>": the line that names spectrum g of the current sample, its data
// file (word 1) and its geometry file (word 3).
std::string batch_line_where(const Vlkcom& v, int g);

// "<geometry file>, line <n>": line n of the geometry file of spectrum g of the current
// sample; the file's name alone for a line of 0 (not read, not recorded).
std::string geometry_line_where(const Vlkcom& v, int g, int n);

// "<geometry file>, line <n>": header line k of the geometry file of spectrum g of the
// current sample; the file's name alone while that line has not been read.
std::string header_line_where(const Vlkcom& v, int g, geo_header::Line k);

}  // namespace vlk
