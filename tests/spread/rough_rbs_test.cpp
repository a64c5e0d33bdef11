// The bundled RBS measurement with a rough gold layer: the gold signal's back edge (from
// the bottom of the layer) broadens by the thickness spread times the energy loss there,
// its front edge (from the surface) stays as it was, and the gold counts stay where they
// were.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "depth/stopping_lookup.h"
#include "support/objective_sample.h"
#include "control/spectrum_selection.h"

namespace vlk {
namespace {

const std::string kStructure = "1 100000\n3\nAu\n0 0\n0 0\nSiO2\n0 0\n0 0\nSi\n0 0\nS\n";
const std::string kRoughLine = "rough\n1 0 0\n0 0\n0 0\n0 0\n";
constexpr float kThick = 600.0f;  // 1e15 at/cm2 of gold
constexpr float kSpread = 60.0f;  // its thickness spread

struct Edge {
    float variance;  // keV^2, of the edge's slope
    float channel;   // its centre
};

struct GoldSignal {
    std::vector<float> y;  // channel c at y[c]
    float gain = 0;
    float epsilon_bottom = 0;  // keV per 1e15 at/cm2 at the bottom of the gold

    // Second moment of the rising (back) or falling (front) slope around the half height.
    Edge edge(bool back) const {
        float top = 0;
        for (float x : y) top = std::max(top, x);
        int half = 0;
        const int n = static_cast<int>(y.size());
        if (back) {
            while (y[static_cast<std::size_t>(half)] < 0.5f * top) ++half;
        } else {
            half = n - 1;
            while (y[static_cast<std::size_t>(half)] < 0.5f * top) --half;
        }
        double w = 0, m1 = 0, m2 = 0;
        for (int c = std::max(half - 40, 1); c <= std::min(half + 40, n - 1); ++c) {
            const double d = (back ? 1 : -1) * (y[static_cast<std::size_t>(c)] - y[static_cast<std::size_t>(c - 1)]);
            if (d <= 0) continue;
            w += d;
            m1 += d * (c - 0.5);
            m2 += d * (c - 0.5) * (c - 0.5);
        }
        const double mean = m1 / w;
        return {static_cast<float>((m2 / w - mean * mean) * gain * gain), static_cast<float>(mean)};
    }
    double area() const {
        double a = 0;
        for (float x : y) a += x;
        return a;
    }
};

GoldSignal gold(const std::string& structure, const std::string& profile) {
    testing::ObjectiveSample s("rbs", "ausio2si", {{"ausio2si.str", structure}, {"vlk.prf", profile}});
    Vlkcom& v = s.v;
    select_spectrum(v, 1);
    int au = 0;
    for (int e = 1; e <= v.sizing.nels; ++e)
        if (v.sample_element.el_name(e).starts_with("Au")) au = e;
    GoldSignal g;
    const int n = v.geometry_setup.nch(1);
    for (int c = 0; c <= n; ++c) g.y.push_back(c == 0 ? 0.0f : v.partial_spectra.partial(au, c, 1));
    g.gain = v.geo_params.exp_par(exp_slot::kGain, 1);
    const DepthSlab& ds = v.depth_slab;
    int k = 2;
    while (ds.slab_layer(k) == 1) ++k;
    g.epsilon_bottom = EPSIL(v, v.iong, k - 1, au);
    return g;
}

TEST(RoughGoldOnRbsExample, BackEdgeBroadensByThicknessSpreadTimesStopping) {
    const std::string t = std::to_string(kThick);
    const GoldSignal smooth = gold(kStructure, "3\n" + t + " 1 0 0\n6500 0 1 0\n20000 0 0 1\n");
    const GoldSignal rough =
        gold(kStructure + kRoughLine, "3\n" + t + " 1 0 0 " + std::to_string(kSpread) + "\n6500 0 1 0 0\n20000 0 0 1 0\n");
    const Edge back0 = smooth.edge(true), back1 = rough.edge(true);
    const Edge front0 = smooth.edge(false), front1 = rough.edge(false);
    ASSERT_GT(front0.channel - back0.channel, 40.0f);  // the edges stand apart
    const float added = smooth.epsilon_bottom * kSpread;
    EXPECT_GT(added * added, 2.0f * back0.variance);  // a broadening well above the edge's own
    EXPECT_NEAR(back1.variance - back0.variance, added * added, 0.15f * added * added);
    EXPECT_NEAR(front1.variance, front0.variance, 0.03f * front0.variance);
    EXPECT_NEAR(rough.area(), smooth.area(), 0.005 * smooth.area());
}

}  // namespace
}  // namespace vlk
