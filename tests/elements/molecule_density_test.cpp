#include "elements/molecule_density.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "input/molecules.h"
#include "support/sample_setup.h"

namespace vlk {
namespace {

using testing::SampleState;

// Molecules from their texts, with the atomic densities of their elements (1e22 at/cm3)
// in element-list order.
void molecules(SampleState& s, const std::vector<std::string>& texts,
               const std::vector<float>& atrho) {
    s.v.sizing.nmols = static_cast<int>(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        s.v.sample_molecule.molname(static_cast<int>(i) + 1) = texts[i];
    MAKEMOLS(s.v);
    for (std::size_t e = 0; e < atrho.size(); ++e)
        s.v.sample_element.atrho(static_cast<int>(e) + 1) = atrho[e];
}

// Elements Si, O, Al, Au with atomic densities 5, 2, 6, 6.
class ThreeMolecules : public ::testing::Test {
protected:
    SampleState s{4, 3};
    void SetUp() override {
        molecules(s, {"Si 1 O 2", "Al 2 O 3 11.78", "( Si 1 O 2 ) 0.5 ( Au ) 0.5"}, {5, 2, 6, 6});
        MOL_DENSITY(s.v);
        s.v.sample.nlay = 1;
        s.v.sample_layer.atconc(1, 1) = 0.5f;
        s.v.sample_layer.atconc(2, 1) = 0.25f;
        s.v.sample_layer.atconc(3, 1) = 0.25f;
    }
};

TEST_F(ThreeMolecules, DensitiesOfSubMoleculesMoleculesAndLayers) {
    const SampleSubmolecule& sub = s.v.sample_submolecule;
    EXPECT_FLOAT_EQ(sub.moldens(1, 1), 5 / 3.0f + 2 * 2 / 3.0f);  // computed: 3
    EXPECT_FLOAT_EQ(sub.moldens(2, 1), 11.78f);                   // given
    EXPECT_FLOAT_EQ(sub.moldens(3, 2), 6.0f);
    EXPECT_FLOAT_EQ(MOLATRHO_FULL(s.v, 3), 0.5f * 3 + 0.5f * 6);
    EXPECT_FLOAT_EQ(DENS(s.v, 1), 0.5f * 3 + 0.25f * 11.78f + 0.25f * 4.5f);
    // The reference copies are the values as built.
    EXPECT_EQ(sub.moldens0(1, 1), sub.moldens(1, 1));
    EXPECT_EQ(sub.molcomp0(3, 1, 2), sub.molcomp(3, 1, 2));
    EXPECT_EQ(sub.molsubcomp0(3, 2), 0.5f);
    EXPECT_EQ(sub.molcomp0.name(), "molcomp0");
}

TEST_F(ThreeMolecules, ElementsOfALayerCollectEveryMolecule) {
    MOLLAYERM(s.v);
    const FArray<float, 2>& amnt = s.v.depth_slab.amnt;
    EXPECT_FLOAT_EQ(amnt(1, 1), 0.5f / 3 + 0.25f * 0.5f / 3);                 // Si
    EXPECT_FLOAT_EQ(amnt(2, 1), 0.5f * 2 / 3 + 0.25f * 0.6f + 0.25f * 0.5f * 2 / 3);  // O
    EXPECT_FLOAT_EQ(amnt(3, 1), 0.25f * 0.4f);                               // Al
    EXPECT_FLOAT_EQ(amnt(4, 1), 0.25f * 0.5f);                               // Au
}

TEST_F(ThreeMolecules, NormalisationsRestoreTheConstraints) {
    SampleSubmolecule& sub = s.v.sample_submolecule;
    // Stoichiometries of SiO2 moved to 0.6 + 0.6 = 1.2: divided by 1.2.
    sub.molcomp(1, 1, 1) = 0.6f;
    sub.molcomp(1, 1, 2) = 0.6f;
    NORM_MOLCOMP(s.v, 1, 1);
    EXPECT_FLOAT_EQ(sub.molcomp(1, 1, 1), 0.5f);
    EXPECT_FLOAT_EQ(sub.moldens(1, 1), 0.5f * 5 + 0.5f * 2);  // computed density follows
    // 0.2 + 0.7 = 0.9: the missing 0.1 in the reference proportions 1/3, 2/3.
    sub.molcomp(1, 1, 1) = 0.2f;
    sub.molcomp(1, 1, 2) = 0.7f;
    NORM_MOLCOMP(s.v, 1, 1);
    EXPECT_FLOAT_EQ(sub.molcomp(1, 1, 1), 0.2f + 0.1f / 3);
    EXPECT_FLOAT_EQ(sub.molcomp(1, 1, 2), 0.7f + 0.2f / 3);

    // Sub-molecule fractions -0.1 and 0.8: 0 + 0.2 * 0.5 and 0.8 + 0.2 * 0.5.
    sub.molsubcomp(3, 1) = -0.1f;
    sub.molsubcomp(3, 2) = 0.8f;
    NORM_MOLSUBCOMP(s.v, 3);
    EXPECT_FLOAT_EQ(sub.molsubcomp(3, 1), 0.1f);
    EXPECT_FLOAT_EQ(sub.molsubcomp(3, 2), 0.9f);

    // Densities stay within 0.5 to 2 times the reference.
    const float r = sub.moldens0(2, 1);
    const float moves[][2] = {{2.5f, 2}, {0.4f, 0.5f}, {1.5f, 1.5f}};
    for (const auto& m : moves) {
        sub.moldens(2, 1) = m[0] * r;
        NORM_MOLDENS(s.v, 2, 1);
        EXPECT_FLOAT_EQ(sub.moldens(2, 1), m[1] * r) << m[0];
    }
}

// The shares go to the simulation's work array; atconc, part of the fitted model, keeps the
// profile's values, so a snapshot, the written profile and the next call see them unchanged.
TEST(MOLLAYERM, InclusionsTakeTheShareOfAtomsTheirVolumeGivesAndTheModelIsUntouched) {
    struct Case {
        const char* name;
        bool sphere, is_void;
        float fvol, c1, c2;  // atconc of matrix and inclusion molecule before
        float e1, e2;        // and after
    } cases[] = {
        // 0.2 of the volume at 10, 0.8 at 5: atoms 2 : 4.
        {"material", true, false, 0.2f, 0.7f, 0.3f, 2 / 3.0f, 1 / 3.0f},
        {"void inclusions", true, true, 0.2f, 0.7f, 0.3f, 0.7f, 0.3f},
        {"no volume", true, false, 0, 0.7f, 0.3f, 0.7f, 0.3f},
        {"no inclusions", false, false, 0.2f, 0.7f, 0.3f, 0.7f, 0.3f},
        {"inclusion molecule alone", true, false, 0.5f, 0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleState s(2, 2);
        molecules(s, {"Si 5", "Au 10"}, {1, 1});
        Sample& smp = s.v.sample;
        smp.flag_sphere = c.sphere;
        smp.flag_void_incl = c.is_void;
        smp.incl_mol = c.is_void ? 0 : 2;
        smp.nlay = 1;
        s.v.sample_layer.fvol_sphere(1) = c.fvol;
        s.v.sample_layer.atconc(1, 1) = c.c1;
        s.v.sample_layer.atconc(2, 1) = c.c2;
        const FittedModel before = s.v.model();
        for (int call = 1; call <= 2; ++call) {
            MOLLAYERM(s.v);
            EXPECT_TRUE(s.v.model().sample_layer.atconc == before.sample_layer.atconc) << call;
            EXPECT_EQ(s.v.sample_layer.atconc(1, 1), c.c1);
            EXPECT_EQ(s.v.sample_layer.atconc(2, 1), c.c2);
            EXPECT_FLOAT_EQ(s.v.depth_slab.layer_atconc(1, 1), c.e1) << call;
            EXPECT_FLOAT_EQ(s.v.depth_slab.layer_atconc(2, 1), c.e2) << call;
            EXPECT_FLOAT_EQ(s.v.depth_slab.amnt(1, 1), c.e1) << call;
            EXPECT_FLOAT_EQ(s.v.depth_slab.amnt(2, 1), c.e2) << call;
        }
        EXPECT_EQ(s.v.depth_slab.inclusion_shares_on, c.sphere && !c.is_void && c.fvol > 0);
    }
}

}  // namespace
}  // namespace vlk
