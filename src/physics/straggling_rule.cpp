/*
 * Computes the Bohr variance f^2 * 0.26 * Z1^2 * Z2 * nt, then, for the other models, scales it
 * with factors looked up by energy.
 */
#include "physics/straggling_rule.h"

namespace vlk {

float STRAGG2(const RunSettings& run, const SampleSetup& v, int g, float e, float nt, int el, int leg) {
    const int z1 = v.geometry_setup.z1(g, leg);
    const int z2 = v.sample_element.z2(el);
    if (z1 == 0 || z2 == 0 || e <= 0.0f) return 0.0f;
    const float f = v.spread_setup.f_strag(g);
    const float bohr = f * f * 0.26f * static_cast<float>(z1 * z1 * z2) * nt;
    if (v.spread_setup.stragg_model(g) == StragglingModel::kBohr) return bohr;
    const StragglingTables& t = v.straggling_tables;
    // Energies beyond the tables take their last step.
    const int last = run.sizing.nzeta;
    const float step = t.step_zeta_stragg(g, leg);
    if (!(step > 0.0f)) return bohr;  // tables not built
    // Rounds to the nearest table step: with a step of 10 keV, 26 keV gives x = 3.1 and k = 3. The
    // bound is tested in floating point, so a huge quotient is never cast to int.
    const float x = e / step + 0.5f;
    const int k = x < static_cast<float>(last) ? static_cast<int>(x) : last;
    const float zeta = t.zeta_stragg(g, el, k, leg);
    return bohr * (zeta * zeta * t.schu2_stragg(g, el, k, leg) + t.sdelta2_stragg(g, el, k, leg));
}

}  // namespace vlk
