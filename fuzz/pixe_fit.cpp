// Output files of the outside PIXE fitting programs: the first byte of the input picks
// AXIL (even) or GUPIX (odd); the rest is the file. The sample holds Fe and 58Ni.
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

#include "input/pixe_fit_files.h"
#include "input/text_file.h"
#include "platform/run_stop.h"
#include "support/sample_setup.h"

namespace {

namespace fs = std::filesystem;

const fs::path& folder() {
    static const fs::path dir = [] {
        std::string tmpl = (fs::temp_directory_path() / "vlk_fuzz_pixe_XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) std::abort();
        fs::current_path(tmpl);
        return fs::path(tmpl);
    }();
    return dir;
}

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "vlk fuzz finding: %s\n", what.c_str());
    std::abort();
}

void read_fit(std::string_view input) {
    const unsigned char sel = input.empty() ? 0 : static_cast<unsigned char>(input.front());
    if (!input.empty()) input.remove_prefix(1);
    const fs::path path = folder() / "fit.out";
    std::ofstream(path, std::ios::binary).write(input.data(), static_cast<std::streamsize>(input.size()));

    vlk::testing::SampleState s(2, 1);
    vlk::Vlkcom& v = s.v;
    v.iong = 1;
    v.sample_element.z2(1) = 26;
    v.sample_element.m(1) = 55.847f;
    v.sample_element.z2(2) = 28;
    v.sample_element.m(2) = 57.9353f;
    auto file = vlk::TextFile::open(path.string());
    if (!file) finding("the file just written cannot be opened");
    try {
        if (sel % 2 == 0) {
            vlk::READPIXE_AXIL(v, *file);
        } else {
            vlk::READPIXE_GUPIX_NORMAL(v, *file);
        }
    } catch (const vlk::RunStop&) {
        return;
    }
    for (int e = 1; e <= 2; ++e) {
        const vlk::PixeDataRecord& r = v.pixe_records.PIXEDATA(1, e);
        for (std::size_t k = 0; k < r.pixe_area.size(); ++k) {
            const bool kept = k == 1 || k == 9;
            if (r.pixe_area[k] < 0 || (!kept && r.pixe_area[k] != 0)) finding("yield of slot " + std::to_string(k));
            if (kept && r.pixe_area[k] > 0 && !(r.pixe_sigma[k] >= 2)) finding("sigma of slot " + std::to_string(k));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    read_fit(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
