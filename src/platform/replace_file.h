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

// The temporary file of a write in progress: removed unless it was renamed into place, so
// that a writer that fails or ends the run leaves nothing behind.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& path) : path_(path) { path_ += ".tmp"; }
    ~TemporaryFile() {
        if (!renamed_) {
            std::error_code ec;
            std::filesystem::remove(path_, ec);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Renames the file to `target`; false (with the reason in ec) when that fails.
    bool rename_to(const std::filesystem::path& target, std::error_code& ec) {
        std::filesystem::rename(path_, target, ec);
        renamed_ = !ec;
        return renamed_;
    }

private:
    std::filesystem::path path_;
    bool renamed_ = false;
};

// Writes the file through `write(std::ostream&)`. A file that cannot be written or renamed
// ends the run with `failure` followed by the path (and the system's reason for a rename);
// the temporary file is removed then, and when the writer itself ends the run.
template <class Writer>
void replace_file(const std::filesystem::path& path, std::string_view failure, Writer&& write) {
    TemporaryFile temporary(path);
    {
        std::ofstream out(temporary.path(), std::ios::binary | std::ios::trunc);
        write(out);
        out.flush();
        if (!out) fatal(std::string(failure) + path.string());
    }
    std::error_code ec;
    if (!temporary.rename_to(path, ec)) fatal(std::string(failure) + path.string() + ": " + ec.message());
}

// The same for a file of lines, each ended by a line feed.
inline void replace_file(const std::filesystem::path& path, std::string_view failure,
                         const std::vector<std::string>& lines) {
    replace_file(path, failure, [&](std::ostream& out) {
        for (const std::string& line : lines) out << line << '\n';
    });
}

}  // namespace vlk
