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

namespace vlk::testing {

struct RunFolder {
    std::filesystem::path dir;
    FakePlatform* platform;
    Vlkcom v;

    explicit RunFolder(const std::string& tag)
        : dir(std::filesystem::temp_directory_path() /
              ("vlk_" + tag + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
               std::to_string(::testing::UnitTest::GetInstance()->random_seed()))),
          platform(new FakePlatform),
          v(std::unique_ptr<Platform>(platform)) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~RunFolder() {
        v.platform->close_log();
        std::filesystem::remove_all(dir);
    }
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

// The message of the RunStop that `f` throws; fails the test when it throws none.
template <class F>
std::string stop_message(F&& f, int* status = nullptr) {
    try {
        f();
    } catch (const RunStop& stop) {
        if (status) *status = stop.status();
        return stop.what();
    }
    ADD_FAILURE() << "the run did not stop";
    return {};
}

}  // namespace vlk::testing
