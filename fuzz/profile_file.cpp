// The profile file "vlk.prf" of a sample: layers of molecule concentrations, with the
// inclusion fraction and roughness columns that the structure file asks for. The first
// byte of the input chooses the sample it is read for.
#include "fuzz_support.h"
#include "input/profile_file.h"
#include "support/sample_setup.h"

namespace vlk::fuzz {
namespace {

void read_profile(std::string_view input) {
    const unsigned char sel = take_selector(input);
    fresh_folder();
    write_file("vlk.prf", input);
    const int nmols = 1 + sel % 3;
    testing::SampleState s(nmols, nmols);
    Sample& smp = s.v.sample;
    s.v.sizing.flag_formula = (sel & 0x04) != 0;
    smp.formula_mol = s.v.sizing.flag_formula ? nmols : -1;
    smp.flag_sphere = (sel & 0x08) != 0;
    smp.flag_cylinder = !smp.flag_sphere && (sel & 0x10) != 0;
    smp.rough_code(1) = (sel >> 5) % 4;
    s.v.run_options.option_number = (sel & 0x80) != 0 ? 0 : 6;
    expect_run_stop_or_success([&] { READPRF(s.v); });
}

}  // namespace
}  // namespace vlk::fuzz

VLK_FUZZ_TARGET(profile_file) { vlk::fuzz::read_profile(input); }
