// The sizing pre-scans walk the keyword sections as the reader does: they count every
// element the reader adds, and take the same lines as value lines.
#include "input/keyword_fixture.h"
#include "control/spectrum_selection.h"

namespace vlk::testing {
namespace {

const std::string kPixeHeader = "26\n\n1H X\n2000\n15\nI\n0 170\n1\ncal.dat\n";

// Lines read ahead by one keyword and handed back as keyword lines, foils of one and of
// several layers, a dead layer, and the stopping lines that give molecules their stopping.
const std::string kGeometry1 = kRbsHeader +
                               "dead 100\nAu 1 Ta 1 W 1\n"
                               "si\nbeamfoil 20\nCu 1\n"
                               "ds 500 10 2 1\nfoil 10\nNi 1\n"
                               "molfit 4He SiO2 a.dat\n";
const std::string kGeometry2 = kPixeHeader + "foil 2\n10 Al 1\n20 Cr 1 Fe 1\nMOLSTOP 1H SiO2 b.dat\n";

class PreScanTest : public KeywordTest {
protected:
    void name_geometry_files(Vlkcom& w) {
        write("g1.geo", kGeometry1);
        write("g2.geo", kGeometry2);
        w.batch_entry.geo_file.allocate("geo_file", 1, 2);
        w.batch_entry.geo_file(1, 1) = (dir / "g1.geo").string();
        w.batch_entry.geo_file(1, 2) = (dir / "g2.geo").string();
    }
};

TEST_F(PreScanTest, FirstPreScanCountsEveryElementTheReaderAdds) {
    Vlkcom scan(std::make_unique<FakePlatform>());
    scan.sizing.nspec = 1;
    scan.sizing.ngeom.allocate("ngeom", 1);
    scan.sizing.ngeom(1) = 2;
    scan.sizing.nels = 3;
    scan.sizing.nelstot_final = 3;
    scan.isample = 1;
    scan.run_constants.maxfoillay = 10;
    scan.installation.install_path = std::string(VLK_SOURCE_DIR) + "/data";
    scan.sample_element.el_name(1) = "Si";
    scan.sample_element.el_name(2) = "O";
    scan.sample_element.el_name(3) = "Au";
    name_geometry_files(scan);
    READMS_ALLOC_1(scan);
    const std::vector<std::string> added = {"Ta", "W", "Cu", "Ni", "Al", "Cr", "Fe"};
    ASSERT_EQ(scan.sizing.nelstot_final, 10);
    for (int i = 4; i <= 10; ++i) EXPECT_EQ(scan.sample_element.el_name(i), added[static_cast<std::size_t>(i - 4)]);
    EXPECT_EQ(scan.geometry_setup.nmols_stop(1), 1);
    EXPECT_EQ(scan.geometry_setup.nmols_stop(2), 1);

    // The reader, on arrays sized by the pre-scan, adds exactly these.
    v = make(scan.sizing.nelstot_final);
    v->geometry_setup.is_pixe(2) = true;
    // The header pre-scan reads no particles: spectrum 2's are the protons of its "1H X" line.
    for (int leg = 1; leg <= 2; ++leg) {
        std::string proton = "1H", symbol;
        int a = 0;
        ID(*v, proton, symbol, v->geometry_setup.z1(2, leg), v->geometry_setup.m1(2, leg), a);
    }
    for (int g = 1; g <= 2; ++g) {
        auto file = TextFile::open((dir / ("g" + std::to_string(g) + ".geo")).string());
        std::string code;
        ASSERT_TRUE(IREADGEO_ALLOC(*v, *file, code));
        EXPECT_EQ(code, g == 2 ? "PIX" : "NON");
        select_spectrum(*v, g);
        READMS(*v, *file);
    }
    ASSERT_EQ(v->sizing.nelstot, 10);
    for (int i = 4; i <= 10; ++i) EXPECT_EQ(v->sample_element.el_name(i), added[static_cast<std::size_t>(i - 4)]);
    EXPECT_EQ(v->foil_tables.foil2nelstot(1, 1, 1), 7);  // nickel, behind the ds line
    EXPECT_EQ(v->foil_tables.beamfoil2nelstot(1, 1, 1), 6);  // copper, behind the element line
}

TEST_F(PreScanTest, SecondPreScanTakesWhatTheGridSizingNeeds) {
    write("g1.geo", kRbsHeader + "path_sigma Sig\nSi Si.R33\nau au.r33\nautol off\nallres\nfoil 10\nNi 1 C 1\n");
    write("g2.geo", kGeometry2 + "nores\n");
    v->batch_entry.geo_file.allocate("geo_file", 1, 2);
    v->batch_entry.geo_file(1, 1) = (dir / "g1.geo").string();
    v->batch_entry.geo_file(1, 2) = (dir / "g2.geo").string();
    v->xsec_table.nonrut_file(2, 1, 1) = "old.r33";
    v->geometry_setup.is_rbs(2) = true;
    // The channel-count pass names the data file, reads the layout code and compresses.
    v->run_options.max_channels = 8192;
    v->batch_entry.entry_name.allocate("entry_name", 1, 2);
    v->batch_entry.data_format_code.allocate("data_format_code", 2);
    READMS_ALLOC_2(*v);
    const GeometrySetup& gs = v->geometry_setup;
    const XsecTable& x = v->xsec_table;
    EXPECT_EQ(x.path_sigma(1), "Sig");
    EXPECT_EQ(x.nonrut_file(1, 1, 1), "Si.R33");
    EXPECT_EQ(x.nonrut_file(3, 1, 1), "au.r33");
    EXPECT_EQ(x.nonrut_file(2, 1, 1), "");
    EXPECT_TRUE(x.res_request(1, 1) && x.res_request(2, 1) && x.res_request(3, 1));
    EXPECT_EQ(v->xsec_fit.xnr_fit_geo, 1);
    EXPECT_TRUE(gs.autol_off(1));
    EXPECT_FALSE(gs.auto_sublayers(1));
    EXPECT_TRUE(gs.res_conv_all(1));
    EXPECT_TRUE(gs.is_rbs(1));
    EXPECT_TRUE(v->detector_setup.foil_on(1));
    EXPECT_EQ(v->detector_setup.nelsfoil(1, 1), 2);

    EXPECT_TRUE(gs.is_pixe(2));
    EXPECT_FALSE(gs.is_rbs(2));
    EXPECT_EQ(v->detector_setup.nlayfoil(2), 2);
    EXPECT_EQ(v->detector_setup.nelsfoil(2, 1), 1);
    EXPECT_EQ(v->detector_setup.nelsfoil(2, 2), 2);
    EXPECT_TRUE(gs.res_conv_none(2));
}

TEST_F(PreScanTest, FilesThatCannotBeReadStopTheRun) {
    v->batch_entry.geo_file.allocate("geo_file", 1, 2);
    v->batch_entry.geo_file(1, 1) = (dir / "none.geo").string();
    v->batch_entry.entry_name.allocate("entry_name", 1, 2);
    try {
        READMS_ALLOC_2(*v);
        FAIL();
    } catch (const RunStop& e) {
        EXPECT_EQ(std::string(e.what()).rfind(" Problem with geometry file ", 0), 0u);
        EXPECT_NE(std::string(e.what()).find(" number  1 of sample  1"), std::string::npos);
    }

    write("bad.geo", "0\n10 500\n4He 4He 4He\n");
    auto file = TextFile::open((dir / "bad.geo").string());
    std::string code;
    try {
        IREADGEO_ALLOC(*v, *file, code);
        FAIL();
    } catch (const RunStop& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Something wrong with ion in/out line in the geometry file", 0), 0u);
    }
}

}  // namespace
}  // namespace vlk::testing
