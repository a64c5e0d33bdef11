// Measured-spectrum data files in every layout: the first byte of the input picks the
// layout code (its value mod 37, where 36 stands for a code outside 0..35) and, with its
// top bit, a fitting run instead of a simulation; the rest is the data file. The file is
// sized by the channel-count pre-read and read by READDATA, as a sample's set-up does.
#include <cmath>
#include <string>

#include "datamodel/alloc_blocks.h"
#include "fuzz_support.h"
#include "input/channel_counts.h"
#include "input/measured_spectra.h"
#include "support/sample_setup.h"

namespace vlk::fuzz {
namespace {

void read_spectrum(std::string_view input) {
    const unsigned char sel = take_selector(input);
    const int code = sel % 37 == 36 ? 40 : sel % 37;
    fresh_folder();
    const std::string geo = write_file("f.geo", std::to_string(code) + "\n").string();
    const std::string data = write_file("f.dat", input).string();

    auto v = testing::make_sample({1, 2, 2, 1}, false);
    v->run_options.max_channels = 1024;
    v->run_options.option_number = (sel & 0x80) != 0 ? 1 : 0;
    v->sizing.ngeomax = 1;
    BatchEntry& b = v->batch_entry;
    b.data_format_code.allocate("data_format_code", 1);
    b.entry_name.allocate("entry_name", 1, 1);
    b.geo_file.allocate("geo_file", 1, 1);
    b.geo_file(1, 1) = geo;
    b.entry_name(1, 1) = data;
    v->sample_element.z2(1) = 26;
    v->sample_element.m(1) = 55.847f;
    bool read = false;
    expect_run_stop_or_success([&] {
        GET_NCH_ORIGINAL(*v);
        ALLOC_VARS_2(*v);
        READDATA(*v);
        read = true;
    });
    if (!read) return;
    const GeometrySetup& gs = v->geometry_setup;
    fuzz_check(gs.nch_orig(1) >= 0 && gs.nch_orig(1) <= v->spectrum_set.dataorig.ubound(1),
               "nch_orig " + std::to_string(gs.nch_orig(1)) + " outside the rows of dataorig");
    for (int j = 1; j <= gs.nch(1); ++j) {
        fuzz_check(std::isfinite(v->spectrum_set.data(j, 1)), "channel " + std::to_string(j) + " not finite");
    }
}

}  // namespace
}  // namespace vlk::fuzz

VLK_FUZZ_TARGET(measured_spectrum) { vlk::fuzz::read_spectrum(input); }
