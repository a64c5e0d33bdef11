// Lines on which the keyword section stops the run: the keyword's own message on the log and
// the console, and a stop text that names the geometry file and the offending line.
#include <algorithm>
#include <cstring>

#include "input/keyword_fixture.h"

namespace vlk::testing {
namespace {

struct Failure {
    const char* text;
    const char* message;    // written before the stop ("" when none)
    const char* stop_text;  // start of the stop text
    int line;               // the offending line
};

const Failure kFailures[] = {
    {"dead 100 2\n", " There is something wrong with the dead layer in geometry file ", "Error in the keyword section", 1},
    {"dead x\nSi 1\n", " There is something wrong with the dead layer in geometry file ", "Error in the keyword", 1},
    {"dead 10\nXx 1\n", " There is something wrong with the dead layer in geometry file ", "Error in the keyword", 2},
    {"active x\n", " There is something wrong with the dead layer in geometry file ", "Error in the keyword", 1},
    {"beamfoil 50\nXx 1\n", " There is something wrong with the beam foil in geometry file ", "Error in the keyword", 2},
    {"beamfoil 50\n", " There is something wrong with the beam foil in geometry file ", "Error in the keyword", 1},
    {"foil 100\nSi 1 O\n", " There is something wrong with the foil in geometry file ", "Error in the keyword", 2},
    {"foil 100 x\nSi 1\n", " There is something wrong with the foil in geometry file ", "Error in the keyword", 1},
    // A foil, beam foil or dead layer that cannot be used would be left out of the path: an
    // element line of a word left over (an element without its amount, or a keyword line
    // where the elements belong) and a keyword line of another word count end the run.
    {"dead 150\nSi\n", " There is something wrong with the dead layer in geometry file ", "Error in the keyword", 2},
    {"dead 150\nSi 1 2\n", " There is something wrong with the dead layer in geometry file ", "Error in the", 2},
    {"dead 10\npIle ga 2\n", " There is something wrong with the dead layer in geometry file ", "Error in the", 2},
    {"beamfoil 1000\nC\n", " There is something wrong with the beam foil in geometry file ", "Error in the", 2},
    {"beamfoil 1000\nC 1 O\n", " There is something wrong with the beam foil in geometry file ", "Error in the", 2},
    {"beamfoil 1000 C 1\n", " There is something wrong with the beam foil in geometry file ", "Error in the", 1},
    {"xml\nfoil 115000 C 10 H 8 O 4\n", " There is something wrong with the foil in geometry file ", "Error in", 2},
    {"foil\nC 1\n", " There is something wrong with the foil in geometry file ", "Error in the keyword", 1},
    // A second line of the same absorber would replace the first.
    {"foil 1000\nC 1\nfoil 500\nAu 1\n", " There is something wrong with the foil in geometry file ",
     "Error in the keyword section: \"foil 500\" would replace the foil of line 1 (\"foil 1000\")", 3},
    {"dead 100\nSi 1\nxml\ndead 200\nAu 1\n", " There is something wrong with the dead layer in geometry file ",
     "Error in the keyword section: \"dead 200\" would replace the dead layer of line 1 (\"dead 100\")", 4},
    {"beamfoil 50\nC 1\nbeamfoil 50\nC 1\n", " There is something wrong with the beam foil in geometry file ",
     "Error in the keyword section: \"beamfoil 50\" would replace the beam foil of line 1", 3},
    {"scre x\n", "", "Something wrong with a screening option", 1},
    {"zz\n", " Something wrong with geometry file ", "Error in the keyword", 1},
    {"Zz 1 2 3\n", " Something wrong with the thin film PS correction in geometry file ", "Error in", 1},
    {"C 1 2 3\n", " There is something wrong with the thin film PS correction in geometry file ", "Error in", 1},
    {"Au 1 2 x\n", " Something wrong with the thin film PS correction in geometry file ", "Error in", 1},
    {"4He Si x\n", " There is something wrong with a stopping correction in geometry file ", "Error in", 1},
    {"cros Zz\n", "", "There is something wrong with the MCMC non-R in some geometry file", 1},
    {"cros Si 1 x\n", " Something wrong with the energy window of the fitted cross section", "Error in", 1},
    {"lld x\n", "", "Error reading", 1},
    {"xml\nco x\n", "", "Error reading", 2},
    {"ds 100 x 2 1\n", " There is something wrong with the DS correction in geometry file ", "Error in", 1},
    {"ds normal x\n", " There is something wrong with the DS correction in geometry file ", "Error in", 1},
    {"pile ga x\n", " Something wrong with the pileup correction in geometry file ", "Error in", 1},
    {"pile mg 1 0 x\n", " Something wrong with the pileup correction in geometry file ", "Error in", 1},
    {"pile mg 1 0 3\n", " Something wrong with the pileup correction in geometry file ", "Error in", 1},
    {"pile mg 1 0 1 0\n", " Something wrong with the pileup correction in geometry file ", "Error in", 1},
    {"O\n300 x 1\n", " There is something wrong with the non-R/plural scatt in geometry file ", "Error in", 2},
    {"bohr x\n", " Something wrong with the straggling factor in geometry file ", "Error in", 1},
    {"dept si\n", " Something wrong with DEPTH correction given in input file ", "Please correct this", 1},
    {"dept c x.dep\n", " Element c     given in input file ", "Please correct this", 1},
    {"dept au NoFile.Dep\n", " DEPTH file NoFile.Dep ", "Please correct this", 1},
    {"wdep s.dat 1 2 3\n", " Element 3     given in input file ", "Please correct this", 1},
    {"wdep s.dat x\n", " Something wrong with mult_cte or cte in MDEPTH in geometry file ", "Error in", 1},
    {"fitsc NoFile.Dat c.dat\n", " Stopping power parameter file NoFile.Dat", "Please correct this", 1},
    {"eff\n", " No efficiency file given in geometry file ", "Please correct this", 1},
};

TEST_F(KeywordTest, FatalLinesNameTheFileAndTheLine) {
    for (const Failure& f : kFailures) {
        SCOPED_TRACE(f.text);
        v = make();
        v->run_options.fwhm_convolution = 1;
        const std::string stop = stop_of(f.text, 1);
        ASSERT_FALSE(stop.empty());
        EXPECT_EQ(stop.rfind(f.stop_text, 0), 0u) << stop;
        EXPECT_NE(stop.find(geo() + ", line " + std::to_string(f.line)), std::string::npos) << stop;
        if (*f.message != '\0') {
            EXPECT_NE(console().find(f.message), std::string::npos) << console();
        }
    }
}

// Factors, thicknesses and amounts that no measurement can have ("chu -1e38" once ran to
// the end): the run stops naming the file, the line, the value and the range expected.
TEST_F(KeywordTest, ValuesNoMeasurementCanHaveStopTheRun) {
    struct Case {
        const char* text;
        const char* message;  // after "Error reading <file>, line "
    };
    const Case cases[] = {
        {"chu -1e38\n", "1: the straggling factor -1e+38 is not one of 0 to 1000"},
        {"bohr 1e4\n", "1: the straggling factor 10000 is not one of 0 to 1000"},
        {"f_as -1\n", "1: the angular-spread factor -1 is not one of 0 to 1000"},
        {"x_as 2e3\n", "1: the angular-spread factor 2000 is not one of 0 to 1000"},
        {"\\ absorber\nfoil -100\nSi 1\n", "2: the foil thickness (1e15 at/cm2) -100 is not one of 0 to 1e+10"},
        {"foil 100 -5\nSi 1\n", "1: the foil inhomogeneity (1e15 at/cm2) -5 is not one of 0 to 1e+10"},
        {"foil 100\nSi 1 O -1\n", "2: the amount of O -1 is not one of 0 to 1e+30"},
        {"beamfoil 1e38\nC 1\n", "1: the beam-foil thickness (1e15 at/cm2) 1e+38 is not one of 0 to 1e+10"},
        {"dead -150\nSi 1\n", "1: the dead-layer thickness (1e15 at/cm2) -150 is not one of 0 to 1e+10"},
        {"active -1\n", "1: the active-layer thickness (1e15 at/cm2) -1 is not one of 0 to 1e+10"},
        {"ds normal -2\n", "1: the double-scattering scale factor -2 is not one of 0 to 1000"},
        {"4He Si 0\n", "1: the stopping scale factor 0 is not above 0 and at most 1000"},
        {"4He Si -1\n", "1: the stopping scale factor -1 is not above 0 and at most 1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        v = make();
        v->run_options.fwhm_convolution = 1;
        EXPECT_EQ(stop_of(c.text), "Error reading " + geo() + ", line " + c.message);
    }
    // The edges of the ranges, and the factor 0 that asks for the model without a factor.
    for (const char* text : {"chu 0\n", "bohr 1000\n", "f_as 0\n", "foil 0\nSi 1\n", "4He Si 1e-3\n",
                             "ds normal 0\n", "dead 1e10\nSi 1\n"}) {
        SCOPED_TRACE(text);
        v = make();
        v->run_options.fwhm_convolution = 1;
        EXPECT_EQ(stop_of(text), "");
    }
}

TEST_F(KeywordTest, BeamFoilOnResonanceProfilingStops) {
    v->geometry_setup.is_nrp(1) = true;
    EXPECT_FALSE(stop_of("beamfoil 10\nC 1\n").empty());
    EXPECT_NE(console().find(" Beamfoil not implemented for NRP in geometry file "), std::string::npos);
}

TEST_F(KeywordTest, DepthSettingsFileThatCannotBeReadStops) {
    v->run_options.fwhm_convolution = 1;
    EXPECT_EQ(stop_of("wdep s.dat\n").rfind("DEPTH settings cannot be read", 0), 0u);
    EXPECT_NE(console().find(" DEPTH file s.dat"), std::string::npos) << console();
}

// Each keyword takes its word counts: a line of another count is passed over, and said with
// the file, the line and the counts, whatever its words would have set.
TEST_F(KeywordTest, LinesOfAWordCountTheirKeywordDoesNotTakeAreSaid) {
    const struct {
        const char* line;
        const char* why;
    } cases[] = {
        {"nil 2 3", "\"nil\" takes 1 or 2 words, the line has 3"},
        {"active", "\"active\" takes 2 words, the line has 1"},
        {"active 1000 5", "\"active\" takes 2 words, the line has 3"},
        {"k_as 2 3", "\"k_as\" takes 1 or 2 words, the line has 3"},
        {"f_as 2 3", "\"f_as\" takes 1 or 2 words, the line has 3"},
        {"flagvar_co", "\"flagvar\" takes 2 words, the line has 1"},
        {"flagvar_co on now", "\"flagvar\" takes 2 words, the line has 3"},
        {"xml extra", "\"xml\" takes 1 word, the line has 2"},
        {"low_e 5", "\"low_e\" takes 1 word, the line has 2"},
        {"autol 5", "the word after \"autol\" can only be \"off\""},
        {"dperror 5 6", "\"dperror\" takes 2 words, the line has 3"},
        {"lld 40 50", "\"lld\" takes 2 words, the line has 3"},
        {"path_sigma", "\"path_sigma\" takes 2 words, the line has 1"},
        {"ebsfiles", "\"ebsfiles\" takes 2 words, the line has 1"},
        {"dsms 2", "\"dsms\" takes 1 word, the line has 2"},
        // Words that choose between two settings and name neither.
        {"strag bogus", "\"bogus\" is neither \"gauss\" nor \"gamma\""},
        {"tschalar maybe", "\"maybe\" is neither \"on\" nor \"off\""},
        {"flagvar_of maybe", "\"maybe\" is neither \"on\" nor \"off\""},
        {"ds", "\"ds\" takes a mode (full, fast, precise or normal), a file"},
        // A model line for a target the sample does not have (nickel), or that only a foil holds.
        {"mstar 4He Ni", "the sample has no element Ni: MSTAR stopping is not used"},
        {"foil 100\nC 1\nzbl90 4He C", "only a foil or detector layer holds C, and a model line sets the stopping "
                                        "in the sample's elements: ZBL1990 stopping is not used for it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        v = make();
        EXPECT_EQ(stop_of(std::string(c.line) + "\n"), "");
        const std::string line = std::string(c.line).substr(std::string(c.line).rfind('\n') + 1);
        const std::string number = std::to_string(1 + std::count(c.line, c.line + std::strlen(c.line), '\n'));
        EXPECT_NE(console().find(" Warning: line " + number + " of geometry file " + geo() + " (\"" + line +
                                 "\") is not used: " + c.why),
                  std::string::npos)
            << console();
        const GeometrySetup& gs = v->geometry_setup;
        EXPECT_FALSE(gs.f_ebsfiles(1) || gs.xml_requested || v->detector_setup.active_on(1) ||
                     v->detector_setup.nil_on(1) || v->pileup_setup.lld_set(1) || v->spread_setup.flag_lowe(1) ||
                     v->ds_setup.ds_path_cutoff(1) || v->spread_setup.as_on(1) || v->spread_setup.as_stop_on(1));
        EXPECT_EQ(v->spread_setup.dperror(1), 3.0f);
        EXPECT_TRUE(v->spread_setup.tschalar_on(1));
        EXPECT_NE(v->spread_setup.stragg_shape(1), StragglingShape::kGamma);
        EXPECT_FALSE(v->geo_params.fit_par(exp_slot::kOffset, 1));
    }
}

// A line of an element alone holds nothing by itself: without the line of its
// multiple-scattering corrections after it, it is said.
TEST_F(KeywordTest, ElementLineWithoutItsCorrectionsIsSaid) {
    const std::string why = "\") is not used: ";
    for (const char* text : {"Au\n", "Au\nscre n\n", "Au\nxml\n"}) {
        SCOPED_TRACE(text);
        v = make();
        EXPECT_EQ(stop_of(text), "");
        EXPECT_NE(console().find(" Warning: line 1 of geometry file " + geo() + " (\"Au" + why), std::string::npos)
            << console();
    }
    v = make();
    EXPECT_EQ(stop_of("Au\n1 2 3\n"), "");
    EXPECT_EQ(console().find(" Warning:"), std::string::npos) << console();
}

// A line of a keyword whose handler ends the run on a word that does not read ends the run
// when its word count is not one of the keyword's, or not one its form takes: the words left
// over were never read. So does a model line for a particle of neither leg.
TEST_F(KeywordTest, LinesOfAWordCountThatCannotBePassedOverEndTheRun) {
    const struct {
        const char* line;
        const char* why;
    } cases[] = {
        {"eff det.eff 2", "\"eff\" takes 2 words, the line has 3"},
        {"strag", "\"strag\" takes 2 words, the line has 1"},
        {"strag gauss gamma", "\"strag\" takes 2 words, the line has 3"},
        {"scre n 2", "\"scre\" takes 2 words, the line has 3"},
        {"dept au a.dep 1 0 5", "\"dept\" takes 3 to 5 words, the line has 6"},
        {"wdep", "\"wdep\" takes 2 or more words, the line has 1"},
        {"ds 100 10 2 1 3", "a \"ds\" line whose second word is a number is the keyword and the calculation's number "
                            "of directions, cut-off angle, path ratio and coarseness: 5 words, the line has 6 words"},
        {"ds normal 1.2 3", "a \"ds normal\" line is followed by a factor, \"nolow\" or \"nolow\" and a factor"},
        {"ds double.spc 1.2 3", "a \"ds\" line with a file name (not a mode: full, fast, precise or normal) takes the "
                                "file and a factor at most"},
        {"pile vk 2e-6 0 1.5", "the pile-up model \"vk\" reads at most 4 words, the line has 5"},
        {"pile ga 2e-6 0 0.2 9", "the pile-up model \"ga\" reads at most 5 words, the line has 6"},
        {"pile wg 2e-6 0 1.9 1.2 9", "the pile-up model \"wg\" reads at most 6 words, the line has 7"},
        {"pile mg 2e-6 0 1 1000 0 1 9", "\"pile\" takes 1 to 8 words, the line has 9"},
        {"pile on 2e-6 0 1", "a pile-up line without a model word (vk, ga, wg or mg) reads at most 4 words"},
        {"mstar 1H Au", "\"1H\" is neither the beam ("},
        {"zbl00 4HeXXX Au", "\"4HeXXX\", where the particle belongs, is not an element or isotope name"},
        {"sr03 4He Xq", "\"Xq\", where the element belongs, is not an element or isotope name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        v = make();
        v->run_options.fwhm_convolution = 1;
        const std::string stop = stop_of(std::string(c.line) + "\n");
        EXPECT_NE(stop.find(geo() + ", line 1"), std::string::npos) << stop;
        EXPECT_NE(stop.find(c.why), std::string::npos) << stop;
    }
    // The forms' longest lines are taken.
    for (const char* line : {"pile mg 2e-6 0 1 1000 0 1", "pile wg 2e-6 0 1.9 1.2", "ds fast nolow 1.2",
                             "ds 100 10 2 1", "pile ga 2e-6 0 0.2"}) {
        SCOPED_TRACE(line);
        v = make();
        EXPECT_EQ(stop_of(std::string(line) + "\n"), "");
    }
}

// A "nores" or "allres" word that names no element of the sample is said; the others act.
TEST_F(KeywordTest, ResonanceWordsNamingNoSampleElementAreSaid) {
    read("nores si ni\nallres xq au\n");
    EXPECT_TRUE(v->xsec_table.nores_flag(1, 1));
    EXPECT_TRUE(v->xsec_table.res_request(3, 1));
    const std::string where = " of geometry file " + geo();
    EXPECT_NE(console().find(" Warning: word 3 (\"ni\") of line 1" + where + " (\"nores si ni\") is not used: the "
                             "sample has no element ni"),
              std::string::npos)
        << console();
    EXPECT_NE(console().find(" Warning: word 2 (\"xq\") of line 2" + where + " (\"allres xq au\") is not used: it "
                             "names no element or isotope"),
              std::string::npos)
        << console();
}

}  // namespace
}  // namespace vlk::testing
