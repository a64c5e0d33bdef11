#include "datamodel/general_angles.h"

#include <algorithm>
#include <cmath>

#include "datamodel/records_geometry.h"
#include "toolbox/format.h"

namespace vlk {

namespace {

// The third side of a spherical triangle whose other two lie anywhere within x and y: at
// least the gap between them, at most the largest min(s, 2 half turn - s) of their sums s.
// For two single values the sizes are |x - y| .. min(x + y, 2 half turn - x - y).
AngleSizes third_side(AngleSizes x, AngleSizes y, float half_turn) {
    const float lo = std::max({0.0f, x.lo - y.hi, y.lo - x.hi});
    const float least_sum = x.lo + y.lo, largest_sum = x.hi + y.hi;
    float hi = half_turn;
    if (largest_sum <= half_turn) {
        hi = largest_sum;
    } else if (least_sum >= half_turn) {
        hi = 2.0f * half_turn - x.lo - y.lo;
    }
    return {lo, hi};
}

// The sizes of psi = half turn - |theta| from the sizes of theta, and back.
AngleSizes complement(AngleSizes s, float half_turn) {
    return {std::max(0.0f, half_turn - s.hi), half_turn - s.lo};
}

}  // namespace

AngleSizes sizes_between(float lo, float hi) {
    if (lo >= 0.0f) return {lo, hi};
    if (hi <= 0.0f) return {-hi, -lo};
    return {0.0f, std::max(-lo, hi)};
}

AngleSizes general_exit_sizes(float alpha, float theta, float half_turn) {
    const float a = std::fabs(alpha);
    const float psi = half_turn - std::fabs(theta);
    return third_side({a, a}, {psi, psi}, half_turn);
}

AngleSizes general_angle_sizes(int slot, AngleSizes incidence, AngleSizes scattering, AngleSizes exit,
                               float half_turn) {
    const AngleSizes psi = complement(scattering, half_turn);
    switch (slot) {
        case exp_slot::kScatteringAngle: return complement(third_side(incidence, exit, half_turn), half_turn);
        case exp_slot::kIncidenceAngle: return third_side(psi, exit, half_turn);
        default: return third_side(incidence, psi, half_turn);
    }
}

float size_miss(float x, AngleSizes s) {
    const float size = std::fabs(x);
    return std::max(s.lo - size, size - s.hi);
}

namespace {

// Appends lo..hi (when not empty) to pieces kept in ascending order, merged with the last
// piece where the two meet.
void add_piece(AnglePieces& p, float lo, float hi) {
    if (!(lo <= hi)) return;
    if (p.count > 0 && lo <= p.hi[p.count - 1]) {
        p.hi[p.count - 1] = std::max(p.hi[p.count - 1], hi);
        return;
    }
    if (p.count == 4) return;  // the callers make at most four
    p.lo[p.count] = lo;
    p.hi[p.count] = hi;
    ++p.count;
}

AngleSizes meet(AngleSizes a, AngleSizes b) { return {std::max(a.lo, b.lo), std::min(a.hi, b.hi)}; }

}  // namespace

AnglePieces values_of_size(float lo, float hi, AngleSizes s) {
    AnglePieces p;
    add_piece(p, std::max(lo, -s.hi), std::min(hi, -s.lo));
    add_piece(p, std::max(lo, s.lo), std::min(hi, s.hi));
    return p;
}

bool nearest_in(float x, const AnglePieces& p, float& nearest) {
    for (int k = 0; k < p.count; ++k) {
        const float candidate = std::clamp(x, p.lo[k], p.hi[k]);
        const float d = std::fabs(candidate - x), best = std::fabs(nearest - x);
        const bool own_sign = (candidate < 0.0f) == (x < 0.0f);
        if (k == 0 || d < best || (d == best && own_sign)) nearest = candidate;
    }
    return p.count > 0;
}

bool nearest_of_size(float x, float lo, float hi, AngleSizes s, float& nearest) {
    return nearest_in(x, values_of_size(lo, hi, s), nearest);
}

AngleSizes own_angle_sizes(int slot, const Line7Rules& r) {
    const float h = r.half_turn, quarter = 0.5f * h, edge = h * kEdgeShare;
    const AngleSizes near_side{0.0f, quarter - edge}, far_side{quarter + edge, h};
    switch (slot) {
        case exp_slot::kIncidenceAngle: return near_side;
        case exp_slot::kScatteringAngle: {
            AngleSizes s{r.backscattering ? h * (2.0f / 180.0f) : 0.0f, r.recoil ? quarter - edge : h};
            // Cornell: cos(exit) = cos(theta) cos(alpha), cos(alpha) > 0.
            if (r.geometry == 2) s = meet(s, r.transmission ? near_side : far_side);
            return s;
        }
        default:
            if (r.geometry != 3) return {0.0f, h};
            return r.transmission ? far_side : near_side;
    }
}

AnglePieces line7_values(int slot, AngleSpan own, AngleSpan incidence, AngleSpan scattering, AngleSpan exit,
                         const Line7Rules& r, float slack) {
    // The sizes of another angle within its span, within its own sizes where they meet.
    auto sizes_of = [&](int k, AngleSpan span) {
        const AngleSizes all = sizes_between(span.lo, span.hi), kept = meet(all, own_angle_sizes(k, r));
        return kept.lo <= kept.hi ? kept : all;
    };
    AngleSizes s = own_angle_sizes(slot, r);
    if (r.geometry == 3) {
        AngleSizes t = general_angle_sizes(slot, sizes_of(exp_slot::kIncidenceAngle, incidence),
                                           sizes_of(exp_slot::kScatteringAngle, scattering),
                                           sizes_of(exp_slot::kExitAngle, exit), r.half_turn);
        t.lo -= slack;
        t.hi += slack;
        s = meet(s, t);
    }
    const AnglePieces p = values_of_size(own.lo, own.hi, s);
    const bool moved_apart = slot == exp_slot::kIncidenceAngle || slot == exp_slot::kScatteringAngle;
    if (r.geometry != 1 || !moved_apart) return p;
    // IBM: d = theta - alpha within D, the values of d on the set-up's side (|d| folded into
    // the half turn: reflection for |d| from a quarter to three quarters of a turn,
    // transmission within a quarter turn), each edge kept away.
    const float h = r.half_turn, quarter = 0.5f * h, edge = h * kEdgeShare;
    AngleSpan d[2];
    int nd = 0;
    if (r.transmission) {
        d[nd++] = {-(quarter - edge), quarter - edge};
    } else {
        d[nd++] = {-(3.0f * quarter - edge), -(quarter + edge)};
        d[nd++] = {quarter + edge, 3.0f * quarter - edge};
    }
    // The other angle, within its own sizes where they meet its span.
    const bool incidence_moves = slot == exp_slot::kIncidenceAngle;
    const int other_slot = incidence_moves ? exp_slot::kScatteringAngle : exp_slot::kIncidenceAngle;
    AngleSpan other = incidence_moves ? scattering : incidence;
    if (const AnglePieces o = values_of_size(other.lo, other.hi, own_angle_sizes(other_slot, r)); o.count > 0) {
        other = {o.lo[0], o.hi[o.count - 1]};
    }
    // alpha = theta - d, theta = alpha + d: the spans of the moved angle, ascending.
    AngleSpan allowed[2];
    for (int i = 0; i < nd; ++i) {
        allowed[i] = incidence_moves ? AngleSpan{other.lo - d[nd - 1 - i].hi, other.hi - d[nd - 1 - i].lo}
                                     : AngleSpan{other.lo + d[i].lo, other.hi + d[i].hi};
    }
    AnglePieces q;
    for (int k = 0; k < p.count; ++k) {
        for (int i = 0; i < nd; ++i) add_piece(q, std::max(p.lo[k], allowed[i].lo), std::min(p.hi[k], allowed[i].hi));
    }
    return q;
}

std::string angle_degrees_text(float degrees) { return fmt::shortest(std::round(degrees * 100.0f) / 100.0f); }

}  // namespace vlk
