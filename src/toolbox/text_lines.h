// One line of a text file, whatever the system that saved it: lines may end with LF
// (Unix), CR LF (Windows) or CR alone (classic Mac OS, some instrument software), and the
// first line may open with the UTF-8 byte-order mark that Windows editors write. The line
// end and the mark are no part of the line.
#pragma once

#include <istream>
#include <string>

namespace vlk {

// The next line of `in` into `line`, without its line end; false (and `line` empty) at
// the end of the stream. With `first_line`, a leading UTF-8 byte-order mark is dropped.
bool read_text_line(std::istream& in, std::string& line, bool first_line);

}  // namespace vlk
