/*
 * Exercises READTCN, which fills the options of a run from command line arguments and, where one
 * of the first seven is missing or refused, from console answers. Each test builds an Options
 * object, hands arguments and queued answers to go, then compares the console lines or the fields
 * of v.run_options. Arguments 1 to 7 are, in order, batch name, run option, compression, FWHM,
 * isotopic masses, smoothing and profile output; 9 and 10 steer the figure of merit. The tables of
 * cases vary the arguments under test and hold the rest at values that ask nothing.
 */
#include "control/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/run_options_support.h"

namespace vlk {
namespace {

using testing::RunFolder;
using testing::stop_message;
using Lines = std::vector<std::string>;

// Options 7 and 8 are not offered here. The two leading empty strings matter: the console test
// drops the first when the menu follows a prompt that has no line end.
const Lines kMenu = {
    "", "", " Enter your option:", "",
    " 0-Simulate one spectrum from vlk.prf, no fit",
    " 1-Ultra fast cooling", " 2-Fast cooling", " 3-Normal cooling", " 4-Slow cooling",
    " 5-Ultra slow cooling", " 6-Custom", " x-Local search with vlk.prf as initial guess",
};
const std::string kCompression =
    " Compression: 0-no compression 1-128 2-256 3-512 n-2^(n+6) maximum channels";
// Echo of arguments 4 to 7 when each is given as 0, in the order they are handled. Tests that pass
// four zeros append it to the lines they are about.
const Lines kAllOff = {" No FWHM convolution", " Average mass will be used",
                       " Data will not be smoothed", " No point by point profile will be made"};

// The left side is taken by value, so shared constants such as kMenu stay unchanged while a copy
// grows.
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One object stands for one run. The loops below make a new one per case, so console text,
// leftover answers and option values of one case cannot reach the next.
struct Options : RunFolder {
    Options() : RunFolder("readtcn") {}
    // Answers have to be queued before READTCN starts, since it reads them while it runs. With no
    // input given, the first question finds the console ended and stops the run, so a test that
    // queues nothing also shows that nothing was asked.
    void go(const Lines& args, const Lines& input = {}) {
        answers(input);
        READTCN(v, args, dir);
    }
};

TEST(READTCN, CompleteArgumentsAreEchoedAndNothingIsAsked) {
    Options r;
    r.go({"data/batch", "3", "4", "1", "0", "1", "0", "n", "1", "25"});
    // Echoes come in argument order. The channel count is right-aligned in six columns, hence two
    // blanks before 1024 here and one before 32768 in the compression cases.
    EXPECT_EQ(r.lines(), (Lines{" Normal cooling",
                                "  1024 maximum channels; data with more will be compressed",
                                " FWHM will be convoluted", " Average mass will be used",
                                " Data will be smoothed", " No point by point profile will be made"}));
    const RunOptions& o = r.v.run_options;
    // The extension is added and the folder kept, while the stored argument itself has a fixed
    // width of 132 characters.
    EXPECT_EQ(o.batch_file, "data/batch.spc");
    EXPECT_EQ(o.command_args(1).size(), 132u);
    EXPECT_EQ(o.option_number, 3);
    EXPECT_EQ(o.fit_method, 1);
    EXPECT_FALSE(o.local_search);
    // Digit n gives 2^(n+6) channels, so argument 3 = 4 gives 2^10 = 1024.
    EXPECT_EQ(o.max_channels, 1024);
    EXPECT_EQ(o.fwhm_convolution, 1);
    EXPECT_EQ(o.isotopic_distribution, 0);
    EXPECT_EQ(o.smooth_data, 1);
    EXPECT_EQ(o.point_by_point, 0);
    EXPECT_TRUE(o.x2_normalised);
    EXPECT_FALSE(o.x2_plain);
    // Argument 10 = 25 sets the cutoff and its square, 25 * 25 = 625, and switches x2_plain off.
    EXPECT_FLOAT_EQ(o.log_cutoff0, 25.0f);
    EXPECT_FLOAT_EQ(o.log_cutoff_sq, 625.0f);
    EXPECT_FLOAT_EQ(o.log_cutoff_ref, 10.0f);
    for (int k : {1, 99, 100, 359}) EXPECT_EQ(o.sample_switches(k), 1);
    EXPECT_FALSE(o.prf_from_batch);
    // Defaults of a fitting run and preset 3.
    EXPECT_EQ(o.schedule.lmarkov_max, 100000);
    EXPECT_FLOAT_EQ(o.schedule.cooling_c1, 0.28f);
    EXPECT_FLOAT_EQ(o.schedule.Tf, 0.1f);
    EXPECT_EQ(o.schedule.run_mode, 1);
    EXPECT_FLOAT_EQ(o.xdminx, 100.0f);
    EXPECT_FLOAT_EQ(o.maxthick_copy, 20000.0f);
    EXPECT_EQ(o.nlini, 20);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(o.fit_switches_saved(k), 1);
    EXPECT_FLOAT_EQ(o.chpar_default(2), 25.0f);
    EXPECT_EQ(o.fit_par_default(3), 0);
    EXPECT_EQ(r.v.sizing.inlays_default, 2000);
    EXPECT_EQ(r.v.sizing.icross_limit, 49999);
    EXPECT_EQ(r.v.sizing.nzeta, 500);
}

TEST(READTCN, WithoutArgumentsEverythingIsAskedOnTheConsole) {
    Options r;
    // Answers in the order of the questions: name, menu option, compression, then the four
    // switches. The name keeps its leading blanks and loses the trailing ones before the extension
    // is added.
    r.go({}, {"  my batch  ", "4", "2", "1", "0", "yes", "1"});
    // The prompt has no line end (the answer is typed after it, and the fake console does
    // not echo it), so the first empty line of the menu ends the prompt's line.
    const Lines menu_after_prompt(kMenu.begin() + 1, kMenu.end());
    // A choice made at the menu is not echoed, so " Slow cooling" is absent although option 4 was
    // taken. Compression is echoed even when answered: 2 gives 2^8 = 256. Nothing is asked about
    // the figure of merit, which keeps its defaults.
    const Lines expected =
        Lines{"", "", " Batch file name (no extension): "} + menu_after_prompt +
        Lines{"", kCompression, "   256 maximum channels; data with more will be compressed",
              " Convolute FWHM? 0-no 1-yes", " Use isotopic distribution? 0-no 1-yes",
              " Smooth data? 0-no 1-yes", " Normalise PROFILE output? 0-no 1-yes"};
    EXPECT_EQ(r.lines(), expected);
    const RunOptions& o = r.v.run_options;
    EXPECT_EQ(o.batch_file, "  my batch.spc");
    EXPECT_EQ(o.option_number, 4);
    EXPECT_EQ(o.max_channels, 256);
    EXPECT_EQ(o.fwhm_convolution, 1);
    EXPECT_EQ(o.isotopic_distribution, 0);
    EXPECT_EQ(o.smooth_data, 0);  // only an answer beginning with 1 switches on
    EXPECT_EQ(o.point_by_point, 1);
    EXPECT_TRUE(o.x2_normalised);
    EXPECT_TRUE(o.x2_plain);
    EXPECT_EQ(o.sample_switches(359), 1);
}

// The run option: argument 2 and the menu answers that follow.
TEST(READTCN, RunOptionFromArgumentOrMenu) {
    // The menu is printed once per queued menu answer: a refused answer brings it back, and the
    // accepted one ends the loop without an echo.
    struct Case {
        const char* arg2;
        Lines menu_answers;
        Lines echo;  // lines before the compression echo
        int option;
        bool pure, poisson, local;
    };
    // The empty string after each menu is the line end that follows it on the console.
    const Lines two_menus = kMenu + Lines{""} + kMenu + Lines{""};
    // In the argument the first character picks the option and a following p adds noise, so 0p
    // simulates with noise, while the x of 2x changes nothing. Lower-case x is stored as option
    // 72; upper-case X is refused and leads to the menu.
    const Case cases[] = {
        {"0", {}, {" Will simulate: no fit!"}, 0, false, false, false},
        {"0p", {}, {" Will simulate: no fit!", " Will introduce Poisson noise in simulation!"}, 0,
         false, true, false},
        {"p", {}, {" Pure simulation: no fit!"}, 0, true, false, false},
        {"pp", {}, {" Pure simulation: no fit!", " Will introduce Poisson noise in simulation!"},
         0, true, true, false},
        {"1", {}, {" Ultra fast cooling"}, 1, false, false, false},
        {"2x", {}, {" Fast cooling"}, 2, false, false, false},
        {"5", {}, {" Ultra slow cooling"}, 5, false, false, false},
        {"x", {}, {" Local search with vlk.prf as initial guess"}, 72, false, false, true},
        // Options 7 and 8 have no schedule: refused like any other bad answer.
        {"7", {"8", "1"}, two_menus, 1, false, false, false},
        // At the menu p is not special and a second character is ignored.
        {"", {"p", "0p"}, two_menus, 0, false, false, false},
        {"q", {"", "x"}, two_menus, 72, false, false, true},
        {"X", {"3"}, kMenu + Lines{""}, 3, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg2);
        Options r;
        r.go({"b", c.arg2, "0", "0", "0", "0", "0"}, c.menu_answers);
        EXPECT_EQ(r.lines(), c.echo + kAllOff);
        const RunOptions& o = r.v.run_options;
        EXPECT_EQ(o.option_number, c.option);
        EXPECT_EQ(o.pure_simulation, c.pure);
        EXPECT_EQ(o.poisson_noise, c.poisson);
        EXPECT_EQ(o.local_search, c.local);
        // An empty queue proves that each refused answer was really read. Had 7 been accepted as
        // an argument, 8 and 1 would still be waiting here.
        EXPECT_TRUE(r.platform->input.empty());
    }
}

// A pure simulation gets the thickness and depth limits of a fitting run, but nlini, run_mode and
// the change amplitudes stay at zero, where preset 3 gives 20, 1 and 25 for amplitude 2.
TEST(READTCN, SimulationOnlySetsTheModelLimitsButNoFitDefaults) {
    Options r;
    r.go({"b", "p", "0", "0", "0", "0", "0"});
    const RunOptions& o = r.v.run_options;
    EXPECT_FLOAT_EQ(o.maxthick, 20000.0f);
    EXPECT_FLOAT_EQ(o.maxthick_copy, 20000.0f);
    EXPECT_FLOAT_EQ(o.xdminx, 100.0f);
    EXPECT_EQ(o.nlini, 0);
    EXPECT_EQ(o.schedule.run_mode, 0);
    EXPECT_FLOAT_EQ(o.chpar_default(1), 0.0f);
}

TEST(READTCN, PresetSchedulesAndLocalSearch) {
    // Fields follow the order of the checks below; a and b are compared with lmarkov_a and
    // lmarkov_b.
    struct Case {
        const char* option;
        float acceptance, c1, c0, a, b;
        int lmax;
        float tol, tol_fine, tf, early, penalty;
        int fit_nlayers;
    };
    const Case cases[] = {
        {"1", 0.5f, 0.2f, 0.5f, 15, 10, 50000, 0.05f, 0.005f, 10, 0.1f, 1.5f, 1},
        {"2", 0.9f, 0.23f, 0.52f, 40, 100, 75000, 0.05f, 0.005f, 1, 0.125f, 1.25f, 1},
        {"3", 0.9f, 0.28f, 0.52f, 75, 200, 100000, 0.05f, 0.005f, 0.1f, 0.125f, 1.0f, 1},
        {"4", 0.9f, 0.25f, 0.55f, 250, 200, 100000, 0.03f, 0.0025f, 0.1f, 0.15f, 1.0f, 1},
        {"5", 0.9f, 0.35f, 0.55f, 750, 200, 100000, 0.005f, 0.001f, 0.001f, 0.15f, 1.0f, 1},
        // The local search sets only what it uses.
        {"x", 0.9f, 0.2f, 0, 0, 0, 0, 0, 0.005f, 0, 0, 1.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        Options r;
        r.go({"b", c.option, "0", "0", "0", "0", "0"});
        const RunOptions& o = r.v.run_options;
        const AnnealSchedule& s = o.schedule;
        EXPECT_FLOAT_EQ(s.initial_acceptance, c.acceptance);
        EXPECT_FLOAT_EQ(s.cooling_c1, c.c1);
        EXPECT_FLOAT_EQ(s.cooling_c0, c.c0);
        EXPECT_FLOAT_EQ(s.lmarkov_a, c.a);
        EXPECT_FLOAT_EQ(s.lmarkov_b, c.b);
        EXPECT_EQ(s.lmarkov_max, c.lmax);
        EXPECT_FLOAT_EQ(s.x2_tol, c.tol);
        EXPECT_FLOAT_EQ(s.x2_tol_fine, c.tol_fine);
        EXPECT_FLOAT_EQ(s.Tf, c.tf);
        EXPECT_FLOAT_EQ(s.early_stop_fraction, c.early);
        EXPECT_FLOAT_EQ(s.layer_penalty, c.penalty);
        EXPECT_EQ(o.fit_nlayers, c.fit_nlayers);
        // The saved switch has to follow fit_nlayers, 0 for the local search and 1 for the
        // presets, while the thickness switch stays 1 for both.
        EXPECT_EQ(o.fit_switches_saved(1), c.fit_nlayers);
        EXPECT_EQ(o.fit_thickness, 1);
        EXPECT_FLOAT_EQ(o.xdminx, 100.0f);
        EXPECT_EQ(s.run_mode, 1);
    }
}

TEST(READTCN, Compression) {
    struct Case {
        const char* arg3;
        Lines answers;
        Lines lines;  // console lines before the switch echoes
        int max_channels;
    };
    const std::string prompt = kCompression;
    // Both 0 and 9 end at 32768 channels, but only 9 is echoed, since 2^15 counts as a compression
    // limit and 0 as none. Only the first character of 1x is used. For a, the prompt comes three
    // times: after the argument, after the empty answer and after the dash; 0 then ends it.
    const Case cases[] = {
        {"0", {}, {}, 32768},
        {"9", {}, {" 32768 maximum channels; data with more will be compressed"}, 32768},
        {"4", {}, {"  1024 maximum channels; data with more will be compressed"}, 1024},
        {"1x", {}, {"   128 maximum channels; data with more will be compressed"}, 128},
        {"a", {"", "-", "0"}, {prompt, prompt, prompt}, 32768},
        {"", {"3"}, {prompt, "   512 maximum channels; data with more will be compressed"}, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg3);
        Options r;
        r.go({"b", "3", c.arg3, "0", "0", "0", "0"}, c.answers);
        EXPECT_EQ(r.lines(), Lines{" Normal cooling"} + c.lines + kAllOff);
        EXPECT_EQ(r.v.run_options.max_channels, c.max_channels);
    }
}

TEST(READTCN, SwitchesNotGivenAsZeroOrOneAreAsked) {
    Options r;
    // As an argument, yes is not accepted and leads to a question, whereas typed at the console it
    // simply means off. A question takes the place of the echo, so the two answered switches leave
    // no echo line.
    r.go({"b", "3", "0", "yes", "1", "", "0"}, {"1", "0"});
    EXPECT_EQ(r.lines(), (Lines{" Normal cooling", " Convolute FWHM? 0-no 1-yes",
                                " Isotopic distribution will be used", " Smooth data? 0-no 1-yes",
                                " No point by point profile will be made"}));
    const RunOptions& o = r.v.run_options;
    EXPECT_EQ(o.fwhm_convolution, 1);
    EXPECT_EQ(o.isotopic_distribution, 1);
    EXPECT_EQ(o.smooth_data, 0);
}

TEST(READTCN, FigureOfMeritArguments9And10) {
    struct Case {
        const char* arg9;
        const char* arg10;
        bool normalised, plain;
        float cutoff;
    };
    // For argument 9 only 0 switches normalisation off; empty, 1 and n leave it on. For argument
    // 10, empty or a leading 0 keeps the plain figure, so 0.5 gives cutoff 0, yet .5 is taken as a
    // number and raised to 1. Leading blanks and text after the number are ignored.
    const Case cases[] = {
        {"", "", true, true, 0},      {"0", "0", false, true, 0},
        {"1", "0.5", true, true, 0},  {"n", ".5", true, false, 1.0f},
        {"", "25", true, false, 25},  {"", "2.5 extra", true, false, 2.5f},
        {"", " 4", true, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.arg9) + "|" + c.arg10);
        Options r;
        r.go({"b", "3", "0", "0", "0", "0", "0", "", c.arg9, c.arg10});
        const RunOptions& o = r.v.run_options;
        EXPECT_EQ(o.x2_normalised, c.normalised);
        EXPECT_EQ(o.x2_plain, c.plain);
        EXPECT_FLOAT_EQ(o.log_cutoff0, c.cutoff);
        EXPECT_FLOAT_EQ(o.log_cutoff, c.cutoff);
        EXPECT_FLOAT_EQ(o.log_cutoff0_sq, c.cutoff * c.cutoff);
        EXPECT_FLOAT_EQ(o.log_cutoff_sq, c.cutoff * c.cutoff);
    }
    Options r;
    const std::string msg =
        stop_message([&] { r.go({"b", "3", "0", "0", "0", "0", "0", "", "", "abc"}); });
    EXPECT_NE(msg.find("argument 10"), std::string::npos) << msg;
}

TEST(READTCN, ArgumentsBeyondTheTenthAreIgnored) {
    Options r;
    // The same abc as argument 10 stops the run, so reaching the check shows that argument 11 was
    // not read.
    r.go({"b", "3", "0", "0", "0", "0", "0", "", "", "", "abc"});
    EXPECT_TRUE(r.v.run_options.x2_plain);
}

TEST(READTCN, EndOfConsoleInputAtAPromptStopsTheRun) {
    // The runs stop, in turn, at the batch name, the menu, the compression, the FWHM question and
    // the profile question, the last because 2 is neither 0 nor 1.
    const Lines cases[] = {
        {},
        {"b"},
        {"b", "3", "", "0", "0", "0", "0"},
        {"b", "3", "0", "", "0", "0", "0"},
        {"b", "3", "0", "0", "0", "0", "2"},
    };
    for (const Lines& args : cases) {
        Options r;
        // Starts at 0 so that the nonzero status checked below can only come from the stop.
        int status = 0;
        const std::string msg = stop_message([&] { r.go(args); }, &status);
        EXPECT_EQ(msg, " No answer: the console input has ended");
        EXPECT_NE(status, 0);
    }
}

}  // namespace
}  // namespace vlk
