// Measured-spectrum data files in every layout: the first byte of the input picks the
// layout code (its value mod 37, where 36 stands for a code outside 0..35) and, with its
// top bit, a fitting run instead of a simulation; the rest is the data file. The file is
// sized by the channel-count pre-read and read by READDATA, as a sample's set-up does.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "datamodel/alloc_blocks.h"
#include "input/channel_counts.h"
#include "input/measured_spectra.h"
#include "platform/run_stop.h"
#include "support/sample_setup.h"

namespace {

namespace fs = std::filesystem;

// The folder of the run, made once; the current folder.
const fs::path& folder() {
    static const fs::path dir = [] {
        std::string tmpl = (fs::temp_directory_path() / "vlk_fuzz_spectrum_XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) std::abort();
        fs::current_path(tmpl);
        return fs::path(tmpl);
    }();
    return dir;
}

void write(const fs::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "vlk fuzz finding: %s\n", what.c_str());
    std::abort();
}

void read_spectrum(std::string_view input) {
    const unsigned char sel = input.empty() ? 0 : static_cast<unsigned char>(input.front());
    if (!input.empty()) input.remove_prefix(1);
    const int code = sel % 37 == 36 ? 40 : sel % 37;
    const fs::path geo = folder() / "f.geo", data = folder() / "f.dat";
    write(geo, std::to_string(code) + "\n");
    write(data, input);

    auto v = vlk::testing::make_sample({1, 2, 2, 1}, false);
    v->run_options.max_channels = 1024;
    v->run_options.option_number = (sel & 0x80) != 0 ? 1 : 0;
    v->sizing.ngeomax = 1;
    vlk::BatchEntry& b = v->batch_entry;
    b.data_format_code.allocate("data_format_code", 1);
    b.entry_name.allocate("entry_name", 1, 1);
    b.geo_file.allocate("geo_file", 1, 1);
    b.geo_file(1, 1) = geo.string();
    b.entry_name(1, 1) = data.string();
    v->sample_element.z2(1) = 26;
    v->sample_element.m(1) = 55.847f;
    try {
        vlk::GET_NCH_ORIGINAL(*v);
        vlk::ALLOC_VARS_2(*v);
        vlk::READDATA(*v);
    } catch (const vlk::RunStop&) {
        return;  // the right answer to a file that cannot be read
    }
    const vlk::GeometrySetup& gs = v->geometry_setup;
    if (gs.nch_orig(1) < 0 || gs.nch_orig(1) > v->spectrum_set.dataorig.ubound(1)) {
        finding("nch_orig " + std::to_string(gs.nch_orig(1)) + " outside the rows of dataorig");
    }
    for (int j = 1; j <= gs.nch(1); ++j) {
        if (!std::isfinite(v->spectrum_set.data(j, 1))) finding("channel " + std::to_string(j) + " not finite");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    read_spectrum(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
