// The roughness models against the physics they stand for, on a real depth grid: a
// thickness spread s (1e15 at/cm2) at a depth shifts the energy of the particles from there
// by s times the local energy loss per areal density, which the grid's own energies give
// (the slope of the beam energy for the beam side; of the detected energy for the exit
// side, less the way out's stretching); a density spread f scales the whole energy lost
// above the point.
#include "spread/roughness_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "depth/depth_energies.h"
#include "depth/depth_grid.h"
#include "depth/stopping_lookup.h"
#include "simulation/sample_fixture.h"
#include "toolbox/constants.h"

namespace vlk {
namespace {

using namespace testing;

constexpr float kAuDensity = 5.9f;  // 1e22 at/cm3
constexpr float kSiDensity = 5.0f;

// Au (element 1) and Si (element 2), one molecule each with its atomic density.
SimSample make_sample(const std::vector<LayerDef>& layers, float alpha_deg) {
    SimSample s({kGoldDef, kSiliconDef}, layers, {.theta = 165.0f, .alpha = alpha_deg, .step = 20.0f, .inlays = 1000});
    Vlkcom& v = s.v;
    v.sample_submolecule.moldens(1, 1) = kAuDensity;
    v.sample_submolecule.moldens(2, 1) = kSiDensity;
    v.sample.rough_code.fill(0);
    v.sample.rough_model.fill(0);
    LAYERM(v, v.iong);
    EDOUT(v, v.iong);
    return s;
}

// What a model is checked against on one side of the grid at point k.
struct Grid {
    const Vlkcom& v;
    bool exit;
    float energy(int k) const { return exit ? v.depth_slab.eout_el(k, 2) : v.depth_slab.EIN(k); }
    // Areal density from the top of slab 2 to point k.
    float areal(int k) const {
        float a = 0;
        for (int j = 2; j < k; ++j) a += v.depth_slab.slab_thick(j);
        return a;
    }
    // Energy lost per areal density at k where the particle sets out: from the energies of
    // its neighbours, and on the exit side with the way out's stretching of an energy
    // difference taken off (the ratio of the stopping at the detected energy to that at
    // the start of the way out), which the models leave aside.
    float slope(int k) const {
        const DepthSlab& ds = v.depth_slab;
        const float s = (energy(k - 1) - energy(k + 1)) / (ds.slab_thick(k - 1) + ds.slab_thick(k));
        if (!exit) return s;
        const float start = v.derived_tables.recoi(2, 1) * ds.EIN(k);
        return s * SE(v, v.iong, start, k, 2) / SE(v, v.iong, energy(k), k, 2);
    }
    // Energy lost from the surface to k, as the loss at the start of the way out.
    float lost(int k) const {
        if (!exit) return energy(2) - energy(k);
        float e = 0;
        for (int j = 3; j <= k; ++j) e += slope(j) * v.depth_slab.slab_thick(j - 1);
        return e;
    }
    float variance(int k) const { return exit ? v.depth_slab.rough2(k, 2) : v.depth_slab.de_rough2(k); }
};

struct ModelCase {
    const char* name;
    int code1, code2, code3, model;
    std::function<void(Vlkcom&)> set;
    std::function<float(const Grid&, int)> spread;  // expected standard deviation, keV
};

TEST(RoughnessModels, SpreadIsTheThicknessSpreadTimesTheLocalEnergyLoss) {
    const float alpha = 20.0f * kDegToRad;
    const float theta = 165.0f * kDegToRad;
    const float T = 4000.0f;  // Si film on Au, 1e15 at/cm2
    const std::vector<ModelCase> cases = {
        {"layer roughness grows through the layer", 1, 0, 0, 1, [](Vlkcom& v) { v.sample_layer.roughpar(1, 1) = 300.0f; },
         [&](const Grid& g, int k) { return 300.0f * g.areal(k) / T * g.slope(k); }},
        {"density variation scales the loss above", 1, 0, 0, 6, [](Vlkcom& v) { v.sample_layer.roughpar(1, 1) = 0.05f; },
         [](const Grid& g, int k) { return 0.05f * g.lost(k); }},
        {"roughness by angle grows with depth", 0, 1, 0, 0,
         [](Vlkcom& v) { v.sample_layer.roughpar(2, 1) = 2.0f * kDegToRad; },
         [&](const Grid& g, int k) {
             const float a = 2.0f * kDegToRad;
             return g.areal(k) * a * std::tan(alpha + a) * g.slope(k);
         }},
        {"lateral length saturates at the amplitude", 0, 0, 1, 0,
         [](Vlkcom& v) {
             v.sample_layer.roughpar(3, 1) = 20.0f;
             v.sample_layer.roughpar(3, 2) = 300.0f;
         },
         [&](const Grid& g, int k) {
             const float x = g.areal(k) / kSiDensity;
             const float c = (std::fabs(std::tan(alpha)) + std::fabs(std::tan(theta))) / 300.0f;
             return 20.0f * kSiDensity * std::erf(x * c) * g.slope(k);
         }},
        {"interdiffusion ignores the angles", 0, 0, 1, 5,
         [](Vlkcom& v) {
             v.sample_layer.roughpar(3, 1) = 20.0f;
             v.sample_layer.roughpar(3, 2) = 300.0f;
         },
         [](const Grid& g, int k) {
             return 20.0f * kSiDensity * std::erf(g.areal(k) / kSiDensity / 300.0f) * g.slope(k);
         }},
    };
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimSample s = make_sample({{T, {0.0f, 1.0f}}, {20000.0f, {1.0f, 0.0f}}}, 20.0f);
        Vlkcom& v = s.v;
        v.sample.rough_code(1) = c.code1;
        v.sample.rough_code(2) = c.code2;
        v.sample.rough_code(3) = c.code3;
        if (c.model > 0) v.sample.rough_model(c.model) = 1;
        c.set(v);
        const DepthSlab& ds = v.depth_slab;
        const SpectrumEvaluation ev = spectrum_evaluation(v, v.iong);
        int checked = 0;
        for (bool exit : {true, false}) {
            SCOPED_TRACE(exit ? "exit side" : "beam side");
            if (c.code1 == 1) {
                if (c.model == 1) exit ? ROUGH_1(ev, 2) : DE_ROUGH_1(ev);
                else exit ? ROUGH_6(ev, 2) : DE_ROUGH_6(ev);
            } else {
                v.depth_slab.rough2.fill(0.0f);
                v.depth_slab.de_rough2.fill(0.0f);
                if (c.code2 == 1) exit ? ROUGH_2(ev, 2) : DE_ROUGH_2(ev);
                else exit ? ROUGH_3(ev, 2) : DE_ROUGH_3(ev);
            }
            const Grid g{v, exit};
            // Points inside the Si film, away from its top.
            for (int k = 6; ds.slab_layer(k + 1) == 1 && k < ds.last_point(1, 2); ++k) {
                const float want = c.spread(g, k);
                EXPECT_NEAR(std::sqrt(g.variance(k)), want, 0.03f * want + 1e-3f) << k;
                ++checked;
            }
        }
        EXPECT_GT(checked, 100);
    }
}

// Model 1 over a stack: every completed rough layer adds its whole spread, at the energy
// loss of its bottom, in quadrature to all deeper points; a layer of gamma-distributed
// thickness adds nothing to the detected energy (its thickness points carry it) but does
// to the beam energy.
TEST(RoughnessModels, LayerRoughnessAddsCompletedLayersInQuadrature) {
    SimSample s = make_sample({{200.0f, {1.0f, 0.0f}}, {1000.0f, {0.0f, 1.0f}}, {20000.0f, {0.0f, 1.0f}}}, 0.0f);
    Vlkcom& v = s.v;
    v.sample.rough_code(1) = 1;
    v.sample.rough_model(1) = 1;
    v.sample_layer.roughpar(1, 1) = 20.0f;
    v.sample_layer.roughpar(1, 2) = 100.0f;
    const DepthSlab& ds = v.depth_slab;
    int top2 = 0, top3 = 0;
    for (int k = 2; k <= ds.nslab; ++k) {
        if (ds.slab_layer(k) == 2 && top2 == 0) top2 = k;
        if (ds.slab_layer(k) == 3 && top3 == 0) top3 = k;
    }
    ASSERT_GT(top3, top2 + 10);
    for (bool gamma : {false, true}) {
        SCOPED_TRACE(gamma ? "first layer of gamma thickness" : "both layers gaussian");
        v.sample_layer.flag_gamma_thick(1) = gamma;
        ROUGH_1(spectrum_evaluation(v, v.iong), 2);
        DE_ROUGH_1(spectrum_evaluation(v, v.iong));
        for (bool exit : {true, false}) {
            const Grid g{v, exit};
            auto var = [&](int k) { return exit ? ds.rough2(k, 2) : ds.de_rough2(k); };
            // The loss of the slab above the first point of a layer stands for the
            // bottom of the layer above.
            const float first = gamma && exit ? 0.0f : 20.0f * g.slope(top2 - 1);
            EXPECT_NEAR(std::sqrt(var(top2)), first, 0.03f * first + 1e-3f);
            const float second = 100.0f * g.slope(top3 - 1);
            EXPECT_NEAR(var(top3), first * first + second * second, 0.05f * (first * first + second * second));
            EXPECT_EQ(var(top3 + 20), var(top3));  // nothing grows below the last rough layer
        }
    }
}

// Model 4: an interface's spread is whole at the interface, on both sides of it, and fades
// to nothing across the layer below it; the surface is not rough.
TEST(RoughnessModels, InterfaceSpreadIsWholeAtTheInterfaceAndFadesAway) {
    SimSample s = make_sample({{1000.0f, {0.0f, 1.0f}}, {1000.0f, {0.0f, 1.0f}}, {20000.0f, {1.0f, 0.0f}}}, 0.0f);
    Vlkcom& v = s.v;
    v.sample.rough_code(1) = 1;
    v.sample.rough_model(4) = 1;
    v.sample_layer.roughpar(1, 1) = 50.0f;  // the interface below layer 1
    ROUGH_4(spectrum_evaluation(v, v.iong), 2);
    const DepthSlab& ds = v.depth_slab;
    const Grid g{v, true};
    int top2 = 0;
    while (ds.slab_layer(++top2) != 2) {}
    int top3 = top2;
    while (ds.slab_layer(++top3) != 3) {}
    EXPECT_EQ(ds.rough2(2, 2), 0.0f);
    EXPECT_NEAR(std::sqrt(ds.rough2(top2 - 1, 2)), 50.0f * g.slope(top2 - 1), 0.05f * 50.0f * g.slope(top2 - 1));
    EXPECT_NEAR(std::sqrt(ds.rough2(top2, 2)), 50.0f * g.slope(top2), 0.03f * 50.0f * g.slope(top2));
    EXPECT_LT(std::sqrt(ds.rough2(top3 - 1, 2)), 0.05f * 50.0f * g.slope(top3 - 1));
    const int mid = (top2 + top3) / 2;
    EXPECT_NEAR(std::sqrt(ds.rough2(mid, 2)), 50.0f * g.slope(mid) * (2000.0f - g.areal(mid)) / 1000.0f,
                0.05f * 50.0f * g.slope(mid));
}

// The substrate (the last layer) has no bottom that the beam sees: in it the interface above
// stays whole (model 4) and its own spread never grows in (models 1 and 4), so that its
// thickness, which no spectrum measures, moves no point above the probed depth. Substrates of
// 20,000 and 100,000 (slabs of the same 20e15 at/cm2, the grid capped at the same point) give
// every point the same spread; faded across the substrate, the interface's spread would
// differ by up to a fifth at the cap.
TEST(RoughnessModels, TheSubstrateKeepsTheInterfaceAboveItWholeAndAddsNoSpreadOfItsOwn) {
    for (const int model : {1, 4}) {
        SCOPED_TRACE(model);
        std::vector<std::vector<float>> spread;
        int top2 = 0;
        float first_loss = 0;
        for (const float substrate : {20000.0f, 100000.0f}) {
            SimSample s = make_sample({{1000.0f, {0.0f, 1.0f}}, {substrate, {1.0f, 0.0f}}}, 0.0f);
            Vlkcom& v = s.v;
            v.sample.rough_code(1) = 1;
            v.sample.rough_model(model) = 1;
            v.sample_layer.roughpar(1, 1) = 50.0f;  // the interface below the Si film
            v.sample_layer.roughpar(1, 2) = 0.1f * substrate;  // the substrate's own
            if (model == 1) ROUGH_1(spectrum_evaluation(v, v.iong), 2);
            else ROUGH_4(spectrum_evaluation(v, v.iong), 2);
            const DepthSlab& ds = v.depth_slab;
            top2 = 0;
            while (ds.slab_layer(++top2) != 2) {}
            const Grid g{v, true};
            first_loss = model == 1 ? g.slope(top2 - 1) : g.slope(top2 + 3);
            spread.emplace_back();
            for (int k = top2; k < ds.last_point(1, 2); ++k) spread.back().push_back(std::sqrt(ds.rough2(k, 2)));
        }
        ASSERT_EQ(spread[0].size(), spread[1].size());
        ASSERT_GT(spread[0].size(), 300u);
        // The interface's whole spread where the substrate begins.
        EXPECT_NEAR(spread[0][3], 50.0f * first_loss, 0.05f * 50.0f * first_loss);
        for (std::size_t i = 0; i < spread[0].size(); ++i) {
            ASSERT_NEAR(spread[1][i], spread[0][i], 1e-5f * spread[0][i]) << i;
            if (i >= 3) {
                ASSERT_GT(spread[0][i], 0.8f * spread[0][3]) << i;
            }
        }
    }
}

}  // namespace
}  // namespace vlk
