/*
 * Finds the data files through one stored folder path: ENVVAR must run first to fill install_path,
 * which the path builders and the error note then read. An empty path means the current folder.
 */
#include "elements/installation.h"

#include <string>
#include <system_error>

#include "platform/paths.h"
#include "platform/run_stop.h"

namespace vlk {

void ENVVAR(Vlkcom& v) {
    auto value = v.platform->getenv_ignore_case("DAVEZEV");
    std::string path = value.value_or("");
    // Trailing blanks are not part of the folder name.
    while (!path.empty() && path.back() == ' ') path.pop_back();
    // Checked after the trimming, so trailing blanks do not count towards the limit.
    if (static_cast<int>(path.size()) > kInstallPathLength) {
        fatal("The environment variable DAVEZEV is longer than " +
              std::to_string(kInstallPathLength) +
              " characters: name the installation folder with a shorter path");
    }
    v.installation.install_path = path;
}

std::string install_folder_note(const Vlkcom& v) {
    const std::string& folder = v.installation.install_path;
    std::string note = " The installation folder is named by the environment variable DAVEZEV, which ";
    // The same test as in install_file, so the note describes the folder that was really searched.
    if (folder.empty() || folder.front() == ' ')
        return note + "is not set: the data files were looked for in the current folder.";
    std::error_code ec;
    note += "holds \"" + folder + "\"";
    // With an error code the query does not throw; a folder that cannot be examined is reported as
    // missing too.
    if (!std::filesystem::is_directory(folder, ec)) note += " (no such folder)";
    return note + ".";
}

void fatal_missing_install_file(const Vlkcom& v, const std::string& message) {
    fatal(message + "\n" + install_folder_note(v));
}

std::filesystem::path install_file(const Vlkcom& v, std::string_view file_name) {
    const std::string& folder = v.installation.install_path;
    if (folder.empty() || folder.front() == ' ') return resolve_input_file(file_name);
    std::string full = folder;
    // A separator is added only when absent: "/opt/vlk" and "/opt/vlk/" give the same path.
    if (full.back() != '/' && full.back() != '\\') full.push_back('/');
    full.append(file_name);
    return resolve_input_file(full);
}

std::filesystem::path calibration_file(const Vlkcom& v, std::string_view file_name) {
    const std::filesystem::path as_written = resolve_input_file(file_name);
    std::error_code ec;
    // A name with a folder part never reaches the installation folder, and a file found as written
    // wins over an installed one.
    if (std::filesystem::path(file_name).has_parent_path() || std::filesystem::exists(as_written, ec) ||
        v.installation.install_path.empty())
        return as_written;
    const std::filesystem::path installed = install_file(v, file_name);
    return std::filesystem::exists(installed, ec) ? installed : as_written;
}

}  // namespace vlk
