// A sample sized and allocated as the per-sample set-up does it, for the tests of the element
// table and the data-file readers.
#pragma once

#include <memory>
#include <string>

#include "datamodel/alloc_blocks.h"
#include "datamodel/vlkcom.h"
#include "support/fake_platform.h"

namespace vlk::testing {

inline const std::string kShippedData = std::string(VLK_SOURCE_DIR) + "/data";

struct SampleCounts {
    int ngeom = 2;
    int nels = 1;
    int nelstot_final = 1;
    int nmols = 1;
};

// Sample 1 of a batch of one, with the counts c; both allocation blocks when `full`, only the
// first (the state of the sizing pre-scan) otherwise. The installation folder is the shipped one.
inline std::unique_ptr<Vlkcom> make_sample(const SampleCounts& c, bool full = true) {
    auto v = std::make_unique<Vlkcom>(std::make_unique<FakePlatform>());
    RunConstants& rc = v->run_constants;
    rc.maxlay = 10;
    rc.maxsubmol = 2;
    rc.maxfoillay = 2;
    rc.npargeo = 11;
    rc.maxnr = 100;
    rc.maxstopfile = 100;
    rc.nfoil_energies = 10;
    rc.max_gamma_points = 10;
    Sizing& s = v->sizing;
    s.nspec = 1;
    s.ngeom.allocate("ngeom", 1);
    s.ngeom(1) = c.ngeom;
    s.nels = c.nels;
    s.nmols = c.nmols;
    s.nelstot_final = c.nelstot_final;
    s.nchcompr_max = 16;
    s.nch_original = 16;
    s.inlays = 4;
    s.icross = 4;
    s.innstop = 4;
    s.nzeta = 4;
    v->isample = 1;
    v->iong = 1;
    v->geometry_setup.nmols_stop.allocate("nmols_stop", c.ngeom);
    ALLOC_VARS_1(*v);
    if (full) ALLOC_VARS_2(*v);
    v->installation.install_path = kShippedData;
    return v;
}

inline FakePlatform& fake(Vlkcom& v) { return static_cast<FakePlatform&>(*v.platform); }

}  // namespace vlk::testing
