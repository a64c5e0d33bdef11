// Helpers for tests of the sample readers and the molecule code: a state with every
// per-sample array allocated for small counts, and a scratch folder that is the current
// folder while it lives.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "datamodel/alloc_blocks.h"
#include "datamodel/vlkcom.h"
#include "elements/element_names.h"
#include "platform/run_stop.h"
#include "support/fake_platform.h"
#include "support/scratch_dir.h"
#include "support/stop_message.h"
#include "control/spectrum_selection.h"

namespace vlk::testing {

inline const std::string kShippedData = std::string(VLK_SOURCE_DIR) + "/data";

// The counts of a sample sized for a test.
struct SampleCounts {
    int ngeom = 2;
    int nels = 1;
    int nelstot_final = 1;
    int nmols = 1;
};

// The fixed maxima: as the start-up sets them (`full`), or small ones that keep the
// arrays of a test small.
inline void set_test_maxima(RunConstants& rc, bool full) {
    rc.maxlay = full ? 100 : 10;
    rc.maxsubmol = full ? 10 : 2;
    rc.maxfoillay = 10;
    rc.npargeo = 11;
    rc.maxnr = full ? 5000 : 100;
    rc.maxstopfile = full ? 3000 : 100;
    rc.nfoil_energies = full ? 1000 : 10;
    rc.max_gamma_points = full ? 100 : 10;
    rc.pi = 3.1415927f;
}

// Sizes v as sample 1 of a batch of one with the counts c and allocates the first
// allocation block, and the second when `both_blocks` (the state of the sizing pre-scan
// otherwise). The installation folder is the shipped one.
inline void size_sample(Vlkcom& v, const SampleCounts& c, bool full_maxima, bool both_blocks,
                        int grid = 4) {
    set_test_maxima(v.run_constants, full_maxima);
    Sizing& s = v.sizing;
    s.nspec = 1;
    s.ngeom.allocate("ngeom", 1);
    s.ngeom(1) = c.ngeom;
    s.nels = c.nels;
    s.nmols = c.nmols;
    s.nelstot_final = c.nelstot_final;
    s.nchcompr_max = s.nch_original = 16;
    s.inlays = s.icross = s.innstop = s.nzeta = grid;
    v.isample = 1;
    select_spectrum(v, 1);
    v.geometry_setup.nmols_stop.allocate("nmols_stop", c.ngeom);
    v.batch_entry.sample_option.allocate("sample_option", 1);
    ALLOC_VARS_1(v);
    if (both_blocks) ALLOC_VARS_2(v);
    v.installation.install_path = kShippedData;
}

// The ion `particle` (an element or isotope name) on both legs of spectrum g.
inline void set_ion(Vlkcom& v, int g, std::string particle) {
    std::string symbol;
    int z = 0, a = 0;
    float mass = 0;
    ID(v, particle, symbol, z, mass, a);
    for (int leg = 1; leg <= 2; ++leg) {
        v.geometry_setup.z1(g, leg) = z;
        v.geometry_setup.m1(g, leg) = mass;
    }
}

// A state with a fake platform, sized by size_sample with small maxima.
inline std::unique_ptr<Vlkcom> make_sample(const SampleCounts& c, bool full = true) {
    auto v = std::make_unique<Vlkcom>(std::make_unique<FakePlatform>());
    size_sample(*v, c, /*full_maxima=*/false, full);
    return v;
}

inline FakePlatform& fake(Vlkcom& v) { return static_cast<FakePlatform&>(*v.platform); }

// A state for sample 1 of a batch of one, with a fake platform, the fixed maxima of the
// start-up and every sample array allocated for nels elements and nmols molecules.
struct SampleState {
    FakePlatform* platform = nullptr;  // owned by v
    std::unique_ptr<Vlkcom> state;
    Vlkcom& v;

    // `grid`: the steps of the energy grids (icross, innstop, inlays, nzeta); `ngeom`: the
    // spectra of the sample.
    SampleState(int nels, int nmols, bool flag_newbag = false, int grid = 10, int ngeom = 1)
        : state(make_state(platform)), v(*state) {
        v.sizing.flag_newbag = flag_newbag;
        size_sample(v, {ngeom, nels, nels, nmols}, /*full_maxima=*/true, /*both_blocks=*/true, grid);
        v.batch_entry.structure_file.allocate("structure_file", 1);
    }

    std::vector<std::string> console() const { return platform->console_lines(); }

private:
    static std::unique_ptr<Vlkcom> make_state(FakePlatform*& p) {
        auto fake = std::make_unique<FakePlatform>();
        p = fake.get();
        return std::make_unique<Vlkcom>(std::move(fake));
    }
};

// A scratch folder that is the current folder while it lives.
class ScratchFolder : public ScratchDir {
public:
    ScratchFolder() : old_(std::filesystem::current_path()) { std::filesystem::current_path(path()); }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
    }

private:
    std::filesystem::path old_;
};

}  // namespace vlk::testing
