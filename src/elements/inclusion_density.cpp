/*
 * Both densities are built from MOLATRHO_FULL, so they follow the model's present sub-molecule
 * densities and fractions.
 */
#include "elements/inclusion_density.h"

#include "elements/molecule_density.h"

namespace vlk {

float DENS_NONSPHERE(const EvaluationReads& r, int l) {
    const int nmols = r.run.sizing.nmols;
    const FArray<float, 2>& atconc = r.model.sample_layer.atconc;
    if (r.model.sample.flag_void_incl) {
        float d = 0;
        for (int m = 1; m <= nmols; ++m) d += MOLATRHO_FULL(r, m) * atconc(m, l);
        return d;
    }
    const int incl = r.model.sample.incl_mol;
    // At exactly 1 the divisor below would be 0.
    if (atconc(incl, l) == 1.0f) return 0;
    float d = 0;
    for (int m = 1; m <= nmols; ++m)
        if (m != incl) d += MOLATRHO_FULL(r, m) * atconc(m, l);
    // Concentrations 0.2 and 0.3 beside an inclusion molecule at 0.5 weigh 0.4 and 0.6.
    return d / (1.0f - atconc(incl, l));
}

float DENS_SPHERE(const EvaluationReads& r) { return MOLATRHO_FULL(r, r.model.sample.incl_mol); }

}  // namespace vlk
