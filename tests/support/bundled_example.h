// A bundled example batch (examples/<folder>) copied into a scratch folder that is the
// current folder, read as a simulation-only run reads it up to the sizing of its first
// sample, with the console captured and DAVEZEV naming the shipped installation folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "support/example_reading.h"
#include "support/sample_setup.h"

namespace vlk::testing {

struct BundledExample {
    explicit BundledExample(const char* folder) {
        std::filesystem::copy(std::filesystem::path(VLK_SOURCE_DIR) / "examples" / folder, here.path(),
                              std::filesystem::copy_options::recursive);
        ::setenv("DAVEZEV", kShippedData.c_str(), 1);
        start_example(v);
    }
    ~BundledExample() { ::unsetenv("DAVEZEV"); }

    ScratchFolder here;
    FakePlatform* console = new FakePlatform;  // owned by v
    Vlkcom v{std::unique_ptr<Platform>(console)};
};

}  // namespace vlk::testing
