// Measured spectra of the sample: every spectrum's data file read in the layout its
// geometry file names (36 layout codes: plain columns, tagged text, fixed-record binary,
// excitation curves, depth profiles and the outputs of the PIXE fitting programs), with its
// background file, its measuring times, the compression to its working channel count and,
// for logarithmic depth profiles, the logarithms.
#pragma once

#include <span>
#include <string>

#include "datamodel/vlkcom.h"

namespace vlk {

// Every spectrum g of sample v.isample in turn (v.iong = g): dataorig, nch_orig, realtime
// (livetime for layout 4), data, back, back_ds, e0_nrp and emaxnrp, the depth-profile
// flags; PIXEDATA for the PIXE fit outputs. Then CHANGPAR. A data file that is missing or
// ends early stops a fitting run with its name; a simulation-only run goes on with the
// data-file warning and what could be read. A value that is not a number, or a negative
// count, stops the run with the file and the line.
void READDATA(Vlkcom& v);

}  // namespace vlk
