// The two result files of an outside depth program, read into an element's tables and
// checked, completed and turned into angular-spread tables as after a run. The first byte
// chooses the program (its header count and falling-energy steps) and the angular-spread
// switches; the rest is result file 1, then, after a form feed, result file 2.
#include "fuzz_support.h"
#include "input/depth_table_completion.h"
#include "spread/angular_spread_tables.h"
#include "spread/depth_programs.h"
#include "support/sample_setup.h"
#include "toolbox/free_form.h"

#include <cmath>
#include <string>

namespace vlk::fuzz {
namespace {

void read_results(std::string_view input) {
    const unsigned char sel = take_selector(input);
    const std::size_t cut = input.find('\f');
    const std::string first(input.substr(0, cut));
    const std::string second(cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1));
    auto state = testing::make_sample({.ngeom = 1, .nels = 1, .nelstot_final = 1, .nmols = 1});
    Vlkcom& v = *state;
    v.sizing.inlays = 4;
    DepthTables& t = v.depth_tables;
    t.depth_mode(1, 1) = DepthMode::kProgram;
    v.spread_setup.dperror(1) = 3.0f;
    v.spread_setup.factor_s_as(1) = v.spread_setup.factor_x_as(1) = 1.0f;
    v.spread_setup.md_d_s(1) = (sel & 0x10) != 0 ? 0.0f : 100.0f;
    t.f_depth(1, 1) = (sel & 0x20) != 0 ? 2.0f : 0.0f;
    v.geometry_setup.is_rbs(1) = true;
    v.geometry_setup.scross(1) = 500.0f;
    const bool wdepth = (sel & 1) != 0;
    expect_run_stop_or_success([&] {
        auto in1 = FreeFormReader::from_text("vlk1.dat", first);
        if (!read_spread_rows(v, v.iong, 1, *in1, wdepth ? 7 : 6)) return;
        auto in2 = FreeFormReader::from_text("vlk2.dat", second);
        if (!read_angle_rows(v, v.iong, 1, *in2, 7)) return;
        const int n = t.depth_npts(1, 1);
        fuzz_check(n >= 0 && n <= v.sizing.inlays, "more rows than the tables hold");
        check_read_table(v, v.iong, 1, wdepth ? 0.05f : 0.1f, wdepth ? 0.02f : 0.1f);
        // Energies fall after the checks (or stay at minus infinity, below the lowest float).
        for (int j = 2; j <= n; ++j) {
            fuzz_check(t.depth(1, 1, 1, j) < t.depth(1, 1, 1, j - 1) || std::isinf(t.depth(1, 1, 1, j)),
                       "energies that do not fall after the checks");
        }
        MAKEMOREDEPTH(v, v.iong, 1);
        if ((sel & 2) != 0) KINEM_ANGULAR_SPREAD(v, v.iong, 1);
        if ((sel & 4) != 0) XSECTION_ANGULAR_SPREAD(v, v.iong, 1);
        if ((sel & 8) != 0) STOPPING_ANGULAR_SPREAD(v, v.iong, 1);
    });
}

}  // namespace
}  // namespace vlk::fuzz

VLK_FUZZ_TARGET(depth_program_results) { vlk::fuzz::read_results(input); }
