// The result files of a sample written from a state filled by hand: a silicon-on-SiO2-like
// two-layer sample, one RBS spectrum of four channels.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "input/profile_file.h"
#include "output/result_lines.h"
#include "output/sample_files.h"
#include "output/write.h"
#include "support/sample_setup.h"
#include "toolbox/format.h"

namespace vlk {
namespace {

using testing::SampleState;
using testing::ScratchFolder;

std::vector<std::string> read_lines(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Molecule 1 "Si" (5 e22 at/cm3), molecule 2 "SiO2" (one sub-molecule of Si 1/3, O 2/3,
// 6.6 e22 at/cm3). Layer 1: 1000 of pure Si; layer 2: 500 of half and half.
struct TwoLayerSample : SampleState {
    TwoLayerSample() : SampleState(2, 2) {
        v.run_options.batch_file = "ab.spc";
        v.batch_entry.structure_file(1) = "ab.str";
        v.batch_entry.geo_file.allocate("geo_file", 1, 1);
        v.batch_entry.geo_file(1, 1) = "ab.geo";
        v.batch_entry.data_format_code.allocate("data_format_code", 1);
        v.batch_entry.data_format_code(1) = 0;
        v.batch_entry.link1.allocate("link1", 1, 1);
        v.spread_setup.tschalar_on(1) = true;
        v.sizing.nelstot = 2;
        for (int leg = 1; leg <= 2; ++leg) {
            for (int k = 1; k <= 2; ++k) v.stopping_set.stop_model(1, leg, k) = 2;
        }
        v.best_state.chig0x(1) = 1.5f;
        v.run_constants.short_name = "vlk";
        v.run_constants.version_text = "1.00";
        v.run_constants.build_date = "12Dec26";
        v.run_constants.revision_text = "12Dec26";
        v.sizing.inlays_default = v.sizing.inlays;
        v.sizing.icross = v.sizing.innstop = 1000;
        auto& sm = v.sample_molecule;
        auto& ss = v.sample_submolecule;
        sm.molname(1) = "Si";
        sm.molname(2) = "SiO2";
        sm.nsubmol(1) = sm.nsubmol(2) = 1;
        ss.nelsubmol(1, 1) = 1;
        ss.nelsubmol(2, 1) = 2;
        ss.moldens(1, 1) = 5.0f;
        ss.moldens(2, 1) = 6.6f;
        ss.molsubcomp(1, 1) = ss.molsubcomp(2, 1) = 1.0f;
        ss.molcomp(1, 1, 1) = 1.0f;
        ss.molcomp_name(1, 1, 1) = "Si";
        ss.molcomp(2, 1, 1) = 1.0f / 3;
        ss.molcomp(2, 1, 2) = 2.0f / 3;
        ss.molcomp_name(2, 1, 1) = "Si";
        ss.molcomp_name(2, 1, 2) = "O";
        v.sample_element.el_name(1) = "Si";
        v.sample_element.el_name(2) = "O";
        v.sample_element.el_symbol(1) = "Si";
        v.sample_element.el_symbol(2) = "O";
        v.sample_element.m(1) = 28.0855f;
        v.sample_element.m(2) = 15.999f;
        v.sample.nlay = 2;
        auto& sl = v.sample_layer;
        sl.thick(1) = 1000;
        sl.thick(2) = 500;
        sl.atconc(1, 1) = 1;
        sl.atconc(2, 1) = 0;
        sl.atconc(1, 2) = 0.5f;
        sl.atconc(2, 2) = 0.5f;
        sl.amnt(1, 1) = 1;
        sl.amnt(2, 1) = 0;
        sl.amnt(1, 2) = 0.5f + 0.5f / 3;
        sl.amnt(2, 2) = 0.5f * 2 / 3;
        auto& gs = v.geometry_setup;
        gs.data_file(1) = "ab.dat";
        gs.nch(1) = 4;
        gs.nch_orig(1) = 4;
        gs.is_rbs(1) = true;
        gs.xcmprfct(1) = 1;
        gs.nroi(1) = 1;
        gs.roi_lo(1, 1) = 1;
        gs.roi_hi(1, 1) = 4;
        gs.geometry(1) = 1;
        gs.ion_name(1, 1) = "4He";
        auto& gp = v.geo_params;
        gp.exp_par(1, 1) = 2.0f;
        gp.exp_par(2, 1) = 50.0f;
        gp.exp_par(4, 1) = 10.0f;
        gp.exp_par(6, 1) = 2000.0f;
        gp.exp_par(7, 1) = 165.0f * 3.1415927f / 180;
        gp.exp_par(9, 1) = 15.0f * 3.1415927f / 180;
        v.detector_setup.omega(1) = 2.0f;
        v.pileup_setup.live_real(1) = 1.0f;
        for (int c = 1; c <= 4; ++c) {
            v.spectrum_set.data(c, 1) = static_cast<float>(10 * c);
            v.spectrum_set.totspc(c, 1) = static_cast<float>(10 * c) + 0.5f;
            v.partial_spectra.partial(1, c, 1) = static_cast<float>(c);
            v.partial_spectra.partial(2, c, 1) = 2.0f * static_cast<float>(c);
            v.spectrum_set.back(c, 1) = 0.25f;
        }
        platform->clock = LocalTime{2024, 3, 5, 9, 7, 3, 0};
    }
};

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
    EXPECT_EQ(res[8], "RBS:   2000.0 keV 4He ROI=    1+  0:   4");
    EXPECT_EQ(res[9], "IBM geometry: angle of incidence =    0.00, scattering angle =  165.00, "
                      "exit angle =   15.00");
    EXPECT_EQ(res[10], "E =" + fmt::E(2, 11, 5) + " ch +" + fmt::E(50, 11, 5) +
                           " keV, Charge =" + fmt::E(5, 11, 5) + " puC,  Omega =" +
                           fmt::E(2, 11, 5) + " msr");
    EXPECT_EQ(res[11], "All stopping powers are ZBL2000");
    EXPECT_EQ(res[12], "Partial chisquared 0.1500E+01");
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
    EXPECT_EQ(s.v.iong, 2);

    // The same state written again gives the same files.
    const auto first_res = res;
    WRITE(s.v, 0.0f, WriteOptions{.final_simulation = true});
    EXPECT_EQ(read_lines("ab01.res"), first_res);
}

TEST(Write, OutsideTheFinalSimulationNoPartialSpectra) {
    ScratchFolder dir;
    TwoLayerSample s;
    WRITE(s.v, 0.0f);
    EXPECT_TRUE(std::filesystem::exists("abf0101.dat"));
    EXPECT_FALSE(std::filesystem::exists("abx0101.dat"));
}

TEST(Write, FitRunSettingsAndSummary) {
    TwoLayerSample s;
    auto& ro = s.v.run_options;
    ro.option_number = 9;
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
