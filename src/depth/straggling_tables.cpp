/*
 * Tabulates, per spectrum, the three energy-dependent terms of a straggling model and offers two
 * depth-grid helpers beside them. ZETA4STRAGG runs the pure fit functions over an even energy grid
 * for a leg and writes the results, with the grid step, into the shared straggling tables; leg
 * maxima, ion data and Fermi velocities must be set before. STRAGG2_LAYER sums a slab's variance
 * over elements, and LOWE_DEPT cuts a beam distribution at zero energy using variances already
 * held in the work record.
 */
#include "depth/straggling_tables.h"

#include <algorithm>
#include <cmath>

#include "physics/straggling_rule.h"
#include "toolbox/constants.h"

namespace vlk {

float chu_factor(const float* a, int z2, float x) {
    if (z2 <= 1 || a == nullptr || x <= 0.0f) return 1.0f;
    return 1.0f / (1.0f + a[0] * std::pow(x, a[1]) + a[2] * std::pow(x, a[3]));
}

float yang_delta(int z1, int z2, float e) {
    if (z1 <= 0 || z2 <= 0) return 0.0f;
    float x = e, b1 = 0.1955f, b2 = 2.522f, b3 = 1.04f, b4 = 0.6941f;
    if (z1 != 1) {
        // Ions heavier than charge 1 share one curve through a scaled energy: z1 = 2, z2 = 14 at 1
        // MeV/amu gives x = 1 / (2.83 * 3.74), about 0.094.
        x = e / (std::pow(static_cast<float>(z1), 1.5f) * std::sqrt(static_cast<float>(z2)));
        b1 = 0.01273f, b2 = 0.3931f, b3 = 3.812f, b4 = 0.03458f;
    }
    const float gam = b2 * (1.0f - std::exp(-b3 * x));
    const float den = (x - b4) * (x - b4) + gam * gam;
    float d = den > 0.0f ? b1 * gam / den : 0.0f;
    if (z1 != 1) d *= std::pow(static_cast<float>(z1), 4.0f / 3.0f) / std::cbrt(static_cast<float>(z2));
    return d;
}

float straggling_charge_fraction(int z1, int z2, float y, float vf, float lambda) {
    if (y < 1e-10f || z1 <= 0 || vf <= 0.0f) return 0.0f;
    const float fz1 = static_cast<float>(z1);
    const float z23 = std::pow(fz1, 2.0f / 3.0f);
    const float z13 = std::cbrt(fz1);
    const float v = std::sqrt(y / 25.0f) / vf;
    // Ion speed relative to the target's electrons; both forms give 1.2 vf at v = 1, so the tables
    // have no step there.
    const float vr = v >= 1.0f ? v * vf * (1.0f + 1.0f / (5.0f * v * v))
                               : 0.75f * vf * (1.0f + 2.0f * v * v / 3.0f - v * v * v * v / 15.0f);
    const float yr = std::max({vr / z23, 0.13f, 1.0f / z23});
    const float arg = 0.008983f * yr * yr + 0.38157f * yr - 0.803f * std::pow(yr, 0.3f) +
                      1.3167f * std::pow(yr, 0.6f);
    const float q = std::clamp(1.0f - std::exp(-std::min(50.0f, arg)), 0.0f, 1.0f);
    const float b = std::min(0.43f, std::max(0.32f, 0.12f + 0.025f * fz1)) / z13;
    const float l0 = (0.8f - q * std::min(1.2f, 0.6f + fz1 / 30.0f)) / z13;
    const float g = std::max(0.0f, 0.9f - 0.025f * fz1);
    const float h = 0.025f * std::min(16.0f, fz1);
    // l1 is zero up to q = 0.2, rises to b at q = g, stays there until 1 - h and falls back to
    // zero at q = 1. For z1 = 2, g is 0.85 and h 0.05, so q = 0.525 gives b / 2.
    float l1;
    if (q < 0.2f) l1 = 0.0f;
    else if (q < g) l1 = b * (q - 0.2f) / std::fabs(g - 0.2000001f);
    else if (q < std::max(0.0f, 1.0f - h)) l1 = b;
    else l1 = b * (1.0f - q) / h;
    const float lam = std::max(l1, l0 * lambda);
    const float t = 4.0f * lam * vf / 1.919f;
    const float lny = std::max(0.0f, std::log(y));
    const float corr = 1.0f + (0.18f + 0.0015f * static_cast<float>(z2)) / (fz1 * fz1) *
                                  std::exp(-(7.6f - lny) * (7.6f - lny));
    return (q + (1.0f - q) / (2.0f * vf * vf) * std::log(1.0f + t * t)) * corr;
}

namespace {

void build_leg(Vlkcom& v, int g, int leg) {
    StragglingTables& t = v.straggling_tables;
    const int nz = v.sizing.nzeta;
    // Entry k stands for energy k * step, so readers need the stored step: 2000 keV over 100 steps
    // puts k = 50 at 1000 keV, which for mass 4 is 250 keV/amu.
    const float step = v.geometry_setup.emax_inout(g, leg) / static_cast<float>(nz);
    t.step_zeta_stragg(g, leg) = step;
    const int z1 = v.geometry_setup.z1(g, leg);
    const float m1 = v.geometry_setup.m1(g, leg);
    const float lambda = v.geometry_setup.ambda(g, leg);
    for (int j = 1; j <= v.sizing.nelstot; ++j) {
        const int z2 = v.sample_element.z2(j);
        const float vf = v.sample_element.vfermi(j);
        // The coefficients are addressed only for z2 from 2 to 92; otherwise the null pointer
        // makes chu_factor return 1, leaving no correction.
        const float* a = (z2 >= 2 && z2 <= 92) ? &t.chucoef(1, z2) : nullptr;
        t.schu2_stragg(g, j, 0, leg) = 0.0f;
        t.zeta_stragg(g, j, 0, leg) = 0.0f;
        t.sdelta2_stragg(g, j, 0, leg) = 0.0f;
        for (int k = 1; k <= nz; ++k) {
            const float e = static_cast<float>(k) * step;
            const float y = m1 > 0.0f ? e / m1 : 0.0f;  // keV/amu
            t.schu2_stragg(g, j, k, leg) = chu_factor(a, z2, y / 1000.0f);
            t.zeta_stragg(g, j, k, leg) = straggling_charge_fraction(z1, z2, y, vf, lambda);
            t.sdelta2_stragg(g, j, k, leg) = yang_delta(z1, z2, y / 1000.0f);
        }
    }
}

}  // namespace

void ZETA4STRAGG(Vlkcom& v, int g) {
    if (v.spread_setup.stragg_model(g) == StragglingModel::kBohr) return;
    build_leg(v, g, 1);
    if (!v.geometry_setup.is_nrp(g)) build_leg(v, g, 2);
}

float STRAGG2_LAYER(const EvaluationReads& v, int g, float e, int j, float nt, int leg) {
    float sum = 0.0f;
    for (int k = 1; k <= v.run.sizing.nels; ++k) {
        const float n = v.work.depth_slab.slab_conc(j, k) * nt;
        if (n > 0.0f) sum += STRAGG2(v.run, v.setup, g, e, n, k, leg);
    }
    return sum;
}

void LOWE_DEPT(const EvaluationReads& v, int iel, int j, float e, float& mean, float& weight) {
    const float var = v.work.depth_slab.lowe_strag(iel, j);
    const float s = var > 0.0f ? std::sqrt(var) : 0.0f;
    // With the lower tail wholly above zero nothing is cut, so the integration is skipped and the
    // weight is exactly 1.
    if (var <= 0.0f || e - kGaussTail * s >= 0.0f) {
        mean = e;
        weight = 1.0f;
        return;
    }
    if (e + kGaussTail * s <= 0.0f) {  // the whole distribution lies below zero energy
        mean = 0.0f;
        weight = 0.0f;
        return;
    }
    // Twenty bins cover zero to the upper tail; e = 10 and variance 25 give s = 5, an end at 34
    // and h = 1.7.
    const float h = (e + kGaussTail * s) / 20.0f;
    const float norm = h / (kSqrt2Pi * s);
    auto gauss = [&](int i) {
        const float x = static_cast<float>(i) * h * 0.5f;
        return std::exp(-(e - x) * (e - x) / (2.0f * var));
    };
    float wsum = 0.0f, msum = 0.0f;
    for (int b = 0; b < 20; ++b) {
        // Simpson's rule per bin: gauss counts in half bins, so 2b, 2b + 1 and 2b + 2 are its
        // start, middle and end.
        const float w = (gauss(2 * b) / 6.0f + 2.0f * gauss(2 * b + 1) / 3.0f + gauss(2 * b + 2) / 6.0f) * norm;
        wsum += w;
        msum += (static_cast<float>(b) + 0.5f) * h * w;
    }
    weight = wsum;
    // Dividing by the surviving weight puts the mean above e, about 10.3 at weight 0.98 in that
    // case; if every bin underflows to zero, e itself is returned.
    mean = wsum > 0.0f ? msum / wsum : e;
}

}  // namespace vlk
