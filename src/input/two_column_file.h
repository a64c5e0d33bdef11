// Two-column cross-section files: one point per line, energy (keV) and value, with an
// optional first line of 1 to 4 words stating the form of the values ("tot" total cross
// sections, "cm" centre-of-mass frame, "mb" mb/sr; only the first letter counts) and an
// optional third column, an integer that marks points whose value the fit may change.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Reads nonrut_file(i, iong, 1) into nxnr(i, iong), xnr and ynr(1..n, i, iong), clears the
// form flags nonrut_form(i, iong, 1..3) that the header names, and for a three-column
// file sets change_sigma_function(iong, 1..n) and flag_fit_sigma_data(iong). The column
// count is that of the first line after line 1 that is not blank, its numbers separated by
// blanks or commas; another count than 2 or 3 gives no points. Each point is read from
// its own line (blank lines are skipped). Points are kept up to maxnr (with a message) or
// icross (with a message when more follow); the rows after them are read all the same. A
// row that does not hold the table's numbers (one number, a word that is not a number, a
// number with a decimal comma, a number too many), an energy outside 0 to kMaxTableEnergy
// and a cross section below 0 or beyond kMaxCrossSection end the run, naming the file and
// the line; so does a row of one number or a word that is not a number in a table of
// another column count.
void READ_SIGMA_ASCII(Vlkcom& v, int i);

// The same reader for the sizing pre-scan, without the stop at icross points: the
// cross-section grid is sized from the whole table.
void READ_SIGMA_ASCII_ALLOC(Vlkcom& v, int i);

// READ_SIGMA_ASCII, returning the column count of the file (2 or 3; 0 when the file has
// no second line or its second line has another number of words).
int read_two_column_table(Vlkcom& v, int i);

}  // namespace vlk
