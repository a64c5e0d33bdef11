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

AnglePieces values_of_size(float lo, float hi, AngleSizes s) {
    AnglePieces p;
    auto add = [&](float a, float b) {
        if (!(a <= b)) return;
        if (p.count == 1 && a <= p.hi[0]) {
            p.hi[0] = std::max(p.hi[0], b);
            return;
        }
        p.lo[p.count] = a;
        p.hi[p.count] = b;
        ++p.count;
    };
    add(std::max(lo, -s.hi), std::min(hi, -s.lo));
    add(std::max(lo, s.lo), std::min(hi, s.hi));
    return p;
}

bool nearest_of_size(float x, float lo, float hi, AngleSizes s, float& nearest) {
    const AnglePieces p = values_of_size(lo, hi, s);
    for (int k = 0; k < p.count; ++k) {
        const float candidate = std::clamp(x, p.lo[k], p.hi[k]);
        const float d = std::fabs(candidate - x), best = std::fabs(nearest - x);
        const bool own_sign = (candidate < 0.0f) == (x < 0.0f);
        if (k == 0 || d < best || (d == best && own_sign)) nearest = candidate;
    }
    return p.count > 0;
}

std::string angle_degrees_text(float degrees) { return fmt::shortest(std::round(degrees * 100.0f) / 100.0f); }

}  // namespace vlk
