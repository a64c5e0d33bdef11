// Foils, detector layers and the elements they add to the extended element list.
#include "input/keyword_fixture.h"

namespace vlk::testing {
namespace {

TEST_F(KeywordTest, FoilsAndLayersAddTheirElements) {
    read("beamfoil 50\nC 1\nfoil 1000 20\nSi 2 O 2\ndead 100\nAu 1 Ta 1\n");
    const DetectorSetup& d = v->detector_setup;
    const FoilTables& t = v->foil_tables;
    const SampleElement& e = v->sample_element;
    EXPECT_TRUE(d.beamfoil_on(1));
    EXPECT_EQ(d.nlaybeamfoil(1), 1);
    EXPECT_FLOAT_EQ(d.thbeamfoil(1, 1), 50.0f);
    EXPECT_EQ(d.nelsbeamfoil(1, 1), 1);
    EXPECT_EQ(t.beamfoil_name(1, 1, 1), "C");
    EXPECT_EQ(t.zbeamfoil(1, 1, 1), 6);
    EXPECT_FLOAT_EQ(t.cpbeamfoil(1, 1, 1), 1.0f);
    EXPECT_EQ(t.beamfoil2nelstot(1, 1, 1), 4);

    EXPECT_TRUE(d.foil_on(1));
    EXPECT_EQ(d.nlayfoil(1), 1);
    EXPECT_FLOAT_EQ(d.thfoil(1, 1), 1000.0f);
    EXPECT_FLOAT_EQ(d.inhfoil(1, 1), 20.0f);
    EXPECT_FLOAT_EQ(t.cpfoil(1, 1, 1), 0.5f);  // 2 and 2 normalised
    EXPECT_FLOAT_EQ(t.cpfoil(2, 1, 1), 0.5f);
    EXPECT_EQ(t.foil2nelstot(1, 1, 1), 1);  // elements of the sample are found
    EXPECT_EQ(t.foil2nelstot(2, 1, 1), 2);

    EXPECT_TRUE(d.dead_on(1));
    EXPECT_FLOAT_EQ(d.thdead(1), 100.0f);
    EXPECT_EQ(d.nelsdead(1), 2);
    EXPECT_FLOAT_EQ(t.mdead(2, 1), 180.95f);
    EXPECT_EQ(t.dead2nelstot(1, 1), 3);
    EXPECT_EQ(t.dead2nelstot(2, 1), 5);
    // A dead layer switches the non-ionising loss on, with its silicon element.
    EXPECT_TRUE(d.nil_on(1));
    EXPECT_NEAR(d.factornil(1), 0.589f, 0.001f);
    EXPECT_EQ(d.active2nelstot(1), 1);

    EXPECT_EQ(v->sizing.nelstot, 5);
    EXPECT_EQ(e.el_name(4), "C");
    EXPECT_EQ(e.el_name(5), "Ta");
    EXPECT_EQ(e.z2(5), 73);
    EXPECT_FLOAT_EQ(e.m(5), 180.95f);
    EXPECT_GT(e.atrho(4), 0.0f);  // element data loaded
    EXPECT_NE(v->stopping_set.mcoeff(1, 1, 5, 1), 0.0f);
}

TEST_F(KeywordTest, AnotherSpectrumFindsTheElementOnceAndGetsItsCoefficients) {
    read("foil 500\nC 1\n", 1);
    read("beamfoil 20\nc 1\ndead 10\nd 1\n", 2);
    read("foil 30\nD 1\n", 1);
    EXPECT_EQ(v->sizing.nelstot, 5);  // C, then 2H once (d and D are deuterium)
    EXPECT_EQ(v->sample_element.el_name(5), "2H");
    EXPECT_EQ(v->foil_tables.beamfoil2nelstot(1, 2, 1), 4);
    EXPECT_EQ(v->foil_tables.dead2nelstot(1, 2), 5);
    EXPECT_EQ(v->foil_tables.foil2nelstot(1, 1, 1), 5);
    for (int k = 1; k <= 8; ++k) {
        EXPECT_EQ(v->stopping_set.mcoeff(2, 1, 4, k), v->stopping_set.mcoeff(1, 1, 4, k));
    }
}

TEST_F(KeywordTest, LayersWithoutElementsAreLeftOff) {
    read("foil 100\nSi 0 O 0\n");
    EXPECT_FALSE(v->detector_setup.foil_on(1));
    EXPECT_EQ(v->sizing.nelstot, 3);

}

TEST_F(KeywordTest, PixeFoilOfSeveralLayers) {
    v->geometry_setup.is_pixe(1) = true;
    read("foil 2\n100 Si 1 O 2\n50 C 1\nxml\n");
    const DetectorSetup& d = v->detector_setup;
    const FoilTables& t = v->foil_tables;
    EXPECT_TRUE(d.foil_on(1));
    EXPECT_EQ(d.nlayfoil(1), 2);
    EXPECT_FLOAT_EQ(d.thfoil(1, 1), 100.0f);
    EXPECT_FLOAT_EQ(d.thfoil(1, 2), 50.0f);
    EXPECT_EQ(d.nelsfoil(1, 1), 2);
    EXPECT_EQ(d.nelsfoil(1, 2), 1);
    EXPECT_FLOAT_EQ(t.mfoil(1, 1, 1), 28.0855f);
    EXPECT_NEAR(t.cpfoil(2, 1, 1), 2.0f / 3.0f, 1e-6f);
    EXPECT_EQ(t.foil2nelstot(1, 1, 2), 4);
    EXPECT_TRUE(v->geometry_setup.xml_requested);

    v = make();
    v->geometry_setup.is_pixe(1) = true;
    EXPECT_NE(stop_of("foil 11\n").find("Maximum of 10 layers in foil+dead layer allowed"), std::string::npos);
}

// A blank line where a keyword takes its next line once left the foil or layer out (and
// ended the section): an ERDA spectrum was simulated without its 12 um Mylar foil.
TEST_F(KeywordTest, ABlankLineWhereAKeywordTakesItsNextLineStopsTheRun) {
    struct Case {
        bool pixe;
        std::string text;
        std::string stop;  // after "Error reading <file>, "
    } cases[] = {
        {false, "foil 115000\n\nC 10 H 8 O 4\n",
         "line 1: \"foil 115000\" is followed by a blank line (line 2) where the foil's element line belongs"},
        {false, "xml\nBeamfoil 50\n   \nC 1\n",
         "line 2: \"Beamfoil 50\" is followed by a blank line (line 3) where the beam foil's element line belongs"},
        {false, "dead 150\n\n",
         "line 1: \"dead 150\" is followed by a blank line (line 2) where the dead layer's element line belongs"},
        {true, "foil 1\n\n100 Si 1 O 2\n",
         "line 1: \"foil 1\" is followed by a blank line (line 2) where the line of foil layer 1 belongs"},
        {true, "foil 2\n100 Si 1 O 2\n\x1a\n",
         "line 1: \"foil 2\" is followed by an end-of-file character (line 3) where the line of foil layer 2 "
         "belongs"},
        {false, "xml\nSi\n\n1 2 3\n",
         "line 2: \"Si\" is followed by a blank line (line 3) where the line of the element's multiple-scattering "
         "corrections belongs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        v = make();
        v->geometry_setup.is_pixe(1) = c.pixe;
        EXPECT_EQ(stop_of(c.text), "Error reading " + geo() + ", " + c.stop + "; it would end the keyword section");
    }
}

TEST_F(KeywordTest, MoreElementsThanTheTableHoldsStopTheRun) {
    for (int i = 4; i <= 92; ++i) v->sample_element.el_name(i) = "X" + std::to_string(i);
    v->sizing.nelstot = 92;
    const std::string stop = stop_of("foil 10\nC 1\n");
    EXPECT_NE(stop.find("More than 92 elements"), std::string::npos);
    EXPECT_NE(stop.find(geo() + ", line 2"), std::string::npos);
}

TEST_F(KeywordTest, Efficiency) {
    const fs::path file = write("Detector.Eff", "1 1\n");
    read("eff " + file.string() + "\n");
    EXPECT_TRUE(v->detector_setup.effi_flag(1));
    EXPECT_EQ(v->detector_setup.effi_file(1), file.string());

    // A resonance-profiling spectrum takes a constant.
    v = make();
    v->geometry_setup.is_nrp(1) = true;
    read("eff 0.8\n");
    EXPECT_FLOAT_EQ(v->detector_setup.effi(1, 1), 0.8f);

    v = make();
    const std::string stop = stop_of("eff Missing.Eff\n");
    EXPECT_NE(console().find(" Efficiency file Missing.Eff given in geometry file "), std::string::npos);
    EXPECT_NE(stop.find("Please correct this (file " + geo() + ", line 1)"), std::string::npos);
}

}  // namespace
}  // namespace vlk::testing
