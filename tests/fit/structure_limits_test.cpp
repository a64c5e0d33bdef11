// Limits of the layer structure, against clamps worked out by hand: the layer count and
// thicknesses, the depth windows of the molecules (splits, shrinks, removals), the
// concentration ranges, the exclusive molecules, the roughness parameters, and the check of
// the constraints after a fit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fit/structure_limits.h"
#include "support/sample_setup.h"

namespace vlk {
namespace {

constexpr float kNoLimit = 1e32f;

// A sample of two molecules (1 and 2) and the given layers, without any limit until a test
// sets one; molecule 1 has the fractions `first` (molecule 2 the rest).
struct Layers {
    std::unique_ptr<Vlkcom> state;
    Vlkcom& v;

    Layers(const std::vector<float>& thick, const std::vector<float>& first, int nmols = 2)
        : state(std::make_unique<Vlkcom>(std::make_unique<testing::FakePlatform>())), v(*state) {
        testing::size_sample(v, {1, 2, 2, nmols}, false, true);
        Sample& s = v.sample;
        s.nlay = static_cast<int>(thick.size());
        s.layer_limit = v.run_constants.maxlay;
        s.thick_min = 0;
        s.thick_max = kNoLimit;
        v.run_options.fit_nlayers = 1;
        for (int m = 1; m <= nmols; ++m) {
            v.sample_molecule.mindepth(m) = 0;
            v.sample_molecule.maxdepth(m) = kNoLimit;
            v.sample_molecule.minconc(m) = 0;
            v.sample_molecule.maxconc(m) = 1;
        }
        for (int j = 1; j <= s.nlay; ++j) {
            v.sample_layer.thick(j) = thick[static_cast<std::size_t>(j - 1)];
            conc(1, j) = first[static_cast<std::size_t>(j - 1)];
            conc(2, j) = 1 - conc(1, j);
        }
    }

    float& conc(int m, int j) { return v.sample_layer.atconc(m, j); }
    void window(int m, float lo, float hi) {
        Sample& s = v.sample;
        v.sample_molecule.mol_depth_list(++s.n_mol_depth) = m;
        v.sample_molecule.mindepth(m) = lo;
        v.sample_molecule.maxdepth(m) = hi;
        s.depth_window_max = kNoLimit;  // the other molecule has no window
    }
    void range(int m, float lo, float hi) {
        v.sample_molecule.mol_conc_list(++v.sample.n_mol_conc) = m;
        v.sample_molecule.minconc(m) = lo;
        v.sample_molecule.maxconc(m) = hi;
    }
    std::vector<float> thicknesses() const {
        std::vector<float> t;
        for (int j = 1; j <= v.sample.nlay; ++j) t.push_back(v.sample_layer.thick(j));
        return t;
    }
    std::vector<float> fractions(int m) const {
        std::vector<float> f;
        for (int j = 1; j <= v.sample.nlay; ++j) f.push_back(v.sample_layer.atconc(m, j));
        return f;
    }
};

TEST(Limit, TooManyLayersDropTheThinnestFirstOfEqualOnesAndALastOneSimplyGoes) {
    Layers s({50, 20, 30, 20, 40, 60, 10}, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f});
    s.v.sample.layer_limit = 5;
    LIMIT(s.v);
    EXPECT_EQ(s.thicknesses(), (std::vector<float>{50, 30, 20, 40, 60}));
    EXPECT_EQ(s.fractions(1), (std::vector<float>{0.1f, 0.3f, 0.4f, 0.5f, 0.6f}));
    // Nothing to limit: the cumulative depths follow the thicknesses all the same.
    EXPECT_EQ(s.v.sample_layer.thick_int(5), 200.0f);
}

TEST(Limit, ThicknessRangeAndTheBottomLayer) {
    struct Case {
        bool substrate;
        std::vector<float> want;
    };
    for (const Case& c : {Case{false, {10, 100, 50, 100}}, Case{true, {10, 100, 50, 250}}}) {
        Layers s({5, 150, 50, 300}, {0.5f, 0.5f, 0.5f, 0.5f});
        s.v.sample.thick_min = 10;
        s.v.sample.thick_max = 100;
        s.v.sample.flag_mol_s = c.substrate;
        s.v.sample.mol_s = 2;
        s.v.sample.last_thick_min = 200;
        s.v.sample.last_thick_max = 250;
        LIMIT(s.v);
        EXPECT_EQ(s.thicknesses(), c.want) << c.substrate;
        EXPECT_EQ(s.conc(2, 4), c.substrate ? 1.0f : 0.5f);
    }
}

// A window [200, 600] in layers 0-300, 300-900 and 900-1500: with the layer count fitted
// and room to grow, the window's edges cut layers 1 and 2; otherwise the molecule leaves
// the layers it only partly covers. Below the window it goes in every case.
TEST(Limit, MoleculeWindowSplitsLayersAtItsEdgesOrLeavesThem) {
    struct Case {
        int fit_nlayers;
        std::vector<float> thick, first;
    };
    for (const Case& c : {Case{1, {200, 100, 300, 300, 600}, {0, 0.5f, 0.5f, 0, 0}},
                          Case{0, {300, 600, 600}, {0, 0, 0}}}) {
        Layers s({300, 600, 600}, {0.5f, 0.5f, 0.5f});
        s.v.sample.thick_min = 10;
        s.v.run_options.fit_nlayers = c.fit_nlayers;
        s.window(1, 200, 600);
        LIMIT(s.v);
        EXPECT_EQ(s.thicknesses(), c.thick) << c.fit_nlayers;
        EXPECT_EQ(s.fractions(1), c.first) << c.fit_nlayers;
        // Layers that lost the molecule are renormalised, the others kept.
        for (int j = 1; j <= s.v.sample.nlay; ++j) EXPECT_FLOAT_EQ(s.conc(1, j) + s.conc(2, j), 1.0f);
        float depth = 0;
        for (int j = 1; j <= s.v.sample.nlay; ++j) {
            depth += s.v.sample_layer.thick(j);
            EXPECT_EQ(s.v.sample_layer.thick_int(j), depth);
        }
    }
}

TEST(Limit, EdgeCloserThanTheThinnestLayerShrinksOrRemovesInsteadOfSplitting) {
    // Lower edge 5 above the bottom of layer 2: the layer shrinks to the edge, and the next
    // layer, which then starts at the edge, loses the molecule.
    Layers s({300, 600, 600}, {0.5f, 0.5f, 0.5f});
    s.v.sample.thick_min = 10;
    s.window(1, 0, 895);
    LIMIT(s.v);
    EXPECT_EQ(s.thicknesses(), (std::vector<float>{300, 595, 600}));
    EXPECT_EQ(s.fractions(1), (std::vector<float>{0.5f, 0.5f, 0}));
    // Upper edge 5 below the top of layer 2: the layer loses the molecule.
    Layers u({300, 600}, {0.5f, 0.5f});
    u.v.sample.thick_min = 10;
    u.window(1, 305, kNoLimit);
    LIMIT(u.v);
    EXPECT_EQ(u.thicknesses(), (std::vector<float>{300, 600}));
    EXPECT_EQ(u.fractions(1), (std::vector<float>{0, 0}));
}

TEST(Limit, LayersBelowTheDeepestWindowEdgeGo) {
    // Every molecule ends at 600: layer 2 ends there, so layer 3 holds nothing. (Reading "at
    // or below" as a number no greater than 600 would keep layer 1 only.)
    Layers s({300, 300, 600}, {0.5f, 0.5f, 0.5f});
    s.window(1, 0, 600);
    s.window(2, 0, 600);
    s.v.sample.depth_window_max = 600;
    LIMIT(s.v);
    EXPECT_EQ(s.thicknesses(), (std::vector<float>{300, 300}));
}

TEST(Limit, OneLayerRemainsWhenEveryLayerIsEmpty) {
    Layers s({0, 0}, {0.5f, 0.5f});
    s.window(1, 0, kNoLimit);
    LIMIT(s.v);
    EXPECT_EQ(s.v.sample.nlay, 1);
}

TEST(LimitAmntLay, ExcessGoesToMoleculesWithRoomThenTheLayerIsRenormalised) {
    struct Case {
        float max1, max2, first;
        float want1, want2;
    };
    for (const Case c : {Case{0.5f, 1, 0.7f, 0.5f, 0.5f},
                         // Molecule 2 takes 0.1 of the 0.2: the rest is renormalised away.
                         Case{0.5f, 0.4f, 0.7f, 0.5f / 0.9f, 0.4f / 0.9f},
                         Case{1, 1, 0.7f, 0.7f, 0.3f}}) {
        Layers s({100}, {c.first});
        s.range(1, 0, c.max1);
        s.range(2, 0, c.max2);
        LIMIT_AMNT_LAY(s.v, 1, 0, 100);
        EXPECT_FLOAT_EQ(s.conc(1, 1), c.want1) << c.max1 << " " << c.max2;
        EXPECT_FLOAT_EQ(s.conc(2, 1), c.want2) << c.max1 << " " << c.max2;
    }
}

TEST(LimitAmntLay, NothingLeftGivesEqualShares) {
    // Molecule 1 may not be present, and molecule 2's window does not hold the layer: no
    // molecule can take the excess and the total left is 0.
    Layers s({100}, {1});
    s.range(1, 0, 0);
    s.v.sample_molecule.mindepth(2) = 1000;
    LIMIT_AMNT_LAY(s.v, 1, 0, 100);
    EXPECT_FLOAT_EQ(s.conc(1, 1), 0.5f);
    EXPECT_FLOAT_EQ(s.conc(2, 1), 0.5f);
}

TEST(LimitAmntDelta, ExclusiveMoleculeMakesItsLayerPureInsideItsWindowAndLeavesOutside) {
    Layers s({100, 500, 100}, {0.3f, 0.3f, 0.3f});
    Sample& sm = s.v.sample;
    s.v.sample_molecule.mol_d_list(++sm.n_mol_d) = 1;
    s.v.sample_molecule.maxdepth(1) = 500;
    s.conc(2, 3) = 0;          // layer 3 holds molecule 1 only, outside its window
    s.v.sample_molecule.mindepth(2) = 600;
    for (int j = 1; j <= 3; ++j) LIMIT_AMNT_DELTA(s.v, j);
    EXPECT_EQ(s.fractions(1), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(s.fractions(2), (std::vector<float>{0, 1, 1}));
}

// Whether the grid search may try a little of molecule 1 in layer 2 of three (300e15
// at/cm2 each): it may exactly where LIMIT keeps it there.
TEST(MoleculeMayEnter, WhereLimitKeepsALittleOfIt) {
    struct Case {
        const char* what;
        int layer;
        bool may;
    };
    for (const Case c : {Case{"no rule", 2, true}, Case{"the substrate's layer", 3, false},
                         Case{"above its window", 1, false}, Case{"inside its window", 2, true},
                         Case{"a layer of an exclusive molecule", 2, false},
                         Case{"an exclusive molecule itself", 2, false}, Case{"the formula molecule", 2, false}}) {
        Layers s({300, 300, 300}, {0, 0, 0});
        const std::string what = c.what;
        if (what == "the substrate's layer") {
            s.v.sample.flag_mol_s = true;
            s.v.sample.mol_s = 2;
            s.v.sample.last_thick_max = kNoLimit;
        }
        if (what == "above its window" || what == "inside its window") s.window(1, 300, 600);
        if (what == "a layer of an exclusive molecule") s.v.sample_molecule.mol_d_list(++s.v.sample.n_mol_d) = 2;
        if (what == "an exclusive molecule itself") s.v.sample_molecule.mol_d_list(++s.v.sample.n_mol_d) = 1;
        if (what == "the formula molecule") s.v.sample.formula_mol = 1;
        LIMIT(s.v);
        EXPECT_EQ(molecule_may_enter(s.v, 1, c.layer), c.may) << c.what;
        s.conc(1, c.layer) = 0.001f;
        s.conc(2, c.layer) = 0.999f;
        LIMIT(s.v);
        EXPECT_EQ(s.conc(1, c.layer) > 0 && s.conc(1, c.layer) < 0.01f, c.may) << c.what;
    }
}

TEST(LimitRough, ClampsOnlyFittedParameters) {
    Layers s({100, 100}, {0.5f, 0.5f});
    SampleLayer& sl = s.v.sample_layer;
    s.v.sample.rough_code.fill(1);
    sl.roughpar_fit.fill(1);
    sl.flag_gamma_thick(2) = true;
    struct Case {
        int ipar, ilay;
        float value, want;
    };
    for (const Case c : {Case{1, 1, 70, 50}, Case{1, 2, 70, 70}, Case{1, 1, -3, 0},
                         Case{2, 5, -0.1f, 0}, Case{3, 1, -1, 0}, Case{3, 2, 0.05f, 0.1f},
                         Case{3, 2, 0.5f, 0.5f}}) {
        const int at = c.ipar == 1 ? c.ilay : (c.ipar == 2 ? 1 : c.ilay);
        sl.roughpar(c.ipar, at) = c.value;
        LIMITROUGH(s.v, c.ipar, c.ilay);
        EXPECT_FLOAT_EQ(sl.roughpar(c.ipar, at), c.want) << c.ipar << " " << c.ilay << " " << c.value;
    }
    sl.roughpar_fit(1, 1) = 0;
    sl.roughpar(1, 1) = 70;
    LIMITROUGH(s.v, 1, 1);
    EXPECT_EQ(sl.roughpar(1, 1), 70.0f);
}

TEST(Constra, FlagsAMoleculeOutsideItsWindowOrOutsideItsRange) {
    Layers s({300, 300}, {0.4f, 0});
    s.window(1, 0, 300);
    s.range(1, 0.2f, 0.6f);
    EXPECT_FALSE(CONSTRA(s.v));
    EXPECT_FALSE(s.v.fit_flags.flag_constraint);
    s.conc(1, 2) = 0.1f;  // below the window
    EXPECT_TRUE(CONSTRA(s.v));
    EXPECT_TRUE(s.v.fit_flags.flag_constraint);
    s.conc(1, 2) = 0;
    s.conc(1, 1) = 0.7f;  // above its range inside the window
    EXPECT_TRUE(CONSTRA(s.v));
}

}  // namespace
}  // namespace vlk
