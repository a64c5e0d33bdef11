// The batch file: one line per spectrum. A line of 4 or 5 words opens a sample (data file,
// charge, geometry file, structure file[, output level]); a line of 3 words is a further
// spectrum of that sample; a line of 4 or 5 words whose fourth word is a bracketed entry
// number, as in (2), is a further spectrum linked to another spectrum of the sample:
//   (n)  added into spectrum n, charge tied to it          link1 = link2 = n
//   <n>  added into n, charge tied, calibration taken      link1 = link2 = link3 = n
//   {n}  calibration taken from n                          link3 = n
//   [n]  charge tied to n                                  link2 = n
// Any other number of words ends the list. Structure and geometry names are written
// without extension (".str", ".geo" are appended); data file names are kept as written.
#pragma once

#include <string>

#include "datamodel/vlkcom.h"

namespace vlk {

// Reads v.run_options.batch_file into the batch tables allocated by ALLOC_VARS_0 (nspec,
// ngeom, structure_file, sample_linked, sample_option, entry_name, carga, geo_file, link1,
// link2, link3) and prints the summary line for the run: a fitting run when the run
// option (v.run_options.option_number) is not 0, a simulation-only run when it is 0. The
// line counts the samples the run processes (selected_samples), not all of the batch.
//
// Ends the run with the batch file's own messages, each followed by " (file <name>, line
// <n>: <what the line should hold>)", and with "Something wrong with batch file (...)"
// followed by the offending line on a second line when a further-spectrum or link line
// stands before the first sample line, or a link names entry 0 (or below), the entry
// itself, or an entry beyond the last one of its sample.
void SPEC(Vlkcom& v);

// The samples of the batch the run processes: those of 1 to nspec whose sample switch
// (v.run_options.sample_switches, all 1 unless the order file "vlk.ord" was read) is 1.
int selected_samples(const Vlkcom& v);

// The summary line that SPEC prints when the run processes `samples` samples.
std::string batch_summary_line(int samples, int option_number);

// REPEAT re-read of the changed batch file: the pre-scan and the reading of SPEC again,
// in full, so that the batch tables (their sizes included) are those a session started on
// the changed file reads: other data, geometry or structure files, other charges and links,
// spectra added or removed. Ends the run with SPEC's messages; the tables read before are
// then kept as they were. The per-sample arrays are not touched: the sample is set up
// again from its files afterwards.
void CHANGE_SPC(Vlkcom& v);

}  // namespace vlk
