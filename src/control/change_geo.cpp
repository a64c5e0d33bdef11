#include "control/change_geo.h"

#include "input/geometry_header.h"
#include "platform/run_stop.h"

namespace vlk {

void CHANGE_GEO(Vlkcom& v, int ig) {
    reread_measurement_lines(v, ig);
    // Here: IANGLE_ONCE with v.iong = ig, then LIMIT3(exp_parx(k, ig), k, ig) for every slot
    // k of 1..npargeo where exp_par(k, ig) != exp_parx(k, ig).
    fatal("The repeat calculation is not available in this build");
}

}  // namespace vlk
