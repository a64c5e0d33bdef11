// Output files of the outside PIXE fitting programs: the first byte of the input picks
// AXIL (even) or GUPIX (odd); the rest is the file. The sample holds Fe and 58Ni.
#include <string>

#include "fuzz_support.h"
#include "input/pixe_fit_files.h"
#include "input/text_file.h"
#include "support/sample_setup.h"
#include "control/spectrum_selection.h"

namespace vlk::fuzz {
namespace {

void read_fit(std::string_view input) {
    const unsigned char sel = take_selector(input);
    fresh_folder();
    const std::string path = write_file("fit.out", input).string();
    testing::SampleState s(2, 1);
    Vlkcom& v = s.v;
    select_spectrum(v, 1);
    v.sample_element.z2(1) = 26;
    v.sample_element.m(1) = 55.847f;
    v.sample_element.z2(2) = 28;
    v.sample_element.m(2) = 57.9353f;
    auto file = TextFile::open(path);
    fuzz_check(file != nullptr, "the file just written cannot be opened");
    expect_run_stop_or_success([&] {
        if (sel % 2 == 0) {
            READPIXE_AXIL(v, 1, *file);
        } else {
            READPIXE_GUPIX_NORMAL(v, 1, *file);
        }
    });
    for (int e = 1; e <= 2; ++e) {
        const PixeDataRecord& r = v.pixe_records.PIXEDATA(1, e);
        for (std::size_t k = 0; k < r.pixe_area.size(); ++k) {
            const bool kept = k == 1 || k == 9;
            fuzz_check(r.pixe_area[k] >= 0 && (kept || r.pixe_area[k] == 0), "yield of slot " + std::to_string(k));
            fuzz_check(!(kept && r.pixe_area[k] > 0) || r.pixe_sigma[k] >= 2, "sigma of slot " + std::to_string(k));
        }
    }
}

}  // namespace
}  // namespace vlk::fuzz

VLK_FUZZ_TARGET(pixe_fit) { vlk::fuzz::read_fit(input); }
