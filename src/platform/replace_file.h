// A file written whole: under a temporary name in its folder (the name with ".tmp" added),
// renamed to its own name when complete, so that a reader never finds half a file and a
// failed write leaves the old file as it was.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/run_stop.h"

namespace vlk {

// Writes the file through `write(std::ostream&)`. A file that cannot be written or renamed
// ends the run with `failure` followed by the path (and the system's reason for a rename).
template <class Writer>
void replace_file(const std::filesystem::path& path, std::string_view failure, Writer&& write) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        write(out);
        out.flush();
        if (!out) fatal(std::string(failure) + path.string());
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) fatal(std::string(failure) + path.string() + ": " + ec.message());
}

// The same for a file of lines, each ended by a line feed.
inline void replace_file(const std::filesystem::path& path, std::string_view failure,
                         const std::vector<std::string>& lines) {
    replace_file(path, failure, [&](std::ostream& out) {
        for (const std::string& line : lines) out << line << '\n';
    });
}

}  // namespace vlk
