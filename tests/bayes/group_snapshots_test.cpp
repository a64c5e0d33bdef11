// Proposals and group snapshots of the Markov chain on the bundled Au/SiO2/Si sample: a
// group saved, moved by its proposal and reverted is the state before, bit for bit; the
// proposals keep their values within their clamps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "bayes/chain_sample.h"
#include "bayes/group_snapshots.h"
#include "bayes/proposals.h"
#include "datamodel/general_angles.h"
#include "datamodel/sample_arrays.h"
#include "fit/snapshots.h"
#include "support/line7_takes.h"

namespace vlk {
namespace {

using testing::joined;

using testing::ChainSample;

// Switches on the fit of the given slots of spectrum 1 and gives each a step of 1 % of its value
// plus 0.01. The added 0.01 keeps the step above zero for a slot whose value is 0, which could not
// move otherwise. The indices run (slot, spectrum) in geo_params but (spectrum, slot) in sl_par.
void fit_slots(Vlkcom& v, std::initializer_list<int> slots) {
    for (const int k : slots) {
        v.geo_params.fit_par(k, 1) = true;
        v.mcmc_steps.sl_par(1, k) = 0.01f * std::abs(v.geo_params.exp_par(k, 1)) + 0.01f;
    }
}

// One group of parameters: prepare runs before the state is saved, so its switches and steps
// belong to the state that must come back; propose and revert are the pair under test.
struct GroupCase {
    const char* name;
    std::function<void(Vlkcom&)> prepare, propose, revert;
};

// Every group runs on a fresh sample, so the switches of one case do not reach the next. The order
// matters: prepare, set the figures, save, copy, propose, spoil the figure, revert, compare.
TEST(GroupSnapshots, ProposalThenRevertGivesTheStateBackBitForBit) {
    const GroupCase cases[] = {
        {"layer",
         [](Vlkcom& v) {
             v.run_options.fit_thickness = v.run_options.fit_composition = 1;
             for (int l = 1; l <= v.sample.nlay; ++l) {
                 v.mcmc_steps.sl_thick(l) = 0.2f * v.sample_layer.thick(l);
                 for (int m = 1; m <= v.sizing.nmols; ++m) v.mcmc_steps.sl_atconc(m, l) = 0.1f;
             }
         },
         [](Vlkcom& v) { SL_SUB_LAYER(v, 2, 2); },
         [](Vlkcom& v) {
             // A layer move can change both the thickness and the concentrations, and each has its
             // own revert, so undoing the move takes both calls.
             REVERT_THICK(v);
             REVERT_MOLAMNT(v);
         }},
        {"slots 1 to 5", [](Vlkcom& v) { fit_slots(v, {1, 2, 4}); }, [](Vlkcom& v) { SL_SUB_PAR_IONG_1(v, 1); },
         [](Vlkcom& v) { REVERT_PAR_IONG_1(v, 1); }},
        {"slots 6 to 11", [](Vlkcom& v) { fit_slots(v, {6, 7, 8}); }, [](Vlkcom& v) { SL_SUB_PAR_IONG_2(v, 1); },
         [](Vlkcom& v) { REVERT_PAR_IONG_2(v, 1); }},
        {"correlated calibration", [](Vlkcom& v) { fit_slots(v, {1, 2, 6}); },
         [](Vlkcom& v) { SL_SUB_PAR_IONG_CORR(v, 1); }, [](Vlkcom& v) { REVERT_PAR_IONG_CORR(v, 1); }},
        {"stoichiometry",
         [](Vlkcom& v) {
             // Entry 1 of the fit list names molecule 2 and two of its elements. The proposal is
             // called with the list entry, the revert with the molecule number, hence the 1 in one
             // call and the 2 in the other.
             MoleculeFitList& fl = v.molecule_fit_list;
             fl.nfitcomp = 1;
             fl.fitcomp_mol(1) = 2;  // SiO2
             fl.fitcomp_n(1, 1) = 2;
             fl.fitcomp_el(1, 1, 1) = 1;
             fl.fitcomp_el(1, 1, 2) = 2;
             v.mcmc_steps.sl_molcomp(2, 1, 1) = v.mcmc_steps.sl_molcomp(2, 1, 2) = 0.1f;
         },
         [](Vlkcom& v) { SL_SUB_MOLCOMP(v, 1, 1); }, [](Vlkcom& v) { REVERT_MOLCOMP(v, 2, 1); }},
        {"density",
         [](Vlkcom& v) {
             // As with the stoichiometry, the proposal takes the list entry 1 and the revert the
             // molecule 2 that it names. The step is a tenth of the density itself.
             MoleculeFitList& fl = v.molecule_fit_list;
             fl.nfitdens = 1;
             fl.fitdens_mol(1) = 2;
             fl.fitdens_n(1) = 1;
             fl.fitdens_sub(1, 1) = 1;
             v.mcmc_steps.sl_moldens(2, 1) = 0.1f * v.sample_submolecule.moldens(2, 1);
         },
         [](Vlkcom& v) { SL_SUB_MOLDENS(v, 1); }, [](Vlkcom& v) { REVERT_MOLDENS(v, 2); }},
        {"roughness",
         [](Vlkcom& v) {
             // Each layer gets a fitted roughness of a tenth of its thickness and a step of half
             // that roughness, so the proposal has something to move in any layer.
             v.sample.roughness_on = true;
             v.sample.rough_code(1) = 1;
             v.sample.rough_slots(1) = v.sample.nlay;
             for (int l = 1; l <= v.sample.nlay; ++l) {
                 v.sample_layer.roughpar(1, l) = 0.1f * v.sample_layer.thick(l);
                 v.sample_layer.roughpar_fit(1, l) = 1;
                 v.mcmc_steps.sl_roughpar(1, l) = 0.05f * v.sample_layer.thick(l);
             }
         },
         [](Vlkcom& v) { SL_SUB_ROUGHPAR(v); }, [](Vlkcom& v) { REVERT_ROUGHPAR(v); }},
        {"stopping coefficients",
         [](Vlkcom& v) {
             // All eight coefficients get a value and a step, though the proposal is asked for
             // number 3 alone; the revert takes no number. Value and reference are both 1, well
             // inside the band from 0.001 to 1000.
             v.stopping_fit.stop_fit_index = 1;
             for (int d = 1; d <= 8; ++d) {
                 v.stopping_fit.xmcoeffx(d) = v.fitted_tables.mcoeff_fit(d) = 1.0f;
                 v.mcmc_steps.sl_mcoeff(1, d) = 0.1f;
             }
         },
         [](Vlkcom& v) { SL_SUB_MCOEFF(v, 3); }, [](Vlkcom& v) { REVERT_MCOEFF(v); }},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        ChainSample sample;
        Vlkcom& v = sample.v;
        c.prepare(v);
        for (int g = 1; g <= v.sizing.ngeom(1); ++g) v.spectrum_set.chig(g) = 5.0f;
        SAVE(v);
        // A full copy, independent of what SAVE keeps, so the revert is compared with something
        // that the snapshot code does not write.
        const Vlkcom before = v;
        c.propose(v);
        EXPECT_TRUE(v.chain.move_made);
        // Without a real change, a revert that does nothing would pass the comparisons below.
        EXPECT_FALSE(v.model() == before.model());
        v.spectrum_set.chig(1) = 1e6f;  // the figure of the rejected state
        c.revert(v);
        // On failure the message lists the sample arrays that still differ, which points to the
        // array the revert left out.
        EXPECT_TRUE(v.model() == before.model()) << joined(changed_sample_arrays(before, v));
        EXPECT_TRUE(v.mcmc_steps == before.mcmc_steps);
        EXPECT_TRUE(v.spectrum_set.chig == before.spectrum_set.chig);
    }
}


// The example's spectrum read as a general geometry at its coplanar end (incidence 10,
// scattering 160, exit 30): the chain's proposal of slots 6 to 11 moves the three angles one
// after the other, each held where the three form a set-up, and the revert puts back the
// kept three, which form one together though not with the rejected ones.
TEST(GroupSnapshots, GeneralGeometryAnglesAtTheCoplanarEndComeBackBitForBit) {
    ChainSample sample;
    Vlkcom& v = sample.v;
    GeoParams& gp = v.geo_params;
    const float deg = v.run_constants.pi / 180.0f;
    v.geometry_setup.geometry(1) = 3;
    // The detector lies 180 - 160 = 20 degrees off the reversed beam, and the beam 10 degrees off
    // the normal, so the exit angle can only be between 10 and 30. The start sits on the upper
    // limit, where a change of one angle can easily leave the three without a common set-up.
    gp.exp_par(exp_slot::kIncidenceAngle, 1) = 10 * deg;
    gp.exp_par(exp_slot::kScatteringAngle, 1) = 160 * deg;
    gp.exp_par(exp_slot::kExitAngle, 1) = 30 * deg;
    for (const int k : {exp_slot::kScatteringAngle, exp_slot::kIncidenceAngle, exp_slot::kExitAngle}) {
        gp.fit_par(k, 1) = true;
        v.mcmc_steps.sl_par(1, k) = 2 * deg;
    }
    // At the limit itself float rounding can put the exit angle slightly outside, so the check
    // below allows a small share of pi.
    const float rounding = v.run_constants.pi * kAngleRoundingShare;
    SAVE(v);
    int moved = 0;
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        v.spectrum_set.chig(1) = 5.0f;
        // The group is saved anew in each round. As each round also ends in a revert, all 40
        // proposals start from the same coplanar state.
        SAVE_PAR_IONG_2(v, 1);
        const FittedModel before = v.model();
        SL_SUB_PAR_IONG_2(v, 1);
        const float alpha = gp.exp_par(exp_slot::kIncidenceAngle, 1), theta = gp.exp_par(exp_slot::kScatteringAngle, 1);
        ASSERT_LE(size_miss(gp.exp_par(exp_slot::kExitAngle, 1), general_exit_sizes(alpha, theta, v.run_constants.pi)),
                  rounding);
        moved += !(v.model() == before);
        v.spectrum_set.chig(1) = 1e6f;
        REVERT_PAR_IONG_2(v, 1);
        ASSERT_TRUE(v.model() == before) << gp.exp_par(exp_slot::kIncidenceAngle, 1) / deg << " "
                                         << gp.exp_par(exp_slot::kScatteringAngle, 1) / deg << " "
                                         << gp.exp_par(exp_slot::kExitAngle, 1) / deg;
    }
    // A proposal may be held where it started, so not every round need move; more than 30 of 40
    // must, or the reverts would prove little.
    EXPECT_GT(moved, 30);
}

// The example's spectrum read as IBM and Cornell set-ups 0.1 degrees short of edges that
// line 7 refuses (IBM 79.9 170: exit 90 and a crossing into transmission under the sample's
// substrate; 88 179 and Cornell 89.9 170: incidence 90; IBM 5 179.9: scattering 180; and the
// mirror image of the first): the chain's proposals of slots 6 to 11, each accepted, walk the
// angles with steps of 2 degrees, and every state, written to two decimals, is one line 7
// takes; a rejected proposal's revert gives the state back bit for bit.
TEST(GroupSnapshots, IbmAndCornellAnglesNearTheEdgesLine7RefusesStayWithinThem) {
    struct Case {
        int geometry;
        float incidence, scattering;
    };
    // In the first case the exit angle is 180 - 170 + 79.9 = 89.9 degrees, just short of 90. The
    // second case has both signs turned, so limits that hold for positive angles only would show
    // up here.
    const Case cases[] = {{1, 79.9f, 170}, {1, -79.9f, -170}, {1, 88, 179}, {2, 89.9f, 170}, {1, 5, 179.9f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.geometry << ": " << c.incidence << " " << c.scattering);
        ChainSample sample;
        Vlkcom& v = sample.v;
        GeoParams& gp = v.geo_params;
        const float deg = v.run_constants.pi / 180.0f;
        v.geometry_setup.geometry(1) = c.geometry;
        gp.exp_par(exp_slot::kIncidenceAngle, 1) = c.incidence * deg;
        gp.exp_par(exp_slot::kScatteringAngle, 1) = c.scattering * deg;
        for (const int k : {exp_slot::kScatteringAngle, exp_slot::kIncidenceAngle}) {
            gp.fit_par(k, 1) = true;
            v.mcmc_steps.sl_par(1, k) = 2 * deg;
        }
        // The rules are fixed before the walk starts, so each state is judged by the set-up the
        // spectrum was read with.
        const Line7Rules rules{.geometry = c.geometry,
                               .transmission = v.geometry_setup.trans_geo_read(1),
                               .backscattering = true};
        ASSERT_FALSE(rules.transmission);
        SAVE(v);
        int moved = 0;
        for (int i = 0; i < 60; ++i) {
            SCOPED_TRACE(i);
            v.spectrum_set.chig(1) = 5.0f;
            SAVE_PAR_IONG_2(v, 1);
            const FittedModel before = v.model();
            SL_SUB_PAR_IONG_2(v, 1);
            const double alpha = gp.exp_par(exp_slot::kIncidenceAngle, 1) / deg;
            const double theta = gp.exp_par(exp_slot::kScatteringAngle, 1) / deg;
            ASSERT_TRUE(testing::line7_takes_written(rules, alpha, theta, 0)) << alpha << " " << theta;
            moved += !(v.model() == before);
            // Rounds 0 and 1 are kept, round 2 is reverted, and so on: 40 of the 60 carry the walk
            // on. Because the group is saved at the start of each round, a revert leads back to
            // the last accepted state, not to the first.
            if (i % 3 != 2) continue;  // accepted
            v.spectrum_set.chig(1) = 1e6f;
            REVERT_PAR_IONG_2(v, 1);
            ASSERT_TRUE(v.model() == before);
        }
        EXPECT_GT(moved, 30);
    }
}

TEST(Proposals, StoppingCoefficientStaysWithinAFactorOfAThousandOfItsReference) {
    // A negative reference keeps the band on its own side of zero.
    for (const float x : {2.0f, -2.0f}) {
        SCOPED_TRACE(x);
        ChainSample sample;
        Vlkcom& v = sample.v;
        v.stopping_fit.stop_fit_index = 1;
        v.stopping_fit.xmcoeffx(5) = v.fitted_tables.mcoeff_fit(5) = x;
        // The step is far wider than the band, which ends at 2000 in size, so nearly every
        // proposal overshoots and lands on a limit; 200 tries are ample to meet both.
        v.mcmc_steps.sl_mcoeff(1, 5) = 1e5f;
        // For 2 the band runs from 0.002 to 2000, for -2 from -2000 to -0.002. The division gives
        // the lower end only for a positive reference, so min and max sort the two.
        const float lo = std::min(x / 1000, 1000 * x), hi = std::max(x / 1000, 1000 * x);
        bool at_lo = false, at_hi = false;
        for (int i = 0; i < 200; ++i) {
            SL_SUB_MCOEFF(v, 5);
            const float c = v.fitted_tables.mcoeff_fit(5);
            ASSERT_GE(c, lo);
            ASSERT_LE(c, hi);
            // The comparison is exact, so the clamp must give the very float values of x / 1000
            // and 1000 * x.
            at_lo = at_lo || c == lo;
            at_hi = at_hi || c == hi;
        }
        EXPECT_TRUE(at_lo && at_hi);
    }
}

TEST(Proposals, LayerMoveKeepsTheThicknessAboveTheSmallestAndTheConcentrationsNormalised) {
    ChainSample sample;
    Vlkcom& v = sample.v;
    v.run_options.fit_thickness = v.run_options.fit_composition = 1;
    const int nmols = v.sizing.nmols;
    // Steps of 2 for fractions between 0 and 1, and of 1e5 for the thickness, drive the raw
    // proposals far out of range, so that the lower limits and the normalisation are put to work.
    for (int m = 1; m <= nmols; ++m) v.mcmc_steps.sl_atconc(m, 2) = 2.0f;
    v.mcmc_steps.sl_thick(2) = 1e5f;
    SAVE(v);
    for (int i = 0; i < 50; ++i) {
        SL_SUB_LAYER(v, 2, 2);
        ASSERT_GE(v.sample_layer.thick(2), v.sample.thick_min);
        float sum = 0;
        for (int m = 1; m <= nmols; ++m) {
            ASSERT_GE(v.sample_layer.atconc(m, 2), 0.0f);
            sum += v.sample_layer.atconc(m, 2);
        }
        ASSERT_NEAR(sum, 1.0f, 1e-5f);
        REVERT_THICK(v);
        REVERT_MOLAMNT(v);
    }
    // Concentrations that all fall to 0 become an even mixture.
    v.run_options.fit_thickness = 0;
    // Zero steps keep the proposal from lifting any fraction off 0. The sum is then 0 and cannot
    // be used as a divisor, so each molecule gets 1 / nmols, for example 0.5 with two.
    for (int m = 1; m <= nmols; ++m) {
        v.sample_layer.atconc(m, 2) = 0.0f;
        v.mcmc_steps.sl_atconc(m, 2) = 0.0f;
    }
    SL_SUB_LAYER(v, 2, 2);
    for (int m = 1; m <= nmols; ++m) EXPECT_FLOAT_EQ(v.sample_layer.atconc(m, 2), 1.0f / static_cast<float>(nmols));
}

TEST(Proposals, GroupWithNothingFittedMakesNoMove) {
    ChainSample sample;
    Vlkcom& v = sample.v;
    for (int k = 1; k <= v.run_constants.npargeo; ++k) v.geo_params.fit_par(k, 1) = false;
    const Vlkcom before = v;
    const std::function<void(Vlkcom&)> proposals[] = {[](Vlkcom& s) { SL_SUB_PAR_IONG_1(s, 1); },
                                                      [](Vlkcom& s) { SL_SUB_PAR_IONG_2(s, 1); }, SL_SUB_MSPOLY,
                                                      SL_SUB_ROUGHPAR};
    for (const auto& propose : proposals) {
        // Set to true beforehand, so that each proposal has to clear the flag itself rather than
        // leave an old value standing.
        v.chain.move_made = true;
        propose(v);
        EXPECT_FALSE(v.chain.move_made);
    }
    EXPECT_TRUE(v.model() == before.model());
    // An unchanged seed shows that no random number was drawn: a group with nothing to fit does
    // not shift the random sequence of the moves after it.
    EXPECT_EQ(v.run_constants.seed1, before.run_constants.seed1);
}

}  // namespace
}  // namespace vlk
