// Loading the cross sections of a spectrum: energy grids, the choice per element, file
// names completed with their folder or found through the list of EBS files.
#include "physics/xsec_loading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "physics/xsec_fixture.h"
#include "physics/xsec_tables.h"

namespace vlk {
namespace {

using testing::ScratchFolder;
using testing::stop_message;
using testing::XsecSample;

// Shared setup for the loading tests: the fixture's O and Au sample with a 2000 keV helium beam,
// plus a scratch folder that serves as the installation folder. Tables written under "sigmacalc/"
// in it are the ones the loading finds. The gain, FWHM and beam-energy step set here all enter the
// top of the energy grid.
struct Loading {
    XsecSample c;
    ScratchFolder dir;
    Vlkcom& v = c.v;
    Loading() {
        v.installation.install_path = dir.path().string();
        FArray<float, 2>& p = v.geo_params.exp_par;
        p(exp_slot::kGain, 1) = 2;    // keV per channel
        p(exp_slot::kFwhm, 1) = 15;  // FWHM
        v.geo_params.chpar(exp_slot::kBeamEnergy, 1) = 10;
    }
};

TEST(INONRUT, BackscatteringGridsAndTheBeamEnergyRestored) {
    Loading l;
    INONRUT(l.v);
    const GeometrySetup& g = l.v.geometry_setup;
    // The grid must reach past the beam energy by two energy steps, one channel and two FWHM, here
    // 2052 keV over 1000 steps. The next check divides the same top by the coarser or finer count
    // innstop.
    EXPECT_FLOAT_EQ(g.scross(1), 2052.0f / 1000);  // 2000 + 2*10 + 2 + 2*15
    EXPECT_FLOAT_EQ(g.xnnstop(1), 2052.0f / static_cast<float>(l.v.sizing.innstop));
    EXPECT_FLOAT_EQ(l.v.geo_params.exp_par(exp_slot::kBeamEnergy, 1), 2000);
    EXPECT_TRUE(l.v.simulation.spread_ready);
    // No file, no SigmaCalc table: Rutherford with Andersen screening.
    EXPECT_FALSE(l.v.xsec_table.nonrut_on(2, 1));
    // Cross sections are held as ratios to Rutherford, so an element without a table reads 1 at
    // every step, and screening is kept apart in its own array.
    EXPECT_FLOAT_EQ(l.v.xsec_table.nonrutcs(2, 300, 1), 1);
    EXPECT_NEAR(l.v.xsec_table.screenin(2, 975, 1), 0.9827f, 3e-4);  // 2000.7 keV
}

TEST(INONRUT, ScreeningSwitchedOff) {
    Loading l;
    l.v.ds_setup.screen_code(1) = Screening::kNone;
    l.v.ds_setup.ds_on(1) = true;
    INONRUT(l.v);
    // Both ends of the grid are checked along with inner steps, and ds_on makes the
    // double-scattering array subject to the same rule.
    for (const int j : {0, 1, 500, 1000}) {
        EXPECT_FLOAT_EQ(l.v.xsec_table.screenin(2, j, 1), 1);
        EXPECT_FLOAT_EQ(l.v.xsec_table.nonrutcs(2, j, 1), 1);
        EXPECT_FLOAT_EQ(l.v.xsec_table.nonrutcs_ds(2, j, 1), 1);
    }
}

TEST(INONRUT, ReactionGridsOfTheOutgoingParticle) {
    Loading l;
    GeometrySetup& g = l.v.geometry_setup;
    g.is_rbs(1) = false;
    g.is_nra(1) = true;
    g.nr_el(1) = 1;
    g.anra(1) = 0.1f;
    g.bnra(1) = 2;
    g.cnra(1) = 0.5f;
    g.qnra(1) = 3000;
    l.v.detector_setup.emaxfoil(1) = 4321;
    l.v.geo_params.exp_par(exp_slot::kOffset, 1) = 30;  // offset
    INONRUT(l.v);
    // The highest outgoing energy, worked out by hand in MeV from the beam energy plus one step,
    // 2000 + 10 keV. With a = 0.1, b = 2 and c = 0.5, the root of the outgoing energy is a*sqrt(e)
    // + sqrt(a*a*e + b + c*e), about 1.881, which gives 3538 keV and, with the 4 keV added, a top
    // near 3542 keV.
    const float e = 2.010f;
    const float s = 0.1f * std::sqrt(e) + std::sqrt(0.01f * e + 2 + 0.5f * e);
    const float high = 1000 * s * s + 4;
    EXPECT_FLOAT_EQ(g.onnstop(1), 32);  // channel 1: 30 + 2
    // The outgoing grid starts at channel 1 rather than at zero, so its step is the span from 32
    // keV to the top divided by innstop.
    EXPECT_NEAR(g.cnnstop(1), (high - 32) / static_cast<float>(l.v.sizing.innstop), 1e-4);
    // The ingoing limit is the same 2052 keV as for backscattering, while the outgoing limit is
    // taken from emaxfoil, set above to a value that is easy to recognise.
    EXPECT_FLOAT_EQ(g.emax_inout(1, 1), 2052);
    EXPECT_FLOAT_EQ(g.emax_inout(1, 2), 4321);
    // A reaction element without a file: a unit cross section on the grid.
    EXPECT_FLOAT_EQ(l.v.xsec_table.nonrutcs(1, 700, 1), 1);
    EXPECT_FALSE(l.v.xsec_table.nonrut_on(1, 1));

    // Channel 1 now lies at 100000 + 2 keV, far above the highest outgoing energy, so the outgoing
    // grid would have a negative span and the loading has to stop.
    l.v.geo_params.exp_par(exp_slot::kOffset, 1) = 1e5f;
    const std::string message = stop_message([&] { INONRUT(l.v); });
    // The first line of the message is compared whole; the rest is only searched for the geometry
    // file and the energy of channel 1.
    EXPECT_EQ(message.substr(0, message.find('\n')), "Bug in NRA routine - inonrut");
    EXPECT_NE(message.find("(file run.geo) puts channel 1 at 100002 keV"), std::string::npos) << message;
}

TEST(INONRUT, NeutronDepthProfilingConstant) {
    Loading l;
    GeometrySetup& g = l.v.geometry_setup;
    g.is_rbs(1) = false;
    g.is_nra(1) = true;
    g.is_ndp(1) = true;
    g.nr_el(1) = 1;
    g.ndp_energy(1) = 2727;
    g.bnra(1) = 2;
    INONRUT(l.v);
    // For neutron depth profiling the grid covers 0 to 0.05 keV, not the beam energy, so that
    // thermal energies fall inside it.
    EXPECT_FLOAT_EQ(g.scross(1), 0.05f / 1000);
    // Both elements carry the constant, although nr_el names only the first.
    for (const int i : {1, 2}) {
        EXPECT_TRUE(l.v.xsec_table.nonrut_on(i, 1));
        for (const int j : {0, 123, 1000}) EXPECT_FLOAT_EQ(l.v.xsec_table.nonrutcs(i, j, 1), 2727);
        // What the reaction synthesis reads: the mean over a slab's neutron energies, at
        // the thermal energy and over any interval of the grid.
        float ratio = 0, screen = 0;
        // Equal start and end energies make an interval of zero width, which must still return the
        // constant.
        CROSSSECTION_SCREENING(l.v, 1, i, kThermalNeutronEnergy, kThermalNeutronEnergy, ratio, screen);
        EXPECT_FLOAT_EQ(ratio, 2727) << i;
        EXPECT_FLOAT_EQ(screen, 1) << i;
        EXPECT_FLOAT_EQ(INTERPOLATE_CROSSSECTION(l.v, 1, i, 0, 0.05f), 2727) << i;
        EXPECT_FLOAT_EQ(INTERPOLATE_CROSSSECTION(l.v, 1, i, 0.01f, 0.02f), 2727) << i;
    }
}

TEST(INONRUT, FileNamesWithAndWithoutTheirFolder) {
    // One way of naming the file: folder goes into path_sigma, name into nonrut_file, and read is
    // what nonrut_file must hold after loading. The folder is put in front only of a bare name; a
    // name that already has a folder keeps it, even when path_sigma points elsewhere.
    struct Name {
        const char* what;
        std::string folder, name, read;
    };
    const Name cases[] = {
        {"bare name in the folder", "data/", "o.dat", "data/o.dat"},
        {"name with its own folder", "elsewhere/", "data/o.dat", "data/o.dat"},
        {"no folder", "", "data/o.dat", "data/o.dat"},
    };
    for (const Name& n : cases) {
        SCOPED_TRACE(n.what);
        Loading l;
        l.dir.write("data/o.dat", "1000 1.1\n2000 1.3\n");
        l.v.xsec_table.path_sigma(1) = n.folder;
        l.v.xsec_table.nonrut_file(1, 1, 1) = n.name;
        INONRUT(l.v);
        EXPECT_EQ(l.v.xsec_table.nonrut_file(1, 1, 1), n.read);
        EXPECT_TRUE(l.v.xsec_table.nonrut_on(1, 1));
        EXPECT_FALSE(l.v.geo_params.flag_function_data(1));
        // 1500 keV lies halfway between the two rows, so linear interpolation gives (1.1 + 1.3) /
        // 2 = 1.2.
        EXPECT_NEAR(INTERPOLATE_CROSSSECTION(l.v, l.v.iong, 1, 1500, 1500), 1.2f, 1e-5);
    }
}

TEST(INONRUT, RecoilElementWithSigmaCalcTableDropsTheBuiltInCrossSection) {
    Loading l;
    GeometrySetup& g = l.v.geometry_setup;
    g.is_rbs(1) = false;
    g.is_erda(1) = true;
    g.xnr_fit_on(1) = g.xnr_fit_on2(1) = true;
    g.ion_name(1, 2) = "O";
    l.v.ds_setup.ds_on(1) = true;
    // The fixture's angle of 165 degrees lies between the two angle columns, and all values are
    // 1.5, so interpolation in angle or energy cannot change the expected ratio.
    const std::string table = "<EnergyRange>0 9000</EnergyRange>\n<AnglesNumber>2</AnglesNumber>\n"
                              "<EnergiesNumber>2</EnergiesNumber>\n<Data>\n0 150 170\n"
                              "1000 1.5 1.5\n3000 1.5 1.5\n";
    l.dir.write("sigmacalc/SigmaCalc_4HeO.dat", table);
    // The second leg has O as its moving particle, so its table is looked up under that name and
    // not under the beam's.
    l.dir.write("sigmacalc/SigmaCalc_OO.dat", table);
    INONRUT(l.v);
    EXPECT_TRUE(l.v.sigmacalc_table.sigmacalc(1, 1, 1));
    EXPECT_TRUE(l.v.sigmacalc_table.sigmacalc(1, 1, 2));  // second leg of double scattering
    EXPECT_FALSE(g.xnr_fit_on(1));
    EXPECT_FALSE(g.xnr_fit_on2(1));
    EXPECT_FLOAT_EQ(l.v.xsec_table.screenin(1, 400, 1), 1);
    EXPECT_NEAR(INTERPOLATE_CROSSSECTION(l.v, l.v.iong, 1, 1500, 1600), 1.5f, 1e-5);
}

TEST(INONRUT, ResonanceAveragingRequested) {
    for (const bool sims : {false, true}) {
        Loading l;
        l.v.geometry_setup.is_sims(1) = sims;
        l.v.geometry_setup.is_rbs(1) = !sims;
        // The request is honoured for backscattering but dropped for SIMS, where neither the
        // averaging nor the automatic sublayers are switched on and nothing is printed.
        l.v.xsec_table.res_request(2, 1) = true;
        INONRUT(l.v);
        EXPECT_EQ(l.v.xsec_table.res_active(2, 1), !sims);
        EXPECT_EQ(l.v.geometry_setup.auto_sublayers(1), !sims);
        const std::vector<std::string> message = {
            " Resonance calculation for Au    from geometry run.geo             "};
        EXPECT_EQ(l.c.console(), sims ? std::vector<std::string>{} : message);
        if (sims) {
            // In the SIMS case Au instead gets a plain table of two points, with the value 1 at
            // the second.
            EXPECT_EQ(l.v.xsec_table.nxnr(2, 1), 2);
            EXPECT_FLOAT_EQ(l.v.xsec_table.ynr(2, 2, 1), 1);
        }
    }
}

TEST(CHECK_EBSFILE, FirstApplicableLineNamesTheFile) {
    Loading l;
    l.v.geometry_setup.f_ebsfiles(1) = true;
    l.v.geometry_setup.ion_name(1, 1) = "4HE";
    l.v.xsec_table.ebs_file(1) = "ebs.lst";
    // At 2000 keV the first line does not apply because its range ends at 1000 keV, and the second
    // is too short to be an entry. The third matches regardless of letter case and wins over the
    // fourth, which covers the same range. The 1H line is for another beam, and the absolute path
    // is kept without the sigmacalc folder in front.
    l.dir.write("sigmacalc/ebs.lst",
                "4He O  O_low.dat 100 1000\n"
                "short line\n"
                "4he o  O_Mid.dat 1000 3000\n"
                "4He O  O_other.dat 1000 3000\n"
                "1H Au Au_p.dat 0 9000\n"
                "4He Au /abs/Au.dat 0 9000\n");
    l.dir.write("sigmacalc/O_Mid.dat", "1000 1.5\n3000 1.5\n");
    CHECK_EBSFILE(l.v);
    const std::string folder = l.dir.path().string() + "/sigmacalc/";
    EXPECT_EQ(l.v.xsec_table.nonrut_file(1, 1, 1), folder + "O_Mid.dat");
    EXPECT_EQ(l.v.xsec_table.nonrut_file(2, 1, 1), "/abs/Au.dat");
    ASSERT_EQ(l.c.console().size(), 2u);
    // The message repeats the ion and element as the list spells them, not as the geometry does.
    EXPECT_EQ(l.c.console()[0], " Cross section of 4he in o in file " + folder + "O_Mid.dat from file ebs.lst");
    // Through the loading: the element reads the file it was given.
    l.v.xsec_table.nonrut_file(1, 1, 1) = "";
    // Au now names a file that this test writes, since the loading has to read the tables as well
    // as name them.
    l.v.xsec_table.nonrut_file(2, 1, 1) = "au.dat";
    l.dir.write("au.dat", "1000 1\n3000 1\n");
    INONRUT(l.v);
    EXPECT_NEAR(INTERPOLATE_CROSSSECTION(l.v, l.v.iong, 1, 1800, 1900), 1.5f, 1e-5);
}

// A fit of the beam energy from 2000 keV within 1900 to 2100 keV takes or leaves a table as a
// run at 2000 keV does, and keeps to the energies at which a run does the same: before, the
// table was checked at the top of the reach alone and dropped in silence where it ended
// below it, so the fit ran on Rutherford while a run of its state took the table.
TEST(INONRUT, FittedBeamEnergyKeepsToWhereItsTablesServe) {
    const std::string rows = "<AnglesNumber>2</AnglesNumber>\n<EnergiesNumber>2</EnergiesNumber>\n<Data>\n"
                             "0 150 175\n1000 1.5 1.5\n3000 1.5 1.5\n";
    // One table set-up and what the fit must make of it. Whether the table is used is decided at
    // the starting energy of 2000 keV; lo and hi then enclose the energies around it where that
    // decision stays the same.
    struct Case {
        const char* sigmacalc_range;  // "" for none
        const char* list;             // "" for none
        bool taken;                   // the element's table (ratio 1.5) is used
        float lo, hi;                 // the limits the fit keeps to
        const char* said;             // "" for no message
    };
    const float below_2030 = std::nextafter(2030.0f, 0.0f), above_1990 = std::nextafter(1990.0f, 3000.0f);
    const Case cases[] = {
        {"0 2050", "", true, 1900, 2050,
         "the SigmaCalc table SigmaCalc_4HeO.dat serves beam energies from 1000 keV to 2050 keV, and a run beyond them "
         "runs without it: the fit's reach of 1900 keV to 2100 keV passes them (2050 keV to 2100 keV); the fit moves "
         "the beam energy only from 1900 keV to 2050 keV"},
        {"1850 2150", "", true, 1900, 2100, ""},
        {"2030 9000", "", false, 1900, below_2030,
         "serves beam energies from 2030 keV to 3000 keV, and a run at 2000 keV (line 4) runs without it: the fit's "
         "reach of 1900 keV to 2100 keV enters them (2030 keV to 2100 keV)"},
        // Its rows end below the declared range.
        {"1950 9000", "", true, 1950, 2100, "serves beam energies from 1950 keV to 3000 keV"},
        // The first line that serves an energy names the table: the fit keeps above line 1's.
        {"", "4He O O_low.dat 100 1990\n4He O O_mid.dat 100 2050\n4He O O_high.dat 100 9000\n", true, above_1990,
         2050, "the cross-section table O_mid.dat (ebs.lst, line 2) serves beam energies from 100 keV to 2050 keV"},
        {"", "4He O O_high.dat 2060 9000\n", false, 1900, std::nextafter(2060.0f, 0.0f),
         "the cross-section table O_high.dat (ebs.lst, line 1) serves beam energies from 2060 keV to 9000 keV, and a "
         "run at 2000 keV (line 4) runs without it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sigmacalc_range) + c.list);
        Loading l;
        GeoParams& gp = l.v.geo_params;
        constexpr int k = exp_slot::kBeamEnergy;
        l.v.run_options.option_number = 6;
        gp.fit_par(k, 1) = true;
        gp.chpar(k, 1) = 100;
        // The limits of the fit are held in slots 1 and 2, the starting value in slot 3. The
        // loading narrows the first two.
        gp.xparx(1, k, 1) = 1900;
        gp.xparx(1, k, 2) = 2100;
        gp.xparx(1, k, 3) = 2000;
        if (*c.sigmacalc_range != 0) {
            l.dir.write("sigmacalc/SigmaCalc_4HeO.dat",
                        "<EnergyRange>" + std::string(c.sigmacalc_range) + "</EnergyRange>\n" + rows);
        } else {
            l.v.geometry_setup.f_ebsfiles(1) = true;
            l.v.xsec_table.ebs_file(1) = "ebs.lst";
            l.dir.write("sigmacalc/ebs.lst", c.list);
            // The three files have the same content, so the ratio of 1.5 shows that some table is
            // in use; which one can be told only from the limits and the message.
            for (const char* f : {"O_low.dat", "O_mid.dat", "O_high.dat"})
                l.dir.write(std::string("sigmacalc/") + f, "1000 1.5\n3000 1.5\n");
        }
        INONRUT(l.v);
        ASSERT_EQ(l.v.xsec_table.nonrut_on(1, 1), c.taken);
        if (c.taken) {
            EXPECT_NEAR(INTERPOLATE_CROSSSECTION(l.v, l.v.iong, 1, 1500, 1600), 1.5f, 1e-5);
        }
        EXPECT_FLOAT_EQ(gp.xparx(1, k, 1), c.lo);
        EXPECT_FLOAT_EQ(gp.xparx(1, k, 2), c.hi);
        // The step is cut to the longer side of the narrowed reach when that is shorter. With
        // limits of about 1990 and 2050 keV the sides are 10 and 50, so the step falls from 100 to
        // 50; with 1900 and 2050 it stays at 100.
        EXPECT_FLOAT_EQ(gp.chpar(k, 1), std::min(100.0f, std::max(c.hi - 2000, 2000 - c.lo)));
        EXPECT_FLOAT_EQ(gp.exp_par(k, 1), 2000);
        std::string said;
        for (const std::string& line : l.c.console())
            if (line.find("the fit moves the beam energy only") != std::string::npos) said += line;
        if (*c.said == 0) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find(" Geometry "), std::string::npos) << said;
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
        }
    }
}

// A list that does not exist is passed over without a message, but an entry whose energy range
// cannot be read as numbers stops the run and quotes the bad word.
TEST(CHECK_EBSFILE, MissingListIsIgnoredAndBadNumbersStop) {
    Loading l;
    l.v.xsec_table.ebs_file(1) = "none.lst";
    CHECK_EBSFILE(l.v);
    EXPECT_TRUE(l.c.console().empty());
    l.v.xsec_table.ebs_file(1) = "bad.lst";
    l.dir.write("sigmacalc/bad.lst", "4He O O.dat low 3000\n");
    EXPECT_NE(stop_message([&] { CHECK_EBSFILE(l.v); }).find("\"low\" is not a number"), std::string::npos);
}

}  // namespace
}  // namespace vlk
