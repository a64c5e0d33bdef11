/*
 * Averages the angular factors of two successive large-angle events over the cell of each
 * direction flown between them, and picks the directions worth following. ANGLES_DS sets angles
 * and flags in the shared DsWork, then goes ring by ring and has INTEGRA_CS_J fill the factors,
 * leaving out the cones where one diverges. A cell wholly inside the cones may be tried again over
 * a narrowed ring. Factors, screening and kinematics then give the weights that decide which
 * directions are dropped. Processes, element ranges, ring edges and the direction grid must be in
 * DsWork beforehand.
 */
#include "dscatt/ds_cells.h"

#include <algorithm>
#include <cmath>

#include "dscatt/ds_events.h"
#include "dscatt/ds_paths.h"
#include "toolbox/constants.h"
#include "toolbox/format.h"
#include "toolbox/numerics.h"

namespace vlk {

namespace {

// The points sit at 1/8 to 7/8 of a cell's width, so none falls on its edge. The outer two count
// 1.5 to stand for the edge strips too: 1.5 + 5 + 1.5 = 8, hence the divisions by 8.
constexpr int kPoints = 7;

// Angle left between an event and its cut-off cone, negative inside it. Scattering diverges
// towards 0, recoil towards pi/2: a recoil at 80 degrees with a cut-off of 5 has 5 left.
float margin(DsProcess p, float psi, float acut) {
    return p == DsProcess::rbs ? std::fabs(psi) - acut : (kPi / 2.0f - acut) - std::fabs(psi);
}

bool near_divergence(DsProcess p, float psi, float acut) {
    return p == DsProcess::rbs ? std::fabs(psi) <= acut : std::fabs(psi) >= kPi / 2.0f - acut;
}

float path_ratio(float t, float cosref) { return std::fabs(std::cos(kPi - t)) / cosref; }

// The limits count as outside, which matches the strict comparison that clears keep in ANGLES_DS.
// With p = 2, ratios of 0.5 and 2 are outside and 1.5 is inside.
bool outside_window(float r, float p) { return r <= 1.0f / p || r >= p; }

}  // namespace

// One row of kPoints values per element. f1 has to be declared first in the class, because the
// other arrays take their size from it.
CellScratch::CellScratch(int nels)
    : f1(static_cast<std::size_t>(std::max(nels, 1) * kPoints)),
      f2(f1.size()),
      g1(f1.size()),
      g2(f1.size()) {}

// Fills sig1 and sig2 of direction j for the cell that starts at t0, p0 and returns the share of
// it outside the cones. It can only clear regular(j), so the caller sets that flag to true
// beforehand.
float INTEGRA_CS_J(const Vlkcom& v, DsWork& w, CellScratch& s, float t0, float dt, float p0, float dp, int j) {
    const int g = w.g;
    const float alpha = w.geo.alpha;
    const float acut = v.ds_setup.a_cutoff(g);
    auto at = [](std::vector<float>& a, int i, int k) -> float& {
        return a[static_cast<std::size_t>((i - 1) * kPoints + k - 1)];
    };
    // The points within the cut-off angle of a divergent angle, of either event: they are
    // no part of the cell.
    bool inside[kPoints + 1][kPoints + 1] = {};
    for (int k = 1; k <= kPoints; ++k) {
        const float tk = t0 + static_cast<float>(k) * dt / 8.0f;
        for (int l = 1; l <= kPoints; ++l) {
            const float pl = p0 + static_cast<float>(l) * dp / 8.0f;
            const float psi1 = first_event_angle(alpha, tk, pl);
            const float psi2 = SCAT2(w.geo, tk, pl);
            // Point 4 of 7 lies at 4/8 of the width, the cell's centre, and it alone decides the
            // flag.
            if (k == 4 && l == 4) {
                if (near_divergence(w.process[1], psi1, acut) || near_divergence(w.process[2], psi2, acut))
                    w.regular(j) = false;
            }
            const bool in = near_divergence(w.process[1], psi1, acut) || near_divergence(w.process[2], psi2, acut);
            inside[k][l] = in;
            const float s1 = std::sin(psi1), c1 = std::cos(psi1);
            const float s2 = std::sin(psi2), c2 = std::cos(psi2);
            for (int i = w.el_lo[1]; i <= w.el_hi[1]; ++i) at(s.f1, i, l) = in ? 0.0f : TRIG_FACTOR(v, w, s1, c1, i, 1);
            for (int i = w.el_lo[2]; i <= w.el_hi[2]; ++i) at(s.f2, i, l) = in ? 0.0f : TRIG_FACTOR(v, w, s2, c2, i, 2);
        }
        auto row = [&](std::vector<float>& f, int i) {
            return (1.5f * (at(f, i, 1) + at(f, i, 7)) + at(f, i, 2) + at(f, i, 3) + at(f, i, 4) + at(f, i, 5) +
                    at(f, i, 6)) /
                   8.0f;
        };
        // The f rows are overwritten at the next polar point, so their azimuth averages are saved
        // here first.
        for (int i = w.el_lo[1]; i <= w.el_hi[1]; ++i) at(s.g1, i, k) = row(s.f1, i);
        for (int i = w.el_lo[2]; i <= w.el_hi[2]; ++i) at(s.g2, i, k) = row(s.f2, i);
    }
    float wk[kPoints + 1];
    const float e0 = t0 + dt / 16.0f;
    float sum = 0;
    for (int k = 1; k <= kPoints; ++k) {
        // Each strip is dt/8 wide and centred on its point; the difference of cosines gives its
        // solid angle.
        const float ea = e0 + static_cast<float>(k - 1) * dt / 8.0f;
        const float eb = e0 + static_cast<float>(k) * dt / 8.0f;
        wk[k] = 2.0f * kPi * (std::cos(ea) - std::cos(eb));
        sum += wk[k];
    }
    // A cell of zero width has no average: its factors are 0.
    const bool empty = !(sum > 0.0f);
    // Scaled so that the seven weights sum to 7: strips of equal solid angle would each get 1, and
    // column can keep the divisor 8.
    for (int k = 1; k <= kPoints; ++k) wk[k] = empty ? 0.0f : 7.0f * wk[k] / sum;
    // Elements outside this pass's ranges must read 0, not the factors of an earlier pass.
    for (int i = 1; i <= v.sizing.nels; ++i) {
        w.sig1(j, i) = 0.0f;
        w.sig2(j, i) = 0.0f;
    }
    auto column = [&](std::vector<float>& gg, int i) {
        float t = 1.5f * wk[1] * at(gg, i, 1) + 1.5f * wk[7] * at(gg, i, 7);
        for (int k = 2; k <= 6; ++k) t += wk[k] * at(gg, i, k);
        return t / 8.0f;
    };
    // The share of the cell outside the cones, by the same weights. The first event's factor
    // is its integral over that share (per unit of the whole cell's solid angle), the second
    // event's its mean over the share: their product counts the share once.
    float total = 0, outside = 0;
    for (int k = 1; k <= kPoints; ++k) {
        const float wt = (k == 1 || k == kPoints ? 1.5f : 1.0f) * wk[k];
        for (int l = 1; l <= kPoints; ++l) {
            const float wp = (l == 1 || l == kPoints ? 1.5f : 1.0f) * wt;
            total += wp;
            if (!inside[k][l]) outside += wp;
        }
    }
    const float share = total > 0.0f ? outside / total : 0.0f;
    for (int i = w.el_lo[1]; i <= w.el_hi[1]; ++i) w.sig1(j, i) = column(s.g1, i) * w.wdir(j) * w.wring(j);
    // With constant factors F1 and F2 and a share of 0.25, sig1 carries 0.25 F1 and sig2 the full
    // F2. A share of 0 gives 0 instead of a division by zero.
    for (int i = w.el_lo[2]; i <= w.el_hi[2]; ++i) w.sig2(j, i) = share > 0.0f ? column(s.g2, i) / share : 0.0f;
    return share;
}

void ANGLES_DS(const Vlkcom& v, DsWork& w) {
    const int g = w.g;
    const GeometrySetup& gs = v.geometry_setup;
    const float acut = v.ds_setup.a_cutoff(g);
    const float pc = v.ds_setup.p_cutoff(g);
    const int n = w.np;
    const float alpha = w.geo.alpha;
    CellScratch scratch(v.sizing.nels);

    for (int j = 1; j <= n; ++j) {
        w.psi1(j) = first_event_angle(alpha, w.theta(j), w.phi(j));
        w.psi2(j) = SCAT2(w.geo, w.theta(j), w.phi(j));
        const float m1 = margin(w.process[1], w.psi1(j), acut);
        const float m2 = margin(w.process[2], w.psi2(j), acut);
        // The reference cosine comes from the event nearer to its divergence: factg1 when the
        // first has the smaller margin, factg2 otherwise, ties included.
        w.cosref(j) = m2 > m1 ? 0.001f / std::fabs(v.derived_tables.factg1(g)) : 0.001f / std::fabs(v.derived_tables.factg2(g));
        prepare_screening(v, w, j);
    }
    const bool no_small = ds_settings(v, g).no_small_angle;
    for (int j = 1; j <= n; ++j) {
        w.keep(j) = !no_small;
        w.theta_in(j) = kPi - w.theta(j);
        const float r = std::fabs(std::cos(w.theta_in(j))) / w.cosref(j);
        // Directions whose path ratio lies within the window are not candidates for the second try
        // below.
        if (1.0f / pc < r && r < pc) w.keep(j) = false;
    }
    for (int j = 1; j <= n; ++j) w.regular(j) = true;

    for (int r = 1; r <= w.nc; ++r) {
        const float t0 = w.ring_edge(r - 1), t1 = w.ring_edge(r);
        const int first = w.np_c_cum(r - 1) + 1, last = w.np_c_cum(r);
        if (last < first) continue;
        float dphi = 2.0f * kPi;
        // The spacing of the ring's last two directions serves for all its cells; a lone direction
        // takes the full circle. Azimuths of 350 and then 10 degrees give -340 + 360 = 20.
        if (last > first) {
            dphi = w.phi(last) - w.phi(last - 1);
            if (w.phi(last) <= w.phi(last - 1)) dphi += 2.0f * kPi;
        }
        for (int j = first; j <= last; ++j) {
            const float share = INTEGRA_CS_J(v, w, scratch, t0, t1 - t0, w.phi(j) - dphi / 2.0f, dphi, j);
            // A cell whose centre lies within a cone counts by its share outside the cones,
            // as every cell does (unless "ngr" asks for the cells whose centres are outside).
            if (!no_small && share > 0.0f) w.regular(j) = true;
            // From here on keep marks only directions that are not regular.
            if (w.regular(j)) w.keep(j) = false;
        }
        for (int j = first; j <= last; ++j) {
            // What passes has none of its 49 points outside the cones, since a positive share has
            // already made the cell regular.
            if (w.regular(j) || !w.keep(j)) continue;
            // The ring is scanned in steps of 1 % of its width, upwards for tlo and downwards for
            // u, to the first polar angle on each side whose path ratio is outside the window.
            const float h = (t1 - t0) * 0.01f;
            float tlo = 0;
            bool found = false;
            for (int step = 0; step < 101; ++step) {
                const float t = t0 + static_cast<float>(step) * h;
                if (!(t < t1)) break;
                if (outside_window(path_ratio(t, w.cosref(j)), pc)) {
                    tlo = t;
                    found = true;
                    break;
                }
            }
            if (!found) {
                w.keep(j) = false;
                continue;
            }
            float u = t1;
            for (int step = 0; step < 101; ++step) {
                u = t1 - static_cast<float>(step) * h;
                if (u <= t0) break;
                if (outside_window(path_ratio(u, w.cosref(j)), pc)) break;
            }
            // Both scans ending on the same angle leave no width to integrate over.
            if (u <= tlo) {
                w.keep(j) = false;
                continue;
            }
            // Replaces the factors of the full cell by those of the narrowed one.
            INTEGRA_CS_J(v, w, scratch, tlo, u - tlo, w.phi(j) - dphi / 2.0f, dphi, j);
            const float deg = kPi / 180.0f;
            if ((w.process[1] == DsProcess::rbs && w.psi1(j) <= deg) ||
                (w.process[2] == DsProcess::rbs && w.psi2(j) <= deg) ||
                (w.process[1] == DsProcess::erd && w.psi1(j) >= kPi / 2.0f - deg) ||
                (w.process[2] == DsProcess::erd && w.psi2(j) >= kPi / 2.0f - deg)) {
                w.keep(j) = false;
                continue;
            }
            // Amounts to clamping theta to tlo..u: a direction already in the narrowed range stays
            // where it is.
            float tn = tlo + (u - tlo) / 2.0f > w.theta(j) ? std::max(w.theta(j), tlo) : std::min(w.theta(j), u);
            // At exactly pi/2 the cosine all but vanishes, so the angle is moved slightly off, to
            // a side that depends on j.
            if (tn == kPi / 2.0f) tn += ((j + 2) / 2) % 2 == 0 ? 1e-4f : -1e-4f;
            w.theta(j) = tn;
            w.theta_in(j) = kPi - tn;
            // Solid angle of the narrowed ring over that of the full one: cosines from 0.5 to 0
            // cut to 0.5 to 0.25 give 0.5.
            const float f = (std::cos(tlo) - std::cos(u)) / (std::cos(t0) - std::cos(t1));
            for (int i = w.el_lo[1]; i <= w.el_hi[1]; ++i) w.sig1(j, i) *= f;
            for (int i = w.el_lo[2]; i <= w.el_hi[2]; ++i) w.sig2(j, i) *= f;
        }
    }

    // Importance weights.
    const float emin = ds_cut_energy(v, g);
    const float e0 = v.geo_params.exp_par(exp_slot::kBeamEnergy, g);
    const float m1 = gs.m1(g, 1);
    const float mp = gs.m1(g, w.ipart);
    for (int j = 1; j <= n; ++j) {
        w.weight(j) = 0.0f;
        if (!(w.regular(j) || w.keep(j))) continue;
        for (int i1 = w.el_lo[1]; i1 <= w.el_hi[1]; ++i1) {
            // Takes out the wdir and wring that INTEGRA_CS_J multiplied in, so that the weight
            // does not depend on them.
            const float s1 = w.sig1(j, i1) / (w.wdir(j) * w.wring(j));
            // ea follows the energy of a head-on recoil, eb that of the recoil at this direction's
            // angle; scattering changes neither. Masses 4 and 1 give a head-on factor of 16 / 25 =
            // 0.64.
            float ea = e0, eb = e0;
            if (w.process[1] == DsProcess::erd) {
                const float mi = v.sample_element.m(i1);
                ea = e0 * 4.0f * m1 * mi / ((m1 + mi) * (m1 + mi));
                eb = e0 * kinematic_factor(DsProcess::erd, m1, mi, w.psi1(j));
            }
            const float sc1 = SCREEN1(v, w, i1, e0 / 2.0f, j);
            for (int i2 = w.el_lo[2]; i2 <= w.el_hi[2]; ++i2) {
                float ea2 = ea, eb2 = eb;
                if (w.process[2] == DsProcess::erd) {
                    const float mi = v.sample_element.m(i2);
                    ea2 = ea * 4.0f * mp * mi / ((mp + mi) * (mp + mi));
                    eb2 = eb * kinematic_factor(DsProcess::erd, mp, mi, w.psi2(j));
                }
                // Part of the energy range above the cut that the actual angle still reaches: with
                // a cut of 500, 1280 head-on and 890 at the angle give 390 / 780 = 0.5. Below the
                // cut eb2 counts as 0.
                const float ef = ea2 - emin != 0.0f ? std::max(0.0f, (eb2 - emin) / (ea2 - emin)) : 0.0f;
                w.weight(j) += sc1 * ef * SCREEN2(v, w, i2, e0 / 2.0f, j) * s1 * w.sig2(j, i2);
            }
        }
    }

    // Selection: the lightest directions that together stay below the share
    // ds_direction_share of the total (without the heaviest 5 %) are skipped; the top 20 %
    // with a weight are kept.
    std::span<int> idx = w.order.flat().first(static_cast<std::size_t>(n));
    for (int k = 1; k <= n; ++k) idx[static_cast<std::size_t>(k - 1)] = k;
    // The loops below rely on idx running from the lightest to the heaviest direction.
    SHELL(n, w.weight.flat(), idx);
    // Rounded to the nearest whole number: 100 directions leave out 5, and 9 leave out none.
    const int m = n - static_cast<int>(0.05f * static_cast<float>(n) + 0.5f);
    float total = 0;
    for (int k = 1; k <= m; ++k) total += w.weight(idx[static_cast<std::size_t>(k - 1)]);
    // At most kDsDirectionReject of the weight: the weights know nothing of the paths, and
    // the grazing directions of a thick film carry more counts than their weight says
    // (3 % of the weight left out took 10 % of the counts under 2000e15 at/cm2 of gold).
    const float threshold = ds_direction_share(v, g) * total;
    float c = 0;
    for (int k = 1; k <= n; ++k) {
        const int h = idx[static_cast<std::size_t>(k - 1)];
        if (w.regular(h) || w.keep(h)) c += w.weight(h);
        // The sum already includes the direction itself, so the one that reaches the threshold is
        // kept. Weights 1, 2 and 7 with a threshold of 2 drop only the first; a threshold of 0
        // drops none.
        w.dir_ok(h) = c >= threshold;
    }
    // For 100 directions k0 is 80, so ranks 80 to 100 are looked at.
    const int k0 = static_cast<int>(0.8f * static_cast<float>(n) + 0.5f);
    for (int k = n; k >= std::max(k0, 1); --k) {
        const int h = idx[static_cast<std::size_t>(k - 1)];
        if (w.weight(h) > 0.0f) w.dir_ok(h) = true;
    }
}

}  // namespace vlk
