// A bundled example's first sample set up as a simulation-only run (or a fit) sets it up (tables built,
// measured spectra and profile read, one final synthesis done), then switched to the state a
// fit evaluates the objective in. The example's folder must be the current one.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "control/batch_file.h"
#include "control/command_line.h"
#include "control/fundamental.h"
#include "control/main_program.h"
#include "control/sample_init.h"
#include "control/sample_sizing.h"
#include "control/simulation_run.h"
#include "control/spectrum_selection.h"
#include "datamodel/batch_tables.h"
#include "datamodel/vlkcom.h"
#include "fit/experiment_limits.h"
#include "fit/fit_target.h"
#include "input/measured_spectra.h"
#include "input/profile_file.h"
#include "input/structure_init.h"
#include "pixe/pixe_link.h"
#include "simulation/objective.h"
#include "support/fake_platform.h"
#include "support/sample_setup.h"

namespace vlk::testing {

// The batch entry `batch` read with the run option `option` (as on the command line), its
// first sample sized and allocated, its structure read and its tables built.
inline void set_up_sample_tables(Vlkcom& v, const std::string& batch, const std::string& option) {
    FUNDAMENTAL(v);
    READTCN(v, {batch, option, "0", "1", "0", "0", "0"});
    ALLOC_VARS_0(v);
    SPEC(v);
    v.isample = 1;
    ALLOC_VARS(v);
    INITSTRUCTURE(v);
    INIT(v);
}

// Set up as a run with the option `option` sets it up (a simulation-only run for "0"; with a
// fitting option the limits of a fitted beam energy are held as a fit holds them).
inline void set_up_objective_sample(Vlkcom& v, const std::string& batch, const std::string& option = "0") {
    set_up_sample_tables(v, batch, option);
    READDATA(v);
    hold_beam_energy_limits(v);
    if (const int reference = INITPIXE(v); reference != 0) select_spectrum(v, reference);
    for (int g = 1; g <= v.sizing.ngeom(1); ++g) v.geo_params.chimin(g) = 1.0f;
    READPRF(v);
    INIT_NXRIDODA(v);
    PARSPEC(v);
    v.simulation.flag_final = false;
}

// The spectra file of three spectra of the RBS example's sample at different charges; the
// third is added into the first.
inline const std::string kThreeRbsSpectra =
    "rbs_2027keV_He_AuSiO2Si.dat 3.2 rbs160 ausio2si\n"
    "rbs_2027keV_He_AuSiO2Si.dat 2.5 rbs160\n"
    "rbs_2027keV_He_AuSiO2Si.dat 2.0 rbs160 (1)\n";

// The RBS example's geometry with the low-energy correction of the depth grid, which
// rebuilds the spread tables of the elements it follows in every synthesis.
inline const std::string kLowEnergyRbsGeometry =
    "12\n201 450 451 701 1051 1111\n4He 4He\n2027\n10\nCornell\n0 160\n5\n1.72 8.28\nlow_e\n";

// The figure of merit of the model as it stands, every geometry's tables recalculated.
inline float evaluate(Vlkcom& v) {
    for (int g = 1; g <= v.sizing.ngeom(1); ++g) v.fit_flags.recalc(g) = true;
    float x2 = 0;
    NXRIDODA(v, x2);
    return x2;
}

// Names one after another, for a failure message (the changed arrays of a state).
inline std::string joined(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += n + " ";
    return s;
}

// The example's folder copied into a scratch folder that is the current one while the
// fixture lives, and its first sample set up for the objective.
struct ObjectiveSample {
    // Files named in `replaced` are written over the example's own before the set-up.
    // `option` is the run option of the set-up ("0", a simulation-only run; "x" a local search).
    ObjectiveSample(const char* folder, const std::string& batch,
                    const std::vector<std::pair<std::string, std::string>>& replaced = {},
                    const std::string& option = "0") {
        std::filesystem::copy(std::filesystem::path(VLK_SOURCE_DIR) / "examples" / folder, here.path(),
                              std::filesystem::copy_options::recursive);
        for (const auto& [name, text] : replaced) std::ofstream(here.path() / name) << text;
        ::setenv("DAVEZEV", kShippedData.c_str(), 1);
        set_up_objective_sample(v, batch, option);
    }
    ~ObjectiveSample() { ::unsetenv("DAVEZEV"); }

    ScratchFolder here;
    FakePlatform* console = new FakePlatform;  // owned by v
    Vlkcom v{std::unique_ptr<Platform>(console)};
};

}  // namespace vlk::testing
