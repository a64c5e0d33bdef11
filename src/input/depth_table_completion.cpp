#include "input/depth_table_completion.h"

#include <algorithm>
#include <cmath>

#include "toolbox/constants.h"
#include "toolbox/numerics.h"

namespace vlk {

namespace {

constexpr int kMaxPasses = 100000;  // ties are separated long before this

// Appends one row to a table from an outside program, just above the last energy.
void append_program_row(DepthTables& t, int g, int iel, int& n) {
    t.depth(g, iel, 1, n + 1) = t.depth(g, iel, 1, n) + 1e-4f;
    t.depth(g, iel, 3, n + 1) = t.depth(g, iel, 3, n);
    t.de_depth(g, iel, 2, n + 1) = t.de_depth(g, iel, 2, n);
    t.d_ascatt(g, iel, n + 1) = t.d_ascatt(g, iel, n);
    ++n;
}

// Continues a file table down to a quarter of the beam energy with steps of three times
// its last energy step, the columns on the line through the last two rows. A table of one
// row, or whose last energies do not fall, is left as it is.
void extend_file_table(DepthTables& t, int g, int iel, float e0, int room, int& n) {
    if (n < 2) return;
    const float s = t.depth(g, iel, 1, n) - 0.25f * e0;
    const float e_prev = t.depth(g, iel, 1, n - 1), e_last = t.depth(g, iel, 1, n);
    const float step = 3.0f * (e_prev - e_last);
    if (!(s > 0.0f) || !(step > 0.0f)) return;
    const double rows = static_cast<double>(s) / step + 0.5;
    const int add = static_cast<int>(std::min<double>(rows, std::max(room, 0)));
    const float v_prev = t.depth(g, iel, 3, n - 1), v_last = t.depth(g, iel, 3, n);
    const float b_prev = t.de_depth(g, iel, 2, n - 1), b_last = t.de_depth(g, iel, 2, n);
    for (int w = 1; w <= add; ++w) {
        const float e = e_last - static_cast<float>(w) * step;
        t.depth(g, iel, 1, n + w) = e;
        t.depth(g, iel, 3, n + w) = INTERP2PTS(e_last, v_last, e_prev, v_prev, e);
        t.de_depth(g, iel, 2, n + w) = INTERP2PTS(e_last, b_last, e_prev, b_prev, e);
    }
    n += add;
}

// A value lowered by 0.01 %; a zero (or a value the factor does not move) by 1e-4
// instead, and where that is lost in its precision to the next value below it, so that a
// run of equal zeros is separated in one pass rather than never.
float lowered(float x) {
    float y = x * 0.9999f;
    if (y == x) y = x - 1e-4f;
    if (y == x) y = std::nextafter(x, -INFINITY);
    return y;
}

// Separates equal neighbours of x(1..n): a tie with both neighbours lowers the left one by
// 0.01 % (lowered), a tie with the left one only moves it to the mean of its neighbours.
// Row n is never compared with row n - 1.
template <class At>
void separate_ties(int n, At x) {
    if (n <= 2) return;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        bool changed = false;
        for (int k = 2; k <= n - 1; ++k) {
            if (x(k) != x(k - 1)) continue;
            if (x(k - 1) == x(k + 1)) x(k - 1) = lowered(x(k - 1));
            else x(k) = (x(k - 1) + x(k + 1)) * 0.5f;
            changed = true;
        }
        if (!changed) return;
    }
}

}  // namespace

void MAKEMOREDEPTH(Vlkcom& v, int g, int iel) {
    DepthTables& t = v.depth_tables;
    int n = t.depth_npts(g, iel);
    if (n <= 0) return;
    const int rows = v.sizing.inlays + 1;
    const bool program = t.depth_mode(g, iel) == DepthMode::kProgram;
    if (program) {
        if (n < rows) append_program_row(t, g, iel, n);
    } else {
        extend_file_table(t, g, iel, v.geo_params.exp_par(exp_slot::kBeamEnergy, g), v.sizing.inlays - n, n);
    }
    t.depth_npts(g, iel) = n;
    for (int j = 1; j <= n; ++j) {
        const float fwhm = t.depth(g, iel, 3, j);
        t.depth(g, iel, 2, j) = fwhm;
        t.depth(g, iel, 3, j) = (fwhm / kFwhmPerSigma) * (fwhm / kFwhmPerSigma);
        t.de_depth(g, iel, 1, j) = std::sqrt(std::max(t.de_depth(g, iel, 2, j), 0.0f));
    }
    separate_ties(n, [&](int j) -> float& { return t.depth(g, iel, 1, j); });
    if (program) separate_ties(n, [&](int j) -> float& { return t.depth_nm(g, iel, j); });
}

}  // namespace vlk
