// P(a, x) by its power series where that converges fast and keeps P accurate, Q(a, x) by
// its continued fraction (modified Lentz) elsewhere; the common factor x^a e^-x / Gamma(a)
// is formed so that large a loses no digits to cancellation (x - 1 - ln x by its series
// near 1, Stirling's correction of ln Gamma). The inverse is Halley's iteration on P or Q,
// whichever is the smaller, from the Wilson-Hilferty or the small-a approximation.
#include "toolbox/incomplete_gamma.h"

#include <cmath>
#include <cstdio>

#include <algorithm>
#include <limits>

namespace vlk {
namespace {

constexpr float kEps = 1.1920929e-7F;       // 2^-23
constexpr float kTiny = 1.1754944e-38F;     // 2^-126
constexpr float kHuge = 3.4028235e38F;
constexpr float kRt2pin = 0.39894228F;      // 1/sqrt(2 pi)

// x - 1 - ln x, accurate near x = 1.
float rlog(float x) {
    const float r = x - 1.0F;
    if (std::fabs(r) > 0.25F) return r - std::log(x);
    // r - ln(1 + r) = r^2/2 - r^3/3 + r^4/4 - ...
    float term = r * r;
    float sum = 0.0F;
    for (int n = 2; n < 60; ++n) {
        const float add = term / static_cast<float>(n);
        sum += (n % 2 == 0) ? add : -add;
        term *= r;
        if (std::fabs(add) <= kEps * 0.25F * std::fabs(sum)) break;
    }
    return sum;
}

// a ln a - a - ln Gamma(a) + 0.5 ln(2 pi / a) for a >= 10 (minus Stirling's correction).
float stirling_correction(float a) {
    const float t = 1.0F / (a * a);
    return (((-1.0F / 1680.0F * t + 1.0F / 1260.0F) * t - 1.0F / 360.0F) * t + 1.0F / 12.0F) / a;
}

float accuracy_for(int ind) {
    const float acc0 = ind == 0 ? 5e-15F : (ind == 1 ? 5e-7F : 5e-4F);
    return std::max(acc0, kEps);
}

// P by the series x^a e^-x / Gamma(a+1) * sum x^n / ((a+1)...(a+n)).
float p_series(float a, float x, float acc) {
    float term = 1.0F;
    float sum = 1.0F;
    for (int n = 1; n < 2000; ++n) {
        term *= x / (a + static_cast<float>(n));
        sum += term;
        if (term < acc * 0.25F * sum) break;
    }
    return DRCOMP(a, x) * sum / a;
}

// Q by the continued fraction of Legendre, evaluated by the modified Lentz method.
float q_fraction(float a, float x, float acc) {
    constexpr float fpmin = 1e-30F;
    float b = x + 1.0F - a;
    float c = 1.0F / fpmin;
    float d = 1.0F / b;
    float h = d;
    for (int i = 1; i < 5000; ++i) {
        const float an = -static_cast<float>(i) * (static_cast<float>(i) - a);
        b += 2.0F;
        d = an * d + b;
        if (std::fabs(d) < fpmin) d = fpmin;
        c = b + an / c;
        if (std::fabs(c) < fpmin) c = fpmin;
        d = 1.0F / d;
        const float del = d * c;
        h *= del;
        if (std::fabs(del - 1.0F) < acc * 0.25F) break;
    }
    return DRCOMP(a, x) * h;
}

}  // namespace

float DRCOMP(float a, float x) {
    if (x <= 0.0F) return 0.0F;
    if (a >= 10.0F) {
        const float t1 = -a * rlog(x / a) - stirling_correction(a);
        return kRt2pin * std::sqrt(a) * std::exp(t1);
    }
    if (x < 80.0F) {
        const float pw = std::pow(x, a);
        if (pw < kHuge && pw > kTiny) return pw * std::exp(-x) / std::tgamma(a);
    }
    return std::exp(a * std::log(x) - x - std::lgamma(a));
}

void GRATIO(float a, float x, float& ans, float& qans, int ind) {
    if (a < 0.0F || x < 0.0F || (a == 0.0F && x == 0.0F) || std::isnan(a) || std::isnan(x)) {
        ans = 2.0F;
        return;
    }
    if (x == 0.0F) {
        ans = 0.0F;
        qans = 1.0F;
        return;
    }
    if (a == 0.0F) {
        ans = 1.0F;
        qans = 0.0F;
        return;
    }
    const float acc = accuracy_for(ind);
    if (x < a + 1.0F) {
        ans = p_series(a, x, acc);
        // Q = 1 - P would lose its digits when P is close to 1 (small a).
        if (ans <= 0.9F) {
            qans = 0.5F + (0.5F - ans);
            return;
        }
    }
    qans = q_fraction(a, x, acc);
    ans = 0.5F + (0.5F - qans);
}

void GAMINV(float a, float& x, float x0, float p, float q, int& ierr) {
    x = 0.0F;
    if (a <= 0.0F) {
        ierr = -2;
        return;
    }
    if (p < 0.0F || q < 0.0F || std::fabs(p + q - 1.0F) > 5.9604645e-7F) {
        ierr = -4;
        return;
    }
    if (p <= kTiny) {
        ierr = -8;
        return;
    }
    if (q <= kTiny) {
        x = kHuge;
        ierr = -8;
        return;
    }
    float xn = x0;
    if (xn <= 0.0F) {
        if (a > 1.0F) {
            if (std::fabs(1.0F - p - q) > 2.3841858e-7F) {  // 2^-22
                std::puts(" ** Error in call to PNI from GAMINV **");
            }
            // Wilson-Hilferty from a rational approximation of the normal deviate.
            const float pp = p < 0.5F ? p : q;
            const float t = std::sqrt(-2.0F * std::log(pp));
            float z = (2.30753F + t * 0.27061F) / (1.0F + t * (0.99229F + t * 0.04481F)) - t;
            if (p >= 0.5F) z = -z;
            const float w = 1.0F - 1.0F / (9.0F * a) - z / (3.0F * std::sqrt(a));
            xn = std::max(1e-3F * a, a * w * w * w);
        } else {
            const float t = 1.0F - a * (0.253F + a * 0.12F);
            xn = p < t ? std::pow(p / t, 1.0F / a) : 1.0F - std::log1p(-(p - t) / (1.0F - t));
        }
    }
    const bool use_p = p <= 0.5F;
    for (int it = 1; it <= 20; ++it) {
        float pa = 0.0F;
        float qa = 0.0F;
        GRATIO(a, xn, pa, qa, 0);
        if (pa == 2.0F) {
            x = xn;
            ierr = -8;
            return;
        }
        const float density = DRCOMP(a, xn) / xn;
        if (density <= 0.0F) {
            x = xn;
            ierr = -8;
            return;
        }
        const float err = use_p ? pa - p : q - qa;
        // Solved when the ratio is as close to its target as single precision can tell.
        if (std::fabs(err) <= 2.0F * kEps * (use_p ? p : q)) {
            x = xn;
            ierr = it - 1;
            return;
        }
        const float u = err / density;
        const float step = u / (1.0F - 0.5F * std::min(1.0F, u * ((a - 1.0F) / xn - 1.0F)));
        const float next = xn - step;
        if (next <= 0.0F) {
            x = next;
            ierr = -7;
            return;
        }
        xn = next;
        // A step of a few units in the last place: the ratio of the complement may carry
        // an error of that size, and the iterates would only go round in it.
        if (std::fabs(step) <= 8.0F * kEps * xn) {
            x = xn;
            ierr = it;
            return;
        }
    }
    x = xn;
    ierr = -6;
}

}  // namespace vlk
