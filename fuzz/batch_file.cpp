// The batch file: its sizing pre-scan and the reader that fills the batch tables.
#include <memory>

#include "control/batch_file.h"
#include "control/control_files.h"
#include "control/fundamental.h"
#include "datamodel/batch_tables.h"
#include "fuzz_support.h"
#include "support/fake_platform.h"

namespace vlk::fuzz {
namespace {

void read_batch(std::string_view input) {
    const unsigned char option = take_selector(input);
    fresh_folder();
    Vlkcom v(std::make_unique<testing::FakePlatform>());
    FUNDAMENTAL(v);
    set_fixed_run_values(v);
    v.run_options.max_channels = 32768;
    v.run_options.option_number = option % 2;
    v.run_options.batch_file = write_file("run.spc", input).string();
    expect_run_stop_or_success([&] {
        ALLOC_VARS_0(v);
        SPEC(v);
    });
}

}  // namespace
}  // namespace vlk::fuzz

VLK_FUZZ_TARGET(batch_file) { vlk::fuzz::read_batch(input); }
