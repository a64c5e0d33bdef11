// Fixed-width fields: numbers read from given columns of a line, as Fortran formatted
// input (Iw, Fw.d) reads them.
//
// Columns are counted from 1, as file layouts give them: the field of width w at column c
// is characters c to c+w-1 (read_fixed_int(line, 38, 6, ...) reads characters 38 to 43).
// Columns beyond the end of the line are blanks. Blanks inside the field are ignored, and
// a blank field is 0. A real field without a decimal point has d implied decimals ("12345"
// in F5.2 is 123.45; the exponent applies on top: "1E2" in F5.2 is 1.0). Exponents may be
// written with e, d or q, or as a bare sign ("1.5-3"). A field that is not a number (Inf,
// NaN, a lone sign or point included) or does not fit its type ends the run with a
// message naming the file, the line and the columns:
//     Error reading ridoda.dat, line 3: "1.2.3" in columns 6 to 17 is not a number
#pragma once

#include <optional>
#include <string_view>

namespace vlk {

// Iw at column `first_col`.
int read_fixed_int(std::string_view line, int first_col, int width, std::string_view file_name,
                   int line_number);
// Fw.d at column `first_col`, into a 4-byte or an 8-byte real.
float read_fixed_float(std::string_view line, int first_col, int width, int decimals,
                       std::string_view file_name, int line_number);
double read_fixed_double(std::string_view line, int first_col, int width, int decimals,
                         std::string_view file_name, int line_number);

// The same fields without ending the run: nullopt when the field is not a number of the
// type (for readers that stop quietly at the first unreadable field).
std::optional<int> try_fixed_int(std::string_view line, int first_col, int width);
std::optional<float> try_fixed_float(std::string_view line, int first_col, int width, int decimals);
std::optional<double> try_fixed_double(std::string_view line, int first_col, int width, int decimals);

}  // namespace vlk
