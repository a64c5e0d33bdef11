// A temporary folder, a fake console and a Vlkcom for the tests of the run options.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/vlkcom.h"
#include "platform/run_stop.h"
#include "support/fake_platform.h"
#include "support/scratch_dir.h"
#include "support/stop_message.h"

namespace vlk::testing {

struct RunFolder {
    ScratchDir scratch;
    std::filesystem::path dir;
    FakePlatform* platform;
    Vlkcom v;

    explicit RunFolder(const std::string& tag)
        : scratch(tag), dir(scratch.path()), platform(new FakePlatform),
          v(std::unique_ptr<Platform>(platform)) {}
    // The log is closed before the folder goes.
    ~RunFolder() { v.platform->close_log(); }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    void write(const std::string& name, const std::string& text) const {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    void answers(const std::vector<std::string>& lines) {
        platform->input.assign(lines.begin(), lines.end());
    }
    std::vector<std::string> lines() const { return platform->console_lines(); }
};

}  // namespace vlk::testing
