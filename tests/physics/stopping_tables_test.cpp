// The stopping tables of a spectrum by model code, and the depth step ISTOP derives from them.
#include "physics/stopping_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "physics/nuclear_stopping.h"
#include "physics/stopping_grid.h"
#include "physics/zbl_stopping.h"
#include "stopping_fixture.h"

namespace vlk {
namespace {

using testing::ScratchDir;
using testing::StoppingSample;
using testing::stop_message;

// Model 2: electronic (ZBL 2000) plus nuclear stopping, times the scale factor, on both legs;
// the entry at energy 0 repeats the first step. The lookup the simulation uses returns the
// value at the nearest grid point; the beam-energy value is the published one.
TEST(ALLSTOPPINGS, Zbl2000TablesWithNuclearPartAndScale) {
    StoppingSample s({{14, 28.086f}, {79, 196.967f}}, 2, 4.0026f, StoppingModel::kZbl2000, 200, 20.0f);
    s.v.stopping_set.scalese(1, 2, 2) = 2.0f;
    ALLSTOPPINGS(s.v, 1);
    ALLSTOPPINGS(s.v, 2);
    const auto& stopc = s.v.installation.stopc;
    for (int k : {1, 37, 100, 200}) {
        const float e = 20.0f * static_cast<float>(k);
        const float si = zbl00_electronic(e, 2, 4.0026f, 14, stopc) + zbl_nuclear(e, 2, 4.0026f, 14, 28.086f);
        const float au = zbl00_electronic(e, 2, 4.0026f, 79, stopc) + zbl_nuclear(e, 2, 4.0026f, 79, 196.967f);
        EXPECT_FLOAT_EQ(s.table(1, k, 1), si) << k;
        EXPECT_FLOAT_EQ(s.table(2, k, 1), au) << k;
        EXPECT_FLOAT_EQ(s.table(2, k, 2), 2.0f * au) << k;
    }
    for (int el = 1; el <= 2; ++el) EXPECT_EQ(s.table(el, 0), s.table(el, 1));
    const float nuclear = zbl_nuclear(2000.0f, 2, 4.0026f, 14, 28.086f);
    EXPECT_NEAR((stopping_at(s.v, 1, 2004.0f, 1, 1) - nuclear) / 48.63f, 1.0f, 1e-3f);
    EXPECT_EQ(stopping_at(s.v, 1, 1e9f, 1, 1), s.table(1, 200));
}

// Model 1 takes the element's ZBL 1990 coefficients; a particle without charge (the neutron of
// neutron depth profiling) gets a zero table for both ZBL models.
TEST(ALLSTOPPINGS, Zbl1990TablesAndNeutrons) {
    StoppingSample s({{14, 28.086f}}, 1, 1.00783f, StoppingModel::kZbl1990, 100, 20.0f);
    ALLSTOPPINGS(s.v, 1);
    const Zbl90Coefficients a = zbl90_coefficients(s.v, 1, 1);
    EXPECT_FLOAT_EQ(s.table(1, 50), zbl90_proton(1000.0f / 1.00783f, a, 14) + zbl_nuclear(1000.0f, 1, 1.00783f, 14, 28.086f));
    for (const StoppingModel model : {StoppingModel::kZbl1990, StoppingModel::kZbl2000}) {
        StoppingSample n({{14, 28.086f}}, 0, 1.0f, model, 100, 20.0f);
        ALLSTOPPINGS(n.v, 1);
        for (int k = 0; k <= 100; ++k) EXPECT_EQ(n.table(1, k), 0.0f) << static_cast<int>(model) << " " << k;
    }
}

// Model 5: the user's table, interpolated, its first value below its first energy and its last
// value above its last energy, scaled, without nuclear stopping.
TEST(ALLSTOPPINGS, UserTableIsInterpolatedAndHeldAtItsEnds) {
    StoppingSample s({{14, 28.086f}}, 2, 4.0026f, StoppingModel::kUserTable, 100, 20.0f);
    ScratchDir dir("stop");
    s.v.stopping_set.stop_file(1, 1, 1) = dir.write("si.txt", "100 50\n500 90\n1000 70\nend\n1500 10\n").string();
    s.v.stopping_set.scalese(1, 1, 1) = 0.5f;
    ALLSTOPPINGS(s.v, 1);
    EXPECT_FLOAT_EQ(s.table(1, 0), 25.0f);
    EXPECT_FLOAT_EQ(s.table(1, 4), 25.0f);     // 80 keV, below the table
    EXPECT_FLOAT_EQ(s.table(1, 10), 30.0f);    // 200 keV, a quarter of the way from 50 to 90
    EXPECT_FLOAT_EQ(s.table(1, 75), 35.0f);    // 1500 keV: the reading ended at "end"
    s.v.stopping_set.stop_file(1, 1, 1) = dir.write("empty.txt", "no numbers\n").string();
    EXPECT_NE(stop_message([&] { ALLSTOPPINGS(s.v, 1); }).find("empty.txt"), std::string::npos);
    // A table longer than the work vectors is refused, never read past their end.
    const auto capacity = static_cast<int>(s.v.stopping_set.aux1_nnstop.size());
    std::string longer;
    for (int k = 0; k <= capacity; ++k) longer += std::to_string(k) + " 1\n";
    s.v.stopping_set.stop_file(1, 1, 1) = dir.write("long.txt", longer).string();
    const std::string message = stop_message([&] { ALLSTOPPINGS(s.v, 1); });
    EXPECT_NE(message.find("long.txt"), std::string::npos) << message;
    EXPECT_NE(message.find("more than " + std::to_string(capacity) + " pairs"), std::string::npos) << message;
}

// Model 3: MSTAR mass stopping turned into eV/(1e15 at/cm2); below the database's energies
// the points fall back to ZBL 2000, said once with the energies, and the element is on model
// 2 from then.
TEST(ALLSTOPPINGS, MstarWithFallBackToZbl2000) {
    StoppingSample s({{14, 28.086f}}, 6, 12.0f, StoppingModel::kMstar, 6000, 1.0f);
    // A sample on MSTAR alone has no ZBL 2000 table loaded; the fall-back loads it.
    s.v.installation.stopc.deallocate();
    ALLSTOPPINGS(s.v, 1);
    const float rho = s.v.sample_element.rho(1), atrho = s.v.sample_element.atrho(1);
    const float nuclear = zbl_nuclear(6000.0f, 6, 12.0f, 14, 28.086f);
    EXPECT_NEAR((s.table(1, 6000) - nuclear) / (5.054f * rho / atrho * 100.0f), 1.0f, 1e-3f);
    // 1 and 2 keV are 0.33 and 0.67 keV/u helium-equivalent below the database's 1 keV/u.
    EXPECT_EQ(s.platform().console_lines(),
              std::vector<std::string>{
                  "MSTAR stopping failed for 12C in Si from 1.0 to 2.0 keV in spectrum 1 (test.geo). Used ZBL00."});
    EXPECT_EQ(s.v.stopping_set.stop_model(1, 1, 1), StoppingModel::kZbl2000);
    const float zbl = zbl00_electronic(2.0f, 6, 12.0f, 14, s.v.installation.stopc) + zbl_nuclear(2.0f, 6, 12.0f, 14, 28.086f);
    EXPECT_FLOAT_EQ(s.table(1, 2), zbl);
}

// A spectrum says once per ion and element where MSTAR had no stopping: the two legs of one
// ion join into one message, and each ion of a recoil-like pair has its own. MSTAR scales the
// helium database to ions from lithium to argon only, so a proton falls back everywhere.
TEST(ISTOP, MstarFallBackIsSaidOncePerIonAndElement) {
    struct Case {
        bool proton_out;
        std::vector<std::string> lines;
    };
    const std::string tail = " in spectrum 1 (test.geo). Used ZBL00.";
    const Case cases[] = {
        {false,
         {"MSTAR stopping failed for 12C in Si from 1.0 to 2.0 keV" + tail,
          "MSTAR stopping failed for 12C in Au from 1.0 to 2.0 keV" + tail}},
        {true,
         {"MSTAR stopping failed for 12C in Si from 1.0 to 2.0 keV" + tail,
          "MSTAR stopping failed for 12C in Au from 1.0 to 2.0 keV" + tail,
          "MSTAR stopping failed for 1H in Si from 1.0 to 200.0 keV" + tail,
          "MSTAR stopping failed for 1H in Au from 1.0 to 200.0 keV" + tail}},
    };
    for (const Case& c : cases) {
        StoppingSample s({{14, 28.086f}, {79, 196.967f}}, 6, 12.0f, StoppingModel::kMstar, 200, 1.0f);
        if (c.proton_out) {
            s.v.geometry_setup.z1(1, 2) = 1;
            s.v.geometry_setup.m1(1, 2) = 1.00783f;
            s.v.geometry_setup.ion_name(1, 2) = "1H";
        }
        s.v.derived_tables.recoi(1, 1) = 0.5657f;
        s.v.derived_tables.recoi(2, 1) = 0.9225f;
        ISTOP(s.v);
        EXPECT_EQ(s.platform().console_lines(), c.lines);
    }
}

TEST(ALLSTOPPINGS, MissingMstarDatabaseStopsTheRunNamingIt) {
    StoppingSample s({{14, 28.086f}}, 6, 12.0f, StoppingModel::kMstar, 10, 100.0f);
    ScratchDir empty("install");
    s.v.installation.install_path = empty.path().string();
    const std::string message = stop_message([&] { ALLSTOPPINGS(s.v, 1); });
    EXPECT_NE(message.find((empty.path() / "msdbs1.d").string()), std::string::npos) << message;
}

// A molecule with its own (E,[S]) table gets it unscaled and without nuclear stopping; the
// fitted element keeps its scaled nuclear part, and leg 2 takes that of leg 1.
TEST(ALLSTOPPINGS, MoleculeOwnTableAndFittedNuclearPart) {
    StoppingSample s({{14, 28.086f}}, 2, 4.0026f, StoppingModel::kZbl2000, 100, 20.0f);
    ScratchDir dir("stop");
    const int m = s.v.sizing.nelstot_final + 1;
    s.v.geometry_setup.stop_fit_on(1) = true;
    s.v.stopping_set.mol_own_stop(1, 1, 1) = true;
    s.v.stopping_set.stop_file(1, 1, m) = dir.write("sio2.txt", "0 40\n2000 60\n").string();
    s.v.stopping_set.scalese(1, m, 1) = 3.0f;
    s.v.stopping_set.scalese(1, 1, 1) = 2.0f;
    s.v.stopping_fit.stop_fitted = true;
    s.v.stopping_fit.stop_fit_index = 1;
    ALLSTOPPINGS(s.v, 1);
    EXPECT_FLOAT_EQ(s.table(m, 50), 50.0f);
    EXPECT_FLOAT_EQ(s.table(m, 0), s.table(m, 1));
    for (int k : {0, 30, 100}) {
        const float sn = 2.0f * zbl_nuclear(20.0f * std::max(k, 1), 2, 4.0026f, 14, 28.086f);
        EXPECT_FLOAT_EQ(s.v.stopping_set.nuclearstopping(1, k == 0 ? 1 : k, 1), sn);
        EXPECT_EQ(s.v.stopping_set.nuclearstopping(1, k, 2), s.v.stopping_set.nuclearstopping(1, k, 1));
    }
    // Without the spectrum's stopping-fit switch the molecule gets no table.
    StoppingSample t({{14, 28.086f}}, 2, 4.0026f, StoppingModel::kZbl2000, 100, 20.0f);
    t.v.stopping_set.mol_own_stop(1, 1, 1) = true;
    t.v.stopping_set.stop_file(1, 1, m) = s.v.stopping_set.stop_file(1, 1, m);
    ALLSTOPPINGS(t.v, 1);
    EXPECT_EQ(t.table(m, 50), 0.0f);
}

// The depth step: the helium reference (1500 keV in, 750 keV out) against the spectrum's own
// energy loss, times xdminx; a quarter of it for a proton backscattering spectrum with automatic
// sublayers; clamped to [xdminx/20, 20 xdminx].
TEST(ISTOP, DepthStepFromTheHeliumReference) {
    struct Case {
        int z1;
        float m1;
        bool auto_sublayers;
        float divisor;
    } cases[] = {{2, 4.0026f, false, 1.0f}, {2, 4.0026f, true, 2.0f}, {1, 1.00783f, true, 4.0f}};
    for (const Case& c : cases) {
        StoppingSample s({{14, 28.086f}, {79, 196.967f}}, c.z1, c.m1, StoppingModel::kZbl2000, 200, 20.0f);
        s.v.geo_params.exp_par(exp_slot::kIncidenceAngle, 1) = 0.0f;
        s.v.derived_tables.recoi(1, 1) = 0.5657f;
        s.v.derived_tables.recoi(2, 1) = 0.9225f;
        s.v.geometry_setup.auto_sublayers(1) = c.auto_sublayers;
        s.v.run_options.maxthick = 5000.0f;
        s.v.run_options.maxthick_copy = 5000.0f;
        ISTOP(s.v);
        const float f = s.v.geometry_setup.stop_factor(1);
        EXPECT_GT(f, 0.0f);
        const float expected = std::clamp(f * 20.0f / c.divisor, 1.0f, 400.0f);
        EXPECT_FLOAT_EQ(s.v.geometry_setup.sublayer_step(1), expected) << c.z1;
        EXPECT_FLOAT_EQ(s.v.sample.min_layer_thick, 3.01f * expected);
        EXPECT_FLOAT_EQ(s.v.run_options.maxthick, std::max(5000.0f, 5000.0f * f));
        // The leg's ion is restored after the helium reference.
        EXPECT_EQ(s.v.geometry_setup.z1(1, 2), c.z1);
    }
    // A spectrum that is the reference itself (helium of 1500 keV leaving at 750 keV, ZBL 1990,
    // normal incidence) has the factor electronic / (electronic + nuclear) stopping.
    StoppingSample he({{14, 28.086f}}, 2, 4.0f, StoppingModel::kZbl1990, 200, 25.0f);
    he.v.geo_params.exp_par(exp_slot::kBeamEnergy, 1) = 1500.0f;
    he.v.derived_tables.recoi(1, 1) = 0.5f;
    ISTOP(he.v);
    float h_in = 0, h_out = 0;
    NHESTOP(he.v, h_in, 1, 1500.0f, 1);
    NHESTOP(he.v, h_out, 1, 750.0f, 2);
    const float sn = zbl_nuclear(1500.0f, 2, 4.0f, 14, 28.086f) + zbl_nuclear(750.0f, 2, 4.0f, 14, 28.086f);
    EXPECT_NEAR(he.v.geometry_setup.stop_factor(1), (h_in + h_out) / (h_in + h_out + sn), 1e-5f);
}

// The depth step and the energy steps of the double-scattering paths of a state whose
// incidence angle, kinematic factors and beam energy a fit moved are those ISTOP makes for a
// set-up read at that state; at the set-up's own state, ISTOP's own. A resonance scan keeps
// the set-up's.
TEST(ISTOP, StepsOfAMovedStateAreThoseOfASetUpReadThere) {
    struct State {
        float alpha, k_si, k_au, e0;
    };
    const auto read_at = [](StoppingSample& s, const State& st) {
        s.v.geo_params.exp_par(exp_slot::kIncidenceAngle, 1) = st.alpha;
        s.v.geo_params.exp_par(exp_slot::kBeamEnergy, 1) = st.e0;
        s.v.derived_tables.recoi(1, 1) = st.k_si;
        s.v.derived_tables.recoi(2, 1) = st.k_au;
        s.v.ds_setup.ds_on(1) = true;
        s.v.run_options.maxthick_copy = 5000.0f;
        ISTOP(s.v);
    };
    const State start{0.2f, 0.5657f, 0.9225f, 2000.0f}, moved{1.1f, 0.60f, 0.93f, 1900.0f};
    StoppingSample fit({{14, 28.086f}, {79, 196.967f}}, 2, 4.0026f);
    read_at(fit, start);
    const GeometrySetup& gs = fit.v.geometry_setup;
    const SlabSteps here = state_slab_steps(fit.v, fit.v, fit.v.derived_tables, fit.v, 1);
    EXPECT_EQ(here.sublayer, gs.sublayer_step(1));
    EXPECT_EQ(here.energy[0], gs.beam_energy_range(1, 1));
    EXPECT_EQ(here.energy[1], gs.beam_energy_range(1, 2));

    FittedModel model = fit.v.model();
    model.geo_params.exp_par(exp_slot::kIncidenceAngle, 1) = moved.alpha;
    model.geo_params.exp_par(exp_slot::kBeamEnergy, 1) = moved.e0;
    DerivedTables derived = fit.v.derived_tables;
    derived.recoi(1, 1) = moved.k_si;
    derived.recoi(2, 1) = moved.k_au;
    const SlabSteps there = state_slab_steps(fit.v, fit.v, derived, model, 1);
    StoppingSample read({{14, 28.086f}, {79, 196.967f}}, 2, 4.0026f);
    read_at(read, moved);
    EXPECT_EQ(there.sublayer, read.v.geometry_setup.sublayer_step(1));
    EXPECT_EQ(there.energy[0], read.v.geometry_setup.beam_energy_range(1, 1));
    EXPECT_EQ(there.energy[1], read.v.geometry_setup.beam_energy_range(1, 2));
    EXPECT_LT(there.sublayer, 0.8f * here.sublayer);  // cos(2/3 1.1) against cos(2/3 0.2)

    // Behind a beam foil the model's beam energy is the one behind it, and ISTOP's references
    // took the one in front: a fitted energy is carried back through the foil by the walk
    // over the fit's range that the set-up made (a foil that takes 104 keV at every energy
    // here). At the energy behind the foil of the set-up, ISTOP's own steps; at that of a
    // front energy of 1950, those of a set-up read at 1950. (Before, the set-up's steps at
    // every energy: 0.14 % off in a fit of the beam energy behind 10000e15 at/cm2 of C.)
    DetectorSetup& d = fit.v.detector_setup;
    d.beamfoil_on(1) = true;
    d.e0_beamfoil(1) = start.e0;
    d.de_beamfoil(1, 0) = start.e0 - 104.0f;
    for (int j = 0; j <= kBeamFoilReachSteps; ++j) {
        d.beamfoil_front(j, 1) = 1850.0f + 0.25f * static_cast<float>(j);
        d.beamfoil_behind(j, 1) = d.beamfoil_front(j, 1) - 104.0f;
    }
    FittedModel behind = fit.v.model();
    behind.geo_params.fit_par(exp_slot::kBeamEnergy, 1) = true;
    behind.geo_params.chpar(exp_slot::kBeamEnergy, 1) = 100.0f;
    behind.geo_params.exp_par(exp_slot::kBeamEnergy, 1) = start.e0 - 104.0f;
    EXPECT_EQ(state_slab_steps(fit.v, fit.v, fit.v.derived_tables, behind, 1).sublayer, gs.sublayer_step(1));
    behind.geo_params.exp_par(exp_slot::kBeamEnergy, 1) = 1846.0f;
    StoppingSample at1950({{14, 28.086f}, {79, 196.967f}}, 2, 4.0026f);
    read_at(at1950, {start.alpha, start.k_si, start.k_au, 1950.0f});
    const SlabSteps foil = state_slab_steps(fit.v, fit.v, fit.v.derived_tables, behind, 1);
    EXPECT_EQ(foil.sublayer, at1950.v.geometry_setup.sublayer_step(1));
    EXPECT_NE(foil.sublayer, gs.sublayer_step(1));
    d.beamfoil_on(1) = false;

    fit.v.geometry_setup.is_rbs(1) = false;
    fit.v.geometry_setup.is_nra(1) = fit.v.geometry_setup.is_nrp(1) = true;
    EXPECT_EQ(state_slab_steps(fit.v, fit.v, derived, model, 1).sublayer, gs.sublayer_step(1));
}

TEST(ISTOP, ClampsAndUnknownTechnique) {
    StoppingSample s({{14, 28.086f}}, 2, 4.0026f, StoppingModel::kZbl2000, 200, 20.0f);
    s.v.derived_tables.recoi(1, 1) = 0.5657f;
    s.v.stopping_set.scalese(1, 1, 1) = 1e-4f;  // almost no stopping: a huge step, clamped
    s.v.stopping_set.scalese(1, 1, 2) = 1e-4f;
    ISTOP(s.v);
    EXPECT_FLOAT_EQ(s.v.geometry_setup.sublayer_step(1), 400.0f);
    s.v.stopping_set.scalese(1, 1, 1) = 1e4f;
    s.v.stopping_set.scalese(1, 1, 2) = 1e4f;
    ISTOP(s.v);
    EXPECT_FLOAT_EQ(s.v.geometry_setup.sublayer_step(1), 1.0f);
    s.v.geometry_setup.is_rbs(1) = false;
    s.v.geometry_setup.is_sims(1) = true;
    EXPECT_EQ(stop_message([&] { ISTOP(s.v); }), "istop error");
    EXPECT_EQ(s.v.geometry_setup.z1(1, 2), 2);
}

}  // namespace
}  // namespace vlk
