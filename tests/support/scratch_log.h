// The sample's log of a test: opened on the state's platform in a folder of the test's
// own, and read back (the log is flushed line by line) to see what went there and not to
// the console.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/scratch_dir.h"

namespace vlk::testing {

class ScratchLog {
public:
    explicit ScratchLog(Platform& p) : p_(p), dir_("log") { p_.open_log(file()); }
    ~ScratchLog() { p_.close_log(); }
    ScratchLog(const ScratchLog&) = delete;
    ScratchLog& operator=(const ScratchLog&) = delete;

    std::string text() const { return read_text(file()); }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream in(text());
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

private:
    std::filesystem::path file() const { return dir_.path() / "sample.log"; }
    Platform& p_;
    ScratchDir dir_;
};

}  // namespace vlk::testing
