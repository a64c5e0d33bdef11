#include "toolbox/numerics.h"

#include <cmath>
#include <limits>

namespace vlk {

namespace {

// Straight line through knots i and i+1 (1-based) of the table at xv.
float interpolate_interval(std::span<const float> x, std::span<const float> y, float xv,
                           int i) {
    return y[i - 1] + (xv - x[i - 1]) * (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
}

}  // namespace

float INTERP_XINCREASE_BOTTOMUP(std::span<const float> x, std::span<const float> y, float xv,
                                int& pos, int n, int& flag) {
    if (x[0] > xv) {
        flag = -1;
        return y[0];
    }
    if (xv > x[n - 1]) {
        flag = 1;
        return y[n - 1];
    }
    flag = 0;
    if (n == 1) return y[0];
    // A remembered interval above the value, or one outside the table, would miss it.
    int i = (pos >= 1 && pos <= n - 1 && x[pos - 1] <= xv) ? pos : 1;
    for (; i <= n - 1; ++i) {
        if (x[i - 1] <= xv && xv <= x[i]) {
            pos = i;
            return interpolate_interval(x, y, xv, i);
        }
    }
    return 0.0f;  // only for a table that is not increasing, or a NaN value
}

float INTERP_XDECREASE_BOTTOMUP(std::span<const float> x, std::span<const float> y, float xv,
                                int& pos, int n, int& flag) {
    if (xv > x[0]) {
        flag = -1;
        return y[0];
    }
    if (xv < x[n - 1]) {
        flag = 1;
        return y[n - 1];
    }
    flag = 0;
    if (n == 1) return y[0];
    int i = (pos >= 1 && pos <= n - 1 && x[pos - 1] >= xv) ? pos : 1;
    for (; i <= n - 1; ++i) {
        if (x[i - 1] >= xv && xv >= x[i]) {
            pos = i;
            return interpolate_interval(x, y, xv, i);
        }
    }
    return 0.0f;  // only for a table that is not decreasing, or a NaN value
}

float INTERP2PTS(float x1, float y1, float x2, float y2, float x) {
    return y1 + ((y2 - y1) / (x2 - x1)) * (x - x1);
}

void LINREG(std::span<const float> x, std::span<const float> y, int n, float& slope,
            float& intercept) {
    float sx = 0.0f;
    float sy = 0.0f;
    float sxy = 0.0f;
    float sxx = 0.0f;
    for (int i = 0; i < n; ++i) {
        sx += x[i];
        sy += y[i];
        sxy += x[i] * y[i];
        sxx += x[i] * x[i];
    }
    const float fn = static_cast<float>(n);
    const float mx = sx / fn;
    const float my = sy / fn;
    slope = (sxy / fn - mx * my) / (sxx / fn - mx * mx);
    intercept = my - mx * slope;
}

void NUMBER(int n, char& ch) { ch = static_cast<char>('0' + n); }

void SHELL(int n, std::span<const float> key, std::span<int> idx) {
    auto k = [&](int j) { return key[idx[j - 1] - 1]; };  // key of the j-th entry, 1-based
    int h = 1;
    while (h <= n) h = 3 * h + 1;
    // From the largest gap not above n down to 1; n <= 1 leaves nothing to do.
    for (h /= 3; h >= 1; h /= 3) {
        for (int i = h + 1; i <= n; ++i) {
            const int v = idx[i - 1];
            const float kv = key[v - 1];
            int j = i;
            while (j > h && k(j - h) > kv) {
                idx[j - 1] = idx[j - h - 1];
                j -= h;
            }
            idx[j - 1] = v;
        }
    }
}

float ERF(float x) {
    // Coefficients of the polynomial in t, innermost (highest power) first.
    static constexpr float kCoef[] = {.17087276f, -.82215226f, 1.4885159f,
                                      -1.135204f, .27886808f,  -.18628806f,
                                      .09678418f, .37409195f,  1.0000237f};
    const float z = std::fabs(x);
    const float t = 1.0f / (1.0f + 0.5f * z);
    float poly = kCoef[0];
    for (int k = 1; k < 9; ++k) poly = kCoef[k] + t * poly;
    float e = t * std::exp(-z * z - 1.2655122f + t * poly);  // erfc(|x|)
    if (x < 0.0f) e = 2.0f - e;
    return 1.0f - e;
}

namespace {

// Solves the natural-spline system for c(1..m), m = n - 1: symmetric tridiagonal with
// diagonal 2 (h(k-1) + h(k)) and off-diagonal h(k) between rows k and k + 1, h(k) the knot
// spacing. Factorised as L D L^T; the factor l(k) is kept in b(k), k = 1 .. m-1, and the
// pivot d(k) in d(k), k = 1 .. m, so nothing is allocated. Returns false when a pivot is
// negative or too small against the scale of its row.
bool solve_spline_system(int n, std::span<const float> x, std::span<const float> y,
                         std::span<float> b, std::span<float> c, std::span<float> d) {
    const int m = n - 1;
    const float tol = 4.0f * std::numeric_limits<float>::epsilon();
    auto h = [&](int k) { return x[k + 1] - x[k]; };
    for (int k = 1; k <= m; ++k) {
        c[k] = 3.0f * ((y[k + 1] - y[k]) / h(k) - (y[k] - y[k - 1]) / h(k - 1));
    }
    for (int k = 1; k <= m; ++k) {
        const float diag = 2.0f * (h(k - 1) + h(k));
        float s = std::fabs(diag);
        float pivot = diag;
        if (k > 1) {
            s += std::fabs(h(k - 1));
            pivot = diag - h(k - 1) * b[k - 1];
        }
        if (k < m) s += std::fabs(h(k));
        if (s == 0.0f || pivot < 0.0f || std::fabs(pivot) / s <= tol) return false;
        d[k] = pivot;
        if (k < m) b[k] = h(k) / pivot;
    }
    for (int k = 2; k <= m; ++k) c[k] = c[k] - b[k - 1] * c[k - 1];
    for (int k = 1; k <= m; ++k) c[k] = c[k] / d[k];
    for (int k = m - 1; k >= 1; --k) c[k] = c[k] - b[k] * c[k + 1];
    return true;
}

}  // namespace

void ISPL2D(int n, std::span<const float> x, std::span<const float> y, int mode,
            std::span<float> b, std::span<float> c, std::span<float> d, int& ierr) {
    if (n < 3) {
        ierr = -1;
        return;
    }
    for (int i = 0; i < n; ++i) {
        if (x[i + 1] <= x[i]) {
            ierr = -3;
            return;
        }
    }
    if (mode != 1 && mode != 2) {
        ierr = -5;
        return;
    }
    if (n - 1 < 3) {
        ierr = -1;
        return;
    }
    if (!solve_spline_system(n, x, y, b, c, d)) {
        ierr = 1;
        return;
    }
    c[0] = 0.0f;
    c[n] = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float h = x[i + 1] - x[i];
        b[i] = (y[i + 1] - y[i]) / h - (h / 3.0f) * (2.0f * c[i] + c[i + 1]);
        d[i] = (c[i + 1] - c[i]) / (3.0f * h);
    }
    ierr = 0;
}

}  // namespace vlk
