// A cross-section file named in a geometry file: an R33 file when its header says so,
// a two-column table otherwise, read the way the sizing and the loading read them.
#include "fuzz_support.h"
#include "input/r33_file.h"
#include "input/two_column_file.h"
#include "support/sample_setup.h"
#include "control/spectrum_selection.h"

namespace vlk::fuzz {
namespace {

void read_xsec(std::string_view input) {
    const unsigned char sel = take_selector(input);
    fresh_folder();
    write_file("x.dat", input);
    testing::SampleState s(2, 1);
    Vlkcom& v = s.v;
    select_spectrum(v, 1);
    v.sizing.icross = (sel & 1) != 0 ? 6000 : 50;
    v.batch_entry.geo_file.allocate("geo_file", 1, 1);
    v.batch_entry.geo_file(1, 1) = "run.geo";
    v.geometry_setup.is_rbs(1) = (sel & 2) == 0;
    v.geometry_setup.is_erda(1) = (sel & 2) != 0;
    for (int k = 1; k <= 3; ++k) v.xsec_table.nonrut_form(1, 1, k) = true;
    v.xsec_table.nonrut_file(1, 1, 1) = "x.dat";
    v.sample_element.z2(1) = 8;  // oxygen: a "Reaction:" line of another target ends the run
    expect_run_stop_or_success([&] {
        if (CHECK_R33(v, 1))
            READ_SIGMA_R33(v, 1);
        else
            READ_SIGMA_ASCII(v, 1);
    });
    const int n = v.xsec_table.nxnr(1, 1);
    fuzz_check(n >= 0 && n <= v.xsec_table.xnr.ubound(1),
               "table of " + std::to_string(n) + " points");
}

}  // namespace
}  // namespace vlk::fuzz

VLK_FUZZ_TARGET(xsec_file) { vlk::fuzz::read_xsec(input); }
