/*
 * Brings one layer back within its limits in place, after the concentration of one molecule has
 * changed.
 */
#include "elements/layer_limits.h"

#include "toolbox/format.h"

namespace vlk {

void LIMIT2(Vlkcom& v, int imol, int ilay) {
    FArray<float, 2>& atconc = v.sample_layer.atconc;
    const int nmols = v.sizing.nmols;
    // Only imol is raised: -0.1, 0.6 and 0.2 become 0, 0.75 and 0.25.
    if (atconc(imol, ilay) < 0) atconc(imol, ilay) = 0;
    float sum = 0;
    for (int m = 1; m <= nmols; ++m) sum += atconc(m, ilay);
    for (int m = 1; m <= nmols; ++m) {
        atconc(m, ilay) = sum != 0 ? atconc(m, ilay) / sum : 1.0f / static_cast<float>(nmols);
    }

    // Without inclusions fvol_sphere is neither read nor changed.
    if (!v.sample.flag_sphere && !v.sample.flag_cylinder) return;
    float& f = v.sample_layer.fvol_sphere(ilay);
    if (f < 0) {
        f = 0;
        v.platform->console_write(
            fmt::list("Inclusion fraction in layer ", ilay, " smaller than 0, corrected to 0"));
    } else if (f > 1) {
        f = 1;
        v.platform->console_write(
            fmt::list("Inclusion fraction in layer ", ilay, " bigger than 1, corrected to 1"));
    }
}

}  // namespace vlk
