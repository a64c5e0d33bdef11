// A file written whole: under a temporary name in its folder (the name with ".tmp" added),
// renamed to its own name when complete, so that a reader never finds half a file and a
// failed write leaves the old file as it was.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/run_stop.h"

namespace vlk {

// The temporaries of the process that exist: a temporary name belongs to one writer at a
// time. Two threads writing one file (the same diagnostic noted by two evaluations) would
// otherwise truncate each other's temporary, and the second rename would find it gone; here
// the second writer waits until the first has renamed or removed its temporary, and the
// file holds the whole text of one of them.
class TemporaryNames {
public:
    static TemporaryNames& process() {
        static TemporaryNames names;
        return names;
    }
    // Waits until no other writer holds `name`, and holds it.
    void hold(const std::string& name) {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [&] { return !held_.contains(name); });
        held_.insert(name);
    }
    void release(const std::string& name) {
        {
            const std::lock_guard lock(mutex_);
            held_.erase(name);
        }
        released_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::set<std::string> held_;
};

// The temporary file of a write in progress: removed unless it was renamed into place, so
// that a writer that fails or ends the run leaves nothing behind. Its name is held for this
// writer alone from the start until it is renamed or removed.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& path) : path_(path), name_(held_name(path)) {
        path_ += ".tmp";
        TemporaryNames::process().hold(name_);
    }
    ~TemporaryFile() {
        if (!renamed_) {
            std::error_code ec;
            std::filesystem::remove(path_, ec);
            TemporaryNames::process().release(name_);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Renames the file to `target`; false (with the reason in ec) when that fails.
    bool rename_to(const std::filesystem::path& target, std::error_code& ec) {
        std::filesystem::rename(path_, target, ec);
        renamed_ = !ec;
        if (renamed_) TemporaryNames::process().release(name_);
        return renamed_;
    }

private:
    // The name that two writers of one file share, whichever folder was the current one
    // when they named it.
    static std::string held_name(const std::filesystem::path& path) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
        return (ec ? path : absolute).lexically_normal().string();
    }

    std::filesystem::path path_;
    std::string name_;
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
