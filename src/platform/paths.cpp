/*
 * Turns a file name from user input into a path to open, trying the disk as it goes, and words the
 * reason when that path cannot be read.
 */
#include "platform/paths.h"

#include <fstream>
#include <string>
#include <system_error>

#include "platform/ascii.h"

namespace vlk {

std::filesystem::path resolve_input_file(std::string_view name) {
    std::string text(name);
    for (char& c : text)
        if (c == '\\') c = '/';
    const std::filesystem::path as_written(text);
    std::error_code ec;
    if (std::filesystem::exists(as_written, ec)) return as_written;

    // Only the last part changes case: "Data\RUN.DAT" is tried as "Data/RUN.DAT", then as
    // "Data/run.dat".
    std::string last = as_written.filename().string();
    lower_case(last);
    const std::filesystem::path lower = as_written.parent_path() / last;
    if (std::filesystem::exists(lower, ec)) return lower;
    return as_written;
}

std::string why_unreadable(std::string_view name) {
    const std::filesystem::path path = resolve_input_file(name);
    std::error_code ec;
    // A lookup that fails with an error also counts as not existing, since exists() then returns
    // false.
    if (path.empty() || !std::filesystem::exists(path, ec)) return "does not exist";
    if (std::filesystem::is_directory(path, ec)) return "is a folder, not a file";
    if (!std::ifstream(path)) return "cannot be read";
    return {};
}

}  // namespace vlk
