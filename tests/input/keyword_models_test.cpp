// Double scattering, DEPTH-type spread files, the stopping-fit mode and the charge-state
// files: the keywords that read lines or files beyond their own line.
#include <cmath>

#include "input/keyword_fixture.h"

namespace vlk::testing {
namespace {

constexpr float kPi = 3.14159265f;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(KeywordTest, DoubleScatteringSettingsAreClamped) {
    read("ds 99 0.05 1.0 7\n\nxml\n");
    const DsSetup& d = v->ds_setup;
    EXPECT_TRUE(d.ds_on(1));
    EXPECT_EQ(v->ds_tables.np(1), 100);
    EXPECT_FLOAT_EQ(d.a_cutoff(1), 0.1f * kPi / 180.0f);
    EXPECT_FLOAT_EQ(d.p_cutoff(1), 1.0f);
    EXPECT_FLOAT_EQ(d.xdmin_ds(1), 5.0f);
    EXPECT_TRUE(has(console(), "N. points for double scattering corrected to 100"));
    EXPECT_TRUE(has(console(), "Cutoff angle for double scattering corrected to 0.1 degrees"));
    EXPECT_TRUE(has(console(), "Cutoff path ratio for double scattering corrected to 1."));
    EXPECT_TRUE(has(console(), "Coarseness for double scattering corrected to 5.0"));
    // The blank line after it ends the section.
    EXPECT_TRUE(d.ds_screening_off(1));
    EXPECT_FLOAT_EQ(d.ds_reject(1), 0.001834f);
    EXPECT_FALSE(v->geometry_setup.xml_requested);

    v = make();
    read("ds 1001 85 2 0.2\n");
    EXPECT_EQ(v->ds_tables.np(1), 1000);
    EXPECT_TRUE(has(console(), "N. points corrected to an even value"));
    EXPECT_TRUE(has(console(), "Cutoff angle for double scattering corrected to 80 degrees"));
    EXPECT_TRUE(has(console(), "Coarseness for double scattering corrected to 0.5"));
    EXPECT_TRUE(v->ds_setup.ds_precise(1));  // 80 + 10 reaches grazing paths

    v = make();
    read("ds 5001 10 2 1\n");
    EXPECT_EQ(v->ds_tables.np(1), 5000);
    EXPECT_FALSE(has(console(), "even value"));
    EXPECT_FALSE(v->ds_setup.ds_precise(1));
}

TEST_F(KeywordTest, DoubleScatteringElementLines) {
    read("ds 500 10 2 1\n+si -o /c\npile ga 2\n");
    const DsSetup& d = v->ds_setup;
    EXPECT_EQ(v->ds_tables.calc_ds(1, 1), 1);
    EXPECT_EQ(v->ds_tables.calc_ds(1, 2), 0);
    EXPECT_EQ(v->ds_tables.calc_ds(1, 3), 1);
    EXPECT_FALSE(d.ds_screening_off(1));  // the selection stands after the keyword line
    EXPECT_EQ(v->pileup_setup.pileup_model(1), 2);
    // The sample has no carbon: the mark is said.
    EXPECT_NE(console().find(" Warning: word 3 (\"/c\") of line 2 of geometry file " + geo() +
                             " (\"+si -o /c\") is not used: the sample has no element c"),
              std::string::npos)
        << console();

    // No element line: every element, and the line is a keyword line.
    v = make();
    read("ds 500 10 2 1\nPILE GA 2\n");
    EXPECT_TRUE(v->ds_setup.ds_screening_off(1));
    EXPECT_FLOAT_EQ(v->ds_setup.ds_reject(1), 0.001834f);
    EXPECT_EQ(v->pileup_setup.pileup_model(1), 2);

    // A comment line is an element line: its backslash selects code 3.
    v = make();
    read("ds 500 10 2 1\n\\au =O\n0si\n");
    EXPECT_EQ(v->ds_tables.calc_ds(1, 3), 3);
    EXPECT_EQ(v->ds_tables.calc_ds(1, 2), 4);
    EXPECT_EQ(v->ds_tables.calc_ds(1, 1), -1);
}

// A line read as the element line of a numeric "ds" line that is not one (a comment line,
// whose backslash is the mark of code 3; marks and a keyword on one line; a mark without its
// element) ends the run naming the line, the word and the "ds" line.
TEST_F(KeywordTest, DoubleScatteringElementLineThatIsNoneIsRefused) {
    const struct {
        const char* text;
        int line;  // the line refused
        const char* why;
    } cases[] = {
        {"ds 500 20 2 1.5\n\\ a comment line\n", 2,
         "the line after a numeric \"ds\" line is read as its element line (the \"ds\" line: file @, line 1, "
         "\"ds 500 20 2 1.5\"), and \"\\\" (word 1) marks no element (+el, -el, 0el, /el, \\el or =el); a comment "
         "line there is read as marks too: put comments before the \"ds\" line"},
        {"scre n\nds 500 20 2 1.5\n\\\n", 3, "(the \"ds\" line: file @, line 2, \"ds 500 20 2 1.5\")"},
        {"ds 500 20 2 1.5\n\\au note\n", 2, "\"note\" (word 2) is no element mark"},
        {"ds 500 20 2 1.5\n+si pile ga 2\n", 2, "\"pile\" (word 2) is no element mark"},
        {"ds 500 20 2 1.5\n+si -o\n\\ end of marks\n", 3,
         "a line after the element line of a numeric \"ds\" line that begins with a mark is read as an element "
         "line too"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        v = make();
        const std::string stop = stop_of(c.text);
        std::string why = c.why;
        if (const auto at = why.find('@'); at != std::string::npos) why.replace(at, 1, geo());
        EXPECT_NE(stop.find(why), std::string::npos) << stop;
        EXPECT_NE(stop.find("(file " + geo() + ", line " + std::to_string(c.line) + ")"), std::string::npos) << stop;
    }
}

// A numeric "ds" line followed by a line of blanks and tabs: the line is blank, so it ends
// the section as an empty line does (every element, the lightest pairs and directions left
// out) and the mark after it is not read. A tab alone once made it an element line of no
// mark, and the mark after it was read.
TEST_F(KeywordTest, DoubleScatteringLineFollowedByABlankLineOfTabs) {
    for (const char* blank : {"", "   ", "\t", " \t \t"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(blank)));
        v = make();
        read(std::string("ds 500 20 2 1.5\n") + blank + "\n-au\n");
        const DsSetup& d = v->ds_setup;
        EXPECT_TRUE(d.ds_screening_off(1));
        EXPECT_FLOAT_EQ(d.ds_reject(1), 0.001834f);
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(v->ds_tables.calc_ds(1, i), 1) << i;
        EXPECT_TRUE(has(console(), " Warning: the blank line 2 of geometry file " + geo() +
                                       " ends its keyword section: line 3 (\"-au\")"))
            << console();
    }
}

// A comment written after the keyword is read as words of the "ds" line: at every word count
// the run ends saying why, with the word that begins the comment, after the DS message. Five
// words once took the numeric form and wrote the DS message alone.
TEST_F(KeywordTest, DoubleScatteringLineWithACommentSaysWhyAtEveryWordCount) {
    const struct {
        const char* text;
        const char* why;
        int comment_word;  // the word that begins the comment
    } cases[] = {
        {"ds \\\n", "\"ds\" takes a mode (full, fast, precise or normal), a file of the double-scattering "
                      "spectrum or the four numbers of the calculation, not a comment", 2},
        {"ds \\ comment\n", "or the four numbers of the calculation, not a comment", 2},
        {"ds normal \\\n", "\"\\\" (word 3) is neither \"nolow\" nor a factor: a \"ds normal\" line takes \"nolow\", a "
                             "factor, or \"nolow\" and a factor", 3},
        {"ds normal \\ comment\n", "a \"ds normal\" line is followed by a factor, \"nolow\" or \"nolow\" and a factor, "
                                     "and \"\\\" (word 3) is not \"nolow\"", 3},
        {"ds normal \\ double scattering\n",
         "a \"ds normal\" line takes at most 4 words: the keyword, the mode, then \"nolow\", a factor, or \"nolow\" and "
         "a factor, the line has 5 words",
         3},
        {"ds fast nolow \\ presets\n", "a \"ds fast\" line takes at most 4 words", 4},
        {"ds normal \\ double scattering here\n", "the line has 6 words", 3},
        {"ds full nolow \\\n", "\"\\\" (word 4) is not a number: the factor after \"nolow\"", 4},
        {"ds 500 20 2 \\\n", "\"\\\" (word 5) is not a number: a \"ds\" line of 5 words is the keyword and the "
                               "calculation's number of directions, cut-off angle, path ratio and coarseness", 5},
        {"ds 500 20 2 1.5 \\ comment\n", "a \"ds\" line whose second word is a number is the keyword and the "
                                           "calculation's number of directions, cut-off angle, path ratio and "
                                           "coarseness: 5 words, the line has 7 words", 6},
        {"ds back.dat \\\n", "\"\\\" (word 3) is not a number: a \"ds\" line with a file takes the file and a factor",
         3},
        {"ds back.dat \\ comment\n", "a \"ds\" line with a file name (not a mode: full, fast, precise or normal) "
                                       "takes the file and a factor at most, the line has 4 words", 3},
        {"ds back.dat 2 \\ comment\n", "\"back.dat\" (word 2) is not a number: a \"ds\" line of 5 words", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        v = make();
        const std::string stop = stop_of(c.text);
        EXPECT_EQ(stop.rfind("Error in the keyword section: \"", 0), 0u) << stop;
        EXPECT_NE(stop.find(c.why), std::string::npos) << stop;
        EXPECT_NE(stop.find("; \"\\\" (word " + std::to_string(c.comment_word) +
                            ") begins a comment, but only a whole line is one: put the comment on a line of its "
                            "own before the \"ds\" line (file " + geo() + ", line 1)"),
                  std::string::npos)
            << stop;
        EXPECT_TRUE(has(console(), " There is something wrong with the DS correction in geometry file " + geo()))
            << console();
    }
    // The comment on a line of its own before the line; a file whose name begins with a digit.
    v = make();
    read("\\ double scattering\nds normal\n");
    EXPECT_TRUE(v->ds_setup.ds_on(1));
    v = make();
    read("ds 2.dat 1.5\n");
    EXPECT_TRUE(v->ds_setup.ds_read_file(1));
    EXPECT_EQ(v->ds_setup.ds_file(1), "2.dat");
    EXPECT_FLOAT_EQ(v->ds_setup.ds_corr(1), 1.5f);
}

TEST_F(KeywordTest, DoubleScatteringModes) {
    v->geo_params.exp_par(exp_slot::kExitAngle, 1) = 75.0f;
    read("ds precise\n");
    EXPECT_EQ(v->ds_tables.np(1), 2000);
    EXPECT_FLOAT_EQ(v->ds_setup.ds_reject(1), 0.01f);

    v = make();
    v->geo_params.exp_par(exp_slot::kExitAngle, 1) = 100.0f;
    read("ds full 1.3\n");
    EXPECT_EQ(v->ds_tables.np(1), 5000);
    EXPECT_FLOAT_EQ(v->ds_setup.ds_reject(1), 1e-5f);
    EXPECT_FLOAT_EQ(v->ds_setup.ds_corr(1), 1.3f);

    // Helium detecting helium (z = 4) at 170 degrees, incidence 10.
    v = make();
    v->geo_params.exp_par(exp_slot::kIncidenceAngle, 1) = 10.0f;
    read("ds normal\n");
    EXPECT_NEAR(v->ds_setup.xdmin_ds(1), (0.025 + 0.925) * (0.975 - 0.05) * 1.5, 1e-5);
    EXPECT_EQ(v->ds_tables.np(1), 500);
}

// The presets' depth coarseness and directions follow the sizes of the angles: a set-up and
// its mirror image (IBM -30 165 and 30 -165, IBM 0 165 and 0 -165, Cornell 30 170 and
// -30 170) are one calculation and take one setting. The signed angles gave IBM -30 165 a
// coarseness of 1.21 and its general twin 30 165 15 1.50, IBM -80 165 1.03 against 1.50.
TEST_F(KeywordTest, DoubleScatteringPresetsFollowTheSizesOfTheAngles) {
    const struct {
        float alpha, theta, beta;
    } pairs[][2] = {{{-30, 165, 15}, {30, -165, 15}},
                    {{0, 165, 15}, {0, -165, 15}},
                    {{-80, 165, 65}, {80, -165, 65}},
                    {{-30, 170, 31.5f}, {30, -170, 31.5f}},
                    {{10, 170, 20}, {-10, -170, 20}}};
    for (const auto& pair : pairs) {
        float coarseness[2] = {0, 0};
        int directions[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            v = make();
            v->geo_params.exp_par(exp_slot::kIncidenceAngle, 1) = pair[k].alpha;
            v->geo_params.exp_par(exp_slot::kScatteringAngle, 1) = pair[k].theta;
            v->geo_params.exp_par(exp_slot::kExitAngle, 1) = pair[k].beta;
            read("ds normal\n");
            coarseness[k] = v->ds_setup.xdmin_ds(1);
            directions[k] = v->ds_tables.np(1);
        }
        EXPECT_EQ(coarseness[1], coarseness[0]) << pair[0].alpha << " " << pair[0].theta;
        EXPECT_EQ(directions[1], directions[0]) << pair[0].alpha << " " << pair[0].theta;
        // Near backscattering at a small tilt the grid is finer, whichever the signs.
        EXPECT_EQ(coarseness[0] < 1.5f, std::fabs(pair[0].alpha) <= 20.0f) << pair[0].alpha << " " << pair[0].theta;
    }
}

// A result file of a DEPTH-type program: 6 header lines, then five numbers per line.
std::string depth_file(std::initializer_list<float> d3) {
    std::string text = "h\nh\nh\nh\nh\nh\n";
    int n = 0;
    for (float d : d3) text += "0 0 " + std::to_string(d) + " " + std::to_string(++n * 100) + " 2.35482\n";
    return text;
}

TEST_F(KeywordTest, DepthResultFile) {
    v->run_options.fwhm_convolution = 1;
    // The table read is completed: FWHMs in entry 2, variances in entry 3 (its energies
    // rise, so it is not extended).
    const fs::path f = write("Si.Dep", depth_file({10, 10, 20}));
    read("dept si " + f.string() + "\n");
    const DepthTables& t = v->depth_tables;
    EXPECT_EQ(t.depth_mode(1, 1), DepthMode::kFile);
    EXPECT_EQ(t.stragg_file(1, 1), f.string());
    EXPECT_EQ(v->spread_setup.stragg_state(1), StragglingState::kStraggling);
    EXPECT_TRUE(v->spread_setup.depth_corr_any);
    ASSERT_EQ(t.depth_npts(1, 1), 3);
    EXPECT_FLOAT_EQ(t.depth(1, 1, 2, 2), 15.0f);  // a repeated value is smoothed
    EXPECT_FLOAT_EQ(t.depth(1, 1, 3, 2), (15.0f / 2.35482f) * (15.0f / 2.35482f));
    EXPECT_FLOAT_EQ(t.de_depth(1, 1, 1, 1), 1.0f);
    EXPECT_FLOAT_EQ(t.depth(1, 1, 1, 3), 300.0f);
    EXPECT_FLOAT_EQ(t.de_depth(1, 1, 2, 1), 1.0f);  // FWHM 2.35482 is variance 1

    // Factor 2 and constant 0: 5, 7 becomes 5, 9; nothing goes below 0.001.
    v = make();
    v->run_options.fwhm_convolution = 1;
    write("O.Dep", depth_file({5, 7}));
    read("dept o " + (dir / "O.Dep").string() + " 2 0\n");
    EXPECT_FLOAT_EQ(v->depth_tables.depth(1, 2, 2, 2), 9.0f);
    v = make();
    v->run_options.fwhm_convolution = 1;
    read("dept o " + (dir / "O.Dep").string() + " 1 -100\n");
    EXPECT_FLOAT_EQ(v->depth_tables.depth(1, 2, 2, 1), 0.001f);
    EXPECT_FLOAT_EQ(v->depth_tables.cte_depth(1, 2), -100.0f);

    // More lines than the depth tables hold: the tables are filled and no more.
    v = make();
    v->run_options.fwhm_convolution = 1;
    write("Au.Dep", depth_file({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    read("dept au " + (dir / "Au.Dep").string() + "\n");
    EXPECT_EQ(v->depth_tables.depth_npts(1, 3), v->depth_tables.depth.ubound(4));
}

TEST_F(KeywordTest, DepthProgramWords) {
    v->run_options.fwhm_convolution = 1;
    // The settings file is read at once (READ_MDEPTH), which takes the beam energy.
    const fs::path set = dir / "Set.Dat";
    fs::copy_file(fs::path(VLK_TEST_DATA) / "depth_settings" / "good.mdp", set);
    v->geo_params.exp_par(exp_slot::kBeamEnergy, 1) = 1234.0f;
    read("wdep " + set.string() + " 1.2 si\n");
    EXPECT_EQ(v->depth_tables.depth_prog_file(1), set.string());
    EXPECT_FLOAT_EQ(v->spread_setup.md_e0(1), 1234.0f);
    const DepthTables& t = v->depth_tables;
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(t.depth_mode(1, i), DepthMode::kProgram);
        EXPECT_FLOAT_EQ(t.f_depth(1, i), 1.2f);
    }
    EXPECT_TRUE(v->spread_setup.mdepth_on(1));
    EXPECT_EQ(v->spread_setup.stragg_state(1), StragglingState::kProgram);

    v = make();
    v->run_options.fwhm_convolution = 1;
    read("mdep " + set.string() + " si 1.2 0.5\n");
    EXPECT_EQ(v->depth_tables.depth_mode(1, 1), DepthMode::kProgram);
    EXPECT_EQ(v->depth_tables.depth_mode(1, 2), DepthMode::kNone);  // not named: unchanged
    EXPECT_FLOAT_EQ(v->depth_tables.cte_depth(1, 3), 0.5f);
    EXPECT_FALSE(v->spread_setup.mdepth_on(1));
}

// Point i of the measured curve is computed into index i of the stopping table (innstop 4 here):
// a curve of more points is refused when it is read.
TEST_F(KeywordTest, StoppingFitCurveLongerThanTheStoppingTableIsRefused) {
    const fs::path meas = write("Long.Dat", "100 50 2\n200 60 1\n300 55 1\n400 52 1\n500 50 1\n");
    const fs::path coef = write("Coef.Dat", "1 2 3 4\n5 6 7 8\n");
    const std::string stop = stop_of("fitsc " + meas.string() + " " + coef.string() + "\n");
    EXPECT_EQ(stop.rfind("Please correct this", 0), 0u) << stop;
    EXPECT_NE(stop.find(geo() + ", line 1"), std::string::npos) << stop;
    EXPECT_NE(console().find("holds 5 points; at most 4 can be fitted"), std::string::npos) << console();
}

TEST_F(KeywordTest, StoppingFitMode) {
    const fs::path meas = write("Meas.Dat", "100 50 2\n200 60 0\n300 55 1\nend\n");
    const fs::path coef = write("Coef.Dat", "1 2 3 4\n5 6 7 8\n");
    read("fitsc " + meas.string() + " " + coef.string() + "\n");
    const StoppingFit& f = v->stopping_fit;
    EXPECT_TRUE(f.fitsc_mode && f.stop_fitted);
    EXPECT_EQ(f.stop_fit_index, 9);  // molecule 1 after the 8 elements of the extended list
    EXPECT_EQ(f.fitsc_npts, 3);
    EXPECT_FLOAT_EQ(f.error_fitsc(2), 1.0f);
    EXPECT_FLOAT_EQ(f.s_fitsc(3), 55.0f);
    EXPECT_FLOAT_EQ(v->stopping_set.mcoeff(1, 1, 9, 8), 8.0f);
    EXPECT_EQ(v->stopping_set.stop_file(1, 1, 2), coef.string());
    EXPECT_EQ(f.fitsc_geo, 1);  // the spectrum whose line names the files, for the results file

    // The next spectrum without the keyword clears the mode.
    read("", 2);
    EXPECT_FALSE(v->stopping_fit.fitsc_mode);

    v = make();
    write("Seven.Dat", "1 2 3 4 5 6 7\n");
    const std::string stop = stop_of("fitsc " + meas.string() + " " + (dir / "Seven.Dat").string() + "\n");
    EXPECT_TRUE(has(console(), " Need 8 parameters-for ZBL90 stopping power-in file "));
    EXPECT_TRUE(has(stop, "Please correct this (file " + geo() + ", line 1)"));
}

// The stopping tables read a charge-state file quietly up to its first record that is not
// a pair: the set-up reads it through and refuses what would leave the stopping uncorrected,
// or corrected with pairs shifted or cut short.
TEST_F(KeywordTest, ChargeStateFilesAreReadThroughAtSetUp) {
    const fs::path in = write("In.chg", "0 1.9 ! at the surface\n\n500 1.95\n");
    const fs::path out = write("out.chg", "0 1\n");
    read("cha_eff in " + in.string() + "\nCHA_EFF OUT " + out.string() + "\n");
    const GeometrySetup& gs = v->geometry_setup;
    EXPECT_TRUE(gs.charge_state_from_file(1, 1));
    EXPECT_TRUE(gs.charge_state_from_file(1, 2));
    EXPECT_EQ(gs.charge_state_file(1, 1), in.string());  // file names keep their case
    EXPECT_EQ(gs.charge_state_file(1, 2), out.string());

    const struct {
        const char* file;  // the charge-state file's text
        const char* message;  // after "Error reading <file>, line "
    } cases[] = {
        {"0 1.9\n500 x\n", "2 (the charge-state file named in GEO, line 1): \"x\" is not a number"},
        {"E q\n0 1.9\n", "1 (the charge-state file named in GEO, line 1): \"E\" is not a number"},
        {"0 1.9\n500\n1000 2\n",
         "2 (the charge-state file named in GEO, line 1): the line holds one number, \"500\", where a pair"},
        {"0 1.9\n500", "2 (the charge-state file named in GEO, line 1): \"500\" has no charge beside it"},
        {"0 1.9 500 1.95\n", "1 (the charge-state file named in GEO, line 1): \"500\" is a third number"},
        {"500 1.9\n500 1.95\n",
         "2 (the charge-state file named in GEO, line 1): the energy loss 500 keV is not above the one before it"},
        {"0 -2\n", "1 (the charge-state file named in GEO, line 1): the charge -2 is not above 0"},
        {"0 1,9\n", "1 (the charge-state file named in GEO, line 1): \"1,9\": a decimal comma?"},
        {"0,5 1.9\n", "1 (the charge-state file named in GEO, line 1): \"0,5\": a decimal comma?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        v = make();
        const fs::path q = write("q.dat", c.file);
        std::string expected = "Error reading " + q.string() + ", line " + c.message;
        if (const auto at = expected.find("GEO"); at != std::string::npos) expected.replace(at, 3, geo());
        const std::string stop = stop_of("cha_eff in " + q.string() + "\n");
        EXPECT_EQ(stop.rfind(expected, 0), 0u) << stop;
    }

    // The line itself, and a file that is not there or holds no pair.
    const fs::path empty = write("empty.dat", "\n");
    const std::string form = ": a \"cha_eff\" line is \"cha_eff in <file>\" (the beam) or \"cha_eff out <file>\"";
    const struct {
        std::string line;
        std::string message;  // after "Error reading <geometry file>, line 1"
    } lines[] = {
        {"cha_eff in", form},
        {"cha_eff out", form},
        {"cha_eff", form},
        {"cha_eff both " + in.string(), form},
        {"cha_eff in " + in.string() + " " + out.string(), form},
        {"cha_eff in " + (dir / "none.dat").string(),
         ": the charge-state file " + (dir / "none.dat").string() + " does not exist"},
        {"cha_eff out " + dir.string(), ": the charge-state file " + dir.string() + " is a folder, not a file"},
        {"cha_eff in " + empty.string(), ": the charge-state file " + empty.string() + " holds no pair of numbers"},
    };
    for (const auto& c : lines) {
        SCOPED_TRACE(c.line);
        v = make();
        const std::string stop = stop_of(c.line + "\n");
        EXPECT_EQ(stop.rfind("Error reading " + geo() + ", line 1" + c.message, 0), 0u) << stop;
        EXPECT_FALSE(v->geometry_setup.charge_state_from_file(1, 1) || v->geometry_setup.charge_state_from_file(1, 2));
    }
}

}  // namespace
}  // namespace vlk::testing
