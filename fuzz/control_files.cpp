// The control files of a run: "vlk.tcn", "vlk.ord", "non_ruth.cor", "mcmc.bi" and "iseed".
// The first byte of the input chooses the file, the rest is its text.
#include <memory>

#include "control/control_files.h"
#include "control/fundamental.h"
#include "input/mcmc_settings.h"
#include "fuzz_support.h"
#include "support/fake_platform.h"

namespace vlk::fuzz {
namespace {

void read_control(std::string_view input) {
    const unsigned char which = take_selector(input);
    const std::filesystem::path& dir = fresh_folder();
    Vlkcom v(std::make_unique<testing::FakePlatform>());
    static const char* const names[] = {"vlk.tcn", "vlk.ord", "non_ruth.cor", "mcmc.bi", "iseed"};
    const int k = which % 5;
    write_file(names[k], input);
    expect_run_stop_or_success([&] {
        FUNDAMENTAL(v, dir);
        set_fixed_run_values(v);
        switch (k) {
            case 0:
                set_fit_defaults(v);
                read_control_file(v, dir);
                break;
            case 1:
                read_order_file(v, dir);
                break;
            case 2:
                read_correction_profile(v, dir);
                break;
            case 3:
                v.run_options.option_number = 6;
                set_fit_defaults(v);
                READMCMCBI(v, dir);
                break;
            default:
                break;  // "iseed" was read by FUNDAMENTAL
        }
    });
}

}  // namespace
}  // namespace vlk::fuzz

VLK_FUZZ_TARGET(control_files) { vlk::fuzz::read_control(input); }
