// The installation folder named by the environment variable DAVEZEV, and the names of
// the data files in it.
#pragma once

#include <filesystem>
#include <string_view>

#include "datamodel/vlkcom.h"

namespace vlk {

// Reads DAVEZEV (its name matched without regard to letter case) into
// v.installation.install_path. Unset: empty (the data files are then read from the
// current folder). A value longer than 200 characters ends the run.
void ENVVAR(Vlkcom& v);

// The line that follows the message about a data file missing from the installation folder:
// which environment variable names the folder and what it holds now, e.g.
//  The installation folder is named by the environment variable DAVEZEV, which holds "/opt/vlk" (no such folder).
std::string install_folder_note(const Vlkcom& v);

// Ends the run with `message` (the reader's own) and the note above on the next line.
[[noreturn]] void fatal_missing_install_file(const Vlkcom& v, const std::string& message);

// The path of a data file of the installation folder.
std::filesystem::path install_file(const Vlkcom& v, std::string_view file_name);

// A detector calibration file named in a geometry file: as written, except that a bare file
// name that is not in the current folder but is in the installation folder (where the
// modelled detector's efficiency file ships) is taken from there.
std::filesystem::path calibration_file(const Vlkcom& v, std::string_view file_name);

}  // namespace vlk
