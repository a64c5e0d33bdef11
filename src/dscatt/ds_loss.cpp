/*
 * Sums, over the grid directions in use, the ions each slab scatters into them, then turns the
 * running total from slab 2 downwards into the fraction of beam left.
 */
#include "dscatt/ds_loss.h"

#include <cmath>

#include "dscatt/ds_events.h"
#include "toolbox/constants.h"

namespace vlk {

void PARTICLE_LOSS(const Vlkcom& v, DsWork& w) {
    const int g = w.g;
    if (w.nslab <= 2) return;
    const float charge = v.geo_params.exp_par(exp_slot::kCharge, g);
    const float omega = v.detector_setup.omega(g);
    // Both n0 and a carry charge / omega, so it cancels in trans.
    const double n0 = 1e-6 / static_cast<double>(kElementaryCharge) * charge / omega;
    for (int k = 1; k <= w.nslab; ++k) w.loss(k) = 0.0f;
    const float domega = 4.0f * kPi * 1000.0f / static_cast<float>(w.np);
    const float a = kRutherfordConst * v.derived_tables.cinc(g) * charge * domega / omega;
    for (int j = 1; j <= w.np; ++j) {
        if (!(w.regular(j) || w.keep(j))) continue;
        // A cell used for its part outside the cones stands for no beam scattered at its
        // centre's angle: the factor there is that of the cone.
        if (w.outside_part(j)) continue;
        const float s = std::sin(w.psi1(j)), c = std::cos(w.psi1(j));
        // Depends on direction and element but not on slab, so one evaluation serves the whole
        // slab loop.
        float factor[93] = {};
        for (int i = w.el_lo[1]; i <= w.el_hi[1]; ++i) factor[i] = TRIG_FACTOR(v, w, s, c, i, 1);
        for (int k = 2; k <= w.nslab - 1; ++k) {
            float sum = 0;
            for (int i = w.el_lo[1]; i <= w.el_hi[1]; ++i) sum += factor[i] * w.conc(k, i);
            w.loss(k) += w.dx(k) * a * sum / (w.ebeam(k) * w.ebeam(k)) * w.wring(j);
        }
    }
    double cum = 0;
    for (int k = 2; k <= w.nslab - 1; ++k) {
        // Slab k's own loss counts in trans(k): losses of 0.3, 0.5 and 0.4 n0 in slabs 2 to 4 give
        // 0.7, 0.2 and -0.2, ending the loop at slab 4.
        cum += w.loss(k);
        w.trans(k) = static_cast<float>((n0 - cum) / n0);
        if (w.trans(k) <= 0.0f) {
            w.nslab = k - 1;
            return;
        }
    }
}

}  // namespace vlk
