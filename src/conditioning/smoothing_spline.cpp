/*
 * Fits the spline by solving for the c coefficients first and then deriving a, b and d from them.
 * CFSP3D sums a five-diagonal system into Band from the rows that q_row gives, FDIAGP factorises
 * it in place and FDIAGS solves it with those factors. FDIAGS checks nothing itself, so it may run
 * only after FDIAGP has returned ier 1.
 */
#include "conditioning/smoothing_spline.h"

#include <cmath>
#include <vector>

namespace vlk {

namespace {

using Index = std::size_t;
Index at(int i) { return static_cast<Index>(i); }

// The five diagonals of a band matrix with 1-based rows, filled entry by entry.
struct Band {
    int m;
    std::vector<float> e, f, d, g, h;
    explicit Band(int order)
        : m(order), e(at(order)), f(at(order)), d(at(order)), g(at(order)), h(at(order)) {}
    // Adds to what the cell already holds, so T and Q G Q can be summed term by term; a column
    // more than two away from the row is dropped silently.
    void add(int row, int col, float value) {
        switch (col - row) {
            case -2: e[at(row - 1)] += value; break;
            case -1: f[at(row - 1)] += value; break;
            case 0: d[at(row - 1)] += value; break;
            case 1: g[at(row - 1)] += value; break;
            case 2: h[at(row - 1)] += value; break;
            default: break;
        }
    }
};

// Row k of the second-difference operator Q on 0..n: its entries at columns col[0..cnt).
struct QRow {
    int cnt = 0;
    int col[3] = {0, 0, 0};
    float val[3] = {0, 0, 0};
};

// An interior row gives the change of slope at knot k: steps 1 and 2 give the entries 1, -1.5 and
// 0.5, which sum to 0. An end row has a single neighbouring interval and so two entries. The steps
// must be nonzero, because they are divided by.
QRow q_row(int k, int n, std::span<const float> hstep) {
    QRow r;
    if (k == 0) {
        const float inv = 1.0f / hstep[0];
        r = {2, {0, 1, 0}, {-inv, inv, 0}};
    } else if (k == n) {
        const float inv = 1.0f / hstep[at(n - 1)];
        r = {2, {n - 1, n, 0}, {inv, -inv, 0}};
    } else {
        const float l = 1.0f / hstep[at(k - 1)];
        const float u = 1.0f / hstep[at(k)];
        r = {3, {k - 1, k, k + 1}, {l, -(l + u), u}};
    }
    return r;
}

float apply_q(const QRow& r, std::span<const float> v) {
    float s = 0.0f;
    for (int t = 0; t < r.cnt; ++t) s += r.val[t] * v[at(r.col[t])];
    return s;
}

}  // namespace

bool MACHPD(float x) { return 1.0f < x; }

void FDIAGP(int m, std::span<float> e, std::span<float> f, std::span<float> d,
            std::span<float> g, std::span<float> h, int& ier) {
    if (m < 4) {
        ier = -1;
        return;
    }
    // Halves eps until 1 + eps rounds to 1. In IEEE single precision that is 2^-24, so tol becomes
    // 2^-21, about 4.8e-7.
    float eps = 1.0f;
    while (MACHPD(1.0f + eps)) eps *= 0.5f;
    const float tol = 4.0f * (2.0f * eps);
    // These cells lie outside the matrix; zeroing them keeps them out of row_sum.
    e[0] = e[1] = f[0] = 0.0f;
    g[at(m - 1)] = h[at(m - 2)] = h[at(m - 1)] = 0.0f;
    for (int i = 1; i <= m; ++i) {
        const Index r = at(i - 1);
        const float row_sum = std::abs(e[r]) + std::abs(f[r]) + std::abs(d[r]) +
                              std::abs(g[r]) + std::abs(h[r]);
        if (row_sum == 0.0f) {
            ier = 0;
            return;
        }
        if (i == 1) {
            // d stays
        } else if (i == 2) {
            d[r] = d[r] - f[r] * g[r - 1];
        } else {
            // f is updated first because the pivot on the next line needs its new value.
            f[r] = f[r] - e[r] * g[r - 2];
            d[r] = d[r] - e[r] * h[r - 2] - f[r] * g[r - 1];
        }
        // row_sum was taken before elimination changed this row, so the test compares the pivot
        // with the size of the original row.
        if (std::abs(d[r]) / row_sum <= tol) {
            ier = 0;
            return;
        }
        // The upper factor gets a unit diagonal: g and h are divided by the pivot, which itself
        // stays in d.
        if (i == 1) {
            g[r] = g[r] / d[r];
            h[r] = h[r] / d[r];
        } else {
            if (i < m) g[r] = (g[r] - f[r] * h[r - 1]) / d[r];
            if (i < m - 1) h[r] = h[r] / d[r];
        }
    }
    ier = 1;
}

void FDIAGS(int m, std::span<const float> e, std::span<const float> f, std::span<const float> d,
            std::span<const float> g, std::span<const float> h, std::span<const float> rhs,
            std::span<float> x) {
    // Forward: z into x.
    x[0] = rhs[0] / d[0];
    x[1] = (rhs[1] - f[1] * x[0]) / d[1];
    for (int i = 3; i <= m; ++i) {
        const Index r = at(i - 1);
        x[r] = (rhs[r] - f[r] * x[r - 1] - e[r] * x[r - 2]) / d[r];
    }
    // Back.
    x[at(m - 2)] = x[at(m - 2)] - g[at(m - 2)] * x[at(m - 1)];
    // With a unit diagonal in the upper factor no division is needed, and the last unknown was
    // final after the forward pass.
    for (int i = m - 2; i >= 1; --i) {
        const Index r = at(i - 1);
        x[r] = x[r] - g[r] * x[r + 1] - h[r] * x[r + 2];
    }
}

void CFSP3D(int n, std::span<const float> x, std::span<const float> y, std::span<const float> w,
            float alpha, float beta, std::span<float> a, std::span<float> b, std::span<float> c,
            std::span<float> d, int& ier) {
    if (n - 1 < 4) {
        ier = -1;
        return;
    }
    std::vector<float> hs(at(n)), G(at(n + 1));
    for (int i = 0; i < n; ++i) hs[at(i)] = x[at(i + 1)] - x[at(i)];
    for (int i = 0; i <= n; ++i) G[at(i)] = 6.0f / w[at(i)];

    // Rows 1..n-1 of T + Q G Q acting on c_0..c_n; c_0 = c_1 - (alpha/2) h_0 and
    // c_n = c_{n-1} + (beta/2) h_{n-1} fold the end columns into their neighbours.
    const int m = n - 1;
    Band band(m);
    std::vector<float> rhs(at(m));
    // Follows from 6 d_0 = alpha: with alpha 6 and h_0 1 the shift is -3, so c_0 = c_1 - 3 and d_0
    // = 3 / 3 = 1.
    const float c0_shift = -(alpha / 2.0f) * hs[0];
    const float cn_shift = (beta / 2.0f) * hs[at(n - 1)];
    auto add = [&](int row, int col, float value) {
        if (col == 0) {
            band.add(row, 1, value);
            rhs[at(row - 1)] -= value * c0_shift;
        } else if (col == n) {
            band.add(row, n - 1, value);
            rhs[at(row - 1)] -= value * cn_shift;
        } else {
            band.add(row, col, value);
        }
    };
    for (int i = 1; i <= m; ++i) {
        add(i, i - 1, hs[at(i - 1)]);
        add(i, i, 2.0f * (hs[at(i - 1)] + hs[at(i)]));
        add(i, i + 1, hs[at(i)]);
        rhs[at(i - 1)] += 3.0f * apply_q(q_row(i, n, hs), y);
    }
    for (int k = 0; k <= n; ++k) {
        const QRow r = q_row(k, n, hs);
        for (int s = 0; s < r.cnt; ++s) {
            const int row = r.col[s];
            // Rows 0 and n have no equation, since c_0 and c_n come from the shifts.
            if (row < 1 || row > m) continue;
            for (int t = 0; t < r.cnt; ++t) add(row, r.col[t], r.val[s] * G[at(k)] * r.val[t]);
        }
    }

    int fier = 0;
    FDIAGP(m, band.e, band.f, band.d, band.g, band.h, fier);
    if (fier != 1) {
        ier = 1;
        return;
    }
    FDIAGS(m, band.e, band.f, band.d, band.g, band.h, rhs, c.subspan(1, at(m)));
    c[0] = c[1] + c0_shift;
    c[at(n)] = c[at(n - 1)] + cn_shift;
    // apply_q reads c_0 and c_n for the end rows, so both must be set before this loop.
    for (int i = 0; i <= n; ++i) a[at(i)] = y[at(i)] - (G[at(i)] / 3.0f) * apply_q(q_row(i, n, hs), c);
    for (int i = 0; i < n; ++i) {
        const float hi = hs[at(i)];
        // This slope makes the cubic reach a_{i+1} at the end of its interval.
        b[at(i)] = (a[at(i + 1)] - a[at(i)]) / hi - hi * (2.0f * c[at(i)] + c[at(i + 1)]) / 3.0f;
        d[at(i)] = (c[at(i + 1)] - c[at(i)]) / (3.0f * hi);
    }
    ier = 0;
}

}  // namespace vlk
