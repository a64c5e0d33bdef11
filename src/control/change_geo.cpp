/*
 * Applies a reread geometry file to one spectrum, passing each changed slot to LIMIT3.
 */
#include "control/change_geo.h"

#include "fit/experiment_limits.h"
#include "input/geometry_header.h"
#include "physics/kinematics.h"
#include "control/spectrum_selection.h"

namespace vlk {

void CHANGE_GEO(Vlkcom& v, int ig) {
    reread_measurement_lines(v, ig);
    const int iong = v.iong;
    select_spectrum(v, ig);
    IANGLE_ONCE(v);
    // The caller's spectrum is selected again before the limits are applied.
    select_spectrum(v, iong);
    const FArray<float, 2>& before = v.best_state.exp_parx;
    for (int k = 1; k <= exp_slot::kCount; ++k) {
        if (v.geo_params.exp_par(k, ig) != before(k, ig)) LIMIT3(v, before(k, ig), k, ig);
    }
}

}  // namespace vlk
