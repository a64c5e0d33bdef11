// What the latent perturbation moves share: the preparation of a move and the guard of a
// parameter whose steps come out as zero.
#pragma once

#include <cmath>

#include "datamodel/vlkcom.h"

namespace vlk {

// A move starts from a cleared derivative table, every spectrum flagged for simulation and
// the latent spectra off.
inline void prepare_latent_move(Vlkcom& v) {
    v.fit_target.latent_diff.fill(0.0f);
    v.latent.latent_on = false;
    v.fit_flags.recalc.fill(true);
}

// Both steps of the side simulations are nonzero and finite: otherwise the derivative rule
// would divide 0 by 0 and the parameter tells nothing.
inline bool steps_usable(const LatentState& lat) {
    return lat.lat_step_down != 0.0f && lat.lat_step_up != 0.0f && std::isfinite(lat.lat_step_down) &&
           std::isfinite(lat.lat_step_up);
}

// The result of a parameter whose steps are zero: that of a latent fit without any term (no
// displacement, a standard error of 0), so that the move stores its own fallback step.
inline void nothing_learnt(LatentState& lat) {
    lat.lat_dl = 0.0f;
    lat.lat_sl = 0.0f;
    lat.lat_sl_known = true;
}

}  // namespace vlk
