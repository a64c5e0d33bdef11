#include "dscatt/ds_grid.h"

#include <algorithm>
#include <cmath>

#include "platform/run_stop.h"
#include "toolbox/constants.h"

namespace vlk {

namespace {

constexpr int kCycle = 8;  // placement cycle of the directions in a large ring
constexpr int kMaxRings = 127;  // rings of the largest grid (69 for 5000 directions)
constexpr int kMinDirections = 100;  // the fewest directions of a grid, the numeric "ds" form's least
constexpr double kTwoPi = 2.0 * 3.14159265358979323846;

// Polar angles of the directions of every ring from the ring areas `area` and lower edges
// `edge`. A ring's directions lie at the middles of kCycle equal-area bands of the ring (of
// n bands when the ring holds fewer directions), in the order 0 4 2 6 1 5 3 7 so that
// neighbours in azimuth lie in bands far apart: the ring's polar extent is sampled evenly.
// The path across a layer grows as 1/|cos| of the polar angle, steeply near the surface
// plane: a ring's directions all near its middle (the ring about 90 degrees: all within a
// hundredth of its area of the plane) would give every direction of a band some degrees wide
// the path of the plane itself.
void place_polar_angles(DsWork& w, const float* area, const float* edge) {
    static constexpr int kBandOrder[kCycle] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int i = 1; i <= w.nc; ++i) {
        const float a = area[i];
        const float lower = static_cast<float>(kTwoPi) * (1.0f - std::cos(edge[i - 1]));
        const int n = w.ring_n(i);
        const int bands = std::clamp(n, 1, kCycle);
        for (int j = w.np_c_cum(i - 1) + 1; j <= w.np_c_cum(i); ++j) {
            const int r = (j - w.np_c_cum(i - 1) - 1) % bands;
            const int band = bands == kCycle ? kBandOrder[r] : r;
            const float x = lower + a * (static_cast<float>(band) + 0.5f) / static_cast<float>(bands);
            float t = std::acos(std::clamp(1.0f - x / static_cast<float>(kTwoPi), -1.0f, 1.0f));
            // No direction exactly in the surface plane.
            if (t == kPi / 2.0f) t += ((j + 2) / 2) % 2 == 0 ? 1e-5f : -1e-5f;
            w.theta(j) = t;
        }
    }
}

}  // namespace

int ds_ring_count(int np) {
    const int n = std::clamp(np, kMinDirections, kDsMaxDirections);
    return 2 * static_cast<int>((std::sqrt(static_cast<float>(n)) + 3.0f) * 0.5f) - 3;
}

void ANGLES_DS_INI(DsWork& w, int np_in, bool grazing) {
    const int np = std::clamp(np_in, kMinDirections, kDsMaxDirections);
    w.np = np;
    for (int j = 1; j <= np; ++j) w.wdir(j) = 1.0f;
    const int nc = ds_ring_count(np);
    w.nc = nc;
    const int m = nc / 2;
    const float four_pi = 4.0f * kPi;
    w.ring_edge(0) = 0.0f;
    w.ring_edge(nc) = kPi;
    w.ring_area(0) = 0.0f;

    float c = 0;
    int s1 = 0;
    for (int i = 1; i <= nc; ++i) {
        const float a = static_cast<float>(kTwoPi) *
                            (1.0f - std::cos(static_cast<float>(i) * kPi / static_cast<float>(nc))) - c;
        c += a;
        int n = static_cast<int>(a * static_cast<float>(np) / four_pi + 0.5f);
        if (i == m || i == m + 2) n &= ~1;
        w.ring_n(i) = n;
        if (i != m + 1) s1 += n;
    }
    w.ring_n(m + 1) = np - s1;

    c = 0;
    for (int i = 1; i <= nc; ++i) {
        w.ring_area(i) = static_cast<float>(w.ring_n(i)) * four_pi / static_cast<float>(np);
        c += w.ring_area(i);
        if (i < nc) w.ring_edge(i) = std::acos(std::clamp(1.0f - c / static_cast<float>(kTwoPi), -1.0f, 1.0f));
    }
    w.np_c_cum(0) = 0;
    for (int i = 1; i <= nc; ++i) w.np_c_cum(i) = w.np_c_cum(i - 1) + w.ring_n(i);
    if (w.np_c_cum(nc) != np || w.ring_n(m + 1) < 0) fatal("np.ne.np_c_cum(nc)");

    for (int j = 1; j <= np; ++j) w.wring(j) = 1.0f;
    if (grazing) {
        w.mid_width = w.ring_edge(m + 1) - w.ring_edge(m);
        int s2 = 0;
        // h(i): the directions ring i gives up (negative for the receiving rings).
        int h[kMaxRings + 1] = {};
        for (int i = 1; i <= nc; ++i) {
            const int n = w.ring_n(i);
            if (i <= m - 1) h[i] = n > 2 ? static_cast<int>(static_cast<float>(n) / 2.0f) : 0;
            if (i >= m + 3) h[i] = static_cast<int>(static_cast<float>(n) / 2.0f);
            s2 += h[i];
        }
        if (m >= 1) h[m] = -2 * (s2 / 8);
        h[m + 2] = -2 * (s2 / 8);
        h[m + 1] = -(s2 - 4 * (s2 / 8));
        for (int i = 1; i <= nc; ++i) {
            const int n = w.ring_n(i);
            const int n2 = n - h[i];
            w.ring_n(i) = n2;
            w.np_c_cum(i) = w.np_c_cum(i - 1) + n2;
            for (int j = w.np_c_cum(i - 1) + 1; j <= w.np_c_cum(i); ++j)
                w.wring(j) = static_cast<float>(n) / static_cast<float>(n2);
        }
    }

    place_polar_angles(w, &w.ring_area(0), &w.ring_edge(0));

    for (int i = 1; i <= nc; ++i) {
        const int n = w.ring_n(i);
        const float phi0 = i == m + 1 ? 0.0f : static_cast<float>(i - 1) / static_cast<float>(nc) * kPi / 2.0f;
        for (int k = 0; k < n; ++k) {
            float p = static_cast<float>(kTwoPi) * static_cast<float>(k) / static_cast<float>(n) + phi0;
            if (p > static_cast<float>(kTwoPi)) p -= static_cast<float>(kTwoPi);
            w.phi(w.np_c_cum(i - 1) + 1 + k) = p;
        }
    }
}

void ANGLES_DS_INI_GRAZING(DsWork& w, float width) {
    const int nc = w.nc;
    const int m0 = nc / 2 + 1;
    const float four_pi = 4.0f * kPi;
    const float tp = static_cast<float>(kTwoPi);
    const float a_mid = tp * ((1.0f - std::cos((kPi + width) / 2.0f)) - (1.0f - std::cos((kPi - width) / 2.0f)));
    const float f = (four_pi - a_mid) / (four_pi - w.ring_area(m0));
    float area[kMaxRings + 1];
    float edge[kMaxRings + 1];
    area[0] = 0.0f;
    for (int i = 1; i <= nc; ++i) area[i] = i == m0 ? a_mid : f * w.ring_area(i);
    for (int i = 1; i <= nc; ++i) {
        const float wd = i == m0 ? a_mid / w.ring_area(m0) : f;
        for (int j = w.np_c_cum(i - 1) + 1; j <= w.np_c_cum(i); ++j) w.wdir(j) = wd;
    }
    float c = 0;
    edge[0] = 0.0f;
    edge[nc] = kPi;
    for (int i = 1; i < nc; ++i) {
        c += area[i];
        edge[i] = std::acos(std::clamp(1.0f - c / tp, -1.0f, 1.0f));
    }
    for (int i = 0; i <= nc; ++i) w.ring_edge(i) = edge[i];
    place_polar_angles(w, area, edge);
}

}  // namespace vlk
