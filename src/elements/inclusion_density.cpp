#include "elements/inclusion_density.h"

#include "elements/molecule_density.h"

namespace vlk {

float DENS_NONSPHERE(const Vlkcom& v, int l) {
    const int nmols = v.sizing.nmols;
    const FArray<float, 2>& atconc = v.sample_layer.atconc;
    if (v.sample.flag_void_incl) {
        float d = 0;
        for (int m = 1; m <= nmols; ++m) d += MOLATRHO_FULL(v, m) * atconc(m, l);
        return d;
    }
    const int incl = v.sample.incl_mol;
    if (atconc(incl, l) == 1.0f) return 0;
    float d = 0;
    for (int m = 1; m <= nmols; ++m)
        if (m != incl) d += MOLATRHO_FULL(v, m) * atconc(m, l);
    return d / (1.0f - atconc(incl, l));
}

float DENS_SPHERE(const Vlkcom& v) { return MOLATRHO_FULL(v, v.sample.incl_mol); }

}  // namespace vlk
