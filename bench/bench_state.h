// The state of one sample with one spectrum, sized and allocated as the per-sample sizing
// would size it, for the benchmarks of the hot paths.
#pragma once

#include <memory>
#include <string>

#include "control/fundamental.h"
#include "datamodel/alloc_blocks.h"
#include "datamodel/vlkcom.h"
#include "control/spectrum_selection.h"

namespace vlk::bench {

inline std::unique_ptr<Vlkcom> one_spectrum_state(int nels, int nch, int inlays) {
    auto v = std::make_unique<Vlkcom>();
    FUNDAMENTAL(*v, VLK_BENCH_DATA);
    Sizing& s = v->sizing;
    s.nspec = 1;
    s.ngeom.allocate("ngeom", 1);
    s.ngeom(1) = 1;
    s.nels = s.nelstot = s.nelstot_final = nels;
    s.nmols = nels;
    s.nchcompr_max = s.nch_original = nch;
    s.inlays = inlays;
    s.icross = 1000;
    s.innstop = 1000;
    s.nzeta = 100;
    v->isample = 1;
    select_spectrum(*v, 1);
    v->geometry_setup.nmols_stop.allocate("nmols_stop", 1);
    v->batch_entry.sample_option.allocate("sample_option", 1);
    ALLOC_VARS_1(*v);
    ALLOC_VARS_2(*v);
    v->installation.install_path = std::string(VLK_BENCH_DATA);
    return v;
}

}  // namespace vlk::bench
