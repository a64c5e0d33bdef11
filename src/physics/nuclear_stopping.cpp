/*
 * Evaluates nuclear stopping from a reduced energy, and rescales a stored electronic table to ion
 * charges read from a file. EFFECTIVE_CHARGE_CORR divides out the charge fraction that
 * model_charge_fraction finds for the table's model and multiplies in the one from the file. It
 * works in place, so it must run once after each filling of the table: a second run would apply
 * the factor again. The pairs are held in the shared arrays aux1_nnstop and aux2_nnstop, whose
 * earlier contents are lost.
 */
#include "physics/nuclear_stopping.h"

#include <cmath>
#include <span>

#include "toolbox/numerics.h"
#include "physics/stopping_grid.h"
#include "physics/stopping_pairs.h"
#include "physics/zbl_stopping.h"

namespace vlk {

namespace {

// Effective-charge fraction squared of a helium ion in the stopping tables of the outside
// generator (its own fits, for light and for heavier targets).
float generator_helium_charge_fraction(float e_per_amu, int z2) {
    // Energies below 1 keV per amu count as 1, so t = 0 and the fit gives its constant: 1 -
    // exp(-0.374), about 0.31, for z2 above 14.
    const float t = std::log(std::max(e_per_amu, 1.0f));
    float k = 0;
    if (z2 > 14) {
        k = 0.374f + t * (0.281f + t * (-0.132f + t * (0.0943f + t * (-0.0569f + t * (0.0179f + t * (-0.0026f + t * 0.000147f))))));
    } else {
        k = 0.575f + t * (0.262f + t * (-0.469f + t * (0.377f + t * (-0.107f + t * (-0.00496f + t * (0.00787f + t * (-0.00133f + t * 0.0000714f)))))));
    }
    return 1.0f - std::exp(-std::min(k, 30.0f));
}

// The square of the effective-charge fraction that stopping model `model` has put into the
// table of element iel at energy e (keV), for the ion (z1, m1) of leg ipart.
float model_charge_fraction(const Vlkcom& v, StoppingModel model, int iel, int ipart, float e, int z1, float m1) {
    using enum StoppingModel;
    if (z1 == 1) return 1.0f;
    const float en = e / m1;
    const int z2 = v.sample_element.z2(iel);
    if (z1 == 2) return model == kGenerator ? generator_helium_charge_fraction(en, z2) : zbl_helium_charge_fraction(en);
    const bool zbl1990 = model == kZbl1990 || (model == kGenerator && v.installation.scoef_missing);
    if (!zbl1990 && (z2 < 1 || z2 > 92 || z1 > 92)) return 1.0f;  // no row of the 2000 table
    const float zeta = zbl1990 ? zbl90_heavy_charge(en, z1, z2, v.sample_element.vfermi(iel),
                                                    v.geometry_setup.ambda(v.iong, ipart)).zeta
                               : zbl00_heavy_charge(en, z1, z2, v.installation.stopc).zeta;
    return zeta * zeta;
}

}  // namespace

float zbl_nuclear(float e, int z1, float m1, int z2, float m2) {
    // Also keeps z1f * z2f, a divisor of eps, away from zero.
    if (z1 <= 0 || z2 <= 0 || e / m1 < 1e-10f) return 0.0f;
    const float z1f = static_cast<float>(z1), z2f = static_cast<float>(z2);
    const float d = (m1 + m2) * (std::pow(z1f, 0.23f) + std::pow(z2f, 0.23f));
    const float eps = 32.53f * m2 * e / (z1f * z2f * d);
    float sn = 0;
    // Above 30 the simpler high-energy form takes over; at the switch the two nearly meet, 0.0567
    // against 0.0572.
    if (eps >= 30.0f) {
        sn = std::log(eps) / (2.0f * eps);
    } else {
        sn = std::log(1.0f + 1.1383f * eps) / (2.0f * (eps + 0.01321f * std::pow(eps, 0.21226f) + 0.19593f * std::sqrt(eps)));
    }
    return 8.462f * z1f * z2f * m1 * sn / d;
}

void ZBL_SN(Vlkcom& v, float& s, int iel, float e, int ipart) {
    s = zbl_nuclear(e, v.geometry_setup.z1(v.iong, ipart), v.geometry_setup.m1(v.iong, ipart),
                    v.sample_element.z2(iel), v.sample_element.m(iel));
}

void EFFECTIVE_CHARGE_CORR(Vlkcom& v, int iel, int ipart) {
    const int g = v.iong;
    StoppingSet& st = v.stopping_set;
    const int n = read_number_pairs(v.geometry_setup.charge_state_file(g, ipart), st.aux1_nnstop, st.aux2_nnstop);
    const int z1 = v.geometry_setup.z1(g, ipart);
    // A particle without charge has no effective charge to replace.
    if (n == 0 || z1 <= 0) return;
    const float m1 = v.geometry_setup.m1(g, ipart);
    const float e0 = v.geo_params.exp_par(exp_slot::kBeamEnergy, g);
    const StoppingModel model = st.stop_model(g, ipart, iel);
    const bool zbl2000 =
        model == StoppingModel::kZbl2000 || (model == StoppingModel::kGenerator && !v.installation.scoef_missing);
    // Must come before the loop, where model_charge_fraction reads installation.stopc; ions below
    // z1 = 3 never reach that branch.
    if (z1 >= 3 && zbl2000) require_zbl2000_table(v);
    const std::span<const float> loss(st.aux1_nnstop.data(), static_cast<std::size_t>(n));
    const std::span<const float> charge(st.aux2_nnstop.data(), static_cast<std::size_t>(n));
    // Losses increase through the file, so the last one marks the lowest energy. A 2000 keV beam
    // with losses 0 to 500 covers 1500 to 2000 keV; grid points outside keep the model's charge.
    const float lowest = e0 - loss[static_cast<std::size_t>(n - 1)];
    const float highest = e0 - loss[0];
    const StoppingGrid grid = stopping_grid(v, g, ipart);
    const float z1sq = static_cast<float>(z1 * z1);

    for (int i = 1; i <= v.sizing.innstop; ++i) {
        const float ei = grid.energy(i);
        if (ei < lowest || ei > highest) continue;
        const float fraction = model_charge_fraction(v, model, iel, ipart, ei, z1, m1);
        int pos = 1, flag = 0;
        const float q = INTERP_XINCREASE_BOTTOMUP(loss, charge, e0 - ei, pos, n, flag);
        if (flag != 0) continue;
        // Stopping goes with the charge squared, and the table already contains z1sq * fraction.
        // For z1 = 6, fraction 0.5 and q = 5 the factor is 25 / 18, about 1.39.
        st.nnstop(iel, i, g, ipart) *= q * q / (z1sq * fraction);
    }
}

}  // namespace vlk
