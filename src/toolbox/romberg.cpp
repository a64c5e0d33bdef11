/*
 * Integrates a two-parameter density by filling a Romberg table one row at a time. The incoming
 * step only sets the first panel count; each later row adds midpoints to the running trapezoid
 * sum, and just the row before is kept for extrapolation.
 */
#include "toolbox/romberg.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vlk {

void ROMBERG(float a, float b, float tol, float& step, RombergIntegrand f, float p1, float p2, float& out) {
    // Negated so that a NaN tolerance also returns here, with step and out untouched.
    if (!(tol > 0.0f)) return;
    if (a == b) {
        step = 0.0f;
        out = 0.0f;
        return;
    }
    const double span = static_cast<double>(b) - static_cast<double>(a);
    double h = std::trunc(std::min(std::fabs(static_cast<double>(step)), std::fabs(span)));
    if (h == 0.0) h = std::fabs(span);
    // With the sign of span, h keeps n0 positive when b < a. From 0 to 10 with step 3, n0 =
    // trunc(11.5 / 3) = 3 and h becomes 10/3.
    h = std::copysign(h, span);
    step = static_cast<float>(h);
    const long long n0 = std::max(1LL, static_cast<long long>((span + h / 2) / h));
    h = span / static_cast<double>(n0);
    auto at = [&](double t) { return static_cast<double>(f(static_cast<float>(t), p1, p2)); };

    double inner = 0;
    for (long long k = 1; k < n0; ++k) inner += at(a + static_cast<double>(k) * h);
    double trap = h * ((at(a) + at(b)) / 2 + inner);

    std::array<double, kRombergMaxRows> prev{};
    std::array<double, kRombergMaxRows> row{};
    prev[0] = trap;
    long long panels = n0;
    for (int r = 1; r < kRombergMaxRows; ++r) {
        h /= 2;
        double mids = 0;
        // Odd multiples of the halved h are the new points; the old ones are already in trap.
        for (long long k = 1; k <= panels; ++k) mids += at(a + static_cast<double>(2 * k - 1) * h);
        panels *= 2;
        trap = trap / 2 + h * mids;
        row[0] = trap;
        double four = 1;
        for (int k = 1; k <= r; ++k) {
            four *= 4;
            row[static_cast<std::size_t>(k)] =
                row[static_cast<std::size_t>(k - 1)] +
                (row[static_cast<std::size_t>(k - 1)] - prev[static_cast<std::size_t>(k - 1)]) / (four - 1);
        }
        const double now = row[static_cast<std::size_t>(r)];
        const double before = prev[static_cast<std::size_t>(r - 1)];
        out = static_cast<float>(now);
        if (r >= 2 && std::fabs(now - before) < static_cast<double>(tol)) return;
        prev = row;
    }
}

}  // namespace vlk
