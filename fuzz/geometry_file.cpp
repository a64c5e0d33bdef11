// A geometry file, read as a run reads it for a sample of one spectrum: the sizing
// pre-scans of its header and keyword section (inside the per-sample sizing), the header,
// the keyword section, the stopping options, and the REPEAT re-read of the header.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "control/batch_file.h"
#include "control/control_files.h"
#include "control/fundamental.h"
#include "datamodel/batch_tables.h"
#include "control/sample_sizing.h"
#include "fuzz_support.h"
#include "input/geometry_header.h"
#include "input/geometry_keywords.h"
#include "input/header_lines.h"
#include "input/stopping_options.h"
#include "support/fake_platform.h"
#include "support/sample_setup.h"
#include "control/spectrum_selection.h"

namespace vlk::fuzz {
namespace {

// The environment names the shipped installation folder.
class InstallPlatform : public testing::FakePlatform {
public:
    std::optional<std::string> getenv_ignore_case(const std::string& name) override {
        if (name == "DAVEZEV") return testing::kShippedData;
        return std::nullopt;
    }
};

// A film of SiO2 on silicon, with a table of 64 channels as its spectrum.
const char* const kStructure = "10 5000\n2\nSi 1 O 2\n0 0\n0 0\nSi\n0 0\n0 0\n";

std::string spectrum() {
    std::string s;
    for (int k = 0; k < 64; ++k) s += std::to_string(k) + " " + std::to_string(100 + k) + "\n";
    return s;
}

void read_geometry(std::string_view input) {
    // The line-4 reader that the sizing uses, on every line.
    for (std::size_t at = 0; at < input.size();) {
        const std::size_t end = std::min(input.find('\n', at), input.size());
        (void)beam_line_numbers("g.geo", input.substr(at, end - at));
        at = end + 1;
    }
    fresh_folder();
    write_file("g.geo", input);
    write_file("s.str", kStructure);
    write_file("s.dat", spectrum());
    write_file("run.spc", "s.dat 10 g s\n");
    // A cross-section file that a keyword section may name.
    static const std::string r33 = [] {
        std::ifstream in(testing::kShippedData + "/../examples/ebs/sigmacalc_16O_alpha_alpha_16O_160deg.r33",
                         std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    write_file("sigmacalc_16O_alpha_alpha_16O_160deg.r33", r33);
    // A charge-state file that a "cha_eff" line may name.
    write_file("q.dat", "0 1.90\n500 1.95\n1000 1.98\n");
    Vlkcom v(std::make_unique<InstallPlatform>());
    FUNDAMENTAL(v);
    set_fixed_run_values(v);
    v.run_options.max_channels = 32768;
    v.run_options.batch_file = "run.spc";
    ALLOC_VARS_0(v);
    SPEC(v);
    v.isample = 1;
    expect_run_stop_or_success([&] {
        ALLOC_VARS(v);
        select_spectrum(v, 1);
        GeometrySetup& gs = v.geometry_setup;
        gs.is_rbs(1) = gs.is_erda(1) = gs.is_nra(1) = gs.is_ndp(1) = gs.is_pixe(1) = false;
        auto file = TextFile::open("g.geo");
        if (!file) finding("the geometry file cannot be opened again");
        IREADGEO(v, *file);
        const int header_lines = file->line_number();
        READMS(v, *file);
        auto again = TextFile::open("g.geo");
        READMS_STOP(v, *again, header_lines);
        // REPEAT: the measurement lines read again.
        reread_measurement_lines(v, 1);
    });
}

}  // namespace
}  // namespace vlk::fuzz

VLK_FUZZ_TARGET(geometry_file) { vlk::fuzz::read_geometry(input); }
