// The IDF document of a sample, written from a small simulated state filled by hand: two
// layers, two elements, two molecules, a backscattering spectrum with a second spectrum
// summed into it. Every document written must parse as XML.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "output/idf/idf_document.h"
#include "output/idf_support.h"
#include "support/sample_setup.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;
using testing::count_of;
using testing::read_text;
using testing::well_formed;

constexpr float kPi = 3.1415927f;
constexpr int kChannels = 10;

struct IdfSample {
    testing::ScratchFolder here;
    std::unique_ptr<Vlkcom> state = testing::make_sample({2, 2, 2, 2}, true);
    Vlkcom& v = *state;

    IdfSample() {
        v.sizing.nelstot = 2;
        v.run_constants.maxfoillay = 10;
        v.run_options.batch_file = "ab.spc";
        BatchEntry& b = v.batch_entry;
        b.link1.allocate("link1", 1, 2);
        b.geo_file.allocate("geo_file", 1, 2);
        b.structure_file.allocate("structure_file", 1);
        b.structure_file(1) = "film.str";
        b.geo_file(1, 1) = "rbs.geo";
        b.geo_file(1, 2) = "rbs2.geo";
        b.link1(1, 2) = 1;
        fill_sample();
        for (int g = 1; g <= 2; ++g) fill_spectrum(g);
        here.write("film.str", "SiO2 6.6\nA<B&C 5.0\n");
        here.write("rbs.geo", "2000 keV He & friends\n  <angles> 160\n");
        here.write("rbs2.geo", "second\n");
        here.write("ab01.res", "results of sample 1\n");
        here.write("vlk.bat", "vlk ab 0\n");
    }

    void fill_sample() {
        SampleElement& e = v.sample_element;
        e.el_name(1) = "Si";
        e.el_name(2) = "O";
        e.el_symbol(1) = "Si";
        e.el_symbol(2) = "O";
        SampleMolecule& m = v.sample_molecule;
        m.molname_in(1) = "SiO2";
        m.molname_in(2) = "A<B&C";
        SampleSubmolecule& sub = v.sample_submolecule;
        for (int i = 1; i <= 2; ++i) {
            m.nsubmol(i) = 1;
            sub.molsubcomp(i, 1) = 1.0f;
            sub.moldens(i, 1) = 6.0f + static_cast<float>(i);
        }
        v.sample.nlay = 2;
        SampleLayer& l = v.sample_layer;
        l.thick(1) = 1000.0f;
        l.thick(2) = 5000.0f;
        l.amnt(1, 1) = 1.0f / 3.0f;
        l.amnt(2, 1) = 2.0f / 3.0f;
        l.amnt(1, 2) = 1.0f;
        l.atconc(1, 1) = 1.0f;
        l.atconc(2, 1) = 0.0f;
        l.atconc(1, 2) = 0.0f;
        l.atconc(2, 2) = 0.0f;  // the second layer holds no molecule: an empty list
        l.nprf_start = 2;
        l.prf_start(0) = "2";
        l.prf_start(1) = "1000 1 0";
        l.prf_start(2) = "5000 0 1 <&>";
    }

    void fill_spectrum(int g) {
        GeometrySetup& gs = v.geometry_setup;
        gs.is_rbs(g) = true;
        gs.ion_name(g, 1) = gs.ion_name(g, 2) = "4He";
        gs.z1(g, 1) = gs.z1(g, 2) = 2;
        gs.m1(g, 1) = gs.m1(g, 2) = 4.0026f;
        gs.geometry(g) = 1;
        gs.nch(g) = gs.nch_orig(g) = kChannels;
        gs.xcmprfct(g) = 1.0f;
        gs.stop_default(g) = 1;
        FArray<float, 2>& p = v.geo_params.exp_par;
        p(1, g) = 2.0f;
        p(2, g) = 50.0f;
        p(4, g) = 1000.0f;
        p(6, g) = 2000.0f;
        p(7, g) = 160.0f / 180.0f * kPi;
        p(8, g) = -10.0f / 180.0f * kPi;
        p(9, g) = 10.0f / 180.0f * kPi;
        p(10, g) = 15.0f;
        v.detector_setup.omega(g) = 2.0f;
        v.pileup_setup.live_real(g) = 1.0f;
        v.pileup_setup.realtime(g) = 100.0f;
        v.pileup_setup.livetime(g) = 99.0f;
        v.spread_setup.stragg_state(g) = 2;
        v.spread_setup.stragg_shape(g) = 1;
        v.spread_setup.f_strag(g) = 1.0f;
        v.ds_setup.screen_code(g) = "a";
        for (int k = 1; k <= 2; ++k) {
            v.depth_tables.depth_mode(g, k) = 2;
            for (int leg = 1; leg <= 2; ++leg) {
                v.stopping_set.stop_model(g, leg, k) = 1;
                v.stopping_set.scalese(g, k, leg) = 1.0f;
            }
        }
        for (int i = 1; i <= kChannels; ++i) {
            v.spectrum_set.dataorig(i, g) = static_cast<float>(10 * i);
            v.spectrum_set.data(i, g) = static_cast<float>(10 * i);
            v.spectrum_set.totspc(i, g) = static_cast<float>(10 * i) + 0.5f;
            v.partial_spectra.partial(1, i, g) = 1.0f;
            v.partial_spectra.partial(2, i, g) = 2.0f;
        }
    }

    fs::path document() const { return here.path() / "ab01.idf"; }
};

TEST(IdfDocument, SimulatedSampleGivesAWellFormedDocument) {
    IdfSample s;
    WRITE_IDF(s.v);
    ASSERT_TRUE(fs::exists(s.document()));
    EXPECT_FALSE(fs::exists(s.here.path() / "ab01.idf.tmp"));
    EXPECT_TRUE(well_formed(s.document()));
    const std::string doc = read_text(s.document());
    if (std::getenv("VLK_KEEP_IDF")) fs::copy_file(s.document(), std::getenv("VLK_KEEP_IDF"), fs::copy_options::overwrite_existing);

    // Frame: the root element opens the file and closes it.
    EXPECT_EQ(doc.rfind("<idf \n", 0), 0u);
    EXPECT_EQ(doc.substr(doc.size() - 24), "  </vlk:control>\n</idf>\n");
    EXPECT_NE(doc.find("<filename>ab01.idf</filename>"), std::string::npos);
    EXPECT_NE(doc.find("<createtime>2026-12-12T00:00:00</createtime>"), std::string::npos);

    // Sample: the molecule name with "<" and "&" is escaped; molname keeps the text read.
    EXPECT_NE(doc.find("<name>A&lt;B&amp;C</name>"), std::string::npos);
    EXPECT_EQ(s.v.sample_molecule.molname(2), "A<B&C");
    EXPECT_EQ(count_of(doc, "<layer>"), 2);
    EXPECT_NE(doc.find("            <layermolecules>\n            </layermolecules>"), std::string::npos);
    EXPECT_NE(doc.find("<density units=\"1e22at/cm3\"> 0.8000000E+01</density>"), std::string::npos);
    // Only the independent spectrum has a "spectrum"; the one summed into it is listed in
    // its calibrations and reactions.
    EXPECT_EQ(count_of(doc, "<spectrum>"), 1);
    EXPECT_EQ(count_of(doc, "<vlk:linkedfromspectrumnumber> 2</vlk:linkedfromspectrumnumber>"),
              4);  // resolution, calibration, reaction, partial spectra
    EXPECT_EQ(count_of(doc, "<energycalibration>"), 2);
    EXPECT_NE(doc.find("<incidenceangle units=\"degree\"> 0.1000000E+02</incidenceangle>"), std::string::npos);
    EXPECT_NE(doc.find("<beamcurrent units=\"nA\"> 0.5000000E+04</beamcurrent>"), std::string::npos);
    EXPECT_NE(doc.find("<screening>Andersen</screening>"), std::string::npos);
    // The detection block is there without an absorber foil.
    EXPECT_NE(doc.find("<solidangle units=\"msr\"> 0.2000000E+01</solidangle>"), std::string::npos);
    EXPECT_EQ(doc.find("<stoppingfoil>"), std::string::npos);
    // Simulation: fit and two partial-spectra simulations.
    EXPECT_EQ(count_of(doc, "<vlk:outputtype>fit</vlk:outputtype>"), 1);
    EXPECT_EQ(count_of(doc, "<vlk:outputtype>partial</vlk:outputtype>"), 2);
    EXPECT_EQ(count_of(doc, "<dataentry>"), 3 * kChannels);
    // Control: embedded files, escaped; the profile as it was read.
    EXPECT_NE(doc.find("\n2000 keV He &amp; friends\n&lt;angles&gt; 160\n"), std::string::npos);
    EXPECT_NE(doc.find("\n5000 0 1 &lt;&amp;&gt;\n"), std::string::npos);
    EXPECT_NE(doc.find("<vlk:filename>ab01.res</vlk:filename>\nresults of sample 1\n"), std::string::npos);
    EXPECT_EQ(s.v.iong, 3);
}

TEST(IdfDocument, NoDocumentInTheStoppingFitMode) {
    IdfSample s;
    s.v.stopping_fit.fitsc_mode = true;
    WRITE_IDF(s.v);
    EXPECT_FALSE(fs::exists(s.document()));
}

}  // namespace
}  // namespace vlk
