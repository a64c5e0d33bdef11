// The annealing's trial moves on a small synthetic sample: what every move must keep (layer
// counts within their bounds, the amount of each molecule in a join, the total thickness in a
// split or insertion, compositions summing to 1, values within their limits), the sequence of
// random draws where it decides repeatability, and the refusal of a fitted cross-section table
// too short to move.
#include "fit/transit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "physics/fitted_xsec.h"
#include "support/sample_setup.h"

namespace vlk {
namespace {

// The value is finite and well below the largest float (about 3.4e38), so sums and differences
// with layer depths stay finite where an infinity could turn into a NaN.
constexpr float kNoLimit = 1e32f;

// Three molecules: 1 and 2 free, 3 all-or-nothing; two spectra; every limit open until a test
// sets one. Layer j has the thickness thick[j-1] and molecule 1 the fraction first[j-1],
// molecule 2 the rest.
struct Moves {
    // The state lives on the heap and v refers to it. Members are initialised in the order of
    // declaration, so state must stay above v, which is bound to *state.
    std::unique_ptr<Vlkcom> state;
    Vlkcom& v;

    Moves(const std::vector<float>& thick, const std::vector<float>& first)
        : state(std::make_unique<Vlkcom>(std::make_unique<testing::FakePlatform>())), v(*state) {
        testing::size_sample(v, {2, 2, 2, 3}, false, true);
        v.batch_entry.sample_linked.allocate("sample_linked", 1);
        Sample& s = v.sample;
        s.layer_limit = v.run_constants.maxlay;
        s.thick_min = 0;
        s.thick_max = kNoLimit;
        SampleMolecule& sm = v.sample_molecule;
        for (int m = 1; m <= 3; ++m) {
            sm.mindepth(m) = 0;
            sm.maxdepth(m) = kNoLimit;
            sm.minconc(m) = 0;
            sm.maxconc(m) = 1;
        }
        // The lists count from 1 and are read together with their counts. Molecule 3 is in the
        // second list only, so a layer holds either none of it or nothing else.
        s.n_mol_free = 2;
        sm.mol_free_list(1) = 1;
        sm.mol_free_list(2) = 2;
        s.n_mol_d = 1;
        sm.mol_d_list(1) = 3;
        // The layers are written only after size_sample, because set_layers stores into the arrays
        // of the state it sizes.
        set_layers(thick, first);
        // Fixed seeds give every Moves the same sequence of draws. The repeatability test needs
        // this, and the statistical bounds further down give the same result on each run.
        v.run_constants.seed1 = 12345;
        v.run_constants.seed2 = 67890;
    }

    // Also serves to put a sample back to its start in the middle of a run. It writes the layers 1
    // to nlay only, does not touch the cumulative depths in thick_int, and needs at least as many
    // fractions as thicknesses.
    void set_layers(const std::vector<float>& thick, const std::vector<float>& first) {
        v.sample.nlay = static_cast<int>(thick.size());
        for (int j = 1; j <= v.sample.nlay; ++j) {
            const float t = thick[static_cast<std::size_t>(j - 1)];
            v.sample_layer.thick(j) = t;
            conc(1, j) = first[static_cast<std::size_t>(j - 1)];
            conc(2, j) = 1 - conc(1, j);
            conc(3, j) = 0;
            // A step length of a hundredth of the thickness marks each layer: after a split or a
            // shift, a step length that no longer fits its layer shows that the two arrays were
            // moved differently.
            v.mcmc_steps.sl_thick(j) = t / 100;
        }
    }
    float& conc(int m, int j) { return v.sample_layer.atconc(m, j); }
    float total() const {
        float t = 0;
        for (int j = 1; j <= v.sample.nlay; ++j) t += v.sample_layer.thick(j);
        return t;
    }
    // Thickness times fraction, summed over the layers: the quantity a merge has to conserve,
    // since averaging the fractions without weights would change it.
    float amount(int m) const {
        float a = 0;
        for (int j = 1; j <= v.sample.nlay; ++j) a += v.sample_layer.thick(j) * v.sample_layer.atconc(m, j);
        return a;
    }
    float layer_sum(int j) const {
        float s = 0;
        for (int m = 1; m <= 3; ++m) s += v.sample_layer.atconc(m, j);
        return s;
    }
    // Returned by value, so a test can keep the state from before a move, or advance the copy with
    // its own draws, while the sample's generator stays where it is.
    RandomSeeds seeds() const { return v.run_constants; }
};

// The flag of a saved Gaussian deviate counts as well as the two seeds: with equal seeds but a
// different flag, the next Gaussian draw could differ. The saved value itself is not compared.
bool same_seeds(const RandomSeeds& a, const RandomSeeds& b) {
    return a.seed1 == b.seed1 && a.seed2 == b.seed2 && a.rgauss_has_saved == b.rgauss_has_saved;
}

// ---- Layer count

TEST(TransitJoin, KeepsTheAmountOfEveryMoleculeAndMovesTheLayersBelowUp) {
    Moves s({100, 300, 50, 70, 20}, {0.2f, 0.6f, 1.0f, 0.0f, 0.5f});
    // For molecule 1 this is 20 + 180 + 50 + 0 + 10 = 260, for molecule 2 it is 280, and together
    // they make up the total thickness of 540.
    const float a1 = s.amount(1), a2 = s.amount(2), total = s.total();
    TRANSIT_JOIN(s.v, 1);
    EXPECT_EQ(s.v.sample.nlay, 4);
    EXPECT_TRUE(s.v.fit_run.nlay_changed);
    EXPECT_FLOAT_EQ(s.v.sample_layer.thick(1), 400);
    EXPECT_FLOAT_EQ(s.conc(1, 1), 0.5f);  // (0.2 * 100 + 0.6 * 300) / 400
    EXPECT_NEAR(s.amount(1), a1, 1e-3f);
    EXPECT_NEAR(s.amount(2), a2, 1e-3f);
    EXPECT_FLOAT_EQ(s.total(), total);
    // The old layer 3 is now layer 2 and the old layer 5 is layer 4. Thickness and composition are
    // both checked, because they sit in separate arrays that have to shift together.
    EXPECT_EQ(s.v.sample_layer.thick(2), 50);
    EXPECT_EQ(s.v.sample_layer.thick(4), 20);
    EXPECT_EQ(s.conc(1, 4), 0.5f);
    // Step lengths are thickness-weighted as well: (1 * 100 + 3 * 300) / 400.
    EXPECT_FLOAT_EQ(s.v.mcmc_steps.sl_thick(1), 2.5f);

    TRANSIT_JOIN(s.v, 3);  // the last two: nothing moves up
    EXPECT_EQ(s.v.sample.nlay, 3);
    EXPECT_FLOAT_EQ(s.v.sample_layer.thick(3), 90);
}

TEST(TransitJoin, AnAllOrNothingMoleculeTakesTheMergedLayerAndEmptyLayersMergeWithoutNaN) {
    Moves s({100, 10, 0, 0}, {1.0f, 0.0f, 0.3f, 0.7f});
    s.conc(2, 2) = 0;
    s.conc(3, 2) = 1;  // layer 2 is all-or-nothing molecule 3
    // Layer 2 is only 10 of the 110, yet its molecule 3 takes everything. The weighted mean would
    // leave about 0.09 of it, a fraction an all-or-nothing molecule may not have, so this merge
    // does not conserve the amounts.
    TRANSIT_JOIN(s.v, 1);
    EXPECT_EQ(s.conc(3, 1), 1);
    EXPECT_EQ(s.conc(1, 1), 0);
    EXPECT_EQ(s.conc(2, 1), 0);
    EXPECT_FLOAT_EQ(s.v.sample_layer.thick(1), 110);
    // Two layers without thickness: the plain mean.
    TRANSIT_JOIN(s.v, 2);
    // The layers of fractions 0.3 and 0.7 have moved up to places 2 and 3. Their total thickness
    // is 0, so a weighted mean would divide 0 by 0; the plain one gives 0.5.
    EXPECT_FLOAT_EQ(s.conc(1, 2), 0.5f);
    EXPECT_FALSE(std::isnan(s.v.mcmc_steps.sl_thick(2)));
}

TEST(TransitJoinSplit, ManyMovesKeepCountsTotalsCompositionsAndStepLengthsWithTheirLayers) {
    struct Case {
        std::vector<float> thick;
        int layer_limit;
        bool substrate;
    };
    const std::vector<Case> cases = {
        {{500}, 10, false},                   // one layer: splits only
        {{100, 200}, 10, false},              // two layers: never merged
        {{100, 200, 50, 400, 30}, 5, false},  // at the limit: only merges change it
        {{100, 200, 50, 400, 30}, 10, true},  // substrate insertions add thickness
    };
    for (const Case& c : cases) {
        Moves s(c.thick, std::vector<float>(c.thick.size(), 0.25f));
        s.v.sample.layer_limit = c.layer_limit;
        s.v.sample.flag_mol_s = c.substrate;
        s.v.fit_run.var = 1;
        for (int call = 0; call < 400; ++call) {
            const int before = s.v.sample.nlay;
            const float total = s.total();
            TRANSIT_JOINSPLIT(s.v);
            const int n = s.v.sample.nlay;
            SCOPED_TRACE(::testing::Message() << "layers " << c.thick.size() << ", call " << call);
            ASSERT_GE(n, 1);
            ASSERT_LE(n, c.layer_limit);
            // The flag has to be cleared as well as set: after a call that changed the count, a
            // later call without a change must report false.
            ASSERT_EQ(s.v.fit_run.nlay_changed, n != before);
            if (before <= 2) {
                ASSERT_GE(n, before);
            }
            if (before == c.layer_limit) {
                ASSERT_LE(n, before);
            }
            if (!c.substrate) {
                // The tolerance is relative to the total, as float rounding grows with the
                // thicknesses. The substrate case is left out because its insertions add material.
                ASSERT_NEAR(s.total(), total, 1e-5f * total);
            }
            for (int j = 1; j <= n; ++j) {
                ASSERT_NEAR(s.layer_sum(j), 1, 1e-5f);
                // Every layer that is added or cut carries its step length with it.
                if (n > before) {
                    ASSERT_NEAR(s.v.mcmc_steps.sl_thick(j), s.v.sample_layer.thick(j) / 100, 1e-3f);
                }
            }
            // Keep step lengths proportional (a merge averages them) for the next call.
            for (int j = 1; j <= n; ++j) s.v.mcmc_steps.sl_thick(j) = s.v.sample_layer.thick(j) / 100;
            // Keep the sample from growing without bound in the substrate case.
            if (c.substrate && s.total() > 1e5f) s.set_layers(c.thick, std::vector<float>(c.thick.size(), 0.25f));
        }
    }
}

TEST(TransitJoinSplit, SplitOrInsertionNeverLeavesALayerBelowTheSmallestThickness) {
    Moves s({5, 400, 3, 800}, {0.1f, 0.2f, 0.3f, 0.4f});
    // The layer of 3 cannot be cut into two parts of at least 2, while the one of 5 can, so the
    // sample holds layers on both sides of that condition.
    s.v.sample.thick_min = 2;
    for (int call = 0; call < 300; ++call) {
        TRANSIT_JOINSPLIT(s.v);
        if (!s.v.fit_run.nlay_changed) continue;
        for (int j = 1; j <= s.v.sample.nlay; ++j) ASSERT_GE(s.v.sample_layer.thick(j), 2.0f) << call;
        // At the layer limit only merges can change the count, so the sample starts again to keep
        // splits and insertions coming.
        if (s.v.sample.nlay == s.v.sample.layer_limit) s.set_layers({5, 400, 3, 800}, {0.1f, 0.2f, 0.3f, 0.4f});
    }
}

// ---- Layer composition

TEST(TransitLaycomp, OneLayerChangesAndItsMoleculesSumToOneOrItIsTheAllOrNothingMoleculeAlone) {
    Moves s({100, 200, 300}, {0.3f, 0.5f, 0.9f});
    for (const float var : {1.0f, 0.01f}) {
        s.v.fit_run.var = var;
        for (int call = 0; call < 300; ++call) {
            // A full copy, compared exactly below: even a renormalisation that shifts an untouched
            // layer by one rounding step would count as a change.
            const FArray<float, 2> before = s.v.sample_layer.atconc;
            TRANSIT_LAYCOMP(s.v);
            int changed = 0;
            for (int j = 1; j <= 3; ++j) {
                bool moved = false;
                for (int m = 1; m <= 3; ++m) {
                    const float c = s.conc(m, j);
                    ASSERT_GE(c, 0);
                    ASSERT_LE(c, 1);
                    moved = moved || c != before(m, j);
                }
                changed += moved;
                ASSERT_NEAR(s.layer_sum(j), 1, 1e-5f);
                // Any amount of molecule 3 has to be exactly 1. Together with the sum checked
                // above, this leaves no real share for the other two.
                if (s.conc(3, j) > 0) {
                    ASSERT_EQ(s.conc(3, j), 1);
                }
            }
            // At most one, not exactly one: a call may end with the composition it began with.
            ASSERT_LE(changed, 1);
        }
    }
    // The message about a fractional all-or-nothing molecule, provoked in the next test, must not
    // appear when the moves start from valid layers.
    EXPECT_TRUE(testing::fake(s.v).console_lines().empty());
}

TEST(TransitLaycomp, AFractionOfAnAllOrNothingMoleculeBetweenTheBoundsIsReportedAndMadeWhole) {
    Moves s({100}, {0.5f});
    s.conc(1, 1) = s.conc(2, 1) = 0.25f;
    s.conc(3, 1) = 0.5f;
    s.v.fit_run.var = 1e6f;  // every all-or-nothing molecule is switched
    TRANSIT_LAYCOMP(s.v);
    EXPECT_EQ(s.conc(3, 1), 1);
    EXPECT_EQ(s.conc(1, 1), 0);
    ASSERT_EQ(testing::fake(s.v).console_lines().size(), 1u);
}

TEST(TransitLaycomp, ASampleWithoutFreeOrAllOrNothingMoleculesIsLeftAsItIs) {
    Moves s({100, 200}, {0.3f, 0.6f});
    s.v.sample.n_mol_free = 0;
    s.v.sample.n_mol_d = 0;
    const FArray<float, 2> before = s.v.sample_layer.atconc;
    TRANSIT_LAYCOMP(s.v);
    EXPECT_TRUE(s.v.sample_layer.atconc == before);
}

// ---- The whole trial move

TEST(Transit, WithEverySwitchOffOnlyClampsAndDrawsNothing) {
    Moves s({100, 200}, {0.3f, 0.6f});
    const RandomSeeds seeds = s.seeds();
    TRANSIT(s.v);
    // A trial move with nothing to fit must not consume random numbers, or the draws that follow
    // it would shift.
    EXPECT_TRUE(same_seeds(s.seeds(), seeds));
    // The set-up never fills thick_int, so 100 + 200 = 300 here shows that the limits were applied
    // even though nothing moved.
    EXPECT_EQ(s.v.sample_layer.thick_int(2), 300);
}

TEST(Transit, ThicknessesEndWithinTheirLimitsAndTheSameSeedsRepeatTheSamePath) {
    // The result goes out through a parameter because the ASSERT macros return from the enclosing
    // function without a value, which requires a void lambda. A failure ends only that run, not
    // the test.
    auto run = [](std::vector<float>& out) {
        Moves s({100, 200, 50, 400}, {0.3f, 0.6f, 0.1f, 0.9f});
        s.v.sample.thick_min = 10;
        s.v.sample.thick_max = 600;
        s.v.run_options.fit_nlayers = s.v.run_options.fit_thickness = s.v.run_options.fit_composition = 1;
        s.v.fit_run.var = 1;
        for (int call = 0; call < 200; ++call) {
            TRANSIT(s.v);
            const Sample& sa = s.v.sample;
            ASSERT_GE(sa.nlay, 1);
            ASSERT_LE(sa.nlay, sa.layer_limit);
            for (int j = 1; j <= sa.nlay; ++j) {
                ASSERT_GE(s.v.sample_layer.thick(j), 10.0f);
                ASSERT_LE(s.v.sample_layer.thick(j), 600.0f);
                ASSERT_NEAR(s.layer_sum(j), 1, 1e-5f);
                // For the first layer this reads thick_int(0), which therefore has to exist and
                // hold 0.
                ASSERT_FLOAT_EQ(s.v.sample_layer.thick_int(j),
                                s.v.sample_layer.thick_int(j - 1) + s.v.sample_layer.thick(j));
            }
            out.push_back(s.total());
        }
    };
    std::vector<float> first, second;
    run(first);
    run(second);
    // Exact equality of the floats is intended: both runs start from the same seeds, so a single
    // differing draw or a different order of operations would make the paths part.
    EXPECT_EQ(first, second);
}

TEST(Transit, AStoppingCoefficientFarOutsideItsBandEndsExactlyAtItsEdge) {
    // coefficient / reference before the move, and where it must end when it is moved
    const std::vector<std::pair<float, float>> cases = {{1e6f, 50.0f}, {1e-6f, 1.0f / 50}, {0.0f, 1.0f / 50}};
    for (const auto& [start, edge] : cases) {
        Moves s({100}, {0.5f});
        s.v.stopping_fit.stop_fitted = true;  // no fitted spectrum: no table to rebuild
        for (int p = 1; p <= 8; ++p) {
            s.v.stopping_fit.xmcoeffx(p) = 2.0f;
            // The step is kept tiny so that the move alone cannot bring a coefficient back into
            // the band; only the clamp can put it on the edge. With the reference 2, a start of
            // 2e6 has to end at 100, and one of 2e-6 at 0.04.
            s.v.grid_search.dmcoeff(p) = 1e-4f;
            s.v.fitted_tables.mcoeff_fit(p) = 2.0f * start;
        }
        TRANSIT(s.v);
        int moved = 0;
        for (int p = 1; p <= 8; ++p) {
            const float c = s.v.fitted_tables.mcoeff_fit(p);
            // A coefficient the move did not pick keeps its value, even far outside the band, so
            // it is skipped here. The count after the loop makes sure that the loop did check
            // something.
            if (c == 2.0f * start) continue;
            ++moved;
            EXPECT_EQ(c, 2.0f * edge) << start;
        }
        EXPECT_GE(moved, 1) << start;
    }
}

// The few grid sweeps after a stopping move run only after three changes: about one move in
// three with a chance of 1, never with a chance of 0.
TEST(Transit, GridSweepsFollowOnlyAThreeChangeStoppingMove) {
    for (const float chance : {0.0f, 1.0f}) {
        Moves s({100}, {0.5f});
        s.v.stopping_fit.stop_fitted = true;
        for (int p = 1; p <= 8; ++p) {
            s.v.stopping_fit.xmcoeffx(p) = s.v.fitted_tables.mcoeff_fit(p) = 2.0f;
            s.v.grid_search.dmcoeff(p) = 0.1f;
        }
        s.v.fit_run.stop_move_gridls_prob = chance;
        int moves_with_sweeps = 0;
        const int moves = 150;
        for (int call = 0; call < moves; ++call) {
            int evaluations = 0;
            // The objective is a counter: any evaluation during the move means that grid sweeps
            // ran. Its constant result gives no trial value an advantage over another.
            TRANSIT(s.v, [&](Vlkcom&) {
                ++evaluations;
                return 1.0f;
            });
            moves_with_sweeps += evaluations > 0;
        }
        if (chance == 0.0f) {
            EXPECT_EQ(moves_with_sweeps, 0);
        } else {
            // Of 150 moves about 50 should be three-change moves. The bounds of 25 and 75 tell one
            // in three from hardly any or nearly all, without depending on the exact sequence of
            // draws.
            EXPECT_GT(moves_with_sweeps, moves / 6);
            EXPECT_LT(moves_with_sweeps, moves / 2);
        }
    }
}

TEST(Transit, AFormulaWithoutParametersStillDrawsItsTwoDeviates) {
    Moves s({100}, {0.5f});
    s.v.sizing.flag_formula = true;
    s.v.sample.n_formula_vars = 1;
    s.v.sample.formula_par(1, 1) = 7;
    RandomSeeds expected = s.seeds();
    // The expected state is made by drawing from a copy: one uniform deviate, then one Gaussian.
    // The move has to use up both even with no parameter to apply them to, so that the later
    // sequence does not depend on the formula.
    R(expected);
    RGAUSS(expected);
    TRANSIT(s.v);
    EXPECT_TRUE(same_seeds(s.seeds(), expected));
    EXPECT_EQ(s.v.sample.formula_par(1, 1), 7);
}

// ---- Cross-section points

struct XsecMoves : Moves {
    explicit XsecMoves(int points) : Moves({100}, {0.5f}) {
        XsecFit& x = v.xsec_fit;
        x.xnr_fitted = true;
        x.xnr_fit_el = 1;
        x.xnr_fit_geo = 1;
        v.xsec_table.nxnr(1, 1) = points;
        v.xsec_table.nonrut_file(1, 1, 1) = "C.r33";
        v.xsec_table.nonrut_on(1, 1) = true;
        v.sample_element.el_name(1) = "C";
        for (int i = 1; i <= points; ++i) {
            // The points lie at 100, 200 and so on, with values cycling through 1.1, 1.2 and 1.0,
            // so that neighbours differ and a shifted table would show.
            v.xsec_table.xnr(i, 1, 1) = 100.0f * static_cast<float>(i);
            v.fitted_tables.ynr_fit(i) = 1.0f + 0.1f * static_cast<float>(i % 3);
        }
        // Far above the last point, so that no centre is turned down for its energy unless a test
        // lowers this value.
        v.sample.max_beam_energy = 1e6f;
        v.fit_run.var = 1;
    }
};

TEST(TransitXnr, PointsBelowNineNeverMoveAndNoPointFallsBelowTheFloor) {
    XsecMoves s(60);  // two passes per call
    s.v.fit_run.var = 400;  // steps large enough to reach the floor
    const FArray<float, 1> start = s.v.fitted_tables.ynr_fit;
    // Records that the floor was really hit. Without it, the lower bound in the loop would also
    // hold for steps too small to reach it.
    bool floored = false;
    for (int call = 0; call < 300; ++call) {
        TRANSIT_XNR(s.v);
        for (int i = 1; i <= 8; ++i) ASSERT_EQ(s.v.fitted_tables.ynr_fit(i), start(i));
        for (int i = 9; i <= 60; ++i) {
            ASSERT_GE(s.v.fitted_tables.ynr_fit(i), 1e-20f);
            floored = floored || s.v.fitted_tables.ynr_fit(i) == 1e-20f;
        }
        // The fitted spectrum's table as the objective reads it follows the model's points.
        ASSERT_EQ(xsec_point(s.v, 30, 1, 1), s.v.fitted_tables.ynr_fit(30));
    }
    EXPECT_TRUE(floored);
}

TEST(TransitXnr, ACentreAboveTheHighestBeamEnergyChangesNothingAndDrawsOneDeviatePerPass) {
    XsecMoves s(99);  // two passes
    // The first point lies at 100, so every centre is above 50. Each of the two passes draws its
    // centre, finds it too high and stops before any further draw.
    s.v.sample.max_beam_energy = 50;  // below every point
    const FArray<float, 1> start = s.v.fitted_tables.ynr_fit;
    RandomSeeds expected = s.seeds();
    for (int pass = 0; pass < 2; ++pass) R(expected);
    TRANSIT_XNR(s.v);
    EXPECT_TRUE(same_seeds(s.seeds(), expected));
    EXPECT_TRUE(s.v.fitted_tables.ynr_fit == start);
}

TEST(TransitXnr, ATableOfFewerThanThirteenPointsIsRefusedWithItsElementAndFile) {
    // 12 is the largest count that is refused and 13, tried at the end, the smallest that is
    // accepted, so the pair fixes the boundary exactly.
    for (const int points : {5, 12}) {
        XsecMoves s(points);
        const std::string m = testing::stop_message([&] { check_fitted_xsec_points(s.v); });
        // The spaces matter: without them the C in the file name would match, and a message that
        // leaves out the element would pass.
        EXPECT_NE(m.find(" C "), std::string::npos) << m;
        EXPECT_NE(m.find("C.r33"), std::string::npos) << m;
        EXPECT_NE(m.find("13"), std::string::npos) << m;
        // The move has to stop with the very same message as the separate check, so a short table
        // is refused whichever of the two is called first.
        EXPECT_EQ(testing::stop_message([&] { TRANSIT_XNR(s.v); }), m);
    }
    XsecMoves ok(13);
    EXPECT_EQ(testing::stop_message([&] { check_fitted_xsec_points(ok.v); }), "");
}

// ---- Experiment parameters

TEST(TransitCalib, WithNothingFittedDrawsOnlyTheExponentTheSpectraAndTheCorrectionDeviates) {
    Moves s({100}, {0.5f});
    const Vlkcom before = s.v;
    RandomSeeds expected = s.seeds();
    // e, nine spectra, then the spectrum, e2, u and one spectrum per element (2)
    for (int i = 0; i < 1 + 9 + 3 + 2; ++i) R(expected);
    TRANSIT_CALIB(s.v);
    EXPECT_TRUE(same_seeds(s.seeds(), expected));
    EXPECT_TRUE(s.v.geo_params.exp_par == before.geo_params.exp_par);
}

TEST(TransitCalib, FittedSlotsEndWithinTheirLimits) {
    Moves s({100}, {0.5f});
    GeoParams& gp = s.v.geo_params;
    s.v.fit_run.var = 1;
    for (int g = 1; g <= 2; ++g) {
        for (const int k : {exp_slot::kCharge, exp_slot::kQuadratic}) {
            gp.fit_par(k, g) = true;
            gp.chpar(k, g) = 5;
            gp.exp_par(k, g) = 1;
            // The index order differs between the arrays: xparx takes the spectrum first and then
            // the slot, while fit_par, chpar and exp_par take the slot first. Entries 1 and 2 are
            // the lower and upper limits.
            gp.xparx(g, k, 1) = 0.5f;
            gp.xparx(g, k, 2) = 1.5f;
            gp.xparx(g, k, 3) = 1;
        }
    }
    int moved = 0;
    for (int call = 0; call < 200; ++call) {
        const float q = gp.exp_par(exp_slot::kQuadratic, 1);
        TRANSIT_CALIB(s.v);
        moved += gp.exp_par(exp_slot::kQuadratic, 1) != q;
        for (int g = 1; g <= 2; ++g) {
            for (const int k : {exp_slot::kCharge, exp_slot::kQuadratic}) {
                ASSERT_GE(gp.exp_par(k, g), 0.5f);
                ASSERT_LE(gp.exp_par(k, g), 1.5f);
            }
        }
    }
    // Shows that the limits were tested by real moves: a parameter that stayed at its start of 1
    // would pass every range check above. Only the quadratic term of spectrum 1 is counted.
    EXPECT_GT(moved, 50);
}

}  // namespace
}  // namespace vlk
