// A backscattering sample with double scattering switched on, for the double-scattering
// tests: the double-scattering spectrum, the single scattering of the same spectrum, and the
// cache file in a scratch folder of its own.
#pragma once

#include <filesystem>
#include <vector>

#include "depth/depth_grid.h"
#include "dscatt/double_scattering.h"
#include "dscatt/ds_fixture.h"
#include "simulation/sample_fixture.h"
#include "simulation/spectrum_rbs.h"
#include "support/scratch_dir.h"

namespace vlk::testing {

// A backscattering spectrum of 2 MeV 4He at 165 degrees with double scattering on: 100
// directions (unless said), 20 degrees and path ratio 2 as cut-offs, Rutherford cross sections, and its
// files in a scratch folder.
struct DsSample : SimSample {
    ScratchDir dir{"dscatt"};
    DsSample(const std::vector<ElementDef>& els, const std::vector<LayerDef>& layers, float step = 40.0f,
             int np = 100)
        : SimSample(els, layers, {.nch = 1024, .step = step}) {
        v.run_options.batch_file = (dir.path() / "run.spc").string();
        v.batch_entry.sample_option(1) = 0;
        switch_double_scattering_on(v, {.np = np, .path_step = step});
    }
    std::vector<float> run() {
        DOUBLE_SCATT(v, v.iong);
        return std::vector<float>(&v.channel_work.counts(1), &v.channel_work.counts(1) + 1024);
    }
    std::vector<float> single() {
        LAYERM(v, v.iong);
        SPCTRM(v, v.iong);
        std::vector<float> out(1024);
        for (int c = 1; c <= 1024; ++c) out[std::size_t(c - 1)] = v.spectrum_set.totspc(c, 1);
        return out;
    }
    std::filesystem::path cache() const { return dir.path() / ds_cache_name(v, 1); }
};

inline double sum(const std::vector<float>& s, int lo, int hi) {
    double t = 0;
    for (int c = lo; c <= hi; ++c) t += s[std::size_t(c - 1)];
    return t;
}

}  // namespace vlk::testing
