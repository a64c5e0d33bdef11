// The exchange with the outside depth programs, run for real: the project's stand-in
// program is installed as mdepth.exe and wdepth.exe in a folder tree of the test's own, and
// vlk writes its files, runs it and reads its results back into the energy-spread and
// angular-spread tables.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

#include "simulation/sample_fixture.h"
#include "spread/depth_programs.h"
#include "support/sample_setup.h"
#include "support/scratch_dir.h"
#include "toolbox/free_form.h"

namespace vlk {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// The stand-in's model (tools/depth_stand_in): row o at depth o x, energy E0 (1 - 0.005 o),
// spread FWHM 2 + 0.5 sqrt(depth nm), beam FWHM 1 + 0.2 sqrt(depth nm), angular FWHMs
// 0.2 + 0.001 depth (in) and 0.3 + 0.001 depth (out).
struct Installed {
    ScratchDir dir{"depth"};
    fs::path mdepth = dir.path() / "mdepth";
    fs::path wdepth = dir.path() / "wdepth";
    Installed() {
        for (const char* sub : {"par", "lev", "spe", "res"}) fs::create_directories(mdepth / sub);
        fs::create_directories(wdepth);
        fs::copy_file(VLK_DEPTH_STANDIN, mdepth / "mdepth.exe");
        fs::copy_file(VLK_DEPTH_STANDIN, wdepth / "wdepth.exe");
    }
    void switches(const fs::path& program_folder, const std::string& text) const {
        std::ofstream(program_folder / "stand_in.txt") << text << '\n';
    }
};

// A 2 MeV 4He spectrum of gold on silicon whose energy spread comes from a depth program.
struct ProgramSample {
    SimSample s{{kGoldDef, kSiliconDef}, {{200.0f, {1.0f, 0.0f}}, {2000.0f, {0.0f, 1.0f}}}, {.theta = 165.0f}};
    Vlkcom& v = s.v;
    explicit ProgramSample(const fs::path& folder, bool wdepth = false) {
        SpreadSetup& sp = v.spread_setup;
        v.sample_element.el_symbol(1) = "Au";
        v.sample_element.el_symbol(2) = "Si";
        v.sample_submolecule.moldens(1, 1) = 5.9f;  // 1e22 at/cm3
        v.sample_submolecule.moldens(2, 1) = 5.0f;
        sp.depth_prog_dir = folder.string();
        sp.depth_prog_on(1) = true;
        sp.mdepth_on(1) = wdepth;
        sp.dperror(1) = 3.0f;
        sp.factor_s_as(1) = sp.factor_x_as(1) = 1.0f;
        sp.md_e0(1) = 2000.0f;
        sp.md_int4(1) = sp.md_int2(1) = 2;
        sp.md_int3(1) = sp.md_int1(1) = 4;
        sp.md_d_s(1) = 100.0f;
        sp.md_slwidth(1) = sp.md_sllen(1) = 4.0f;
        sp.md_as(1) = 0.1f;
        sp.md_depthmax(1) = 10000.0f;
        sp.md_abundance(1) = 1.0f;
        sp.md_nlayers = 50;
        sp.md_code(1) = "I";
        sp.md_beam_shape(1) = sp.md_slit_shape(1) = "C";
        sp.md_stragg_kind(1) = "C";
        for (int e = 1; e <= 2; ++e) v.depth_tables.depth_mode(1, e) = DepthMode::kProgram;
        v.depth_slab.grid_total_depth(1) = 2200.0f;
        v.depth_slab.nslab = 100;
    }
};

float fwhm_variance(float fwhm) { return (fwhm / 2.35482f) * (fwhm / 2.35482f); }

std::vector<std::string> lines_of(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

TEST(DepthPrograms, FirstProgramFillsTheTablesOfEveryElement) {
    Installed inst;
    ProgramSample ps(inst.dir.path());
    Vlkcom& v = ps.v;
    v.spread_setup.as_on(1) = v.spread_setup.as_stop_on(1) = true;  // stopping and kinematic tables
    // An absorber of three elements: three entries and seven empty ones.
    v.detector_setup.nelsfoil(1, 1) = 3;
    const char* foil[] = {"C", "H", "O"};
    for (int l = 1; l <= 3; ++l) {
        v.foil_tables.foil_symbol(l, 1) = foil[l - 1];
        v.foil_tables.cpfoil(l, 1, 1) = 0.25f * static_cast<float>(l);
    }
    MW_DEPTH(v, v.iong);
    const DepthTables& t = v.depth_tables;
    const float x = t.depth_nm(1, 1, 1) / 1000.0f;  // the step the program was given, micrometres
    EXPECT_GT(x, 0.0f);
    for (int e = 1; e <= 2; ++e) {
        ASSERT_EQ(t.depth_npts(1, e), 41) << e;  // 40 rows and the one appended
        for (int o = 1; o <= 40; ++o) {
            const float depth = static_cast<float>(o) * x * 1000.0f;
            EXPECT_NEAR(t.depth_nm(1, e, o), depth, 1e-3f * depth);
            EXPECT_NEAR(t.depth(1, e, 1, o), 2000.0f * (1.0f - 0.005f * static_cast<float>(o)), 0.01f);
            EXPECT_NEAR(t.depth(1, e, 2, o), 2.0f + 0.5f * std::sqrt(depth), 1e-3f);
            EXPECT_NEAR(t.de_depth(1, e, 2, o), fwhm_variance(1.0f + 0.2f * std::sqrt(depth)), 1e-3f);
        }
    }
    // The angular spreads, from the two FWHMs, the beam's spread and the slit's half angle.
    const float slit = std::atan(8.0f * 0.25f / 100.0f) * 57.29578f;
    const float depth = t.depth_nm(1, 2, 3), p5 = 0.2f + 0.001f * depth, r9 = 0.3f + 0.001f * depth;
    EXPECT_NEAR(t.fi1(1, 3), std::sqrt(p5 * p5 + 0.01f) / 2.35482f, 1e-5f);
    EXPECT_NEAR(t.fi2(1, 3), std::sqrt(r9 * r9 + slit * slit) / 2.35482f, 1e-5f);
    EXPECT_NEAR(t.d_ascatt(1, 2, 3), std::sqrt(p5 * p5 + r9 * r9 + slit * slit + 0.01f) / 2.35482f, 1e-5f);
    // The switched-on tables were built; the cross-section table was not asked for.
    EXPECT_EQ(v.spread_setup.n_s_as(1), 41);
    EXPECT_EQ(t.s_as(1, 10, 1, 1), t.depth(1, 1, 1, 10));
    EXPECT_GE(t.s_as(1, 10, 1, 3), 1.0f);
    EXPECT_EQ(t.k_as(1, 10, 1, 1), t.depth(1, 1, 1, 10));
    EXPECT_NEAR(t.k_as(1, 10, 1, 2), 1.0f, 1e-3f);  // gold at 165 degrees, spreads of 0.1 degree
    EXPECT_FALSE(v.spread_setup.f_d_ascatt(1, 1, 1));

    // It ran in its own folder with the full name of its input file, once per element.
    const std::vector<std::string> log = lines_of(inst.mdepth / "stand_in.log");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].rfind("mdepth.exe " + inst.mdepth.string() + " " + (inst.mdepth / "vlk.inp").string(), 0), 0u)
        << log[0];
    // The parameter file: 3 layers' worth of blocks for 2 layers and 48 empty ones, as the
    // count line says (the stand-in checks where the path lines begin).
    const std::vector<std::string> par = lines_of(inst.mdepth / "par" / "vlk.par");
    EXPECT_EQ(par[5].substr(20, 2), " 3");
    EXPECT_EQ(par[9], "C ");
    EXPECT_EQ(par[10], "0.25000");
    EXPECT_EQ(par[13], "O ");
    EXPECT_EQ(par[14], "0.75000");
    for (int l = 15; l < 29; l += 2) {
        EXPECT_EQ(par[static_cast<std::size_t>(l)], "0");
        EXPECT_EQ(par[static_cast<std::size_t>(l + 1)], "0.00000");
    }
    EXPECT_EQ(par[31], "50");
    EXPECT_EQ(par[32].substr(0, 8), " 0.00000");
    EXPECT_EQ(par[33], "AU");
    EXPECT_EQ(par[34], "197.00000");
    EXPECT_EQ(par[35], "1.000000");
    EXPECT_EQ(par[36], "0");
    EXPECT_EQ(par[64], "SI");
    EXPECT_EQ(par[32 + 31 * 2], " 0.00000  0.00000    0.00000  0");
}

TEST(DepthPrograms, SecondProgramWritesItsLayerFilesAndRunsInItsFolder) {
    Installed inst;
    ProgramSample ps(inst.dir.path(), /*wdepth=*/true);
    Vlkcom& v = ps.v;
    std::ofstream(inst.wdepth / "other.lay") << "kept\n";
    v.derived_tables.flag_calc_el(2, 1) = false;  // silicon is not calculated: skipped
    v.sample_element.flag_isotope(1) = true;           // gold named as its isotope
    v.sample_element.el_name(1) = "197Au";
    MW_DEPTH(v, v.iong);
    EXPECT_EQ(v.depth_tables.depth_npts(1, 1), 41);
    EXPECT_EQ(v.depth_tables.depth_npts(1, 2), 0);
    const std::vector<std::string> log = lines_of(inst.wdepth / "stand_in.log");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("wdepth.exe " + inst.wdepth.string() + " vlk.inp E0=2000", 0), 0u) << log[0];
    const std::vector<std::string> layers = lines_of(inst.wdepth / "vlk_layer.lay");
    ASSERT_EQ(layers.size(), 8u);
    EXPECT_EQ(layers[0].substr(0, 2), "A=");
    EXPECT_EQ(layers[1].substr(0, 2), "N=");
    EXPECT_EQ(layers[2], "Au197,1.000000");
    EXPECT_EQ(layers[3], " ");
    EXPECT_EQ(layers[6], "Si#,1.000000");
    EXPECT_EQ(lines_of(inst.wdepth / "vlk_foil.lay"), std::vector<std::string>{" "});  // no absorber
    const std::vector<std::string> input = lines_of(inst.wdepth / "vlk.inp");
    ASSERT_EQ(input.size(), 5u);
    EXPECT_EQ(input[0].size(), 93u);
    EXPECT_EQ(input[1].size(), 99u);
    EXPECT_EQ(input[3], "depth and energy resolution");
    EXPECT_TRUE(fs::exists(inst.wdepth / "other.lay"));  // only vlk's own files are replaced
}

// One failure of the program per case, and what vlk makes of it.
TEST(DepthPrograms, FailuresOfTheProgram) {
    const struct Case {
        const char* switches;
        const char* stop;  // the message that stops the run, or "" for a table
        int rows;          // rows of the finished table
    } cases[] = {
        {"no-output", "Please correct this", 0},
        {"short-header", "Please correct this", 0},
        {"exit 3", "failed (exit status 3)", 0},
        {"error-at 5", "", 5},       // rows 1-4 and the appended one
        {"rows 600", "", 501},       // at most 500 rows
        {"split", "", 41},           // records over several lines read the same
        {"rising", "", 41},
        {"zero-variance", "", 41},
    };
    for (const Case& c : cases) {
        Installed inst;
        inst.switches(inst.mdepth, c.switches);
        // A result of an earlier run is never read again.
        std::ofstream(inst.mdepth / "res" / "vlk1.dat") << "old\n\n\n\n\n\n1 2 3 4 5 6 7 8 9 10 11 12 13 14 0\n";
        ProgramSample ps(inst.dir.path());
        Vlkcom& v = ps.v;
        const std::string stop = stop_message([&] { MW_DEPTH(v, v.iong); });
        EXPECT_NE(stop.find(c.stop), std::string::npos) << c.switches << ": " << stop;
        if (*c.stop != '\0') {
            EXPECT_FALSE(stop.empty()) << c.switches;
            continue;
        }
        ASSERT_EQ(stop, "") << c.switches;
        const DepthTables& t = v.depth_tables;
        EXPECT_EQ(t.depth_npts(1, 1), c.rows) << c.switches;
        for (int j = 2; j < t.depth_npts(1, 1); ++j) {
            ASSERT_LT(t.depth(1, 1, 1, j), t.depth(1, 1, 1, j - 1)) << c.switches << " row " << j;
            ASSERT_GT(t.de_depth(1, 1, 2, j), 0.0f) << c.switches;
        }
        if (std::string(c.switches) == "zero-variance") {
            EXPECT_EQ(t.de_depth(1, 1, 2, 3), 1e-5f);
        }
    }
}

TEST(DepthPrograms, FolderNamesThatCannotBeUsed) {
    Installed inst;
    const struct {
        fs::path folder;
        const char* message;
    } cases[] = {
        {inst.dir.path() / "a\tb", "control characters"},
        {inst.dir.path() / std::string(90, 'x'), "-character field"},
        {inst.dir.path() / "missing", "is not installed"},
    };
    for (const auto& c : cases) {
        ProgramSample ps(c.folder);
        if (c.folder.filename() == "missing") fs::create_directories(c.folder / "mdepth" / "par");
        const std::string stop = stop_message([&] { MW_DEPTH(ps.v, ps.v.iong); });
        EXPECT_NE(stop.find(c.message), std::string::npos) << stop;
    }
}

TEST(DepthPrograms, MoreLayersThanAnnouncedAreCountedOrRefused) {
    Installed inst;
    {
        ProgramSample ps(inst.dir.path());
        ps.v.spread_setup.md_nlayers = 1;  // the sample has 2: the true count is written
        MW_DEPTH(ps.v, ps.v.iong);
        EXPECT_EQ(lines_of(inst.mdepth / "par" / "vlk.par")[31], " 2");
        EXPECT_EQ(ps.v.depth_tables.depth_npts(1, 1), 41);  // the stand-in found its blocks
    }
    ProgramSample ps(inst.dir.path());
    ps.v.sample.nlay = 100;
    EXPECT_NE(stop_message([&] { MW_DEPTH(ps.v, ps.v.iong); }).find("at most 99 layers"), std::string::npos);
}

// The checks of a freshly read table, on the cases of both programs.
TEST(DepthPrograms, ChecksOfAReadTable) {
    const struct Case {
        std::vector<float> energy, spread, beam;
        float equal, rise, f, cte;
        std::vector<float> energy_out, spread_out, beam_out;
    } cases[] = {
        // equal and rising energies of the first program
        {{1000, 1000, 990}, {1, 2, 3}, {1, 2, 3}, 0.1f, 0.1f, 0, 0, {1000, 999.9f, 990}, {1, 2, 3}, {1, 2, 3}},
        {{1000, 1001}, {1, 2}, {1, 2}, 0.1f, 0.1f, 0, 0, {1000, 999.9f}, {1, 2}, {1, 2}},
        // the second program's two steps
        {{1000, 1000, 1005}, {1, 2, 3}, {1, 2, 3}, 0.05f, 0.02f, 0, 0, {1000, 999.95f, 999.93f}, {1, 2, 3}, {1, 2, 3}},
        // a zero beam variance is floored; a repeated value is interpolated in energy
        {{1000, 900, 800, 700}, {1, 1, 3, 4}, {0, 2, 3, 4}, 0.1f, 0.1f, 0, 0, {1000, 900, 800, 700}, {1, 2, 3, 4},
         {1e-5f, 2, 3, 4}},
        // scaling: f = 0 and a constant of 2 give the first row's value plus 2
        {{1000, 900, 800}, {1, 2, 4}, {1, 3, 5}, 0.1f, 0.1f, 0, 2, {1000, 900, 800}, {3, 3, 3}, {3, 3, 3}},
        {{1000, 900, 800}, {1, 2, 4}, {1, 3, 5}, 0.1f, 0.1f, 2, 0, {1000, 900, 800}, {1, 3, 7}, {1, 5, 9}},
    };
    for (const Case& c : cases) {
        auto state = make_sample({.ngeom = 1, .nels = 1, .nelstot_final = 1, .nmols = 1});
        Vlkcom& v = *state;
        DepthTables& t = v.depth_tables;
        const int n = static_cast<int>(c.energy.size());
        t.depth_npts(1, 1) = n;
        t.f_depth(1, 1) = c.f;
        t.cte_depth(1, 1) = c.cte;
        for (int j = 1; j <= n; ++j) {
            t.depth(1, 1, 1, j) = c.energy[static_cast<std::size_t>(j - 1)];
            t.depth(1, 1, 3, j) = c.spread[static_cast<std::size_t>(j - 1)];
            t.de_depth(1, 1, 2, j) = c.beam[static_cast<std::size_t>(j - 1)];
        }
        check_read_table(v, v.iong, 1, c.equal, c.rise);
        for (int j = 1; j <= n; ++j) {
            const auto k = static_cast<std::size_t>(j - 1);
            EXPECT_FLOAT_EQ(t.depth(1, 1, 1, j), c.energy_out[k]) << j;
            EXPECT_FLOAT_EQ(t.depth(1, 1, 3, j), c.spread_out[k]) << j;
            EXPECT_FLOAT_EQ(t.de_depth(1, 1, 2, j), c.beam_out[k]) << j;
        }
    }
}

TEST(DepthPrograms, HugeEnergiesStillFall) {
    // Where 0.1 keV is lost in a value's precision, the next value below it is taken, so the
    // passes end with falling energies.
    auto state = make_sample({.ngeom = 1, .nels = 1, .nelstot_final = 1, .nmols = 1});
    Vlkcom& v = *state;
    DepthTables& t = v.depth_tables;
    t.depth_npts(1, 1) = 4;
    for (int j = 1; j <= 4; ++j) t.depth(1, 1, 1, j) = 1e30f;
    check_read_table(v, v.iong, 1, 0.1f, 0.1f);
    for (int j = 2; j <= 4; ++j) EXPECT_LT(t.depth(1, 1, 1, j), t.depth(1, 1, 1, j - 1));
}

TEST(DepthPrograms, ResultRowsEndAtDperrorAndAtNumbersThatAreNotFinite) {
    auto state = make_sample({.ngeom = 1, .nels = 1, .nelstot_final = 1, .nmols = 1});
    Vlkcom& v = *state;
    v.sizing.inlays = 4;  // the tables hold 5 rows: 4 read and one appended
    v.spread_setup.dperror(1) = 3.0f;
    const struct {
        const char* text;
        int rows;
    } cases[] = {
        {"h\n1 0 2 900 1 0 0 0 0 0 0 0 0 0 1\n2 0 2 800 1 0 0 0 0 0 0 0 0 0 3\n", 1},
        {"h\n1,0,2,900,1,0,0,0,0,0,0,0,0,0,1\n2 0 2 800 1 0 0 0 0 0 0 0 0 0 nan\n", 1},
        {"h\n1 0 2 900 1 0 0\n0 0 0 0 0 0 0 1\n2 0 2 800 1 0 0 0 0 0 0 0 0 0 1\n", 2},
        {"h\n", 0},
    };
    for (const auto& c : cases) {
        auto in = FreeFormReader::from_text("vlk1.dat", c.text);
        const std::optional<int> rows = read_spread_rows(v, v.iong, 1, *in, 1);
        ASSERT_TRUE(rows.has_value());
        EXPECT_EQ(*rows, c.rows) << c.text;
    }
    std::string many = "h\n";
    for (int o = 1; o <= 9; ++o) many += std::to_string(o) + " 0 2 " + std::to_string(1000 - o) + " 1 0 0 0 0 0 0 0 0 0 1\n";
    EXPECT_EQ(*read_spread_rows(v, v.iong, 1, *FreeFormReader::from_text("vlk1.dat", many), 1), 4);
    EXPECT_FALSE(read_spread_rows(v, v.iong, 1, *FreeFormReader::from_text("vlk1.dat", "h\n"), 3).has_value());
}

}  // namespace
}  // namespace vlk
