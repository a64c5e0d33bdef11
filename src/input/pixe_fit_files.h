// Line yields measured by the outside PIXE fitting programs AXIL and GUPIX, read from their
// output files into PIXEDATA(g, element) of spectrum g: the K-alpha (slot 1) and L-alpha (slot 9)
// yields of every element of the sample and their uncertainties.
//
// Field names of the record: pixe_area is the yield, pixe_err the uncertainty term read
// with it (AXIL: the number on the line after the entry; GUPIX: the percentage error times
// the yield / 100), pixe_dev the number AXIL prints beside each yield; pixe_sigma, at least
// 2 counts, is what the figure of merit divides by.
#pragma once

#include "datamodel/vlkcom.h"
#include "input/text_file.h"

namespace vlk {

// AXIL output: after the first line whose characters 7 to 71 are blank, element lines
// (character 9 not blank, the symbol in characters 11 and 12) each followed by their line
// entries (the line name in characters 11 to 14, the yield in 38 to 49, the number beside
// it in 53 to 59, the uncertainty term in 38 to 49 of the next line). A file without that
// blank line ends the run. A blank field of an entry ends the results; a field that holds
// something else than a number ends the run.
void READPIXE_AXIL(Vlkcom& v, int g, TextFile& file);

// GUPIX output: after the line whose first word is "element" (any case), one line per
// element and X-ray line: word 2 the element, word 3 the line ("K" or "LA"), word 6 the
// yield and word 8 its percentage error. A line of a sample element that holds a number in
// neither word and is no K or LA line ends the results; a K or LA line, or one with a
// number in either word, whose other word is missing or not a number ends the run.
//
// Both: a K-alpha or L-alpha yield below 0 counts as 0, and the console says so.
void READPIXE_GUPIX_NORMAL(Vlkcom& v, int g, TextFile& file);

}  // namespace vlk
