// The keyword section of a geometry file: every keyword, the line grammar, the defaults.
#include <cmath>
#include <functional>

#include "toolbox/format.h"
#include "input/keyword_fixture.h"

namespace vlk::testing {
namespace {

using Check = std::function<void(const Vlkcom&)>;

// One row of the keyword table: a keyword section and what must hold after it is read. The text
// may run to several lines, because some keywords take the line after them and some rows test how
// a later line acts on an earlier one.
struct Case {
    const char* text;
    // The state is passed as const, so a check can look at what the reader left but cannot change
    // it.
    Check check;
};

// Element indices of the fixture: Si 1, O 2, Au 3; spectrum 1.
const Case kCases[] = {
    {"ebsfiles List.TXT\n",
     [](const Vlkcom& v) {
         EXPECT_TRUE(v.geometry_setup.f_ebsfiles(1));
         EXPECT_EQ(v.xsec_table.ebs_file(1), "List.TXT");  // file names keep their case
     }},
    {"tschalar off\n", [](const Vlkcom& v) { EXPECT_FALSE(v.spread_setup.tschalar_on(1)); }},
    {"tschalar off now\n", [](const Vlkcom& v) { EXPECT_TRUE(v.spread_setup.tschalar_on(1)); }},
    {"path_sigma /Sig/R33\n", [](const Vlkcom& v) { EXPECT_EQ(v.xsec_table.path_sigma(1), "/Sig/R33"); }},
    {"path_data Data\n", [](const Vlkcom& v) { EXPECT_EQ(v.geometry_setup.path_data(1), "Data"); }},
    {"dperror 2.5\n", [](const Vlkcom& v) { EXPECT_FLOAT_EQ(v.spread_setup.dperror(1), 2.5f); }},
    {"STRAG GAMMA\n", [](const Vlkcom& v) { EXPECT_EQ(v.spread_setup.stragg_shape(1), StragglingShape::kGamma); }},
    {"straggling gauss\n",
     [](const Vlkcom& v) { EXPECT_EQ(v.spread_setup.stragg_shape(1), StragglingShape::kGaussian); }},
    {"f_as 1.5\n",
     [](const Vlkcom& v) {
         // A single number serves both factors: 1.5 reaches factor_x_as and factor_s_as, and all
         // three switches go on.
         const SpreadSetup& s = v.spread_setup;
         EXPECT_TRUE(s.as_on(1) && s.as_stop_on(1) && s.as_kinem_on(1));
         EXPECT_FLOAT_EQ(s.factor_x_as(1), 1.5f);
         EXPECT_FLOAT_EQ(s.factor_s_as(1), 1.5f);
     }},
    {"k_as 2\nx_as\n",
     [](const Vlkcom& v) {
         const SpreadSetup& s = v.spread_setup;
         EXPECT_TRUE(s.as_stop_on(1) && s.as_kinem_on(1));
         // Both part switches are on here, yet as_on stays off; the "f_as" and "s_as" rows are the
         // ones that turn it on.
         EXPECT_FALSE(s.as_on(1));
         // The 2 comes from the "k_as" line: "x_as" without a number, read after it, does not put
         // the factor back to 1.
         EXPECT_FLOAT_EQ(s.factor_x_as(1), 2.0f);
         EXPECT_FLOAT_EQ(s.factor_s_as(1), 1.0f);
     }},
    {"s_as 3\n",
     [](const Vlkcom& v) {
         EXPECT_TRUE(v.spread_setup.as_on(1));
         EXPECT_FLOAT_EQ(v.spread_setup.factor_s_as(1), 3.0f);
     }},
    {"low_e\n", [](const Vlkcom& v) { EXPECT_TRUE(v.spread_setup.flag_lowe(1)); }},
    {"xml\n", [](const Vlkcom& v) { EXPECT_TRUE(v.geometry_setup.xml_requested); }},
    {"lld 120\n",
     [](const Vlkcom& v) {
         EXPECT_TRUE(v.pileup_setup.lld_set(1));
         EXPECT_EQ(v.pileup_setup.lld_ch(1), 120);
     }},
    {"lld offset\n",  // three characters are compared
     [](const Vlkcom& v) {
         // A word instead of a channel number selects the other flag, so lld_fixed and lld_set
         // tell the two forms apart.
         EXPECT_TRUE(v.pileup_setup.lld_fixed(1));
         EXPECT_FALSE(v.pileup_setup.lld_set(1));
     }},
    {"scre E\n", [](const Vlkcom& v) { EXPECT_EQ(v.ds_setup.screen_code(1), Screening::kLEcuyer); }},
    {"nores si xx\n",
     [](const Vlkcom& v) {
         // With names, the mark goes to the elements named. "xx" is no element of the sample, and
         // it neither stops the run nor marks oxygen.
         EXPECT_TRUE(v.xsec_table.nores_flag(1, 1));
         EXPECT_FALSE(v.xsec_table.nores_flag(2, 1));
         EXPECT_FALSE(v.geometry_setup.res_conv_none(1));
     }},
    {"nores\n",
     [](const Vlkcom& v) {
         // Without names the switch for the whole spectrum goes on as well as the mark of each of
         // the three elements. The row above leaves that switch off.
         EXPECT_TRUE(v.geometry_setup.res_conv_none(1));
         for (int i = 1; i <= 3; ++i) EXPECT_TRUE(v.xsec_table.nores_flag(i, 1));
     }},
    {"autol off\nallres\n",
     [](const Vlkcom& v) {
         // "allres" after "autol off" does not bring the automatic sublayers back. The next row,
         // which has no "autol off", ends with them on.
         EXPECT_FALSE(v.geometry_setup.auto_sublayers(1));
         EXPECT_TRUE(v.geometry_setup.autol_off(1));
         EXPECT_TRUE(v.geometry_setup.res_conv_all(1));
         for (int i = 1; i <= 3; ++i) EXPECT_TRUE(v.xsec_table.res_request(i, 1));
     }},
    {"allres au\n",
     [](const Vlkcom& v) {
         EXPECT_TRUE(v.geometry_setup.auto_sublayers(1));
         EXPECT_TRUE(v.xsec_table.res_request(3, 1));
         EXPECT_FALSE(v.xsec_table.res_request(1, 1));
     }},
    {"autol\n", [](const Vlkcom& v) { EXPECT_TRUE(v.geometry_setup.auto_sublayers(1)); }},
    {"ngr\ndsms\nnpl\nnco\n",
     [](const Vlkcom& v) {
         const DsSetup& d = v.ds_setup;
         EXPECT_TRUE(d.ds_ms_thin(1) && d.ds_path_cutoff(1) && d.ds_scaled(1) && d.ds_particle_loss(1));
         EXPECT_FALSE(d.ds_on(1));  // dsms is tried before ds
     }},
    {"co 1.2\n", [](const Vlkcom& v) { EXPECT_FLOAT_EQ(v.ds_setup.ds_co(1), 1.2f); }},
    {"ds5000\n",  // the ds branch, file form with no file
     [](const Vlkcom& v) {
         // Without a blank the line is one word, so the 5000 is not taken as a number of
         // directions and no calculation is switched on.
         EXPECT_FALSE(v.ds_setup.ds_on(1));
         EXPECT_TRUE(v.ds_setup.ds_read_file(1));
         EXPECT_EQ(v.ds_setup.ds_file(1), "");
     }},
    {"ds Double.Spc 2\n",
     [](const Vlkcom& v) {
         EXPECT_TRUE(v.ds_setup.ds_read_file(1));
         EXPECT_EQ(v.ds_setup.ds_file(1), "Double.Spc");
         EXPECT_FLOAT_EQ(v.ds_setup.ds_corr(1), 2.0f);
     }},
    {"ds fast nolow 1.2\n",
     [](const Vlkcom& v) {
         const DsSetup& d = v.ds_setup;
         EXPECT_TRUE(d.ds_on(1) && d.ds_from_file(1) && d.ds_nolow(1) && d.ds_precise(1));
         // "nolow" takes the third word, so the factor is read from the fourth. In "ds full 1.3"
         // the third word is itself the factor.
         EXPECT_FLOAT_EQ(d.ds_corr(1), 1.2f);
         EXPECT_FLOAT_EQ(d.ds_reject(1), 0.03f);
         EXPECT_FLOAT_EQ(d.p_cutoff(1), 2.0f);
         // The angle is given in degrees but kept in radians: 20 degrees is about 0.349.
         EXPECT_FLOAT_EQ(d.a_cutoff(1), 20.0f * 3.14159265f / 180.0f);
     }},
    {"mstar\n",
     [](const Vlkcom& v) {
         EXPECT_EQ(v.geometry_setup.stop_default(1), StoppingModel::kMstar);
         // The loop runs to 8, not 3, because the stopping arrays cover the extended element list,
         // which is longer than the sample's. A keyword without an ion and a target must reach the
         // added elements too.
         for (int i = 1; i <= 8; ++i) {
             EXPECT_EQ(v.stopping_set.stop_model(1, 1, i), StoppingModel::kMstar);
             EXPECT_EQ(v.stopping_set.stop_model(1, 2, i), StoppingModel::kMstar);
         }
         EXPECT_EQ(v.stopping_set.stop_model(2, 1, 1), StoppingModel::kZbl2000);  // the other spectrum keeps its own
     }},
    {"zbl90 4He si\n",
     [](const Vlkcom& v) {
         // The indices are spectrum, leg and element. 4He is the ion on the way in and on the way
         // out, so naming it once sets both legs.
         EXPECT_EQ(v.stopping_set.stop_model(1, 1, 1), StoppingModel::kZbl1990);
         EXPECT_EQ(v.stopping_set.stop_model(1, 2, 1), StoppingModel::kZbl1990);
         EXPECT_EQ(v.stopping_set.stop_model(1, 1, 2), StoppingModel::kZbl2000);
         // Naming an ion and a target changes that pair alone: oxygen and the default of the
         // spectrum keep ZBL 2000.
         EXPECT_EQ(v.geometry_setup.stop_default(1), StoppingModel::kZbl2000);
     }},
    {"srim\n", [](const Vlkcom& v) { EXPECT_EQ(v.geometry_setup.stop_default(1), StoppingModel::kGenerator); }},
    {"Sr03 4He Au\n",
     [](const Vlkcom& v) { EXPECT_EQ(v.stopping_set.stop_model(1, 2, 3), StoppingModel::kGenerator); }},
    {"mstar\nzbl00\n", [](const Vlkcom& v) { EXPECT_EQ(v.stopping_set.stop_model(1, 1, 3), StoppingModel::kZbl2000); }},
    {"molfit 4He SiO2 a.dat\nelstop 4He Si s.dat\n",
     [](const Vlkcom& v) { EXPECT_EQ(v.stopping_set.stop_model(1, 1, 1), StoppingModel::kZbl2000); }},
    {"cros Si 1000 2500\n",
     [](const Vlkcom& v) {
         EXPECT_TRUE(v.sample_element.flag_xnr_el(1));
         EXPECT_TRUE(v.xsec_fit.xnr_fitted);
         EXPECT_EQ(v.xsec_fit.xnr_fit_el, 1);
         EXPECT_FLOAT_EQ(v.xsec_fit.xnr_fit_emin, 1000.0f);
         EXPECT_FLOAT_EQ(v.xsec_fit.xnr_fit_emax, 2500.0f);
     }},
    {"cros C\n", [](const Vlkcom& v) { EXPECT_FALSE(v.xsec_fit.xnr_fitted); }},
    {"bohr 1.1\n",
     [](const Vlkcom& v) {
         EXPECT_EQ(v.spread_setup.stragg_model(1), StragglingModel::kBohr);
         EXPECT_EQ(v.spread_setup.stragg_state(1), StragglingState::kStraggling);
         EXPECT_FLOAT_EQ(v.spread_setup.f_strag(1), 1.1f);
         // Oxygen is checked although the line names no element: the model applies to the
         // spectrum, and the depth mode of its elements follows.
         EXPECT_EQ(v.depth_tables.depth_mode(1, 2), DepthMode::kComputed);
     }},
    {"bohr 0\n",  // no positive factor: not the Bohr model
     [](const Vlkcom& v) {
         EXPECT_EQ(v.spread_setup.stragg_model(1), StragglingModel::kChuYang);
         // The state falls to the detector alone, and the depth mode with it. With a positive
         // factor, as in the row above, they are kStraggling and kComputed.
         EXPECT_EQ(v.spread_setup.stragg_state(1), StragglingState::kDetector);
         EXPECT_EQ(v.depth_tables.depth_mode(1, 1), DepthMode::kDetector);
     }},
    {"chu 0.9\n",
     [](const Vlkcom& v) {
         EXPECT_EQ(v.spread_setup.stragg_model(1), StragglingModel::kChuYang);
         EXPECT_EQ(v.spread_setup.stragg_state(1), StragglingState::kStraggling);
     }},
    {"active 3000\n",
     [](const Vlkcom& v) {
         const DetectorSetup& d = v.detector_setup;
         EXPECT_TRUE(d.active_on(1) && d.nil_on(1));
         EXPECT_FLOAT_EQ(d.thick_active(1), 3000.0f);
         // No "nil" line gives the factor, so it still has its default of -1 when "active" is read
         // and is worked out there: about 0.589 for a thickness of 3000.
         EXPECT_NEAR(d.factornil(1), 0.589f, 0.001f);
         EXPECT_EQ(d.active2nelstot(1), 1);  // silicon of the sample
     }},
    {"nil 0.3\nactive 3000\n",  // the factor is replaced only while negative
     [](const Vlkcom& v) { EXPECT_FLOAT_EQ(v.detector_setup.factornil(1), 0.3f); }},
    {"nil\n",  // the walk has its element although no active layer is given
     [](const Vlkcom& v) {
         EXPECT_TRUE(v.detector_setup.nil_on(1));
         EXPECT_FALSE(v.detector_setup.active_on(1));
         EXPECT_EQ(v.detector_setup.active2nelstot(1), 1);
     }},
    {"pile ga 2 0.5 1.5\n",
     [](const Vlkcom& v) {
         const PileupSetup& p = v.pileup_setup;
         EXPECT_EQ(p.pileup_model(1), 2);
         EXPECT_FLOAT_EQ(p.pilupfct(1), 2.0f);
         // The fourth word, 0.5, is positive and pur_on is set; in the "pile wg" row the same word
         // is 0 and pur_on stays off.
         EXPECT_TRUE(p.pur_on(1));
         EXPECT_FLOAT_EQ(p.gamma_amsel(1), 1.0f);
     }},
    {"pile ga 0\n", [](const Vlkcom& v) { EXPECT_FLOAT_EQ(v.pileup_setup.pilupfct(1), 1e-15f); }},
    {"pile wg 1 0 -2 1.4\n",
     [](const Vlkcom& v) {
         EXPECT_EQ(v.pileup_setup.pileup_model(1), 3);
         // The -2 on the line is not kept: TpTw ends at 1.9, while the 1.4 after it reaches purco
         // unchanged.
         EXPECT_FLOAT_EQ(v.pileup_setup.TpTw(1), 1.9f);
         EXPECT_FLOAT_EQ(v.pileup_setup.purco(1), 1.4f);
         EXPECT_FALSE(v.pileup_setup.pur_on(1));
     }},
    {"pile mg 1 0 1 500 0.5 2\n",
     [](const Vlkcom& v) {
         const PileupSetup& p = v.pileup_setup;
         EXPECT_EQ(p.pileup_model(1), 4);
         EXPECT_EQ(p.pulse_type(1), 1);
         EXPECT_FLOAT_EQ(p.r_molodtsov(1), 500.0f);
         EXPECT_TRUE(p.pileup_t1t2(1));
         EXPECT_TRUE(p.first_pulse_lost(1));
     }},
    {"pile mg 1\npile vk\n",  // a second line sets every default again
     [](const Vlkcom& v) {
         EXPECT_EQ(v.pileup_setup.pileup_model(1), 0);
         // The first line asked for model 4; after the second the model is 0 and the pulse type is
         // 2, so nothing of the "mg" line is left.
         EXPECT_EQ(v.pileup_setup.pulse_type(1), 2);
     }},
    {"Si Si.R33\n",
     [](const Vlkcom& v) {
         // An element name followed by a word that is not a number is read as a cross-section file
         // for that element.
         EXPECT_EQ(v.xsec_table.nonrut_file(1, 1, 1), "Si.R33");
         EXPECT_EQ(v.xsec_fit.xnr_fit_geo, 1);
     }},
    {"O\n300 1.2 1.0\n",
     [](const Vlkcom& v) {
         // An element name alone on its line makes the reader take the next line as values. Three
         // values, as here, give mode 1, and the polynomial is built from them; the five values of
         // the next row give mode 0.
         const MsPoly& p = v.ms_poly;
         EXPECT_EQ(p.ms_limit(2, 1), 300);
         EXPECT_EQ(p.ms_mode(2, 1), 1);
         EXPECT_FLOAT_EQ(p.mspoly(2, 4, 1), -5e-9f);
         // The 0.2 is 1.2 - 1.0 and the 90000 is 300 squared, giving 2.222e-6. The 2.25e-6 equals
         // 1.5 * 5e-9 * 300, so it goes with the cubic term checked above. The sum is about
         // 4.472e-6.
         EXPECT_NEAR(p.mspoly(2, 3, 1), 0.2f / 90000.0f + 2.25e-6f, 1e-10f);
         // A double, so that the sum below is done in double precision: the cubic term alone is
         // -5e-9 * 2.7e7 = -0.135, and the terms partly cancel.
         const double L = 300;
         const double at_limit = p.mspoly(2, 1, 1) + p.mspoly(2, 2, 1) * L + p.mspoly(2, 3, 1) * L * L +
                                 p.mspoly(2, 4, 1) * L * L * L;
         // At channel 300, the limit, the polynomial has to meet the last value of the line, 1.0.
         EXPECT_NEAR(at_limit, 1.0, 1e-5);
         EXPECT_FLOAT_EQ(v.run_options.mspoly_step, 1000.0f);
     }},
    {"au\n200 1 0.01 0 0\n",
     [](const Vlkcom& v) {
         EXPECT_EQ(v.ms_poly.ms_limit(3, 1), 200);
         // The cut-off value is the polynomial at the limit: 1 + 0.01 * 200 = 3, the two higher
         // coefficients being 0.
         EXPECT_FLOAT_EQ(v.ms_poly.val_cutoff(3, 1), 3.0f);
         EXPECT_EQ(v.ms_poly.ms_mode(3, 1), 0);
     }},
    {"4He Si 1.05\n",  // the detected particle of a backscattering spectrum: both legs
     [](const Vlkcom& v) {
         EXPECT_FLOAT_EQ(v.stopping_set.scalese(1, 1, 1), 1.05f);
         // Here the leg is the last index, whereas in stop_model it is the second.
         EXPECT_FLOAT_EQ(v.stopping_set.scalese(1, 1, 2), 1.05f);
     }},
    {"Au 0.5 10 20\n",
     [](const Vlkcom& v) {
         // With three numbers after the element, the first is the factor and the other two are the
         // first and last of the range, 10 to 20.
         EXPECT_FLOAT_EQ(v.thin_film_ps.cpstf(3, 1), 0.5f);
         EXPECT_EQ(v.thin_film_ps.tf_first(3, 1), 10);
         EXPECT_EQ(v.thin_film_ps.tf_last(3, 1), 20);
     }},
    {"Au b c d e f\n", [](const Vlkcom&) {}},  // five words or more without a keyword: dropped
};

// Runs the rows of kCases one after another, each on its own state, so a row cannot pass or fail
// because of one before it.
TEST_F(KeywordTest, EveryKeywordSetsItsFields) {
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.text);
        v = make();
        // Needed by the "bohr" and "chu" rows: with the convolution off the reader ignores the
        // spread models, as ConvolutionOffIgnoresTheSpreadModels shows.
        v->run_options.fwhm_convolution = 1;
        read(k.text);
        // A fatal assertion in a helper returns from the helper only, not from this loop. Without
        // this test the check would run on a state that was not fully read.
        if (::testing::Test::HasFatalFailure()) return;
        k.check(*v);
    }
}

// Reads an empty section after setting some fields to values other than their defaults, so that
// the checks show the reader itself sets them and does not rely on a new state.
TEST_F(KeywordTest, DefaultsBeforeTheFirstLine) {
    v->run_options.fit_par_default(1) = 1;
    v->run_options.fit_par_default(5) = 1;
    v->geo_params.exp_par(exp_slot::kQuadratic, 1) = 0.001f;
    // This flag and fitsc_mode below stand for settings left by an earlier spectrum; the reader
    // must clear both, as no line asks for them.
    v->detector_setup.foil_on(1) = true;
    v->stopping_fit.fitsc_mode = true;
    read("");
    EXPECT_TRUE(v->geo_params.fit_par(exp_slot::kGain, 1));
    EXPECT_FALSE(v->geo_params.fit_par(exp_slot::kOffset, 1));
    EXPECT_TRUE(v->geo_params.fit_par(exp_slot::kQuadratic, 1));  // a quadratic term is given
    EXPECT_FALSE(v->detector_setup.foil_on(1));
    // A negative factor means that none was given; "active" replaces it only in that case, so a
    // default of 0 or more would block the calculated one.
    EXPECT_FLOAT_EQ(v->detector_setup.factornil(1), -1.0f);
    EXPECT_FLOAT_EQ(v->ds_setup.ds_co(1), 1.5f);
    EXPECT_EQ(v->ds_tables.calc_ds(1, 3), 1);
    EXPECT_EQ(v->ds_setup.screen_code(1), Screening::kAndersen);
    EXPECT_TRUE(v->spread_setup.tschalar_on(1));
    EXPECT_FLOAT_EQ(v->spread_setup.dperror(1), 3.0f);
    // Second leg and last element of the extended list: the far corner of the array has its
    // default too.
    EXPECT_EQ(v->stopping_set.stop_model(1, 2, 8), StoppingModel::kZbl2000);
    EXPECT_FALSE(v->stopping_fit.fitsc_mode);
}

// The discriminator is given in channels of the data file; summed by 4 on reading, it is
// in the summed channel that holds it (summed channel x holds channels 4x - 3 .. 4x).
TEST_F(KeywordTest, DiscriminatorOfASummedSpectrumIsTheSummedChannelHoldingIt) {
    // The channel used is the one given divided by the factor, rounded up: 120 / 4 is 30 exactly,
    // 121 / 4 = 30.25 gives 31, and 1 / 4 gives 1, never 0. A factor of 1 changes nothing.
    const struct {
        int given;
        float factor;
        int used;
    } cases[] = {{120, 4.0f, 30}, {121, 4.0f, 31}, {1, 4.0f, 1}, {4, 4.0f, 1}, {5, 4.0f, 2}, {121, 1.0f, 121}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        v = make();
        // Set before the section is read, because the "lld" line is converted with this factor
        // during the read.
        v->geometry_setup.xcmprfct(1) = c.factor;
        read("lld " + std::to_string(c.given) + "\n");
        EXPECT_TRUE(v->pileup_setup.lld_set(1));
        EXPECT_EQ(v->pileup_setup.lld_ch(1), c.used);
    }
}

// The comment on the first line does not end the section, since the lines after it are obeyed; the
// blank line does. Keywords match in either case.
TEST_F(KeywordTest, CommentsBlankLinesAndLettersCase) {
    read("\\ tschalar off\nTSCHALAR OFF\nScre N\n\nxml\n");
    EXPECT_FALSE(v->spread_setup.tschalar_on(1));
    EXPECT_EQ(v->ds_setup.screen_code(1), Screening::kNone);
    EXPECT_FALSE(v->geometry_setup.xml_requested);  // after the blank line
}

// A blank line ends the section, so a keyword after it (a stopping foil, say) is never read;
// the reader keeps that and says so, naming the file and the first line dropped, but only
// when something other than blank lines and comments follows.
TEST_F(KeywordTest, BlankLineThatDropsKeywordsIsWarnedAbout) {
    // Local to this test, where it hides the Case of the keyword table. Lines are counted from 1.
    struct Case {
        const char* text;
        int blank;    // the blank line that ends the section
        int dropped;  // the first line dropped; 0: no warning
        // The dropped line as the warning quotes it, without the white space before it: "\tnores"
        // is shown as "nores".
        const char* shown;
    } cases[] = {
        {"scre n\n\nfoil 115000\nC 10 H 8 O 4\n", 2, 3, "foil 115000"},
        {"scre n\n  \n\n\\ a comment\n\tnores\n", 2, 5, "nores"},
        {"ds 99 0.05 1.0 7\n+si\n\nxml\n", 3, 4, "xml"},  // the blank line ends the ds element lines too
        {"scre n\n\n\n\\ only comments\n  \n", 2, 0, ""},
        {"scre n\n", 0, 0, ""},
        {"scre n\n\x1a\nxml\n", 0, 0, ""},  // the end-of-file character ends the section on purpose
        // A line of tabs, or of blanks and tabs, is blank too (a tab alone once ended the run as
        // a line naming no element).
        {"scre n\n\t\nxml\n", 2, 3, "xml"},
        {"scre n\n \t \nfoil 115000\nC 10 H 8 O 4\n", 2, 3, "foil 115000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        v = make();
        read(c.text);
        // For these rows the word "Warning" may not appear at all, so a warning of another kind
        // fails the test too.
        if (c.dropped == 0) {
            EXPECT_EQ(console().find("Warning"), std::string::npos) << console();
            continue;
        }
        const std::string expected = " Warning: the blank line " + std::to_string(c.blank) +
                                     " of geometry file " + geo() + " ends its keyword section: line " +
                                     std::to_string(c.dropped) + " (\"" + c.shown +
                                     "\") and the lines after it are not read";
        EXPECT_NE(console().find(expected), std::string::npos) << console();
    }
}

// A word that is also a keyword, or begins like one, is judged by the whole line: "co 1.2" sets a
// factor in the keyword table, while "co" alone is taken as an element.
TEST_F(KeywordTest, LinesThatLookLikeKeywordsButAreElementLines) {
    // "co" alone is cobalt, which the sample does not have.
    read("co\nxml\n");
    EXPECT_NE(console().find(" Warning: line 1 of geometry file " + geo() + " (\"co\") is not used: the sample has "
                             "no element co"),
              std::string::npos)
        << console();
    EXPECT_TRUE(v->geometry_setup.xml_requested);  // not read ahead as a correction line
    // "active" is a whole word only: "active2" is no keyword, and no element name either (the
    // lookup of its first letters would take it for actinium).
    v = make();
    const std::string stop = stop_of("active2 100\n");
    // The run stops at this line, but the state can still be examined: nothing was set from the
    // 100.
    EXPECT_FALSE(v->detector_setup.active_on(1));
    EXPECT_NE(stop.find("\"active2\" is neither a keyword nor an element or isotope name"), std::string::npos) << stop;
}

TEST_F(KeywordTest, MessagesOfKeywords) {
    v->run_options.fwhm_convolution = 1;
    read("flagvar_co off\nflagvar_gain on\nlow_e\nmstar 4He Au\nxml\n");
    // The message writes the file name in a field of 20 characters, so the name is padded in the
    // same way before the search.
    const std::string name = fmt::pad(geo(), 20);
    EXPECT_NE(console().find(" Gain in geometry  1 " + name + " changes: F"), std::string::npos);
    EXPECT_EQ(console().find("geometry  1 " + name + " changes: T"), std::string::npos);
    EXPECT_NE(console().find(" Low energy correction applied in geometry "), std::string::npos);
    // The ion of both legs: one message per leg.
    const std::string ion = " MSTAR stopping for ion 4He   in target Z=79";
    const auto first = console().find(ion);
    // This has to be fatal: if nothing was found, first + 1 would wrap round to 0 and the second
    // search would start again at the beginning.
    ASSERT_NE(first, std::string::npos);
    // Starting one character further on makes this a second message, not the first found again.
    EXPECT_NE(console().find(ion, first + 1), std::string::npos);
    EXPECT_NE(console().find(" XML output not supported"), std::string::npos);
}

// Roughness is set before the read, since the refusal happens when the "low_e" line is met: the
// flag stays off and the console says so, but the run goes on.
TEST_F(KeywordTest, LowEnergyCorrectionIsRefusedWithRoughness) {
    v->sample.roughness_on = true;
    read("low_e\n");
    EXPECT_FALSE(v->spread_setup.flag_lowe(1));
    EXPECT_NE(console().find("Low_e disabled.  NOT NOT NOT"), std::string::npos);
}

TEST_F(KeywordTest, ConvolutionOffIgnoresTheSpreadModels) {
    v->run_options.fwhm_convolution = 0;
    // Neither the DEPTH settings file nor the result file is read: neither exists.
    read("bohr 1.2\nwdep set.dat\ndept si x.dat\n");
    // The state is kNone, not the kDetector that "bohr 0" leaves with the convolution on: without
    // it not even the detector's spread is set up.
    EXPECT_EQ(v->spread_setup.stragg_state(1), StragglingState::kNone);
    // This flag belongs to the "wdep" line and the next one to the "dept" line; both lines are
    // passed over without an error.
    EXPECT_FALSE(v->spread_setup.depth_prog_on(1));
    EXPECT_FALSE(v->spread_setup.depth_corr_on(1));
}

}  // namespace
}  // namespace vlk::testing
