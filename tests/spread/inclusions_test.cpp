// Inclusions: the chord statistics against direct integration over their chord
// distributions, the effective densities of a layer with inclusions, and the sphere term on
// a depth grid (where it starts, what it carries below, and its growth with the radius as
// a Poisson number of chords gives it).
#include "spread/inclusions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "depth/depth_energies.h"
#include "depth/depth_grid.h"
#include "simulation/sample_fixture.h"
#include "toolbox/constants.h"

namespace vlk {
namespace {

using namespace testing;

// Mean and variance of f(u) for u uniform on [0, 1], by Simpson's rule.
struct UniformMoments {
    double mean, variance;
};
UniformMoments uniform_moments(const std::function<double(double)>& f) {
    constexpr int n = 20000;
    double s1 = 0, s2 = 0;
    for (int i = 0; i <= n; ++i) {
        const double w = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
        const double x = f(static_cast<double>(i) / n);
        s1 += w * x;
        s2 += w * x * x;
    }
    s1 /= 3.0 * n;
    s2 /= 3.0 * n;
    return {s1, s2 - s1 * s1};
}

TEST(InclusionChords, MatchTheirChordDistributions) {
    const double R = 7.0, H = 30.0;
    const double pi = 3.14159265358979;
    // Sphere crossed from all directions: chord density l / (2 R^2) on [0, 2R], drawn as
    // l = 2R sqrt(u).
    const UniformMoments sphere = uniform_moments([&](double u) { return 2.0 * R * std::sqrt(u); });
    Vlkcom v;
    v.sample.incl_radius = static_cast<float>(R);
    EXPECT_NEAR(A_V_SPHERE(v), 1.0 / sphere.mean, 1e-5 / sphere.mean);
    EXPECT_NEAR(LMED2_SPHERE(v), sphere.mean * sphere.mean, 1e-4 * sphere.mean * sphere.mean);
    EXPECT_NEAR(LSIG2_SPHERE(v), sphere.variance, 1e-3 * sphere.variance);

    // Cylinder across its axis: the chord between two uniform points of the rim's circle,
    // 2R sin(t/2) with t uniform on [0, pi]; along the axis, its height.
    const UniformMoments rim = uniform_moments([&](double u) { return 2.0 * R * std::sin(0.5 * pi * u); });
    const float r = static_cast<float>(R), h = static_cast<float>(H);
    EXPECT_NEAR(cylinder_mean_chord(r, h, 0.0f), rim.mean, 1e-5 * rim.mean);
    EXPECT_NEAR(cylinder_chord_variance(r, h, 0.0f), rim.variance, 1e-4 * rim.variance);
    EXPECT_EQ(cylinder_mean_chord(r, h, 0.5f * kPi), h);
    EXPECT_EQ(cylinder_chord_variance(r, h, 0.5f * kPi), 0.0f);
    // The general form runs into both limits.
    for (float phi : {1e-4f, 1e-3f}) {
        EXPECT_NEAR(cylinder_mean_chord(r, h, phi), rim.mean, 2e-3 * rim.mean) << phi;
        EXPECT_NEAR(cylinder_chord_variance(r, h, phi), rim.variance, 2e-3 * rim.variance) << phi;
        EXPECT_NEAR(cylinder_mean_chord(r, h, 0.5f * kPi - phi), H, 5e-3 * H) << phi;
        EXPECT_NEAR(cylinder_chord_variance(r, h, 0.5f * kPi - phi), 0.0, 2e-3 * rim.variance) << phi;
    }
    // Angles from the normal fold into elevations of 0..pi/2 on either side of it.
    EXPECT_FLOAT_EQ(fold_to_elevation(0.3f), 0.5f * kPi - 0.3f);
    EXPECT_FLOAT_EQ(fold_to_elevation(-0.3f), 0.5f * kPi - 0.3f);
}

// Au (molecule and element 1) and Si (2); the layers give the atomic fractions.
SimSample inclusion_sample(const std::vector<LayerDef>& layers) {
    SimSample s({kGoldDef, kSiliconDef}, layers, {.step = 20.0f, .inlays = 1000});
    Vlkcom& v = s.v;
    v.sample_submolecule.moldens(1, 1) = 5.9f;
    v.sample_submolecule.moldens(2, 1) = 5.0f;
    v.sample.flag_sphere = true;
    v.sample.incl_mol = 1;
    v.sample.incl_radius = 5.0f;
    v.sample.incl_k = 1.0f;
    return s;
}

TEST(InclusionDensity, IsTheVolumeMixOfMatrixAndInclusions) {
    SimSample s = inclusion_sample({{100.0f, {0.2f, 0.8f}}, {100.0f, {1.0f, 0.0f}}, {100.0f, {0.0f, 1.0f}}});
    Vlkcom& v = s.v;
    SampleLayer& sl = v.sample_layer;
    sl.fvol_sphere(1) = 0.2f;
    sl.fvol_sphere(2) = 0.4f;
    sl.fvol_sphere(3) = 0.3f;
    // Gold spheres: the matrix is the silicon alone; a layer of gold alone has no matrix.
    EXPECT_NEAR(DENS_VOID(v, 1), 0.8f * 5.0f + 0.2f * 5.9f, 1e-5f);
    EXPECT_NEAR(DENS_VOID(v, 2), 0.4f * 5.9f, 1e-5f);
    // Voids take their share of the whole layer.
    v.sample.incl_mol = 0;
    v.sample.flag_void_incl = true;
    EXPECT_NEAR(DENS_VOID(v, 3), 0.7f * 5.0f, 1e-5f);
}

// Si, Si with gold spheres, Si, on Au: no term above the spheres, the last term carried
// unchanged below them, the variance proportional to the radius and to the organisation
// factor at a fixed volume fraction.
TEST(SphereTerm, StartsAtTheSpheresAndCarriesBelow) {
    SimSample s = inclusion_sample(
        {{500.0f, {0.0f, 1.0f}}, {1000.0f, {0.1f, 0.9f}}, {1000.0f, {0.0f, 1.0f}}, {20000.0f, {1.0f, 0.0f}}});
    Vlkcom& v = s.v;
    v.sample_layer.fvol_sphere(2) = 0.1f;
    LAYERM(v, v.iong);
    EDOUT(v, v.iong);
    const DepthSlab& ds = v.depth_slab;
    auto term = [&](float radius, float k) {
        v.sample.incl_radius = radius;
        v.sample.incl_k = k;
        v.depth_slab.rough2.fill(0.0f);
        ROUGH_SPHERE(spectrum_evaluation(v, v.iong), 2);
    };
    term(5.0f, 1.0f);
    int top2 = 0, top3 = 0;
    for (int k = 2; k <= ds.nslab; ++k) {
        if (ds.slab_layer(k) == 2 && top2 == 0) top2 = k;
        if (ds.slab_layer(k) == 3 && top3 == 0) top3 = k;
    }
    ASSERT_LT(top3 + 20, ds.last_point(1, 2));
    for (int k = 1; k < top2; ++k) EXPECT_EQ(ds.rough2(k, 2), 0.0f) << k;
    EXPECT_GT(ds.rough2(top2, 2), 0.0f);
    EXPECT_GT(ds.rough2(top3 - 1, 2), ds.rough2(top2 + 1, 2));  // grows with the depth
    for (int k = top3; k <= top3 + 20; ++k) EXPECT_EQ(ds.rough2(k, 2), ds.rough2(top3 - 1, 2)) << k;
    const float deep = ds.rough2(top3 - 1, 2);
    term(10.0f, 1.0f);
    EXPECT_NEAR(ds.rough2(top3 - 1, 2), 2.0f * deep, 1e-5f * deep);
    term(5.0f, 3.0f);
    EXPECT_NEAR(ds.rough2(top3 - 1, 2), 3.0f * deep, 1e-5f * deep);
}

}  // namespace
}  // namespace vlk
