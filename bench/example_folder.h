// A bundled example copied into a fresh folder that is the current folder while it lives,
// with DAVEZEV naming the shipped installation folder; and a platform that drops the
// console and takes no time to pause.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vlk::bench {

class QuietPlatform : public Platform {
public:
    void console_write(std::string_view) override {}
    void sleep_ms(int) override {}
};

class ExampleFolder {
public:
    explicit ExampleFolder(const std::string& example) : old_(std::filesystem::current_path()) {
        namespace fs = std::filesystem;
        dir_ = fs::temp_directory_path() / ("vlk_bench_" + example + "_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::copy(fs::path(VLK_SOURCE_DIR) / "examples" / example, dir_, fs::copy_options::recursive);
        fs::current_path(dir_);
        ::setenv("DAVEZEV", VLK_BENCH_DATA, 1);
    }
    ~ExampleFolder() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        std::filesystem::remove_all(dir_, ec);
    }
    ExampleFolder(const ExampleFolder&) = delete;
    ExampleFolder& operator=(const ExampleFolder&) = delete;

private:
    std::filesystem::path old_, dir_;
};

}  // namespace vlk::bench
