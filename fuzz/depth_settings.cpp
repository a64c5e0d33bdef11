// The settings file of the depth-resolution programs (the DEPTH settings), read for one
// spectrum whose kind, geometry and absorber foil the first byte of the input chooses.
#include "fuzz_support.h"
#include "input/depth_settings.h"
#include "support/sample_setup.h"

namespace vlk::fuzz {
namespace {

void read_settings(std::string_view input) {
    const unsigned char sel = take_selector(input);
    fresh_folder();
    write_file("set.mdp", input);
    auto state = testing::make_sample({.ngeom = 1, .nels = 1, .nelstot_final = 1, .nmols = 1});
    Vlkcom& v = *state;
    testing::set_ion(v, 1, (sel & 1) != 0 ? "4He" : "1H");
    v.geometry_setup.is_rbs(1) = (sel & 2) == 0;
    v.geometry_setup.is_nra(1) = (sel & 2) != 0;
    v.geometry_setup.qnra(1) = 4000.0f;
    v.geometry_setup.geometry(1) = 1 + (sel >> 2) % 3;
    v.geo_params.exp_par(exp_slot::kBeamEnergy, 1) = 2000.0f;
    v.geo_params.exp_par(exp_slot::kIncidenceAngle, 1) = 10.0f;
    v.geo_params.exp_par(exp_slot::kExitAngle, 1) = 170.0f;
    if ((sel & 0x10) != 0) {
        DetectorSetup& d = v.detector_setup;
        d.foil_on(1) = true;
        d.nelsfoil(1, 1) = 1;
        d.thfoil(1, 1) = 1000.0f;
        d.inhfoil(1, 1) = 100.0f;
        v.foil_tables.foil_name(1, 1, 1) = "C";
        v.foil_tables.zfoil(1, 1, 1) = 6;
        v.foil_tables.cpfoil(1, 1, 1) = 1.0f;
    }
    v.depth_tables.depth_prog_file(1) = "set.mdp";
    v.batch_entry.geo_file.allocate("geo_file", 1, 1);
    v.batch_entry.geo_file(1, 1) = "nra.geo";
    expect_run_stop_or_success([&] { READ_MDEPTH(v); });
}

}  // namespace
}  // namespace vlk::fuzz

VLK_FUZZ_TARGET(depth_settings) { vlk::fuzz::read_settings(input); }
