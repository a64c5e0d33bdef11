// The result files of a sample written from a state filled by hand: a silicon-on-SiO2-like
// two-layer sample, one RBS spectrum of four channels.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/file_lines.h"
#include "input/profile_file.h"
#include "output/result_lines.h"
#include "output/sample_files.h"
#include "output/two_layer_sample.h"
#include "output/write.h"
#include "support/sample_setup.h"
#include "toolbox/format.h"

namespace vlk {
namespace {

using testing::SampleState;
using testing::ScratchFolder;
using testing::TwoLayerSample;

using testing::read_lines;

TEST(ResultHeaders, TimeBatchAndMoleculeLinesKeepTheirWidths) {
    TwoLayerSample s;
    ResultLines out;
    WRITE_TIME_NOW(s.v, out, "ab01.res    ");
    EXPECT_EQ(out[0], "vlk v1.00 12Dec26 rev 12Dec26 run 05/03/2024 09:07:03 Filename: ab01.res    ");
    s.v.run_options.batch_file = std::string(90, 'b');
    WRITE_BATCH(s.v, out);
    EXPECT_EQ(out[1], "batch " + std::string(78, 'b'));
    WRITE_STR(s.v, out);
    EXPECT_EQ(out[2].size(), 4u + 78u);
    WRITE_MOLS(s.v, out);
    EXPECT_EQ(out[3], "molecules  2");
    EXPECT_EQ(out[4].size(), 140u);
    EXPECT_EQ(out[4].substr(0, 11), "  5.000 Si ");
    WRITE_ELS_ALL(s.v, out);
    EXPECT_EQ(out[6], "elements  2");
    EXPECT_EQ(out[7], " Si    O    ");
}

TEST(DepthProfiles, TwoLayersGiveFiveRowsWithDepthsInThreeUnits) {
    ScratchFolder dir;
    TwoLayerSample s;
    write_depth_profiles(s.v, "abp01.dat", layer_thickness_nm(s.v));
    const auto p = read_lines("abp01.dat");
    ASSERT_EQ(p.size(), 4u + 2u + 1u + 5u);  // 3 headers, molecules 1+2, column line, 5 rows
    EXPECT_EQ(p[6].substr(0, 23), "total_thick(1e15at/cm2)");
    // surface, top 1, bottom 1, top 2, bottom 2
    EXPECT_EQ(p[7].substr(0, 12), fmt::E(0, 12, 6));
    EXPECT_EQ(p[8].substr(0, 12), fmt::E(1e-6, 12, 6));
    EXPECT_EQ(p[9].substr(0, 12), fmt::E(1000, 12, 6));
    EXPECT_EQ(p[10].substr(0, 12), fmt::E(1000 * 1.00001f, 12, 6));
    EXPECT_EQ(p[11].substr(0, 12), fmt::E(1500, 12, 6));
    // bottom of layer 1: 100 % Si, 0 % SiO2, 200 nm at 5e22, 1000e15 Si atoms = 46.64 ug/cm2
    const float ug = 1000 * 1e21f * 28.0855f / 6.0221417e23f;
    EXPECT_EQ(p[9], fmt::E(1000, 12, 6) + " " + fmt::E(100, 10, 4) + " " + fmt::E(0, 10, 4) +
                        " " + fmt::E(200, 10, 4) + " " + fmt::E(5, 10, 4) + " " + fmt::E(ug, 10, 4));
    // SiO2 is a compound: the element table is written too
    const auto pe = read_lines("abpe01.dat");
    ASSERT_EQ(pe.size(), 3u + 2u + 1u + 5u);
    EXPECT_EQ(pe[5].substr(0, 23), "total_thick(1e15at/cm2)");
    EXPECT_FALSE(std::filesystem::exists("abp01.dat.tmp"));

    // A batch name with a "p" of its own: "e" still follows the kind letter.
    write_depth_profiles(s.v, "pop01.dat", layer_thickness_nm(s.v));
    EXPECT_TRUE(std::filesystem::exists("pope01.dat"));
    EXPECT_FALSE(std::filesystem::exists("peop01.dat"));
}

TEST(ProfileWrittenBack, ReadsBackIncludingAHundredLayers) {
    ScratchFolder dir;
    TwoLayerSample s;
    const auto lines = profile_file_lines(s.v, "ab01.prf");
    EXPECT_EQ(lines[0], " 2");
    EXPECT_EQ(lines[1], fmt::E(1000, 12, 6) + "  100.0000    0.0000");
    EXPECT_EQ(lines[3], " thickness(1e15at/cm2), comp_molecules...");

    s.v.sample.nlay = 100;
    for (int l = 1; l <= 100; ++l) {
        s.v.sample_layer.thick(l) = static_cast<float>(l);
        s.v.sample_layer.atconc(1, l) = 0.25f;
        s.v.sample_layer.atconc(2, l) = 0.75f;
    }
    write_result_file(s.v, "ab01.prf", profile_file_lines(s.v, "ab01.prf"));
    EXPECT_EQ(read_lines("ab01.prf")[0], "100");
    s.v.sample.nlay = 0;
    s.v.sample_layer.thick(100) = 0;
    s.v.run_options.prf_from_batch = true;
    READPRF(s.v);
    EXPECT_EQ(s.v.sample.nlay, 100);
    EXPECT_FLOAT_EQ(s.v.sample_layer.thick(100), 100.0f);
    EXPECT_NEAR(s.v.sample_layer.atconc(2, 100), 0.75f, 1e-6f);
}

TEST(ProfileWrittenBack, RoughnessLayoutEndsWithTheFitFlag) {
    TwoLayerSample s;
    s.v.sample.rough_code(1) = 1;
    s.v.sample_layer.roughpar(1, 1) = 12.5f;
    s.v.sample_layer.roughpar_fit(1, 1) = 1;
    const auto lines = profile_file_lines(s.v, "ab01.prf");
    EXPECT_EQ(lines[1], fmt::E(1000, 12, 6) + " " + fmt::E(100, 12, 6) + " " + fmt::E(0, 12, 6) +
                            " " + fmt::E(12.5, 12, 6) + " 1");
    EXPECT_EQ(lines[2].substr(lines[2].size() - 2), " 0");
}

TEST(Write, SimulationOnlyRunWritesEveryFileWithItsLayout) {
    ScratchFolder dir;
    TwoLayerSample s;
    const int spectrum_before = s.v.iong;
    WRITE(s.v, 0.0f, WriteOptions{.final_simulation = true});
    for (const char* name : {"ab01.res", "ab01.prf", "abp01.dat", "abpe01.dat", "abf0101.dat",
                             "abx0101.dat"}) {
        EXPECT_TRUE(std::filesystem::exists(name)) << name;
    }
    const auto res = read_lines("ab01.res");
    EXPECT_EQ(res[0].substr(0, 35), "vlk v1.00 12Dec26 rev 12Dec26 run 0");
    EXPECT_EQ(res[2], "Batch ab.spc structure ab.str. The data switches were:");
    EXPECT_EQ(res[3], "  Average mass was used (no isotopic distribution).");
    EXPECT_EQ(res[4], " ");  // no smoothing or x2 line in a simulation
    EXPECT_EQ(res[5], "File: ab.dat: 512 ch single col. Geometry file ab.geo");
    EXPECT_EQ(res[6], "Compressed to     4 channels, no pileup correction");
    EXPECT_EQ(res[8], "RBS:   2000.0 keV 4He   ROI=    1+  0:   4");
    EXPECT_EQ(res[9], "IBM geometry: angle of incidence =    0.00, scattering angle =  165.00, "
                      "exit angle =   15.00");
    EXPECT_EQ(res[10], "E =" + fmt::E(2, 11, 5) + " ch +" + fmt::E(50, 11, 5) +
                           " keV, Charge =" + fmt::E(5, 11, 5) + " puC,  Omega =" +
                           fmt::E(2, 11, 5) + " msr");
    EXPECT_EQ(res[11], "All stopping powers are ZBL2000");
    // The written spectrum against the data: 0.5^2 / (10 c) over channels 1 to 4.
    EXPECT_EQ(res[12], "Partial chisquared 0.5208E-01");
    EXPECT_EQ(res[13], "");
    EXPECT_EQ(res[14], "Logical elements present in calculation:");
    EXPECT_EQ(res[16].substr(0, 16), "  Element  1: Si");
    EXPECT_EQ(res[17], "  Density (1e22at/cm3): 5.00000");
    EXPECT_EQ(res[20], "  has fixed stoichiometry:");
    EXPECT_EQ(res[21], "    Si   :  33.333336 at.%");
    auto at = [&](const std::string& head) {
        for (std::size_t i = 0; i < res.size(); ++i) if (res[i].rfind(head, 0) == 0) return i;
        return res.size();
    };
    const std::size_t h = at("No fit. Simulation of a spectrum from VLK.PRF with  2 layers:");
    ASSERT_LT(h, res.size());
    EXPECT_EQ(res[h + 3], "Layer  t (1e15at/cm2) t (nm) r(1e22at/cm3)        Si      SiO2");
    EXPECT_EQ(res[h + 4], "   1     1000.000      200.000  5.000     100.0000    0.0000");
    EXPECT_EQ(res[h + 7], "     Total amount (1e15at/cm2):          .1250E+04 .2500E+03");
    EXPECT_EQ(res[h + 8], "     Not considering last layer:         .1000E+04 .0000E+00");

    const auto fit = read_lines("abf0101.dat");
    ASSERT_EQ(fit.size(), 5u + 1u + 4u);
    EXPECT_EQ(fit[4], "geo " + fmt::pad("ab.geo", 78));
    EXPECT_EQ(fit[5], " channel data fit");
    EXPECT_EQ(fit[6], "    1 0.10000E+02 0.10500E+02");
    const auto part = read_lines("abx0101.dat");
    EXPECT_EQ(part.back(), "sum 0.10000E+02 0.20000E+02 0.10000E+01");
    EXPECT_EQ(s.v.iong, spectrum_before);  // the writer chooses no spectrum

    // The same state written again gives the same files.
    const auto first_res = res;
    WRITE(s.v, 0.0f, WriteOptions{.final_simulation = true});
    EXPECT_EQ(read_lines("ab01.res"), first_res);
}

// A molecule written with blanks heads its column of the structure table without them. The
// writer on a const state leaves the set-up's text as it was read, so writing again gives
// the same files; the run drivers' form takes the blanks out after the files, so a
// sample's later files show the text without them, as the stopping reader compares it.
TEST(Write, MoleculeTextWithBlanksHeadsItsColumnWithoutThemAndLosesThemAfterTheFirstFiles) {
    ScratchFolder dir;
    TwoLayerSample s;
    s.v.sample_molecule.molname(2) = "Si 1 O 2";
    auto has = [](const std::vector<std::string>& lines, const std::string& text) {
        for (const std::string& l : lines) if (l.find(text) != std::string::npos) return true;
        return false;
    };
    const Vlkcom& as_read = s.v;
    WRITE(as_read, 0.0f, WriteOptions{.final_simulation = true});
    const auto res = read_lines("ab01.res");
    const auto prf = read_lines("ab01.prf");
    EXPECT_TRUE(has(res, "Layer  t (1e15at/cm2) t (nm) r(1e22at/cm3)        Si     Si1O2"));
    EXPECT_TRUE(has(res, "  Molecule  2: Si 1 O 2"));
    EXPECT_TRUE(has(prf, "Si 1 O 2"));
    EXPECT_EQ(s.v.sample_molecule.molname(2), "Si 1 O 2");
    WRITE(as_read, 0.0f, WriteOptions{.final_simulation = true});
    EXPECT_EQ(read_lines("ab01.res"), res);
    EXPECT_EQ(read_lines("ab01.prf"), prf);

    WRITE(s.v, 0.0f, WriteOptions{.final_simulation = true});
    EXPECT_EQ(read_lines("ab01.res"), res);
    EXPECT_EQ(read_lines("ab01.prf"), prf);
    EXPECT_EQ(s.v.sample_molecule.molname(2), "Si1O2");
    WRITE(s.v, 0.0f, WriteOptions{.final_simulation = true});
    const auto later = read_lines("ab01.res");
    EXPECT_TRUE(has(later, "  Molecule  2: Si1O2"));
    EXPECT_TRUE(has(later, "Layer  t (1e15at/cm2) t (nm) r(1e22at/cm3)        Si     Si1O2"));
    EXPECT_TRUE(has(read_lines("ab01.prf"), "Si1O2"));
}

// A NaN or an infinity about to be written ends the run as an internal error that names the
// file and the quantity; the file keeps what the last complete write left in it.
TEST(Write, NonFiniteValueIsAnInternalErrorAndLeavesTheFileAsItWas) {
    const struct {
        const char* file;
        std::function<void(Vlkcom&)> spoil;
        const char* message;
    } cases[] = {
        // Channel 3 out of the fitting window, so that the report's figure of merit, written
        // first, stays finite.
        {"abf0101.dat",
         [](Vlkcom& v) {
             v.geometry_setup.roi_hi(1, 1) = 2;
             v.spectrum_set.totspc(3, 1) = std::nanf("");
         },
         "abf0101.dat (channel, measured counts, simulated counts): a non-finite value (NaN) for the "
         "field E11.5 after \"3 0.30000E+02\""},
        {"ab01.res", [](Vlkcom& v) { v.detector_setup.omega(1) = 0.0f; },
         "ab01.res: a non-finite value (Infinity) for the field E11.5 after \"E =0.20000E+01 ch +"
         "0.50000E+02 keV, Charge =\""},
        {"abp01.dat", [](Vlkcom& v) { v.sample_layer.thick(2) = HUGE_VALF; }, "abp01.dat (depth, molecule"},
        {"abx0101.dat", [](Vlkcom& v) { v.partial_spectra.partial(2, 4, 1) = -HUGE_VALF; },
         "abx0101.dat (channel, partial spectrum of each element, background): a non-finite value "
         "(-Infinity) for the field value after \"4 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ScratchFolder dir;
        TwoLayerSample s;
        WRITE(s.v, 0.0f, WriteOptions{.final_simulation = true});
        const auto before = read_lines(c.file);
        c.spoil(s.v);
        try {
            WRITE(s.v, 0.0f, WriteOptions{.final_simulation = true});
            ADD_FAILURE() << "no error";
        } catch (const fmt::NonFiniteNumber& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
        EXPECT_EQ(read_lines(c.file), before);
        EXPECT_FALSE(std::filesystem::exists(std::string(c.file) + ".tmp"));
    }
}

TEST(Write, OutsideTheFinalSimulationNoPartialSpectra) {
    ScratchFolder dir;
    TwoLayerSample s;
    WRITE(s.v, 0.0f);
    EXPECT_TRUE(std::filesystem::exists("abf0101.dat"));
    EXPECT_FALSE(std::filesystem::exists("abx0101.dat"));
}

// A third layer whose top lies below the deepest depth the spectrum probes: its rows are
// marked, the totals leave it out and say so. Layer 2 reaches across that depth: its rows
// say how far down it was probed and the totals count it down to there alone (200 of its
// 500: Si 1000 + 100, SiO2 100; by element Si 1000 + 200 * 2/3, O 200 / 3). The profile
// written back names both after its layer lines and still reads back whole.
TEST(Write, TotalsReachTheProbedDepthAndLeaveOutTheLayersBelowIt) {
    ScratchFolder dir;
    TwoLayerSample s;
    Vlkcom& v = s.v;
    v.sample.nlay = 3;
    v.sample_layer.thick(3) = 2000;
    v.sample_layer.atconc(1, 3) = 0;
    v.sample_layer.atconc(2, 3) = 1;
    v.synthesis_memory(1).probed_depth = 1200;  // layer 2 starts at 1000, layer 3 at 1500
    WRITE(v, 0.0f, WriteOptions{.final_simulation = true});
    const auto res = read_lines("ab01.res");
    const std::string reach = "     The totals reach the deepest probed depth 0.1200E+04 (1e15at/cm2)";
    const std::string note =
        "     Not probed, left out of the totals: layer 3, below the deepest probed depth 0.1200E+04 (1e15at/cm2)";
    std::vector<std::size_t> rows_3;
    for (std::size_t i = 0; i < res.size(); ++i)
        if (res[i].rfind("   3     2000.000", 0) == 0) rows_3.push_back(i);
    ASSERT_EQ(rows_3.size(), 2u);  // molecules, elements
    for (std::size_t k = 0; k < 2; ++k) {
        const std::size_t r = rows_3[k];
        EXPECT_EQ(res[r].substr(res[r].size() - 13), "   not probed") << res[r];
        EXPECT_EQ(res[r - 1].rfind("   2      500.000", 0), 0u) << res[r - 1];
        EXPECT_EQ(res[r - 1].substr(res[r - 1].size() - 23), "   probed to 0.1200E+04") << res[r - 1];
        EXPECT_EQ(res[r - 2].find("probed"), std::string::npos);
        // empty line, the two totals, the depth they reach, the layers they leave out
        ASSERT_GT(res.size(), r + 5);
        EXPECT_EQ(res[r + 4], reach);
        EXPECT_EQ(res[r + 5], note);
    }
    EXPECT_EQ(res[rows_3[0] + 2], "     Total amount (1e15at/cm2):          .1100E+04 .1000E+03");
    EXPECT_EQ(res[rows_3[0] + 3], "     Not considering last layer:         .1100E+04 .1000E+03");
    EXPECT_EQ(res[rows_3[1] + 2], "     Total amount (1e15at/cm2):          .1133E+04 .6667E+02");

    const auto prf = read_lines("ab01.prf");
    ASSERT_GE(prf.size(), 7u);
    EXPECT_EQ(prf[0], " 3");
    EXPECT_EQ(prf[3], fmt::E(2000, 12, 6) + "    0.0000  100.0000");
    EXPECT_EQ(prf[4], " thickness(1e15at/cm2), comp_molecules...");
    EXPECT_EQ(prf[5], " Probed only down to the deepest probed depth 0.1200E+04 (1e15at/cm2): layer 2");
    EXPECT_EQ(prf[6], " Not probed: layer 3, below the deepest probed depth 0.1200E+04 (1e15at/cm2)");
    v.sample.nlay = 0;
    v.sample_layer.thick(3) = 0;
    v.run_options.prf_from_batch = true;
    READPRF(v);
    EXPECT_EQ(v.sample.nlay, 3);
    EXPECT_FLOAT_EQ(v.sample_layer.thick(3), 2000.0f);
    EXPECT_FLOAT_EQ(v.sample_layer.atconc(2, 3), 1.0f);
}

TEST(Write, FitRunSettingsAndSummary) {
    TwoLayerSample s;
    auto& ro = s.v.run_options;
    ro.option_number = 9;
    ro.x2_plain = false;
    ro.log_cutoff0 = ro.log_cutoff_ref = 10;
    s.v.sizing.icross = 999;
    ResultLines out;
    results_run_settings(s.v, out);
    EXPECT_EQ(out[2], "  Data was not smoothed.");
    EXPECT_EQ(out[3], "  Simulation used a maximum of   999 cross section values.");
    EXPECT_EQ(out[4], "  x2 is not normalised and standard");
    EXPECT_EQ(out[5], " ");
    out.clear();
    results_fit_summary(s.v, out, 0.5f, WriteOptions{.t0 = 100, .cooling = 0.85f, .lmarkov = 40});
    EXPECT_EQ(out[1], " T0 =0.1000E+03, Tf =0.5000E+00, Cooling factor:0.850");
    EXPECT_EQ(out[2], "  Maximum number of functions proposed at each T:    40");
}

}  // namespace
}  // namespace vlk
