// Names of input files as users write them. Input files written on other systems name
// folders with "\" and do not care about letter case; a name is opened as written (with
// "\" taken as the folder separator), and when no such file exists, with its last part in
// lower case.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vlk {

// The path to open for a file name taken from an input file. When neither the name as
// written nor its lower-case form exists, the name as written is returned, so the
// caller's message names what the user wrote.
std::filesystem::path resolve_input_file(std::string_view name);

// Why the input file `name` (resolved as above) cannot be read: "does not exist", "is a
// folder, not a file" or "cannot be read"; empty when it can be opened for reading.
std::string why_unreadable(std::string_view name);

}  // namespace vlk
