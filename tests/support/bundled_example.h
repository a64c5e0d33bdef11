// A bundled example batch (examples/<folder>) copied into a scratch folder that is the
// current folder, read as a simulation-only run reads it up to the sizing of its first
// sample, with the console captured and DAVEZEV naming the shipped installation folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "control/batch_file.h"
#include "control/command_line.h"
#include "control/fundamental.h"
#include "control/sample_sizing.h"
#include "datamodel/batch_tables.h"
#include "support/sample_setup.h"

namespace vlk::testing {

struct BundledExample {
    explicit BundledExample(const char* folder) {
        std::filesystem::copy(std::filesystem::path(VLK_SOURCE_DIR) / "examples" / folder, here.path(),
                              std::filesystem::copy_options::recursive);
        ::setenv("DAVEZEV", kShippedData.c_str(), 1);
        FUNDAMENTAL(v);
        READTCN(v, {"ausio2si", "0", "0", "1", "0", "0", "0"});
        ALLOC_VARS_0(v);
        SPEC(v);
        v.isample = 1;
        ALLOC_VARS(v);
    }
    ~BundledExample() { ::unsetenv("DAVEZEV"); }

    ScratchFolder here;
    FakePlatform* console = new FakePlatform;  // owned by v
    Vlkcom v{std::unique_ptr<Platform>(console)};
};

}  // namespace vlk::testing
