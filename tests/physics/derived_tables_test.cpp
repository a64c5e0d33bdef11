// The tables derived from the model: built from (set-up, model), kept while the model
// values they read stand still, and given back bit for bit when a moved model is put back.
#include "physics/derived_tables.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vlk {
namespace {

// One backscattering spectrum of 1024 channels, 2 keV per channel from 20 keV, E0 = 2000
// keV, one window 100..800; three elements whose surface particles reach 1020 keV (channel
// 500), 1400 keV (channel 690) and 1800 keV (channel 890, beyond the window).
struct Spectrum {
    Vlkcom v;
    Spectrum() {
        v.sizing.nels = 3;
        v.run_constants.nfoil_energies = 10;
        auto& g = v.geometry_setup;
        v.geo_params.exp_par.allocate("exp_par", 11, 1);
        for (auto* f : {&g.is_rbs, &g.is_erda, &g.is_nra, &g.is_nrp, &g.is_pixe, &g.is_sims}) f->allocate("flag", 1);
        g.is_rbs(1) = true;
        g.nroi.allocate("nroi", 1);
        g.roi_lo.allocate("roi_lo", 1, 5);
        g.roi_hi.allocate("roi_hi", 1, 5);
        g.nch.allocate("nch", 1);
        g.xcmprfct.allocate("xcmprfct", 1);
        g.nroi(1) = 1;
        g.roi_lo(1, 1) = 100;
        g.roi_hi(1, 1) = 800;
        g.nch(1) = 1024;
        auto& k = v.derived_tables;
        k.fsigfact.allocate("fsigfact", 3, 6, 1);
        k.recoi.allocate("recoi", 3, 1);
        k.maxdk.allocate("maxdk", 3, 1);
        const float recoi[] = {0.51f, 0.7f, 0.9f};
        for (int i = 1; i <= 3; ++i) {
            k.fsigfact(i, 1, 1) = true;
            k.recoi(i, 1) = recoi[i - 1];
        }
        auto& d = v.detector_setup;
        d.foil_on.allocate("foil_on", 1);
        d.beamfoil_on.allocate("beamfoil_on", 1);
        d.afoil.allocate("afoil", 1);
        d.bfoil.allocate("bfoil", 1);
        d.deltfoil.allocate("deltfoil", Bounds{0, 10}, 1);
        auto& t = v.derived_tables;
        t.surface_channel.allocate("surface_channel", 3, 1);
        t.calibration_key.allocate("calibration_key", kCalibrationKeys, 1);
        t.calibration_built.allocate("calibration_built", 1);
        FArray<float, 2>& p = v.geo_params.exp_par;
        p(exp_slot::kGain, 1) = 2.0f;
        p(exp_slot::kOffset, 1) = 20.0f;
        p(exp_slot::kQuadratic, 1) = 0.0f;
        p(exp_slot::kBeamEnergy, 1) = 2000.0f;
        p(exp_slot::kScatteringAngle, 1) = 165.0f;
        // The kinematic factors above stand for those of the model's angles: the angle terms
        // and kinematic tables count as built from them (a move of an angle is tested on a
        // whole sample in tests/fit).
        t.angle_key.allocate("angle_key", kAngleKeys, 1);
        t.angle_built.allocate("angle_built", 1);
        for (int k = 1; k <= kAngleKeys; ++k)
            t.angle_key(k, 1) = std::bit_cast<std::uint32_t>(p(exp_slot::kScatteringAngle + k - 1, 1));
        t.angle_built(1) = true;
    }
    bool derive() { return derive_tables(v, v, v, v, 1, v.derived_tables); }
    float& slot(int k) { return v.geo_params.exp_par(k, 1); }
};

TEST(DerivedTables, TheFirstEvaluationBuildsThemFromTheCalibration) {
    Spectrum s;
    EXPECT_TRUE(s.derive());
    const FArray<int, 2>& top = s.v.derived_tables.surface_channel;
    EXPECT_EQ(top(1, 1), 501);
    EXPECT_EQ(top(2, 1), 691);
    EXPECT_EQ(top(3, 1), 891);  // above the last window (800)
}

TEST(DerivedTables, KeptWhileTheModelValuesTheyReadStandStill) {
    Spectrum s;
    ASSERT_TRUE(s.derive());
    // Values the tables do not read move freely: charge, resolution.
    s.slot(exp_slot::kCharge) = 3.0f;
    s.slot(exp_slot::kFwhm) = 17.0f;
    s.v.derived_tables.surface_channel(1, 1) = -1;  // a mark that a rebuild would overwrite
    EXPECT_FALSE(s.derive());
    EXPECT_EQ(s.v.derived_tables.surface_channel(1, 1), -1);
}

// Save, move one slot, evaluate, put the saved model back, evaluate: the tables are those of
// the saved model bit for bit, whatever the move did to them.
TEST(DerivedTables, SaveMoveRevertGivesBackTheTables) {
    struct Case {
        int slot;
        float moved;
        bool table_moves;
    } cases[] = {
        {exp_slot::kGain, 2.5f, true},          {exp_slot::kOffset, -80.0f, true},
        {exp_slot::kQuadratic, 1e-4f, true},    {exp_slot::kBeamEnergy, 1500.0f, true},
        {exp_slot::kGain, 2.0f, false},  // the same value: nothing to rebuild
    };
    for (const Case& c : cases) {
        Spectrum s;
        ASSERT_TRUE(s.derive());
        const FittedModel saved = s.v.model();
        const DerivedTables before = s.v.derived_tables;
        s.slot(c.slot) = c.moved;
        const bool rebuilt = s.derive();
        EXPECT_EQ(rebuilt, c.table_moves) << c.slot;
        EXPECT_EQ(!(s.v.derived_tables.surface_channel == before.surface_channel), c.table_moves) << c.slot;
        s.v.model() = saved;  // the move rejected
        s.derive();
        EXPECT_TRUE(s.v.derived_tables == before) << c.slot;
        EXPECT_FALSE(s.derive()) << c.slot;
    }
}

// The model values are compared as bit patterns: a NaN calibration does not rebuild at every
// evaluation, and a change of sign of a zero quadratic term is a move.
TEST(DerivedTables, TheKeyComparesBitPatterns) {
    Spectrum s;
    s.slot(exp_slot::kQuadratic) = std::numeric_limits<float>::quiet_NaN();
    ASSERT_TRUE(s.derive());
    EXPECT_FALSE(s.derive());
    s.slot(exp_slot::kQuadratic) = 0.0f;
    ASSERT_TRUE(s.derive());
    s.slot(exp_slot::kQuadratic) = -0.0f;
    EXPECT_TRUE(s.derive());
    EXPECT_FALSE(s.derive());
}

// A fresh copy of the state (a spectrum thread's) whose model has moved rebuilds its own
// tables and ends with those of the state it copies.
TEST(DerivedTables, ACopyWithAMovedModelRebuildsItsOwn) {
    Spectrum s;
    ASSERT_TRUE(s.derive());
    Vlkcom w = s.v;
    s.slot(exp_slot::kBeamEnergy) = 1800.0f;
    ASSERT_TRUE(s.derive());
    w.model() = s.v.model();
    EXPECT_TRUE(derive_tables(w, w, w, w, 1, w.derived_tables));
    EXPECT_TRUE(w.derived_tables == s.v.derived_tables);
}

// The spread tables are those of the set-up's tables as they stand: a renewal of the set-up's
// tables (a new generation) rebuilds them although the model's resolution has not moved, in
// the state that renewed them and in any copy of its derived tables (a spectrum thread's).
TEST(DerivedTables, SpreadTablesFollowTheSetUpsRenewedTables) {
    Spectrum s;
    DepthTables& t = s.v.depth_tables;
    t.depth.allocate("depth", 1, 3, 4, 3);
    t.depth_fwhm.allocate("depth_fwhm", 1, 3);
    t.depth_fwhm_slope.allocate("depth_fwhm_slope", 1, 3);
    t.depth_mode.allocate("depth_mode", 1, 3);
    t.depth_npts.allocate("depth_npts", 1, 3);
    t.depth_edet.allocate("depth_edet", 1, 3, 3);
    DerivedTables& d = s.v.derived_tables;
    d.spread.allocate("spread", 1, 3, 4, 3);
    d.spread_key.allocate("spread_key", 1);
    d.spread_slope_key.allocate("spread_slope_key", 1);
    d.spread_built.allocate("spread_built", 1);
    d.spread_generation.allocate("spread_generation", 1);
    t.depth(1, 2, 2, 1) = 20.0f;
    ASSERT_TRUE(s.derive());
    EXPECT_EQ(d.spread(1, 2, 2, 1), 20.0f);
    const DerivedTables copy = d;
    EXPECT_FALSE(s.derive());
    t.depth(1, 2, 2, 1) = 30.0f;
    t.generation.renew();
    EXPECT_TRUE(s.derive());
    EXPECT_EQ(d.spread(1, 2, 2, 1), 30.0f);
    DerivedTables other = copy;
    EXPECT_TRUE(derive_tables(s.v, s.v, s.v, s.v, 1, other));
    EXPECT_TRUE(other == d);
}

// Where an element's fastest particles land (E = K E0 on a 2 keV/channel, 20 keV-offset
// scale): the channel just above, limited by the spectrum's 1024 channels (not by the last
// window's end at 800), at least 1.
TEST(DerivedTables, SurfaceChannelFollowsTheKinematicFactor) {
    struct Case {
        float k;
        int channel;
    } cases[] = {{0.51f, 501}, {0.0101f, 1}, {0.0f, 1}, {0.8f, 791}, {0.81f, 801}, {1.0f, 991}, {1.2f, 1024}};
    for (const Case& c : cases) {
        Spectrum s;
        s.v.derived_tables.recoi(1, 1) = c.k;
        s.derive();
        EXPECT_EQ(s.v.derived_tables.surface_channel(1, 1), c.channel) << c.k;
    }
}

}  // namespace
}  // namespace vlk
