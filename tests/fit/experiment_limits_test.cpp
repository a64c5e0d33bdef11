// Limits of the experiment parameters: the clamp, the linked spectra of a sample, the
// tables that follow the angles and the calibration, and the spreads that follow a change of
// the detector resolution.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "datamodel/general_angles.h"
#include "fit/experiment_limits.h"
#include "fit/transit.h"
#include "physics/builtin_xsec.h"
#include "physics/channels.h"
#include "physics/derived_tables.h"
#include "physics/fitted_xsec.h"
#include "physics/xsec_tables.h"
#include "spread/straggling.h"
#include "toolbox/constants.h"
#include "toolbox/format.h"
#include "support/line7_takes.h"
#include "support/objective_sample.h"
#include "support/sample_setup.h"
#include "support/scratch_dir.h"

namespace vlk {
namespace {

// Slot `slot` of spectrum g free to move anywhere: its limits far outside any value.
void open_limits(GeoParams& gp, int g, int slot) {
    gp.xparx(g, slot, 1) = -1e22f;
    gp.xparx(g, slot, 2) = 1e22f;
}

// Two backscattering spectra of a one-element sample; spectrum 2 follows the charge of 1.
struct TwoSpectra {
    testing::FakePlatform* platform = nullptr;
    std::unique_ptr<Vlkcom> state;
    Vlkcom& v;

    TwoSpectra() : state(make()), v(*state) {
        testing::size_sample(v, {2, 1, 1, 1}, true, true);
        BatchEntry& b = v.batch_entry;
        b.link2.allocate("link2", 1, 2);
        b.link3.allocate("link3", 1, 2);
        b.sample_linked.allocate("sample_linked", 1);
        for (int g = 1; g <= 2; ++g) {
            v.geometry_setup.is_rbs(g) = true;
            for (int k = 1; k <= 11; ++k) {
                open_limits(v.geo_params, g, k);
            }
        }
    }
    static std::unique_ptr<Vlkcom> make() {
        return std::make_unique<Vlkcom>(std::make_unique<testing::FakePlatform>());
    }
};

TEST(Limit3, ClampsIntoTheLimitsAndTheUpperOneWinsWhenTheyCross) {
    TwoSpectra s;
    GeoParams& gp = s.v.geo_params;
    struct Case { float lo, hi, value, expected; };
    for (const Case c : {Case{1, 3, 4, 3}, Case{1, 3, 0.5f, 1}, Case{1, 3, 2, 2}, Case{5, 3, 4, 3}}) {
        gp.xparx(1, exp_slot::kCharge, 1) = c.lo;
        gp.xparx(1, exp_slot::kCharge, 2) = c.hi;
        gp.exp_par(exp_slot::kCharge, 1) = c.value;
        LIMIT3(s.v, 0, exp_slot::kCharge, 1);
        EXPECT_EQ(gp.exp_par(exp_slot::kCharge, 1), c.expected) << c.lo << " " << c.hi << " " << c.value;
    }
}

TEST(Limit3, ChargeOfALinkedSampleIsPassedOnToTheSpectraThatFollowIt) {
    TwoSpectra s;
    s.v.batch_entry.sample_linked(1) = true;
    s.v.batch_entry.link2(1, 2) = 1;
    s.v.geo_params.spec_cha(2) = 0.5f;
    s.v.geo_params.exp_par(exp_slot::kCharge, 1) = 8;
    LIMIT3(s.v, 6, exp_slot::kCharge, 1);
    EXPECT_EQ(s.v.geo_params.exp_par(exp_slot::kCharge, 2), 4.0f);
    // Not linked: nothing is passed on.
    s.v.batch_entry.sample_linked(1) = false;
    s.v.geo_params.exp_par(exp_slot::kCharge, 1) = 10;
    LIMIT3(s.v, 8, exp_slot::kCharge, 1);
    EXPECT_EQ(s.v.geo_params.exp_par(exp_slot::kCharge, 2), 4.0f);
}

// A smaller scattering angle raises the kinematic factor of backscattering, so the surface
// channel of every element moves up, at once: the channels are those the new kinematics
// give, whatever else moved before (the same whether the calibration moved after the angle
// or not).
TEST(Limit3, NewScatteringAngleMovesTheSurfaceChannelsWithTheKinematics) {
    testing::ObjectiveSample s("rbs", "ausio2si");
    Vlkcom& v = s.v;
    GeoParams& gp = v.geo_params;
    open_limits(gp, 1, exp_slot::kScatteringAngle);
    const FArray<int, 2> before = v.derived_tables.surface_channel;
    const float old = gp.exp_par(exp_slot::kScatteringAngle, 1);
    gp.exp_par(exp_slot::kScatteringAngle, 1) = old - 0.3f;
    LIMIT3(v, old, exp_slot::kScatteringAngle, 1);
    const FArray<int, 2> after = v.derived_tables.surface_channel;
    int raised = 0;
    for (int i = 1; i <= v.sizing.nels; ++i) {
        if (!v.derived_tables.fsigfact(i, 1, 1)) continue;
        EXPECT_GE(after(i, 1), before(i, 1)) << i;
        raised += after(i, 1) > before(i, 1) ? 1 : 0;
    }
    EXPECT_GT(raised, 0);
    XFINMAX(v, 1);
    EXPECT_TRUE(v.derived_tables.surface_channel == after);
}

// The angles and the calibration are model values: a move of any of them through LIMIT3
// (the exit angle of an IBM or Cornell geometry following in the model) moves tables
// derived from the model and leaves the sample's set-up as it was, for backscattering,
// recoil and reaction spectra.
TEST(Limit3, MovesOfTheAnglesAndTheCalibrationLeaveTheSetUpAsItWas) {
    struct Move {
        int slot;
        float by;
    };
    const Move moves[] = {{exp_slot::kScatteringAngle, -0.02f}, {exp_slot::kIncidenceAngle, 0.03f},
                          {exp_slot::kExitAngle, 0.01f},        {exp_slot::kGain, 0.05f},
                          {exp_slot::kOffset, 3.0f},            {exp_slot::kBeamEnergy, -40.0f}};
    const std::pair<const char*, const char*> samples[] = {{"rbs", "ausio2si"}, {"erda", "erda"}, {"nra", "lif"}};
    for (const auto& [folder, batch] : samples) {
        testing::ObjectiveSample s(folder, batch);
        Vlkcom& v = s.v;
        GeoParams& gp = v.geo_params;
        for (const Move& m : moves) {
            open_limits(gp, 1, m.slot);
            const SampleSetup setup = v.setup();
            const RenewedTables renewed = v.renewed();
            const DerivedTables derived = v.derived_tables;
            const float old = gp.exp_par(m.slot, 1);
            gp.exp_par(m.slot, 1) = old + m.by;
            LIMIT3(v, old, m.slot, 1);
            EXPECT_TRUE(v.setup() == setup) << folder << " slot " << m.slot;
            EXPECT_TRUE(v.renewed() == renewed) << folder << " slot " << m.slot;
            if (m.slot == exp_slot::kScatteringAngle && !v.geometry_setup.is_nra(1)) {
                EXPECT_NE(v.derived_tables.coth(1), derived.coth(1)) << folder;
                EXPECT_FALSE(v.derived_tables.sigfact == derived.sigfact && v.derived_tables.recoi == derived.recoi)
                    << folder;
            }
            // The built-in recoil cross section of the recoil example follows the recoil angle.
            if (m.slot == exp_slot::kScatteringAngle && v.geometry_setup.is_erda(1)) {
                ASSERT_TRUE(v.derived_tables.recoil_xsec_on(1));
                EXPECT_FALSE(v.derived_tables.recoil_ynr == derived.recoil_ynr);
                EXPECT_FALSE(v.derived_tables.recoil_nonrutcs == derived.recoil_nonrutcs);
            }
            if (m.slot == exp_slot::kIncidenceAngle) {
                EXPECT_NE(v.derived_tables.cinc(1), derived.cinc(1)) << folder;
            }
        }
    }
}

// Save the model, move an angle, evaluate, put the saved model back (a rejected move),
// evaluate: the derived tables and the figure of merit are those of the saved model bit for
// bit.
TEST(Limit3, AnAngleMovePutBackGivesBackTheTablesAndTheFigure) {
    const std::pair<const char*, const char*> samples[] = {{"rbs", "ausio2si"}, {"erda", "erda"}};
    for (const auto& [folder, batch] : samples) {
        testing::ObjectiveSample s(folder, batch);
        Vlkcom& v = s.v;
        GeoParams& gp = v.geo_params;
        const float figure = testing::evaluate(v);
        const DerivedTables derived = v.derived_tables;
        for (const int slot : {exp_slot::kScatteringAngle, exp_slot::kIncidenceAngle}) {
            open_limits(gp, 1, slot);
            const FittedModel saved = v.model();
            const float old = gp.exp_par(slot, 1);
            gp.exp_par(slot, 1) = old + 0.05f;
            LIMIT3(v, old, slot, 1);
            const float moved = testing::evaluate(v);
            EXPECT_NE(std::bit_cast<std::uint32_t>(moved), std::bit_cast<std::uint32_t>(figure)) << folder << slot;
            v.model() = saved;
            const float back = testing::evaluate(v);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(figure)) << folder << slot;
            EXPECT_TRUE(v.derived_tables == derived) << folder << slot;
        }
    }
}

// A fit that moves an angle from where it was read to a grazing exit evaluates the moved state
// as a set-up read at that angle does, bit for bit: no table that the objective reads stays at
// the start's angle. The straggling is made again for the state, as the fit does before it
// compares a state with the ones it keeps: once for the set-up read there, twice for the moved
// one, because the grid of a straggling pass reaches as far below the windows as the spread
// tables before it say, there those of the start's angle (a recoil spectrum's figure moves by
// a few parts in 1e5 with them). Near the surface the figure is steep in the angle: a
// thousandth of a degree moves the first case's, so a table made once from the start's angle
// would show. The examples' samples, read with the amplitude of a fit and moved to an exit of
// about 89.4 degrees: backscattering (Au / SiO2 / Si, Cornell 160) and a reaction (LiF,
// Cornell 160) by the incidence angle, recoils behind a Mylar foil (General 75 30) by the exit
// angle.
TEST(Limit3, AnAngleMovedToAGrazingExitGivesTheFigureOfASetUpReadThere) {
    struct Case {
        const char *folder, *batch, *geometry, *line7, *start, *grazing;
        int slot;
    };
    const Case cases[] = {
        {"rbs", "ausio2si", "rbs160.geo", "0 160", "85 160 8 0", "89.404 160", exp_slot::kIncidenceAngle},
        {"nra", "lif", "nra160.geo", "30 160", "85 160 8 0", "89.404 160", exp_slot::kIncidenceAngle},
        {"erda", "erda", "erda30.geo", "75 30 75", "75 30 75 0 0 15", "75 30 89.404", exp_slot::kExitAngle},
    };
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string text =
            testing::read_text(std::filesystem::path(VLK_SOURCE_DIR) / "examples" / c.folder / c.geometry);
        const auto with_line7 = [&](const std::string& line7) {
            std::string t = text;
            const std::size_t at = t.find("\n" + std::string(c.line7) + "\n");
            EXPECT_NE(at, std::string::npos);
            if (at != std::string::npos) t.replace(at + 1, std::string(c.line7).size(), line7);
            return std::vector<std::pair<std::string, std::string>>{{c.geometry, t}};
        };
        float there = 0, nearby = 0, angle = 0;
        {
            testing::ObjectiveSample read(c.folder, c.batch, with_line7(c.grazing));
            GeoParams& gp = read.v.geo_params;
            angle = gp.exp_par(c.slot, 1);
            STRAGGLING(read.v, 1);
            there = testing::evaluate(read.v);
            if (&c == &cases[0]) {
                open_limits(gp, 1, c.slot);
                gp.exp_par(c.slot, 1) = angle - 0.001f * read.v.run_constants.pi / 180.0f;
                LIMIT3(read.v, angle, c.slot, 1);
                STRAGGLING(read.v, 1);
                nearby = testing::evaluate(read.v);
            }
        }
        testing::ObjectiveSample fit(c.folder, c.batch, with_line7(c.start));
        Vlkcom& v = fit.v;
        GeoParams& gp = v.geo_params;
        ASSERT_TRUE(gp.fit_par(c.slot, 1));
        const float old = gp.exp_par(c.slot, 1);
        gp.exp_par(c.slot, 1) = angle;
        LIMIT3(v, old, c.slot, 1);
        ASSERT_EQ(bits(gp.exp_par(c.slot, 1)), bits(angle));
        STRAGGLING(v, 1);
        STRAGGLING(v, 1);
        const float moved = testing::evaluate(v);
        EXPECT_EQ(bits(moved), bits(there)) << moved << " against " << there;
        if (&c == &cases[0]) {
            EXPECT_NE(bits(nearby), bits(there)) << "a thousandth of a degree off: " << nearby;
        }
    }
}

// The built-in recoil cross section at a moved recoil angle, read by the synthesis from the
// derived tables, is the table the set-up is made with when the angle is read as that
// angle: values, running integral, start intervals and grid values bit for bit.
TEST(Limit3, RecoilTableAtAMovedAngleIsTheOneTheSetUpIsMadeWithAtThatAngle) {
    testing::ObjectiveSample s("erda", "erda");
    Vlkcom& v = s.v;
    GeoParams& gp = v.geo_params;
    open_limits(gp, 1, exp_slot::kScatteringAngle);
    const int r = v.geometry_setup.recoil_el(1);
    ASSERT_GE(r, 1);
    const DerivedTables at_read = v.derived_tables;
    const float old = gp.exp_par(exp_slot::kScatteringAngle, 1);
    gp.exp_par(exp_slot::kScatteringAngle, 1) = old - 0.04f;
    LIMIT3(v, old, exp_slot::kScatteringAngle, 1);
    const DerivedTables moved = v.derived_tables;
    ASSERT_TRUE(moved.recoil_xsec_on(1));
    EXPECT_FALSE(moved.recoil_ynr == at_read.recoil_ynr);
    // The set-up's table made at the new angle (what a batch read with that angle holds).
    INONRERD(v, 1);
    const XsecTable& t = v.xsec_table;
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    for (int i = 1; i <= t.nxnr(r, 1); ++i) {
        EXPECT_EQ(bits(moved.recoil_ynr(i, 1)), bits(t.ynr(i, r, 1))) << i;
        EXPECT_EQ(bits(moved.recoil_yintnr(i, 1)), bits(t.yintnr(i, r, 1))) << i;
    }
    for (int j = 0; j <= v.sizing.icross; ++j) {
        EXPECT_EQ(moved.recoil_indexnr(j, 1), t.indexnr(j, r, 1)) << j;
        EXPECT_EQ(bits(moved.recoil_nonrutcs(j, 1)), bits(t.nonrutcs(r, j, 1))) << j;
    }
}

// A table the set-up made at its scattering angle follows a moved angle as a set-up read at
// that angle makes it: values, running integral, start intervals and grid values bit for bit,
// and the figure of merit with them. A table in mb/sr beside backscattering or recoils (the
// synthesis wants a ratio to the Rutherford cross section of the angle), a table in the
// centre-of-mass frame (the factor to the laboratory follows the angle) of backscattering,
// recoils and a reaction, and the built-in D(3He,p)4He table (its angular distribution and
// frame factor). Before, each kept the start's angle: a fit of Au on Si with a 250 mb/sr
// table for Si from 165 to the data's 155 ended on 155 with a figure of 10.9 against 1.8e-7
// for a run of its state. The mb/sr values are the file's at every angle: the ratio times
// the state's Rutherford cross section gives them back.
TEST(Limit3, TablesMadeAtTheAngleReadFollowAMovedAngleAsASetUpReadThere) {
    struct Move {
        int slot;
        const char *start, *there;  // line 7 of the start and of the set-up read there
    };
    // An element's table: its file's name and text (none for the built-in table).
    struct Table {
        const char *element, *file, *text;
    };
    struct Case {
        const char *folder, *batch, *geometry, *line7;
        std::vector<Table> tables;
        std::vector<Move> moves;
        std::vector<std::pair<std::string, std::string>> files;
        // The figure's relative miss from the grids a fit makes to cover its amplitudes (the
        // foil grid and, through its top, the energy steps of the straggling tables).
        double grids = 0;
    };
    const std::string d3he_geometry = "12\n100 1000\n2H 3He 1H 4He 18353 1H\n3000\n20\nIBM\n0 135\n20\n15 0\n";
    std::string empty_data;
    for (int c = 0; c < 1024; ++c) empty_data += std::to_string(c) + (c == 0 ? " 1000\n" : " 0\n");
    const Case cases[] = {
        {"rbs",
         "ausio2si",
         "rbs160.geo",
         "0 160",
         {{"Si", "si.txt", "mb\n100 250\n1000 300\n3000 260\n"}, {"Au", "au.txt", "centre\n100 1.1\n1000 1.3\n3000 0.9\n"}},
         {{exp_slot::kScatteringAngle, "0 160 0 15", "0 150"}},
         {},
         2e-6},
        {"erda",
         "erda",
         "erda30.geo",
         "75 30 75",
         {{"1H", "h.txt", "centre mb\n100 400\n1000 500\n3000 300\n"}},
         {{exp_slot::kExitAngle, "75 30 75 0 3 3", "75 30 77"}, {exp_slot::kScatteringAngle, "", "75 28 77"}},
         {},
         1e-4},
        {"nra",
         "lif",
         "nra160.geo",
         "30 160",
         {{"7Li", "li7cm.txt", "centre\n1400 2.2\n1700 2.9\n2500 3.5\n"}},
         {{exp_slot::kScatteringAngle, "30 160 0 15", "30 150"}},
         {}},
        {"rbs",
         "d",
         "g.geo",
         "0 135",
         {{"2H", "", ""}},
         {{exp_slot::kScatteringAngle, "0 135 0 20", "0 150"}},
         {{"d.spc", "d.dat 30 g d\n"},
          {"d.str", "1 100000\n2\n2H\n0 0\n0 0\nSi\n0 0\nS\n"},
          {"vlk.prf", "2\n30000 0.05 0.95\n20000 0 1\n"},
          {"d.dat", empty_data},
          {"g.geo", d3he_geometry}}},
    };
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string text =
            c.files.empty()
                ? testing::read_text(std::filesystem::path(VLK_SOURCE_DIR) / "examples" / c.folder / c.geometry)
                : d3he_geometry;
        const auto files = [&](const std::string& line7) {
            std::string t = text;
            const std::size_t at = t.find("\n" + std::string(c.line7) + "\n");
            EXPECT_NE(at, std::string::npos);
            if (at != std::string::npos) t.replace(at + 1, std::string(c.line7).size(), line7);
            std::vector<std::pair<std::string, std::string>> f = c.files;
            for (const Table& x : c.tables) {
                if (!*x.file) continue;
                const std::string element = x.element;
                // The element's own line in the keyword section, after the angles.
                const std::size_t own = t.find("\n" + element + " ", at + 1 + line7.size());
                if (own != std::string::npos) {
                    t.erase(own + 1, t.find('\n', own + 1) - own - 1);
                    t.insert(own + 1, element + " " + x.file);
                } else {
                    t += element + " " + x.file + "\n";
                }
                f.emplace_back(x.file, x.text);
            }
            f.emplace_back(c.geometry, t);
            return f;
        };
        const auto element = [](const Vlkcom& v, const std::string& name) {
            for (int i = 1; i <= v.sizing.nels; ++i)
                if (fmt::trim(v.sample_element.el_name(i)) == name) return i;
            return 0;
        };
        // The set-up read at the angle the state moves to.
        testing::ObjectiveSample read(c.folder, c.batch, files(c.moves.back().there), "x");
        Vlkcom& r = read.v;
        STRAGGLING(r, 1);
        const float there = testing::evaluate(r);

        testing::ObjectiveSample fit(c.folder, c.batch, files(c.moves.front().start), "x");
        Vlkcom& v = fit.v;
        // At the angle read the state's tables are the set-up's.
        for (const Table& x : c.tables) {
            const int el = element(v, x.element);
            ASSERT_GE(el, 1) << x.element;
            ASSERT_TRUE(v.derived_tables.state_xsec_on(el, 1)) << x.element;
            for (int p = 1; p <= v.xsec_table.nxnr(el, 1); ++p)
                ASSERT_EQ(bits(xsec_point(v, p, el, 1)), bits(v.xsec_table.ynr(p, el, 1))) << x.element << p;
        }
        for (const Move& m : c.moves) {
            GeoParams& gp = v.geo_params;
            ASSERT_TRUE(gp.fit_par(m.slot, 1));
            open_limits(gp, 1, m.slot);
            const float old = gp.exp_par(m.slot, 1);
            gp.exp_par(m.slot, 1) = r.geo_params.exp_par(m.slot, 1);
            LIMIT3(v, old, m.slot, 1);
        }
        for (const Table& x : c.tables) {
            SCOPED_TRACE(x.element);
            const int el = element(v, x.element);
            ASSERT_EQ(element(r, x.element), el);
            const int n = v.xsec_table.nxnr(el, 1);
            ASSERT_EQ(n, r.xsec_table.nxnr(el, 1));
            for (int p = 1; p <= n; ++p) {
                EXPECT_EQ(bits(xsec_point(v, p, el, 1)), bits(r.xsec_table.ynr(p, el, 1))) << p;
                EXPECT_EQ(bits(v.derived_tables.state_yintnr(p, el, 1)), bits(r.xsec_table.yintnr(p, el, 1))) << p;
            }
            for (int j = 0; j <= v.sizing.icross; ++j) {
                EXPECT_EQ(v.derived_tables.state_indexnr(j, el, 1), r.xsec_table.indexnr(j, el, 1)) << j;
                EXPECT_EQ(bits(xsec_on_grid(v, el, j, 1)), bits(r.xsec_table.nonrutcs(el, j, 1))) << j;
            }
            if (std::string(x.text).starts_with("mb")) {
                // Ratio times the state's Rutherford cross section: the file's mb/sr.
                const float rutherford = kElementaryCharge * 1e21f * v.derived_tables.sigfact(el, 1, 1);
                EXPECT_NEAR(xsec_point(v, 2, el, 1) * rutherford / (1000.0f * 1000.0f), 300, 300 * 2e-6);
            }
        }
        STRAGGLING(v, 1);
        STRAGGLING(v, 1);
        const float moved = testing::evaluate(v);
        if (c.grids == 0) {
            EXPECT_EQ(bits(moved), bits(there)) << moved << " against " << there;
        } else {
            EXPECT_NEAR(moved / there, 1, c.grids) << moved << " against " << there;
        }
    }
}

// Andersen's screening of the Rutherford cross section depends on the centre-of-mass
// scattering angle: at a moved scattering angle the factors the synthesis reads are those of
// the new angle (Andersen's formula with theta_cm = theta + asin(m1/m2 sin theta), in double
// precision), and the angle put back gives back the factors of the angle read.
TEST(Limit3, AndersenScreeningFollowsTheMovedScatteringAngle) {
    testing::ObjectiveSample s("rbs", "ausio2si");
    Vlkcom& v = s.v;
    GeoParams& gp = v.geo_params;
    const GeometrySetup& gs = v.geometry_setup;
    ASSERT_EQ(v.ds_setup.screen_code(1), Screening::kAndersen);
    int au = 0;
    for (int i = 1; i <= v.sizing.nels; ++i)
        if (v.sample_element.z2(i) == 79) au = i;
    ASSERT_GE(au, 1);
    ASSERT_FALSE(v.xsec_table.nonrut_on(au, 1));
    open_limits(gp, 1, exp_slot::kScatteringAngle);
    const auto factor = [&](int j) { return screening_on_grid(v, v.derived_tables, au, j, 1); };
    const auto andersen = [&](int j, double theta) {
        const double z1 = gs.z1(1, 1), z2 = 79, m1 = gs.m1(1, 1), m2 = v.sample_element.m(au);
        const double theta_cm = theta + std::asin(m1 / m2 * std::sin(theta));
        const double v1 = 48.73 * z1 * z2 * std::sqrt(std::cbrt(z1 * z1) + std::cbrt(z2 * z2));  // eV
        const double ec = j * static_cast<double>(gs.scross(1)) / (1 + m1 / m2);                   // keV
        const double r = v1 / (1000 * ec);
        const double w = r / (2 * std::sin(theta_cm / 2));
        return std::pow(1 + r / 2, 2) / std::pow(1 + r + w * w, 2);
    };
    const float old = gp.exp_par(exp_slot::kScatteringAngle, 1);
    const int points[] = {1, 10, 100, v.sizing.icross};
    float at_read[4];
    for (int k = 0; k < 4; ++k) at_read[k] = factor(points[k]);
    const float moved = old - 0.6f;  // about 34 degrees less
    gp.exp_par(exp_slot::kScatteringAngle, 1) = moved;
    LIMIT3(v, old, exp_slot::kScatteringAngle, 1);
    for (int k = 0; k < 4; ++k) {
        const int j = points[k];
        EXPECT_NEAR(factor(j), andersen(j, moved), 2e-6) << j;
    }
    EXPECT_NE(factor(1), at_read[0]);
    gp.exp_par(exp_slot::kScatteringAngle, 1) = old;
    LIMIT3(v, moved, exp_slot::kScatteringAngle, 1);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(factor(points[k]), at_read[k]) << points[k];
        EXPECT_EQ(factor(points[k]), v.xsec_table.screenin(au, points[k], 1)) << points[k];
    }
}

// The model's spread tables carry its detector resolution: a new FWHM moves their widths in
// quadrature from the FWHM the stored tables were made with, and leaves the stored tables
// as they are, so that the FWHM put back gives back the stored tables bit for bit.
TEST(Limit3, NewDetectorResolutionMovesTheModelsSpreadsInQuadrature) {
    TwoSpectra s;
    Vlkcom& v = s.v;
    v.depth_tables.depth_mode(1, 1) = DepthMode::kComputed;
    v.depth_tables.depth_npts(1, 1) = 2;  // and the row after them
    v.depth_tables.depth_fwhm(1, 1) = 10;
    FArray<float, 4>& depth = v.depth_tables.depth;
    depth(1, 1, 2, 1) = 20;  // keV FWHM, 10 of them the detector's
    depth(1, 1, 2, 2) = 30;
    depth(1, 1, 3, 2) = 7;
    depth(1, 1, 2, 3) = 0;   // nothing stored: takes the row above
    v.sample.roughness_on = true;
    const FArray<float, 4> stored = depth;
    const FArray<float, 4>& model = v.derived_tables.spread;
    v.geo_params.exp_par(exp_slot::kFwhm, 1) = 15;
    LIMIT3(v, 10, exp_slot::kFwhm, 1);
    EXPECT_FLOAT_EQ(model(1, 1, 2, 1), std::sqrt(400.0f - 100.0f + 225.0f));
    EXPECT_FLOAT_EQ(model(1, 1, 2, 2), std::sqrt(900.0f + 125.0f));
    EXPECT_FLOAT_EQ(model(1, 1, 3, 2), 7 + 125 / 5.5451775f);  // the variance grows too
    EXPECT_FLOAT_EQ(model(1, 1, 2, 3), model(1, 1, 2, 2));
    EXPECT_FLOAT_EQ(model(1, 1, 3, 3), model(1, 1, 3, 2));
    EXPECT_TRUE(depth == stored);

    v.geo_params.exp_par(exp_slot::kFwhm, 1) = 10;
    LIMIT3(v, 15, exp_slot::kFwhm, 1);
    EXPECT_TRUE(model == stored);

    // A resolution taken away that is larger than the stored spread: row 1 becomes the small
    // width, later rows copy the one above.
    depth(1, 1, 2, 1) = 5;
    depth(1, 1, 2, 2) = 6;
    v.geo_params.exp_par(exp_slot::kFwhm, 1) = 1;
    LIMIT3(v, 10, exp_slot::kFwhm, 1);
    EXPECT_FLOAT_EQ(model(1, 1, 2, 1), 0.01f);
    EXPECT_FLOAT_EQ(model(1, 1, 3, 1), 1e-4f);
    EXPECT_FLOAT_EQ(model(1, 1, 2, 2), 0.01f);
}

// A new energy-proportional resolution term moves the model's spreads from the term the
// stored tables were made with, at each row's own detected energy, and leaves the stored
// tables as they are: any way back to the stored term gives the stored widths bit for bit.
TEST(Limit3, EnergyProportionalResolutionTermIsEvaluatedAtEachRowsEnergy) {
    TwoSpectra s;
    Vlkcom& v = s.v;
    DepthTables& t = v.depth_tables;
    t.depth_mode(1, 1) = DepthMode::kComputed;
    t.depth_npts(1, 1) = 1;  // and the row after it
    t.depth_edet(1, 1, 1) = 1000;
    t.depth_edet(1, 1, 2) = 500;
    t.depth(1, 1, 2, 1) = 20;
    t.depth(1, 1, 2, 2) = 20;
    v.geo_params.exp_par(exp_slot::kFwhm, 1) = 10;
    record_spread_fwhm(v, 1, 1, t);  // stored with FWHM 10 and no proportional term
    const FArray<float, 4> stored = t.depth;
    const FArray<float, 4>& model = v.derived_tables.spread;
    const std::uint64_t generation = t.generation.count;
    struct Case { float slope, fwhm, row1, row2; };
    for (const Case c : {Case{0.01f, 10, std::sqrt(400.0f + 400.0f - 100.0f), std::sqrt(400.0f + 225.0f - 100.0f)},
                         Case{0.02f, 10, std::sqrt(400.0f + 900.0f - 100.0f), std::sqrt(400.0f + 400.0f - 100.0f)},
                         // Both terms moved: (0.01 E + 5)^2 in place of 10^2.
                         Case{0.01f, 5, std::sqrt(400.0f + 225.0f - 100.0f), std::sqrt(400.0f + 100.0f - 100.0f)},
                         Case{0, 10, 20, 20}}) {
        const float old = v.geo_params.exp_par(exp_slot::kFwhmSlope, 1);
        v.geo_params.exp_par(exp_slot::kFwhm, 1) = c.fwhm;
        v.geo_params.exp_par(exp_slot::kFwhmSlope, 1) = c.slope;
        LIMIT3(v, old, exp_slot::kFwhmSlope, 1);
        EXPECT_FLOAT_EQ(model(1, 1, 2, 1), c.row1) << c.slope << " " << c.fwhm;
        EXPECT_FLOAT_EQ(model(1, 1, 2, 2), c.row2) << c.slope << " " << c.fwhm;
    }
    // Back at the stored resolution: the stored widths bit for bit, and the stored tables
    // were never written (nor renewed: copies of the state need not follow).
    EXPECT_TRUE(model(1, 1, 2, 1) == 20.0f && model(1, 1, 2, 2) == 20.0f);
    EXPECT_TRUE(t.depth == stored);
    EXPECT_EQ(t.generation.count, generation);
}

// The model-level form of the limits leaves the model as LIMIT3 leaves the state, slot by
// slot in the order of a restore: values past their limits clamped (the upper limit winning
// where they cross), the exit angle of the Cornell geometry folded from the moved angles,
// and the charge of a linked spectrum taken over; slots not fitted left as they are.
TEST(LimitModel, LeavesTheModelAsLimit3LeavesTheState) {
    const auto through_limit3 = [](Vlkcom& w) {
        for (int i = 1; i <= w.sizing.ngeom(w.isample); ++i)
            for (int k = 1; k <= w.run_constants.npargeo; ++k)
                if (w.geo_params.fit_par(k, i)) LIMIT3(w, w.geo_params.exp_par(k, i), k, i);
    };
    {
        SCOPED_TRACE("rbs example");
        testing::ObjectiveSample s("rbs", "ausio2si");
        Vlkcom& v = s.v;
        GeoParams& gp = v.geo_params;
        struct Case { int slot; float lo, hi, value, expected; };
        const Case cases[] = {{exp_slot::kGain, 1.0f, 1.2f, 1.5f, 1.2f},
                              {exp_slot::kOffset, -5.0f, 5.0f, -9.0f, -5.0f},
                              {exp_slot::kCharge, 3.0f, 2.0f, 4.0f, 2.0f},
                              {exp_slot::kBeamEnergy, 1900.0f, 2100.0f, 2500.0f, 2100.0f},
                              {exp_slot::kScatteringAngle, 2.6f, 2.9f, 3.0f, 2.9f},
                              {exp_slot::kIncidenceAngle, 0.1f, 0.2f, 0.0f, 0.1f},
                              {exp_slot::kFwhm, 10.0f, 20.0f, 15.0f, 15.0f}};
        for (const Case& c : cases) {
            gp.fit_par(c.slot, 1) = true;
            gp.xparx(1, c.slot, 1) = c.lo;
            gp.xparx(1, c.slot, 2) = c.hi;
            gp.exp_par(c.slot, 1) = c.value;
        }
        const float exit_before = gp.exp_par(exp_slot::kExitAngle, 1);
        FittedModel model = v.model();
        limit_model(v, v, v.isample, model);
        through_limit3(v);
        EXPECT_TRUE(model == v.model());
        for (const Case& c : cases) EXPECT_EQ(model.geo_params.exp_par(c.slot, 1), c.expected) << c.slot;
        EXPECT_NE(model.geo_params.exp_par(exp_slot::kExitAngle, 1), exit_before);
    }
    {
        SCOPED_TRACE("linked charge");
        TwoSpectra s;
        s.v.batch_entry.sample_linked(1) = true;
        s.v.batch_entry.link2(1, 2) = 1;
        s.v.geo_params.spec_cha(2) = 0.5f;
        s.v.geo_params.fit_par(exp_slot::kCharge, 1) = true;
        s.v.geo_params.xparx(1, exp_slot::kCharge, 2) = 6;
        s.v.geo_params.exp_par(exp_slot::kCharge, 1) = 8;
        FittedModel model = s.v.model();
        limit_model(s.v, s.v, 1, model);
        through_limit3(s.v);
        EXPECT_TRUE(model == s.v.model());
        EXPECT_EQ(model.geo_params.exp_par(exp_slot::kCharge, 2), 3.0f);
    }
}

// The recoil example's general geometry, 75 30 75 (incidence, recoil angle, exit: psi = 150,
// so the exit angle may lie 75 to 135 degrees from the normal, 75 the coplanar end), with
// its three angles fitted; angles and limits given in degrees.
struct GeneralAngles {
    testing::ObjectiveSample s{"erda", "erda"};
    Vlkcom& v = s.v;
    GeoParams& gp = v.geo_params;

    GeneralAngles() {
        EXPECT_EQ(v.geometry_setup.geometry(1), 3);
        for (const int k : kAngles) {
            gp.fit_par(k, 1) = true;
            limits(k, -180, 180);
        }
    }
    float rad(float degrees) const { return degrees * v.run_constants.pi / 180.0f; }
    float deg(int k) const { return gp.exp_par(k, 1) * 180.0f / v.run_constants.pi; }
    void set(float incidence, float scattering, float exit) {
        gp.exp_par(exp_slot::kIncidenceAngle, 1) = rad(incidence);
        gp.exp_par(exp_slot::kScatteringAngle, 1) = rad(scattering);
        gp.exp_par(exp_slot::kExitAngle, 1) = rad(exit);
    }
    void limits(int k, float lo, float hi) {
        gp.xparx(1, k, 1) = rad(lo);
        gp.xparx(1, k, 2) = rad(hi);
    }
    static constexpr int kAngles[] = {exp_slot::kIncidenceAngle, exp_slot::kScatteringAngle, exp_slot::kExitAngle};
};

// A moved angle of a general geometry ends within its limits where the three angles form a
// set-up with the other two as they are: the nearest such value, the others untouched; the
// model-only form of the limits does the same.
TEST(Limit3, MovedAngleOfAGeneralGeometryIsHeldWhereTheThreeFormASetUp) {
    struct Case {
        const char* name;
        int slot;
        float value, lo, hi, expected;
        float scattering = 30;  // the recoil angle the move is judged against
    };
    const Case cases[] = {
        {"exit below the coplanar end", exp_slot::kExitAngle, 70, 65, 85, 75},
        {"exit out of the plane", exp_slot::kExitAngle, 85, 65, 110, 85},
        // The set-up was read on the reflection side: the detector stays in front of the
        // sample, off the plane of its surface.
        {"exit beyond the surface", exp_slot::kExitAngle, 100, 65, 110, 89.98f},
        {"exit on the mirror side", exp_slot::kExitAngle, -70, -85, -65, -75},
        {"recoil angle the fixed others do not allow", exp_slot::kScatteringAngle, 25, 20, 40, 30},
        {"recoil angle they allow", exp_slot::kScatteringAngle, 35, 20, 40, 35},
        {"incidence below what they allow", exp_slot::kIncidenceAngle, 70, 65, 85, 75},
        {"incidence they allow", exp_slot::kIncidenceAngle, 80, 65, 85, 80},
        // psi = 170 puts the exit angle at 95 to 115, behind the sample: no set-up on the
        // side read, and the angle stays within its limits.
        {"no set-up on the side read", exp_slot::kExitAngle, 80, 65, 85, 80, 10},
    };
    GeneralAngles a;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a.set(75, c.scattering, 75);
        a.limits(c.slot, c.lo, c.hi);
        a.gp.exp_par(c.slot, 1) = a.rad(c.value);
        const FittedModel start = a.v.model();
        FittedModel model = start;
        const float before[] = {a.deg(exp_slot::kIncidenceAngle), a.deg(exp_slot::kScatteringAngle),
                                a.deg(exp_slot::kExitAngle)};
        LIMIT3(a.v, a.rad(75), c.slot, 1);
        EXPECT_NEAR(a.deg(c.slot), c.expected, 1e-4);
        for (int i = 0; i < 3; ++i) {
            if (GeneralAngles::kAngles[i] != c.slot) {
                EXPECT_EQ(a.deg(GeneralAngles::kAngles[i]), before[i]);
            }
        }
        // The model-only form, slot by slot as a restore goes, is LIMIT3 slot by slot.
        limit_model(a.v, a.v, a.v.isample, model);
        a.v.model() = start;
        for (int k = 1; k <= a.v.run_constants.npargeo; ++k) {
            if (a.gp.fit_par(k, 1)) LIMIT3(a.v, a.gp.exp_par(k, 1), k, 1);
        }
        EXPECT_TRUE(model.geo_params.exp_par == a.gp.exp_par);
        a.limits(c.slot, -180, 180);
    }
}

// A move of the recoil or incidence angle carries a fitted exit angle along: it keeps its
// place between the ends of its range, within its limits; where its limits meet none of the
// new range it stays and the moved angle is held instead, as it is when the exit angle is
// not fitted.
TEST(MoveExitAngleAlong, ExitAngleKeepsItsPlaceBetweenTheCoplanarEnds) {
    struct Case {
        const char* name;
        int slot;
        float exit, to;
        float exit_lo, exit_hi;
        bool exit_fitted;
        float moved, carried;
    };
    const Case cases[] = {
        {"recoil angle up, exit at the coplanar end", exp_slot::kScatteringAngle, 75, 35, -180, 180, true, 35, 70},
        {"recoil angle down", exp_slot::kScatteringAngle, 75, 25, -180, 180, true, 25, 80},
        {"exit out of the plane keeps its place", exp_slot::kScatteringAngle, 82.5f, 35, -180, 180, true, 35, 78.75f},
        {"incidence up", exp_slot::kIncidenceAngle, 75, 80, -180, 180, true, 80, 70},
        {"exit limits meet no new set-up", exp_slot::kScatteringAngle, 75, 20, 74, 76, true, 30, 75},
        {"exit not fitted", exp_slot::kScatteringAngle, 75, 25, -180, 180, false, 30, 75},
    };
    GeneralAngles a;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a.set(75, 30, c.exit);
        a.limits(exp_slot::kExitAngle, c.exit_lo, c.exit_hi);
        a.gp.fit_par(exp_slot::kExitAngle, 1) = c.exit_fitted;
        const float before = a.gp.exp_par(c.slot, 1);
        a.gp.exp_par(c.slot, 1) = a.rad(c.to);
        move_exit_angle_along(a.v, a.v, c.slot, 1, before, a.v);
        EXPECT_NEAR(a.deg(c.slot), c.moved, 1e-4);
        EXPECT_NEAR(a.deg(exp_slot::kExitAngle), c.carried, 1e-4);
    }
}

// The annealing's move of the experiment parameters changes the three angles of a general
// geometry one after the other before the limits: each is held right after its move, so
// every call ends on a set-up within the limits, the coplanar start included.
TEST(TransitCalib, AnglesOfAGeneralGeometryEndEveryMoveOnASetUpWithinTheirLimits) {
    GeneralAngles a;
    a.v.fit_run.var = 1;
    for (const int k : GeneralAngles::kAngles) {
        a.gp.chpar(k, 1) = a.rad(10);
        a.limits(k, a.deg(k) - 20, a.deg(k) + 20);
    }
    int moved[3] = {0, 0, 0};
    const float rounding = a.v.run_constants.pi * kAngleRoundingShare;
    for (int call = 0; call < 300; ++call) {
        const FArray<float, 2> before = a.gp.exp_par;
        TRANSIT_CALIB(a.v);
        const float alpha = a.gp.exp_par(exp_slot::kIncidenceAngle, 1);
        const float theta = a.gp.exp_par(exp_slot::kScatteringAngle, 1);
        const float beta = a.gp.exp_par(exp_slot::kExitAngle, 1);
        ASSERT_LE(size_miss(beta, general_exit_sizes(alpha, theta, a.v.run_constants.pi)), rounding)
            << a.deg(exp_slot::kIncidenceAngle) << " " << a.deg(exp_slot::kScatteringAngle) << " "
            << a.deg(exp_slot::kExitAngle);
        for (int i = 0; i < 3; ++i) {
            const int k = GeneralAngles::kAngles[i];
            ASSERT_GE(a.gp.exp_par(k, 1), a.gp.xparx(1, k, 1));
            ASSERT_LE(a.gp.exp_par(k, 1), a.gp.xparx(1, k, 2));
            moved[i] += a.gp.exp_par(k, 1) != before(k, 1);
        }
    }
    for (int i = 0; i < 3; ++i) EXPECT_GT(moved[i], 100) << GeneralAngles::kAngles[i];
}

// The set-up of a fit says which fitted angles cannot reach all of their limits, naming the
// geometry file and its angle line.
TEST(GeneralAngleReach, FittedAngleThatCannotReachItsLimitsIsNamedWithItsLine) {
    struct Case {
        const char* name;
        float incidence, scattering, exit;
        float amplitude[3];  // incidence, scattering, exit; 0: not fitted
        const char* said;    // "" for no message
    };
    const Case cases[] = {
        {"exit at its coplanar end", 75, 30, 75, {0, 0, 10}, "the fit moves the exit angle only from 75 to 85 degrees"},
        {"incidence at its end", 75, 30, 75, {5, 0, 0}, "the fit moves the incidence angle only from 75 to 80 degrees"},
        {"all three free", 75, 30, 75, {5, 5, 5}, ""},
        {"transmission at normal incidence", 0, 30, 150, {0, 0, 5}, "the fitted exit angle cannot move"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneralAngles a;
        a.set(c.incidence, c.scattering, c.exit);
        for (int i = 0; i < 3; ++i) {
            const int k = GeneralAngles::kAngles[i];
            a.gp.fit_par(k, 1) = c.amplitude[i] > 0;
            a.gp.chpar(k, 1) = a.rad(c.amplitude[i]);
            a.limits(k, a.deg(k) - c.amplitude[i], a.deg(k) + c.amplitude[i]);
        }
        a.s.console->console.clear();
        note_angle_reach(a.v);
        const std::string& said = a.s.console->console;
        if (*c.said == 0) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
            EXPECT_NE(said.find("erda30.geo, line 7"), std::string::npos) << said;
        }
    }
}

// The annealing's moves of the angles of IBM and Cornell set-ups whose amplitudes reach
// angles that line 7 refuses (the reported set-ups, a mirror image, a transmission set-up and
// an amplitude of 1e9 degrees): the set-up of the fit names each with the file and line 7 and
// the values it reaches, and every move ends on angles that line 7 takes, on the side of the
// sample read, within the limits.
TEST(TransitCalib, AnglesOfIbmAndCornellSetUpsEndEveryMoveOnASetUpLine7Takes) {
    struct Case {
        const char* geometry;  // lines 6 and 7
        bool substrate;
        const char* said;
    };
    const Case cases[] = {
        {"IBM\n79.9 170 5 0", true, "the fit moves the incidence angle only from 74.9 to 79.98 degrees of 74.9 to 84.9"},
        {"IBM\n-79.9 -170 5 0", true, "the fit moves the incidence angle only from -79.98 to -74.9 degrees"},
        {"IBM\n79.9 170 5 5", true, ""},  // held move by move: with 175, 84.9 is a set-up
        {"IBM\n88 179 3 0", true, "the fit moves the incidence angle only from 85 to 88.98 degrees"},
        {"IBM\n60 170 1e9 0", true,
         "the fit moves the incidence angle only from -89.98 to 79.98 degrees of every value (60 and its amplitude "
         "1e+09)"},
        // An amplitude below a hundredth of a degree whose values all lie within the edge: the
        // angle stays as read and is not fitted (it was moved to 79.98, beyond its limits,
        // while the message said it stayed, with an amplitude "0").
        {"IBM\n79.99 170 0.005 0", true,
         "the fitted incidence angle cannot move: none of 79.985 to 79.995 degrees (79.99 and its amplitude "
         "0.005) forms a set-up"},
        {"Cornell\n85 170 8 0", true, "the fit moves the incidence angle only from 77 to 89.98 degrees"},
        {"Cornell\n5 100 0 15", true, "the fit moves the scattering angle only from 90.02 to 115 degrees"},
        {"IBM\n20 30 0 70", false, "the fit moves the scattering angle only from -40 to -2 and from 2 to 100 degrees"},
    };
    const std::string str_no_substrate = "1 100000\n3\nAu\n0 0\n0 0\nSiO2\n0 0\n0 0\nSi\n0 0\n0 0\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.geometry);
        std::vector<std::pair<std::string, std::string>> files = {
            {"rbs160.geo", std::string("12\n201 450 451 701 1051 1111\n4He 4He\n2027\n10\n") + c.geometry +
                               "\n5\n1.72 8.28\n"}};
        if (!c.substrate) files.emplace_back("ausio2si.str", str_no_substrate);
        testing::ObjectiveSample s("rbs", "ausio2si", files);
        Vlkcom& v = s.v;
        GeoParams& gp = v.geo_params;
        const Line7Rules rules{.geometry = v.geometry_setup.geometry(1),
                               .transmission = v.geometry_setup.trans_geo_read(1),
                               .backscattering = true};
        EXPECT_EQ(rules.transmission, !c.substrate);
        s.console->console.clear();
        note_angle_reach(v);
        if (*c.said == 0) {
            EXPECT_EQ(s.console->console.find("line 7"), std::string::npos) << s.console->console;
        } else {
            EXPECT_NE(s.console->console.find(" Geometry rbs160.geo, line 7: " + std::string(c.said)),
                      std::string::npos)
                << s.console->console;
        }
        v.fit_run.var = 1;
        const float to_degrees = 180.0f / v.run_constants.pi;
        for (int call = 0; call < 200; ++call) {
            TRANSIT_CALIB(v);
            const double alpha = gp.exp_par(exp_slot::kIncidenceAngle, 1) * to_degrees;
            const double theta = gp.exp_par(exp_slot::kScatteringAngle, 1) * to_degrees;
            ASSERT_TRUE(testing::line7_takes_written(rules, alpha, theta, 0)) << alpha << " " << theta;
            for (const int k : {exp_slot::kIncidenceAngle, exp_slot::kScatteringAngle}) {
                ASSERT_GE(gp.exp_par(k, 1), gp.xparx(1, k, 1));
                ASSERT_LE(gp.exp_par(k, 1), gp.xparx(1, k, 2));
            }
        }
    }
}

// The beam energy of line 4 in a fit: the set-up cuts its limits and amplitude to what line 4
// takes (0.1 keV to 1 GeV), naming the file, line 4 and the reach, and every move of the
// annealing, and a value put through LIMIT3 from anywhere, stays there, whatever the amplitude
// (before, `2000 3000` annealed to -524.5 keV and `2000 1e9` to energies printed as stars).
// A simulation-only set-up drops the amplitude: the slot is not fitted and no table covers it.
// The stopping and cross-section grids of a fit keep the energy step of a run at the beam
// energy alone (before, `2027 3000` had grids four times as coarse) up to their limits of
// 100000 and 10000 points, beyond which the set-up says they are coarser; they end at what
// line 4 accepts with a run's margins (before, `2027 1e9` had them reach 2 GeV).
TEST(BeamEnergyReach, FitsKeepTheBeamEnergyToWhatLine4Takes) {
    const auto geometry = [](const std::string& line4) {
        return std::vector<std::pair<std::string, std::string>>{
            {"rbs160.geo", "12\n201 450 451 701 1051 1111\n4He 4He\n" + line4 + "\n10\nCornell\n0 160\n5\n1.72 8.28\n"}};
    };
    float run_step = 0, run_cross_step = 0;
    {
        testing::ObjectiveSample run("rbs", "ausio2si", geometry("2027"));
        run_step = run.v.geometry_setup.xnnstop(1);
        run_cross_step = run.v.geometry_setup.scross(1);
        EXPECT_EQ(run.v.sizing.innstop, 1000);
    }
    struct Case {
        const char* line4;
        const char* option;
        float lo, hi;      // the limits after the set-up
        const char* said;  // "" for no message
    };
    const Case cases[] = {
        {"2027 3000", "x", 0.1f, 5027,
         "the fit moves the beam energy only from 0.1 keV to 5027 keV (2027 keV within its amplitude 3000 keV"},
        {"2027 1e9", "x", 0.1f, 1e6f,
         "the fit moves the beam energy only from 0.1 keV to 1e+06 keV (2027 keV within its amplitude 1e+09 keV"},
        {"2027 3e38", "x", 0.1f, 1e6f,
         "the fit moves the beam energy only from 0.1 keV to 1e+06 keV (2027 keV within its amplitude 3e+38 keV"},
        {"2027 500", "x", 1527, 2527, ""},
        {"2027 1e9", "0", 2027, 2027, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line4) + " option " + c.option);
        testing::ObjectiveSample s("rbs", "ausio2si", geometry(c.line4), c.option);
        Vlkcom& v = s.v;
        GeoParams& gp = v.geo_params;
        constexpr int k = exp_slot::kBeamEnergy;
        const std::string& said = s.console->console;
        if (*c.said == 0) {
            EXPECT_EQ(said.find("line 4"), std::string::npos) << said;
        } else {
            EXPECT_NE(said.find(" Geometry rbs160.geo, line 4: " + std::string(c.said)), std::string::npos) << said;
        }
        EXPECT_FLOAT_EQ(gp.xparx(1, k, 1), c.lo);
        EXPECT_FLOAT_EQ(gp.xparx(1, k, 2), c.hi);
        // Grids that a run's step over the reach would give more points than the set-up gives
        // are said to be coarser.
        const bool capped = c.hi == 1e6f;
        EXPECT_EQ(said.find("line 4: the amplitude of the beam energy stretches the energy grids") != std::string::npos,
                  capped)
            << said;
        const bool fitted = std::string(c.option) != "0";
        EXPECT_EQ(gp.fit_par(k, 1), fitted);
        EXPECT_LE(gp.chpar(k, 1), std::max(c.hi - 2027, 2027 - c.lo));
        // The stopping and cross-section grids reach what the fit reaches, and no further:
        // twice the reach above the beam energy up to 1 GeV (with a channel and two FWHM), in
        // a simulation the beam energy alone; in the step of a run unless they are capped.
        const GeometrySetup& gs = v.geometry_setup;
        const float top = std::min(2027.0f + 2.0f * std::max(c.hi - 2027, 2027 - c.lo), 1e6f) + 25.0f;
        EXPECT_LE(gs.xnnstop(1) * static_cast<float>(v.sizing.innstop), top);
        EXPECT_LE(gs.scross(1) * static_cast<float>(v.sizing.icross), top);
        if (capped) {
            EXPECT_EQ(v.sizing.innstop, 100000);
            EXPECT_EQ(v.sizing.icross, 10000);
        } else {
            EXPECT_LE(gs.xnnstop(1), run_step * 1.0001f);
            EXPECT_LE(gs.scross(1), run_cross_step * 1.0001f);
            EXPECT_GE(gs.xnnstop(1), run_step * 0.99f);
        }
        if (!fitted) continue;
        for (const float far : {-1e30f, -5.0f, 0.0f, 2e6f, 1e30f}) {
            gp.exp_par(k, 1) = far;
            LIMIT3(v, 2027, k, 1);
            EXPECT_GE(gp.exp_par(k, 1), c.lo) << far;
            EXPECT_LE(gp.exp_par(k, 1), c.hi) << far;
        }
        gp.exp_par(k, 1) = 2027;
        LIMIT3(v, 2027, k, 1);
        v.fit_run.var = 1;
        for (int call = 0; call < 200; ++call) {
            TRANSIT_CALIB(v);
            ASSERT_GE(gp.exp_par(k, 1), c.lo);
            ASSERT_LE(gp.exp_par(k, 1), c.hi);
        }
    }
}

// PIXE's tables end at 100 MeV: a fit's reach beyond is cut to it at set-up, naming line 4
// (before, the reach was cut to 1 GeV and the run ended in the PIXE engine with "the beam
// energy must lie between 0 and 100000 keV (103000 keV)"), and its yields, from tables whose
// step does not follow the reach, get no note of coarser grids.
TEST(BeamEnergyReach, PixeFitsKeepToWhatPixeTakes) {
    std::string geo = testing::read_text(std::filesystem::path(VLK_SOURCE_DIR) / "examples" / "pixe" / "pixe45.geo");
    geo.replace(geo.find("\n3000\n"), 6, "\n99000 4000\n");
    testing::ObjectiveSample s("pixe", "steel", {{"pixe45.geo", geo}}, "x");
    const std::string& said = s.console->console;
    EXPECT_NE(said.find(" Geometry pixe45.geo, line 4: the fit moves the beam energy only from 95000 keV to 1e+05 keV "
                        "(99000 keV within its amplitude 4000 keV reaches beyond what line 4 takes: a PIXE beam energy "
                        "above 0 and at most 100000 keV (100 MeV)"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("stretches the energy grids"), std::string::npos) << said;
    EXPECT_FLOAT_EQ(s.v.geo_params.xparx(1, exp_slot::kBeamEnergy, 2), 1e5f);
}

TEST(Limit4, FormulaParameterIntoItsRangeTheUpperEndWinningWhenTheyCross) {
    TwoSpectra s;
    FArray<float, 2>& par = s.v.sample.formula_par;
    struct Case { float lo, hi, value, expected; };
    for (const Case c : {Case{1, 3, 4, 3}, Case{1, 3, -2, 1}, Case{1, 3, 2, 2}, Case{5, 3, 4, 3}}) {
        par(2, 1) = c.value;
        par(2, 2) = c.lo;
        par(2, 3) = c.hi;
        LIMIT4(s.v, 2);
        EXPECT_EQ(par(2, 1), c.expected) << c.lo << " " << c.hi << " " << c.value;
    }
}

}  // namespace
}  // namespace vlk
