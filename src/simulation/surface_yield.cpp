#include "simulation/surface_yield.h"

#include "physics/fitted_xsec.h"
#include "physics/stopping_grid.h"

namespace vlk {
namespace {

// Bragg's rule over the elements of the first slab at table point i of leg `leg`.
float matrix_stopping(const Vlkcom& v, int ispec, int i, int leg) {
    float s = 0;
    for (int j = 1; j <= v.sizing.nels; ++j)
        s += stopping_power(v, j, i, ispec, leg) * v.depth_slab.slab_conc(2, j);
    return s;
}

}  // namespace

float SURFACE_YIELD(const Vlkcom& v, int ispec, int iel) {
    const GeometrySetup& gs = v.geometry_setup;
    const float e0 = v.geo_params.exp_par(exp_slot::kBeamEnergy, ispec);
    float a = 0;
    for (int i = 1; i <= v.sample_element.nisot(iel); ++i)
        a += v.derived_tables.sigfact(iel, i, ispec) * v.derived_tables.cinc(ispec) * v.sample_element.ABUN(iel, i);
    // An element without a table scatters by the Rutherford law (ratio 1).
    const float ratio = v.xsec_table.nonrut_on(iel, ispec)
                            ? xsec_on_grid(v, iel, StoppingGrid{0.0f, gs.scross(ispec)}.index(e0, v.sizing.icross), ispec)
                            : 1.0f;
    const float k = v.derived_tables.recoi(iel, ispec);
    const StoppingGrid grid{0.0f, gs.xnnstop(ispec)};
    const float s_in = matrix_stopping(v, ispec, grid.index(e0, v.sizing.innstop), 1);
    const float s_out = matrix_stopping(v, ispec, grid.index(k * e0, v.sizing.innstop), 2);
    return a * ratio / (e0 * e0) / (s_in * v.derived_tables.factg1(ispec) * k + s_out * v.derived_tables.factg2(ispec));
}

}  // namespace vlk
