// The IDF document of a sample, written from a small simulated state filled by hand: two
// layers, two elements, two molecules, a backscattering spectrum with a second spectrum
// summed into it. Every document written must parse as XML.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "conditioning/pileup.h"
#include "output/idf/idf_document.h"
#include "output/idf_support.h"
#include "platform/run_stop.h"
#include "support/sample_setup.h"
#include "toolbox/format.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;
using testing::count_of;
using testing::read_text;
using testing::well_formed;

// Angles are given in degrees and divided by 180 and multiplied by this, since the state holds
// radians.
constexpr float kPi = 3.1415927f;
// Channels of every spectrum in the fixture. The tests derive their counts from it, such as 3 *
// kChannels data entries.
constexpr int kChannels = 10;

// Builds a complete small state in a scratch folder, which a test then changes before it calls
// WRITE_IDF. The order of the members matters: they are constructed as declared, so the folder
// exists before the state is made and goes after it, and v refers to the object that state owns.
struct IdfSample {
    testing::ScratchFolder here;
    int ngeom;
    std::unique_ptr<Vlkcom> state;
    Vlkcom& v;

    // Spectra 1..ngeom, all backscattering; with two spectra the second is summed into the
    // first.
    explicit IdfSample(int n = 2)
        : ngeom(n), state(testing::make_sample({n, 2, 2, 2}, true)), v(*state) {
        v.sizing.nelstot = 2;
        v.run_constants.maxfoillay = 10;
        v.run_options.batch_file = "ab.spc";
        BatchEntry& b = v.batch_entry;
        // The batch tables are allocated here, for one sample and ngeom spectra, and must be
        // before any of their entries is set.
        b.link1.allocate("link1", 1, ngeom);
        b.geo_file.allocate("geo_file", 1, ngeom);
        b.structure_file.allocate("structure_file", 1);
        b.structure_file(1) = "film.str";
        b.geo_file(1, 1) = "rbs.geo";
        for (int g = 2; g <= ngeom; ++g) b.geo_file(1, g) = "rbs2.geo";
        // The link is made with exactly two spectra. With three none is linked, and the document
        // then shows each as a spectrum of its own.
        if (ngeom == 2) b.link1(1, 2) = 1;
        fill_sample();
        for (int g = 1; g <= ngeom; ++g) fill_spectrum(g);
        // The contents serve the checks on embedded files: a line with leading blanks and
        // characters that XML reserves, and one of 600 characters, longer than the 512 that are
        // kept.
        here.write("film.str", "SiO2 6.6\n   A<B&C 5.0\n" + std::string(600, 'x') + "\n");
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
            // The densities are 7 and 8; the 8 of the second molecule is the 0.8000000E+01 that
            // the first test looks for.
            sub.moldens(i, 1) = 6.0f + static_cast<float>(i);
        }
        v.sample.nlay = 2;
        SampleLayer& l = v.sample_layer;
        l.thick(1) = 1000.0f;
        l.thick(2) = 5000.0f;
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
        gs.stop_default(g) = StoppingModel::kZbl1990;
        FArray<float, 2>& p = v.geo_params.exp_par;
        // Gain and offset are in keV per channel and keV; they come back as the two calibration
        // parameters, the offset first.
        p(exp_slot::kGain, g) = 2.0f;
        p(exp_slot::kOffset, g) = 50.0f;
        // This is the charge times the solid angle, not the charge alone: with omega at 2 the
        // charge is 1000 / 2 = 500.
        p(exp_slot::kCharge, g) = 1000.0f;
        p(exp_slot::kBeamEnergy, g) = 2000.0f;
        p(exp_slot::kScatteringAngle, g) = 160.0f / 180.0f * kPi;
        // Stored with a minus sign, while the document is expected to show the incidence angle as
        // a positive 10 degrees.
        p(exp_slot::kIncidenceAngle, g) = -10.0f / 180.0f * kPi;
        p(exp_slot::kExitAngle, g) = 10.0f / 180.0f * kPi;
        p(exp_slot::kFwhm, g) = 15.0f;
        v.detector_setup.omega(g) = 2.0f;
        v.pileup_setup.live_real(g) = 1.0f;
        // The real time and the live time differ, so the beam current in the document shows which
        // of them it was made from.
        v.pileup_setup.realtime(g) = 100.0f;
        v.pileup_setup.livetime(g) = 99.0f;
        v.spread_setup.stragg_state(g) = StragglingState::kStraggling;
        v.spread_setup.stragg_shape(g) = StragglingShape::kGaussian;
        v.spread_setup.f_strag(g) = 1.0f;
        v.ds_setup.screen_code(g) = Screening::kAndersen;
        for (int k = 1; k <= 2; ++k) {
            v.depth_tables.depth_mode(g, k) = DepthMode::kComputed;
            // The two stopping tables order their indexes differently: stop_model takes (spectrum,
            // leg, element) and scalese takes (spectrum, element, leg). With two legs and two
            // elements a swap stays within the bounds and would go unnoticed.
            for (int leg = 1; leg <= 2; ++leg) {
                v.stopping_set.stop_model(g, leg, k) = StoppingModel::kZbl1990;
                v.stopping_set.scalese(g, k, leg) = 1.0f;
            }
        }
        for (int i = 1; i <= kChannels; ++i) {
            // Data of 10, 20 up to 100 counts with a fit always 0.5 higher, so that a data value
            // and a fit value of one channel cannot be confused.
            v.spectrum_set.dataorig(i, g) = static_cast<float>(10 * i);
            v.spectrum_set.data(i, g) = static_cast<float>(10 * i);
            v.spectrum_set.totspc(i, g) = static_cast<float>(10 * i) + 0.5f;
            v.partial_spectra.partial(1, i, g) = 1.0f;
            v.partial_spectra.partial(2, i, g) = 2.0f;
        }
    }

    // The name is that of the batch file "ab.spc" without its extension, followed by the sample
    // number in two digits.
    fs::path document() const { return here.path() / "ab01.idf"; }
};

// The document written; a copy goes where VLK_KEEP_IDF names, for a look at it.
std::string written(const IdfSample& s) {
    // Each call overwrites the copy, so after several tests the file holds the document of the
    // last one that called this; run one test alone to look at its document.
    if (const char* keep = std::getenv("VLK_KEEP_IDF")) {
        fs::copy_file(s.document(), keep, fs::copy_options::overwrite_existing);
    }
    return read_text(s.document());
}

TEST(IdfDocument, SimulatedSampleGivesAWellFormedDocument) {
    IdfSample s;
    // The set-up holds the compound's name expanded; the document shows it as written.
    s.v.sample_molecule.molname(2) = "AB&C";
    // A copy by value, not a reference, so that the comparison after the call is with the names as
    // they were before it.
    const FArray<std::string, 1> names = s.v.sample_molecule.molname;
    const int spectrum_before = s.v.iong;
    WRITE_IDF(s.v);
    ASSERT_TRUE(fs::exists(s.document()));
    // The temporary name beside the document must be gone once the document is complete.
    EXPECT_FALSE(fs::exists(s.here.path() / "ab01.idf.tmp"));
    EXPECT_TRUE(well_formed(s.document()));
    const std::string doc = written(s);

    // Frame: the root element opens the file and closes it.
    EXPECT_EQ(doc.rfind("<idf \n", 0), 0u);
    // The expected tail is exactly 24 characters long, 17 for the closing control tag with its
    // indent and line end and 7 for the root's; a change of the text needs the number changed as
    // well.
    EXPECT_EQ(doc.substr(doc.size() - 24), "  </vlk:control>\n</idf>\n");
    EXPECT_NE(doc.find("<filename>ab01.idf</filename>"), std::string::npos);
    // The time is a fixed one, so the document does not depend on when the test runs.
    EXPECT_NE(doc.find("<createtime>2026-12-12T00:00:00</createtime>"), std::string::npos);

    // Sample: the molecule name as read, with "<" and "&" escaped; the set-up's names are
    // left as they were.
    EXPECT_NE(doc.find("<name>A&lt;B&amp;C</name>"), std::string::npos);
    EXPECT_EQ(doc.find("<name>AB&amp;C</name>"), std::string::npos);
    EXPECT_TRUE(s.v.sample_molecule.molname == names);
    // This state has no beam or absorber foil, whose layers carry the same tag, so the two are the
    // sample's own.
    EXPECT_EQ(count_of(doc, "<layer>"), 2);
    // A layer without molecules still gets its list, opened and closed with nothing between.
    EXPECT_NE(doc.find("            <layermolecules>\n            </layermolecules>"), std::string::npos);
    EXPECT_NE(doc.find("<density units=\"1e22at/cm3\"> 0.8000000E+01</density>"), std::string::npos);
    // Only the independent spectrum has a "spectrum"; the one summed into it is listed in
    // its calibrations and reactions.
    EXPECT_EQ(count_of(doc, "<spectrum>"), 1);
    EXPECT_EQ(count_of(doc, "<vlk:linkedfromspectrumnumber> 2</vlk:linkedfromspectrumnumber>"),
              4);  // resolution, calibration, reaction, partial spectra
    // One calibration for each of the two spectra, both inside the single spectrum element.
    EXPECT_EQ(count_of(doc, "<energycalibration>"), 2);
    // The calibration carries units only: the resolution's FWHM mode before it would make a
    // reader divide the gain by 2.355.
    EXPECT_NE(doc.find("<resolutionparameter units=\"keV\" mode=\"FWHM\"> 0.1500000E+02</resolutionparameter>"),
              std::string::npos);
    EXPECT_NE(doc.find("<calibrationparameters>\n"
                       "                <calibrationparameter units=\"keV\"> 0.5000000E+02</calibrationparameter>\n"
                       "                <calibrationparameter units=\"keV/channel\"> 0.2000000E+01</calibrationparameter>\n"
                       "              </calibrationparameters>"),
              std::string::npos);
    // Checks that no parameter in keV carries a mode attribute.
    EXPECT_EQ(doc.find("<calibrationparameter units=\"keV\" mode"), std::string::npos);
    // The stored value is -10 degrees in radians; the sign is dropped and the unit converted.
    EXPECT_NE(doc.find("<incidenceangle units=\"degree\"> 0.1000000E+02</incidenceangle>"), std::string::npos);
    // The charge of 1000 / 2 = 500 microcoulomb over 100 s of real time is 5 microampere, or 5000
    // nA. With the live time of 99 s it would be about 5051 nA.
    EXPECT_NE(doc.find("<beamcurrent units=\"nA\"> 0.5000000E+04</beamcurrent>"), std::string::npos);
    EXPECT_NE(doc.find("<screening>Andersen</screening>"), std::string::npos);
    // The detection block is there without an absorber foil.
    EXPECT_NE(doc.find("<solidangle units=\"msr\"> 0.2000000E+01</solidangle>"), std::string::npos);
    // Without a foil the element is left out altogether, not written empty.
    EXPECT_EQ(doc.find("<stoppingfoil>"), std::string::npos);
    // Simulation: fit and two partial-spectra simulations.
    EXPECT_EQ(count_of(doc, "<vlk:outputtype>fit</vlk:outputtype>"), 1);
    EXPECT_EQ(count_of(doc, "<vlk:outputtype>partial</vlk:outputtype>"), 2);
    // One fit and two partial simulations, each with an entry for every one of the ten channels.
    EXPECT_EQ(count_of(doc, "<dataentry>"), 3 * kChannels);
    // Control: embedded files, escaped; the profile as it was read.
    EXPECT_NE(doc.find("\n2000 keV He &amp; friends\n&lt;angles&gt; 160\n"), std::string::npos);
    // The profile lines come from the state, not from a file, and are escaped just as the embedded
    // files are.
    EXPECT_NE(doc.find("\n5000 0 1 &lt;&amp;&gt;\n"), std::string::npos);
    // Embedded lines lose their leading blanks and are cut at 512 characters.
    EXPECT_NE(doc.find("\nSiO2 6.6\nA&lt;B&amp;C 5.0\n" + std::string(512, 'x') + "\n    </vlk:str>"),
              std::string::npos);
    EXPECT_NE(doc.find("<vlk:ord>\n      <vlk:filename>vlk.ord</vlk:filename>\n1\n    </vlk:ord>"),
              std::string::npos);
    EXPECT_NE(doc.find("<vlk:filename>ab01.res</vlk:filename>\nresults of sample 1\n"), std::string::npos);
    EXPECT_EQ(s.v.iong, spectrum_before);  // the writer only reads the state
}

TEST(IdfDocument, NoDocumentInTheStoppingFitMode) {
    IdfSample s;
    // With this flag set WRITE_IDF leaves no document, although the state is complete enough for
    // one.
    s.v.stopping_fit.fitsc_mode = true;
    WRITE_IDF(s.v);
    EXPECT_FALSE(fs::exists(s.document()));
}

// The text between the first "<tag" and the next "</tag>".
std::string element(const std::string& doc, const std::string& tag, std::size_t from = 0) {
    // The search leaves out the closing bracket so that a tag with attributes is found too. It
    // therefore also matches longer names: "beam" would match "<beamfoil" if that came first. The
    // start can be moved with the third argument.
    const std::size_t a = doc.find("<" + tag, from);
    // A tag that is absent gives an empty text, in which a count is 0 and a search finds nothing,
    // so the check that follows fails instead of the helper.
    if (a == std::string::npos) return {};
    const std::size_t b = doc.find("</" + tag + ">", a);
    // The opening tag is part of the result and the closing one is not. Without a closing tag the
    // text runs to the end of the document.
    return doc.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

TEST(IdfDocument, SampleOptionsAndDepthProfilesReadBack) {
    IdfSample s;
    Vlkcom& v = s.v;
    v.sizing.flag_formula = true;
    // Molecule 2 is the one with "<" and "&" in its name, so the formula's molecule is tested for
    // escaping as well.
    v.sample.formula_mol = 2;
    v.sample.formula_file = "f.frm";
    v.sample.formula_text = "a0*exp(-t/a1)+a2";
    // The formula has four names, t, a0, a1 and a2. Only the last three are parameters, so three
    // values are set and three parameter elements expected.
    v.sample.n_formula_vars = 4;
    for (int p = 1; p <= 3; ++p) v.sample.formula_par(p, 1) = static_cast<float>(p);
    s.here.write("f.frm", "a0*exp(-t/a1)+a2\n1\n2\n3\n");
    v.sample.roughness_on = true;
    v.sample.rough_code(1) = v.sample.rough_code(2) = v.sample.rough_code(3) = 1;
    v.sample.rough_model(4) = 1;
    v.sample.rough_model(5) = 1;
    v.sample.flag_cylinder = true;
    v.sample.flag_void_incl = true;
    v.sample.incl_radius = 20.0f;
    v.sample.incl_height = 50.0f;
    v.sample.incl_k = 0.5f;
    // A roughness of the first layer alone; it is expected as the layer's uniformity, directly
    // before its density.
    v.sample_layer.roughpar(1, 1) = 30.0f;
    // Depth profiles of the final simulation: 7 header lines, then rows of three numbers, one
    // row a line; a line that holds fewer numbers ends the rows.
    v.run_options.point_by_point = 1;
    // Depth profiles enter the document only while this flag is set; the end of the test clears it
    // and writes again.
    v.simulation.flag_final = true;
    v.geometry_setup.profile_file(1, 1) = "ab010101.dat";
    v.geometry_setup.profile_file(1, 2) = "ab010102.dat";
    const std::string header = "h1\nh2\nh3\nh4\nh5\nh6\nh7\n";
    // Three points are expected, at 0, 100 and 200. The line "300" is too short and ends the rows;
    // were the missing numbers taken from the next line, 300, 50 and 0 would pass for a fourth
    // point. The third column gives the depths in nm, 0, 15.5 and 31.
    s.here.write("ab010101.dat", header + "0 33.3 0\n100 33.3 15.5\n200 50 31\n300\n50 0\n");
    // A profile with its header and no rows: the second element is then left out, which is why one
    // element name is expected below.
    s.here.write("ab010102.dat", header);

    WRITE_IDF(v);
    EXPECT_TRUE(well_formed(s.document()));
    const std::string doc = written(s);
    EXPECT_EQ(count_of(doc, "<vlk:formulaparameter units=\"none\">"), 3);
    EXPECT_NE(doc.find("0.3000000E+01</vlk:formulaparameter>\n            </vlk:formulaparameters>"),
              std::string::npos);
    EXPECT_NE(doc.find("<vlk:formulamolecule>A&lt;B&amp;C</vlk:formulamolecule>"), std::string::npos);
    EXPECT_NE(doc.find("<vlk:formula>\n      <vlk:filename>f.frm</vlk:filename>\n"
                       "a0*exp(-t/a1)+a2\n1\n2\n3\n    </vlk:formula>"),
              std::string::npos);
    // The list is expected in the order 4, 2, 5, which is not ascending, so the check holds the
    // order as well as the numbers.
    EXPECT_NE(doc.find("<vlk:roughnessmodel> 4</vlk:roughnessmodel>\n"
                       "          <vlk:roughnessmodel> 2</vlk:roughnessmodel>\n"
                       "          <vlk:roughnessmodel> 5</vlk:roughnessmodel>"),
              std::string::npos);
    EXPECT_NE(doc.find("<uniformity units=\"1e15at/cm2\" mode=\"sigma\"> 0.3000000E+02</uniformity>\n"
                       "            <density units=\"1e22at/cm3\">"),
              std::string::npos);
    EXPECT_NE(doc.find("<vlk:inclusiontype>cylinder</vlk:inclusiontype>\n"
                       "            <vlk:inclusionmaterial>void</vlk:inclusionmaterial>"),
              std::string::npos);
    EXPECT_NE(doc.find("<vlk:inclusionheight units=\"nm\"> 0.5000000E+02</vlk:inclusionheight>"),
              std::string::npos);
    EXPECT_EQ(count_of(doc, "<vlk:inclusionvolumefraction units=\"fraction\">"), 2);
    // The search is limited to this block, so that the same tags elsewhere in the document do not
    // count.
    const std::string pbp = element(doc, "pointbypointstructure");
    EXPECT_EQ(count_of(pbp, "<elementname>"), 1);
    // The line end after the third number shows that no fourth point was taken.
    EXPECT_NE(pbp.find("<x>\n 0.0000000E+00  0.1000000E+03  0.2000000E+03\n"), std::string::npos);
    EXPECT_NE(pbp.find("<vlk:x>\n 0.0000000E+00  0.1550000E+02  0.3100000E+02\n"), std::string::npos);
    EXPECT_NE(pbp.find("<vlk:spectrumnumber>1</vlk:spectrumnumber>"), std::string::npos);

    // Outside the final simulation no profile is taken, even though the files exist.
    v.simulation.flag_final = false;
    // The second call replaces the first document. It is read directly instead of through
    // written(), so a kept copy stays the one with the profiles.
    WRITE_IDF(v);
    EXPECT_NE(read_text(s.document()).find("<pointbypointstructure>\n      </pointbypointstructure>"),
              std::string::npos);
}

TEST(IdfDocument, SpectrumSetUpAndPhysicsBlocks) {
    IdfSample s;
    Vlkcom& v = s.v;
    DetectorSetup& d = v.detector_setup;
    FoilTables& f = v.foil_tables;
    // Beam foil of two layers, each written.
    d.beamfoil_on(1) = true;
    // The energy before the foil. The 2000 keV of the fixture is then the energy behind it, and
    // the document shows both.
    d.e0_beamfoil(1) = 2100.0f;
    d.nlaybeamfoil(1) = 2;
    for (int j = 1; j <= 2; ++j) {
        d.thbeamfoil(1, j) = 100.0f * static_cast<float>(j);
        d.nelsbeamfoil(1, j) = 1;
        // Names and fractions of the foils put the element within the layer first: (element,
        // spectrum, layer). Thicknesses are indexed (spectrum, layer).
        f.beamfoil_name(1, 1, j) = j == 1 ? "C" : "Al";
        f.cpbeamfoil(1, 1, j) = 1.0f;
    }
    v.geometry_setup.charge_state_from_file(1, 1) = true;
    v.geometry_setup.charge_state_file(1, 1) = "q.dat";
    // Three rows, whose first column must come back as the x values 100, 200 and 300.
    s.here.write("q.dat", "100 1.1\n200 1.5\n300 1.8\n");
    // Absorber foil, dead layer, active layer, depth program, electronics.
    d.foil_on(1) = true;
    d.nlayfoil(1) = 2;
    for (int j = 1; j <= 2; ++j) {
        d.thfoil(1, j) = 1000.0f;
        d.nelsfoil(1, j) = 2;
        f.foil_name(1, 1, j) = "C";
        f.foil_name(2, 1, j) = "H";
        f.cpfoil(1, 1, j) = 0.5f;
        // The second layer lists hydrogen with a fraction of 0, and such an element is not
        // written. That leaves C and H in the first layer and C in the second, the three layer
        // elements expected below.
        f.cpfoil(2, 1, j) = j == 1 ? 0.5f : 0.0f;
    }
    // Only the second foil layer is inhomogeneous; its value is the source of the layer uniformity
    // in the detection block.
    d.inhfoil(1, 2) = 40.0f;
    d.dead_on(1) = true;
    d.thdead(1) = 150.0f;
    d.nelsdead(1) = 1;
    f.dead_name(1, 1) = "Si";
    f.cpdead(1, 1) = 1.0f;
    d.active_on(1) = true;
    d.thick_active(1) = 1e5f;
    SpreadSetup& sp = v.spread_setup;
    sp.depth_prog_on(1) = true;
    sp.md_beam_shape(1) = "R";
    sp.md_slit_shape(1) = "C";
    PileupSetup& pu = v.pileup_setup;
    pu.pilupfct(1) = 1e-6f;
    pu.TpTw(1) = 1.9f;
    pu.pileup_model(1) = 4;
    pu.pulse_type(1) = 2;
    pu.pur_on(1) = true;
    pu.pur(1) = 5e-7f;
    pu.pileup_file(1) = "pu0101.dat";
    // The header lines are blank, as many as the reader skips. After them come a good record, an
    // unreadable one and another good one, for ten channels.
    s.here.write("pu0101.dat", std::string(pileup_header_lines, '\n') + "1 2 3\nnot a record\n4 5 6\n");
    d.effi_flag(1) = true;
    d.effi_file(1) = "eff.dat";
    s.here.write("eff.dat", "100 0.9\n1000 1.0\n");
    // Physics: a cross-section file, a SigmaCalc table, a user stopping file, a scaled
    // stopping table and a straggling file.
    v.xsec_table.nonrut_file(1, 1, 1) = "si.r33";
    v.sigmacalc_table.sigmacalc(2, 1, 1) = true;
    StoppingSet& st = v.stopping_set;
    st.stop_from_file(1, 1, 1) = true;
    st.stop_model(1, 1, 1) = StoppingModel::kUserTable;
    st.stop_file(1, 1, 1) = "s.dat";
    s.here.write("s.dat", "10 50\n20 60\n30 70\n");
    // Spectrum 1, element 2, leg 1: the element stands before the leg here, unlike in stop_model
    // above.
    st.scalese(1, 2, 1) = 1.1f;
    v.depth_tables.depth_mode(1, 2) = DepthMode::kFile;
    v.depth_tables.stragg_file(1, 2) = "o.dep";
    v.depth_tables.f_depth(1, 2) = 1.2f;
    // The additive constant is a table entry of its own, apart from the factor of 1.2, and comes
    // back in keV.
    v.depth_tables.cte_depth(1, 2) = 3.0f;
    // Partial spectra: background, double scattering; per-isotope dumps and layer spectra.
    for (int i = 1; i <= kChannels; ++i) v.spectrum_set.back(i, 1) = 1.0f;
    v.ds_setup.ds_on(1) = true;
    // The double-scattering cache: its key line, then (channel, counts).
    std::string ds = "double scattering key 0123456789abcdef\n";
    // A record for every channel, so that this cache adds no read errors to those counted for the
    // pile-up file.
    for (int i = 1; i <= kChannels; ++i) ds += std::to_string(i) + " 0.25\n";
    s.here.write("abd0101.dat", ds);
    v.batch_entry.sample_option(1) = 3;
    // The number of isotopes decides the particle's name: silicon with one is written "Si", oxygen
    // with two gets the mass number in front, 17.999 giving "18O".
    v.sample_element.nisot(1) = 1;
    v.sample_element.nisot(2) = 2;
    v.sample_element.MIST(2, 1) = 15.995f;
    v.sample_element.MIST(2, 2) = 17.999f;
    v.derived_tables.fsigfact(1, 1, 1) = true;
    v.derived_tables.fsigfact(2, 2, 1) = true;
    std::string record;
    // A record is one line of 16 numbers. The file has four header lines before its records, as
    // the verbose dumps do, and then the same record twice.
    for (int c = 1; c <= 16; ++c) record += std::to_string(c) + ".0 ";
    s.here.write("abc01010101.dat", "a\nb\nc\nd\n" + record + "\n" + record + "\n");
    // Channel and counts of a layer's spectrum; the 100.5 of channel 5 is looked for in the
    // document.
    s.here.write("abe01010101.dat", "5 100.5\n6 99\n");

    WRITE_IDF(v);
    EXPECT_TRUE(well_formed(s.document()));
    const std::string doc = written(s);
    const std::string beam = element(doc, "beam");
    // Cutting out the beam first and the foil within it keeps the layers of the sample and of the
    // absorber foil out of the count.
    EXPECT_EQ(count_of(element(beam, "beamfoil"), "<layer>"), 2);
    // With a beam foil the plain beam energy is the one before the foil, 2100 keV, and the one
    // behind it follows in an element of its own.
    EXPECT_NE(beam.find("<beamenergy units=\"keV\"> 0.2100000E+04</beamenergy>\n"
                        "          <vlk:beamenergyafterfoil units=\"keV\"> 0.2000000E+04</vlk:beamenergyafterfoil>"),
              std::string::npos);
    EXPECT_NE(beam.find("<vlk:x>\n 0.1000000E+03  0.2000000E+03  0.3000000E+03\n"), std::string::npos);
    EXPECT_NE(beam.find("<shape>rectangular</shape>"), std::string::npos);
    const std::string detection = element(doc, "detection");
    EXPECT_EQ(count_of(element(detection, "stoppingfoil"), "<layerelement>"), 3);
    EXPECT_NE(detection.find("<layeruniformity units=\"1e15at/cm2\" mode=\"sigma\">"), std::string::npos);
    EXPECT_NE(detection.find("<deadlayer>"), std::string::npos);
    EXPECT_NE(detection.find("<name>Si</name>"), std::string::npos);
    EXPECT_NE(detection.find("<shapingtime units=\"us\"> 0.1000000E+01</shapingtime>"), std::string::npos);
    // The standard element says only "other"; the filter's name goes into the extension element
    // checked next.
    EXPECT_NE(detection.find("<pulseshape>other</pulseshape>"), std::string::npos);
    EXPECT_NE(detection.find("<vlk:mg_filter>CR-2RC</vlk:mg_filter>"), std::string::npos);
    EXPECT_NE(doc.find("<calibrationmode>PH</calibrationmode>"), std::string::npos);
    EXPECT_NE(doc.find("<vlk:efficiencyfile>eff.dat</vlk:efficiencyfile>"), std::string::npos);

    const std::string physics = element(doc, "physics");
    EXPECT_NE(physics.find("<crosssectionfile>\n                      <filename>si.r33</filename>"),
              std::string::npos);
    EXPECT_NE(physics.find("<name>SigmaCalc</name>"), std::string::npos);
    EXPECT_NE(physics.find("<vlk:fileformat>(e,s)</vlk:fileformat>"), std::string::npos);
    EXPECT_NE(physics.find("<x>\n 0.1000000E+02  0.2000000E+02  0.3000000E+02\n"), std::string::npos);
    EXPECT_EQ(count_of(physics, "<vlk:stoppingpowerscalingfactor units=\"fraction\"> 0.1100000E+01<"), 2);
    EXPECT_NE(physics.find("<filename>o.dep</filename>\n                      <fileformat>DEPTH</fileformat>"),
              std::string::npos);
    EXPECT_NE(physics.find("<vlk:energyspreadadditiveconstant units=\"keV\"> 0.3000000E+01<"), std::string::npos);

    // Partial spectra of spectrum 1: two elements, pile-up, double scattering, background.
    EXPECT_NE(doc.find("<datadimensiony> 7</datadimensiony>"), std::string::npos);
    EXPECT_NE(doc.find("<axisname>double scattering (unscaled)</axisname>"), std::string::npos);
    // A record that cannot be read gives zeros and a message; the next channel reads on.
    EXPECT_EQ(count_of(testing::fake(v).console, "error in inout_idf with pileup"), kChannels - 2);
    // Isotopes: Si by its name (one isotope), O by mass and name; two records each for Si.
    EXPECT_NE(doc.find("<initialtargetparticle>Si</initialtargetparticle>\n"
                       "                <incidentparticle>4He</incidentparticle>\n"
                       "                <vlk:isotopemass>"),
              std::string::npos);
    EXPECT_NE(doc.find("<initialtargetparticle>18O</initialtargetparticle>"), std::string::npos);
    // Two, one for each record of the single dump that this test puts in the folder.
    EXPECT_EQ(count_of(doc, "<vlk:outputtype>extended intermediate calculations</vlk:outputtype>"), 2);
    EXPECT_EQ(count_of(doc, "<vlk:outputtype>layer elemental spectra</vlk:outputtype>"), 1);
    EXPECT_NE(doc.find("<dataitem> 0.1005000E+03</dataitem>"), std::string::npos);
}

TEST(IdfDocument, PixeResonanceAndDepthProfileSpectra) {
    // Three spectra with no link between them, one for each technique, so three spectrum elements
    // are expected.
    IdfSample s(3);
    Vlkcom& v = s.v;
    GeometrySetup& gs = v.geometry_setup;
    // The fixture marks every spectrum as backscattering; the marks are cleared before the other
    // techniques are set.
    for (int g = 1; g <= 3; ++g) gs.is_rbs(g) = false;
    // PIXE: detector curve with one line efficiency; Si K-alpha measured, O nothing.
    gs.is_pixe(1) = true;
    v.spread_setup.stragg_state(1) = StragglingState::kNone;
    v.detector_setup.calib_file(1) = "det.cal";
    // The curve gives 0.1, 0.2 and 0.3 at 5.0, 6.4 and 8.0. The silicon line at 6.4 replaces the
    // middle value, so 0.1, 0.5 and 0.3 are expected. The iron and nickel lines, elements that the
    // sample does not have, change nothing, though two of them lie on energies of the curve, and
    // the bad line does not stop the run.
    s.here.write("det.cal", "head\nDETECTORCURVE\n5.0 0.1\n6.4 0.2\n8.0 0.3\nend\nLINEEFFICIENCIES\n"
                            "Si Ka x 0.5 6.4\nFe Ka x 0.7 6.5\nNi Ka x 0.9 8.0\nbad line\nFe Ka x 0.8 5.0\n");
    // Area and fit share the line index, so entry 1 of both belongs to one line, silicon K. Oxygen
    // has a fit at entry 9 and no measured area, and is still listed, as an L line.
    v.pixe_records.PIXEDATA(1, 1).pixe_area[1] = 120.0;
    v.spectrum_set.PIXEFIT(1, 1)[1] = 118.0;
    v.spectrum_set.PIXEFIT(1, 2)[9] = 3.0;
    // Resonance profiling: beam energies as reals in keV.
    gs.is_nrp(2) = true;
    // The resonance spectrum carries the mark of the reaction analysis as well, and the document
    // names its technique NRA.
    gs.is_nra(2) = true;
    gs.nr_el(2) = 2;
    // The names are stored from index 1 and the list counts from 0, hence r - 1. The fourth, 15N,
    // is the one expected as the final target particle.
    for (int r = 1; r <= 5; ++r) gs.reaction_name(2, r) = std::vector<std::string>{"18O", "p", "4He", "15N", "4He"}[static_cast<std::size_t>(r - 1)];
    v.detector_setup.effi_flag(2) = true;
    // One table serves both kinds of spectrum, with the spectrum as first index: beam energies in
    // row 2, depths in row 3.
    v.nrp_xsec.e0_nrp.allocate("e0_nrp", 3, kChannels);
    for (int i = 1; i <= kChannels; ++i) {
        // Channel 1 has 151.25 and channel 2 has 152.25; the fractions show that the values are
        // written as reals and not rounded to integers.
        v.nrp_xsec.e0_nrp(2, i) = 150.25f + static_cast<float>(i);
        v.nrp_xsec.e0_nrp(3, i) = 2.5f * static_cast<float>(i);
    }
    // Depth-profile data: depths as reals in nm; a point in underflow has no fit value.
    gs.is_sims(3) = true;
    gs.sims_el(3) = 1;
    // Channel 2 of spectrum 3 is the one marked point, which accounts for the single empty data
    // item counted below.
    v.spectrum_set.sims_log_underflow_flag(2, 3) = true;

    WRITE_IDF(v);
    EXPECT_TRUE(well_formed(s.document()));
    const std::string doc = written(s);
    EXPECT_EQ(count_of(doc, "<spectrum>"), 3);
    EXPECT_NE(doc.find("<line>\nSiKa </line>"), std::string::npos);
    EXPECT_NE(doc.find("<y>\n 0.1000000E+00  0.5000000E+00  0.3000000E+00\n"), std::string::npos) << "efficiency";
    EXPECT_NE(doc.find("<dataitem>Si</dataitem>\n                    <dataitem>K</dataitem>"), std::string::npos);
    EXPECT_NE(doc.find("<dataitem>O</dataitem>\n                    <dataitem>L</dataitem>"), std::string::npos);
    EXPECT_NE(doc.find("<axisname>energy</axisname>\n              <axisunit>keV</axisunit>\n            </xaxis>"),
              std::string::npos);
    EXPECT_NE(doc.find("<x>\n 0.1512500E+03  0.1522500E+03"), std::string::npos);
    EXPECT_NE(doc.find("<x>\n 0.2500000E+01  0.5000000E+01"), std::string::npos);
    EXPECT_NE(doc.find("<finaltargetparticle>15N</finaltargetparticle>"), std::string::npos);
    EXPECT_EQ(count_of(doc, "<dataitem></dataitem>"), 1);
    EXPECT_NE(doc.find("<technique>NRA</technique>"), std::string::npos);
    EXPECT_NE(doc.find("<vlk:technique>SIMS</vlk:technique>"), std::string::npos);
}

TEST(IdfDocument, MissingChargeStateFileEndsTheRunWithoutADocument) {
    IdfSample s;
    s.v.geometry_setup.charge_state_from_file(1, 1) = true;
    // No file of this name is put in the folder, so the run has to end while the document is being
    // written.
    s.v.geometry_setup.charge_state_file(1, 1) = "missing.q";
    const std::string message = testing::stop_message([&] { WRITE_IDF(s.v); });
    EXPECT_NE(message.find("missing.q"), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(s.document()));
    // Checked apart from the document's own name, since a stop halfway could leave the temporary
    // file even when no document appears.
    EXPECT_FALSE(fs::exists(s.here.path() / "ab01.idf.tmp"));
}

// A NaN or an infinity in what the document holds is a fault of the program: the run ends
// as an internal error (not as bad input) naming the document and the element, and no
// document is left behind, not even its temporary file.
TEST(IdfDocument, NonFiniteValueIsAnInternalErrorWithoutADocument) {
    const struct {
        const char* name;
        // Puts one bad value into an otherwise good state. The cases cover a NaN, a positive and a
        // negative infinity, in three separate parts of the document.
        std::function<void(Vlkcom&)> spoil;
        const char* element;
    } cases[] = {
        {"layer thickness", [](Vlkcom& v) { v.sample_layer.thick(2) = std::nanf(""); }, "<layerthickness>"},
        {"simulated spectrum", [](Vlkcom& v) { v.spectrum_set.totspc(7, 1) = HUGE_VALF; },
         "<dataitem> of the data entries (channel, energy, data, fit)"},
        {"solid angle", [](Vlkcom& v) { v.detector_setup.omega(1) = -HUGE_VALF; }, "<solidangle>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sample for each case, so that the bad value of one case does not reach the next.
        IdfSample s;
        c.spoil(s.v);
        // Both other outcomes fail the test: a return without an exception, and a RunStop, which
        // would blame the input for a fault of the program.
        try {
            WRITE_IDF(s.v);
            ADD_FAILURE() << "no error";
        } catch (const RunStop& e) {
            ADD_FAILURE() << "ended as bad input: " << e.what();
        } catch (const fmt::NonFiniteNumber& e) {
            const std::string message = e.what();
            // Searching backwards from position 0 can match only at the start, so the message has
            // to begin with the document's name.
            EXPECT_EQ(message.rfind("ab01.idf: a non-finite value", 0), 0u) << message;
            EXPECT_NE(message.find(c.element), std::string::npos) << message;
        }
        EXPECT_FALSE(fs::exists(s.document()));
        EXPECT_FALSE(fs::exists(s.here.path() / "ab01.idf.tmp"));
    }
}

}  // namespace
}  // namespace vlk
