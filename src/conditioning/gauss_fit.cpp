/*
 * Fits a peak with separate left and right widths on a straight background to a range of channels.
 * FITG fills the window, estimates starting values and repeats SGRIDLS until the misfit settles;
 * SGRIDLS searches along one parameter at a time, judging each trial by FCHISQ. The parameters are
 * background constant, background slope per point, centre, left sigma, right sigma and height.
 * Window arrays count from 1.
 */
#include "conditioning/gauss_fit.h"

#include <algorithm>
#include <cmath>

namespace vlk {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

constexpr float kHalfWidth = 1.17741f;  // sqrt(2 ln 2): half width at half maximum per sigma

}  // namespace

float FCHISQ(GaussParams& p, const GaussWindow& win) {
    // The limits are written back into the caller's p, so a search step that goes too far
    // continues from the limit. The centre stays within two win.w of its start.
    p[3] = std::max(p[3], 0.2f);
    p[4] = std::max(p[4], 0.2f);
    p[2] = std::clamp(p[2], win.xs - 2.0f * win.w, win.xs + 2.0f * win.w);
    float sum = 0.0f;
    for (int k = 1; k <= win.m; ++k) {
        const float x = win.X[at(k)];
        const float sig = x <= p[2] ? p[3] : p[4];
        const float dx = x - p[2];
        const float f = p[0] + static_cast<float>(k) * p[1] +
                        p[5] * std::exp(-(dx * dx) / (2.0f * sig * sig));
        const float r = f - win.Y[at(k)];
        sum += r * r / win.V[at(k)];
    }
    return sum / static_cast<float>(std::max(win.m, 1));
}

void SGRIDLS(GaussParams& p, GaussParams& delta, const GaussWindow& win, float& chi2) {
    constexpr int kMaxSteps = 10000;
    for (std::size_t j = 0; j < 6; ++j) {
        const GaussParams saved = p;
        const float chi_a = FCHISQ(p, win);
        p[j] += delta[j];
        const float chi_b = FCHISQ(p, win);
        float c = 0, best = 0, previous = 0;
        if (!(chi_b < chi_a)) {
            c = -delta[j];
            p[j] = saved[j];
            best = chi_a;
            previous = chi_b;
        } else {
            c = delta[j];
            best = chi_b;
            previous = chi_a;
        }
        float b = p[j];
        float chi_c = best;
        int g = 0;
        while (g < kMaxSteps) {
            ++g;
            // Every fifth step doubles the stride, so a distant minimum is reached in few
            // evaluations.
            if (g % 5 == 0) c *= 2.0f;
            p[j] = b + c;
            chi_c = FCHISQ(p, win);
            if (!(chi_c < best)) break;
            b = p[j];
            previous = best;
            best = chi_c;
        }
        // An equal misfit, as when a limit holds the parameter in place, would make the divisor
        // below zero; the last good value is taken instead.
        if (chi_c != best) {
            // Steps back from the overshoot to the minimum of a parabola through the last three
            // misfits, exact for equal strides: 5, 1, 3 give 1 / (4 / 2 + 1) + 0.5 = 0.83 of a
            // stride.
            c = c * (1.0f / ((previous - best) / (chi_c - best) + 1.0f) + 0.5f);
            p[j] = p[j] - c;
        } else {
            p[j] = b;
        }
        // Adapts the next call's step to the distance walked: one step quarters it, four keep it,
        // eight double it.
        delta[j] = 0.25f * static_cast<float>(g) * delta[j];
        if (chi_a < FCHISQ(p, win)) p = saved;
    }
    chi2 = FCHISQ(p, win);
}

void FITG(std::span<const float> y, int L, int U, float& pos, float& sigL, float& sigR, float s,
          float w, GaussWindow& win) {
    const int m = U - L + 1;
    const int points = static_cast<int>(y.size());
    // On this return pos, sigL and sigR keep the caller's values.
    if (m < 3 || L < 1 || U > points) return;
    if (win.X.size() < at(m + 1)) {
        win.X.resize(at(m + 1));
        win.Y.resize(at(m + 1));
        win.V.resize(at(m + 1));
    }
    win.m = m;
    win.w = w;
    win.xs = pos;
    for (int k = 1; k <= m; ++k) {
        win.Y[at(k)] = s * y[at(L + k - 2)];
        win.X[at(k)] = static_cast<float>(L + k - 1);
        win.V[at(k)] = 1.0f / std::sqrt(std::abs(win.Y[at(k)]) + 1.0f);
    }
    const auto& Y = win.Y;
    const auto& X = win.X;
    float p0 = 0, p1 = 0;
    const float ye = (Y[at(m - 2)] + Y[at(m - 1)] + Y[at(m)]) / 3.0f;
    if (m >= 4) {
        const float ys = (Y[1] + Y[2] + Y[3]) / 3.0f;
        // The end means belong to points 2 and m - 1, hence m - 3 steps: for m = 11 and means 2
        // and 10 the slope is 1 and p0 is 0.
        p1 = (ye - ys) / static_cast<float>(m - 3);
        p0 = ye - static_cast<float>(m - 1) * p1;
    } else {
        p0 = ye;
    }
    auto above = [&](int k) { return Y[at(k)] - p0 - static_cast<float>(k) * p1; };
    float A = above(1);
    for (int k = 2; k <= m; ++k) A = std::max(A, above(k));
    // The first point at or above the starting centre (the last point when none is).
    int i1 = m;
    for (int k = 1; k <= m; ++k) {
        if (X[at(k)] >= win.xs) {
            i1 = k;
            break;
        }
    }
    if (i1 >= 3) {
        sigL = 3.0f;
        for (int k = i1 - 2; k >= 1; --k) {
            if (above(k) <= A / 2.0f) {
                // With the centre at 20 and half height reached at channel 12, sigL starts at 7.5
                // / 1.17741 = 6.37.
                sigL = (win.xs - 0.5f - X[at(k)]) / kHalfWidth;
                break;
            }
        }
    }
    if (i1 + 1 < m) {
        sigR = 3.0f;
        for (int k = i1 + 2; k <= m; ++k) {
            if (above(k) <= A / 2.0f) {
                sigR = (X[at(k)] + 0.5f - win.xs) / kHalfWidth;
                break;
            }
        }
    }
    if (sigL <= 3.0f) sigL = 3.0f;
    if (sigR <= 3.0f) sigR = 3.0f;
    GaussParams p{p0, p1, win.xs, sigL, sigR, A};
    GaussParams delta;
    delta[0] = std::max(A / 20.0f, 0.1f * p0);
    delta[1] = std::max(delta[0] / static_cast<float>(m), 0.1f * p1);
    delta[2] = 0.2f;
    delta[3] = 0.1f * sigL;
    delta[4] = 0.1f * sigR;
    delta[5] = 0.1f * A;
    float before = FCHISQ(p, win);
    float chi2 = before;
    for (int call = 1; call <= 100; ++call) {
        SGRIDLS(p, delta, win, chi2);
        // Ends when a call changes the misfit by less than 1 %; the negated test also stops on a
        // value that is not a number.
        if (!(std::abs(before - chi2) >= 0.01f * before)) break;
        before = chi2;
    }
    // Returns the mean of the two-sided curve, which lies towards the wider side: centre 20 with
    // sigmas 3 and 5 gives 21.6.
    pos = p[2] + 0.7978845f * (p[4] - p[3]);
    sigL = p[3];
    sigR = p[4];
}

}  // namespace vlk
