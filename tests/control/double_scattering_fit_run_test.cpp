// A fit with a double-scattering background, tried as a user would: 650e15 at/cm2 HfO2 (Hf,
// O and Si as molecules of one element each) on 10e15 SiO2 on Si, 2000 keV 4He, IBM 60 165
// (a tilted sample, where twice-scattered particles weigh most), 15 keV FWHM, 3 msr, 10 uC,
// 2 keV per channel, window 50-980, calibration and charge held. The measured spectrum is
// vlk's own simulation of the truth with `ds full` and Poisson noise; the fit (option 3)
// computes its background with `ds normal`.
//
// The fit's figure is the figure of its final state under the background computed for that
// state: the "Figure of merit of the fit" of the results file is then the partial
// chi-squared of the spectrum written beside it, whose background the final simulation
// computes for the same state. When the search ended on the figure it had found under the
// background of an earlier state, the two differed by 3 % on this sample (9 % with `ds full`
// in the fit).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/example_run.h"
#include "support/file_lines.h"
#include "support/run_vlk.h"
#include "support/scratch_dir.h"

namespace vlk::double_scattering_fit_run {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

void write_geometry(const fs::path& dir, const std::string& mode) {
    write(dir / "ibm60.geo", "12\n50 980\n4He 4He\n2000\n15\nIBM\n60 165\n3\n2 0\nds " + mode +
                                 "\nflagvar_co off\nflagvar_of off\nflagvar_ch off\n");
}

// The first line of a file that begins with `label` (empty when none does).
std::string line_of(const fs::path& file, const std::string& label) {
    for (const std::string& l : testing::read_lines(file))
        if (l.rfind(label, 0) == 0) return l;
    ADD_FAILURE() << "no \"" << label << "\" in " << file;
    return {};
}

double printed(const fs::path& res, const std::string& label) {
    const std::string l = line_of(res, label);
    return l.empty() ? -1 : std::stod(l.substr(label.size()));
}

TEST(DoubleScatteringFit, FiguresOfTheFitAndOfTheSpectrumWrittenAgree) {
    ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
    testing::ScratchDir scratch("ds_fit");
    const fs::path& dir = scratch.path();
    write(dir / "hfo.spc", "hfo.dat 10 ibm60 hfo\n");
    write(dir / "hfo.str", "1 100000\n3\nHf\n0 0\n0 0\nO\n0 0\n0 0\nSi\n0 0\nS\n");
    write(dir / "vlk.prf", "3\n650 1 2 0\n10 0 2 1\n20000 0 0 1\n");
    write(dir / "hfo.dat", testing::empty_layout12_data(1024));
    write_geometry(dir, "full");
    auto r = testing::run_vlk(dir, {"hfo", "0p", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    write(dir / "hfo.dat", testing::simulated_counts_as_data(dir / "hfof0101.dat", 1000));

    write_geometry(dir, "normal");
    r = testing::run_vlk(dir, {"hfo", "3", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    const double partial = printed(dir / "hfo01.res", "Partial chisquared ");
    const double fit = printed(dir / "hfo01.res", "Figure of merit of the fit ");
    ASSERT_GT(partial, 0);
    EXPECT_NEAR(fit / partial, 1, 1e-3) << "partial chi-squared " << partial << ", the fit's figure " << fit;
    // The truth's noise: a good fit of it scores near 1.
    EXPECT_LT(partial, 1.5);
}

// An angle fit: 100e15 at/cm2 Au on Si, 2000 keV 4He, General geometry 60 160 with the exit
// angle fitted (amplitude 3), 15 keV FWHM, 3 msr, 10 uC, calibration and charge held, by a
// local search from the profile of the truth. The data are vlk's simulation of the truth
// at another exit angle with `ds normal` and Poisson noise. The fitted state (the profile
// the fit wrote, the exit angle given) is then simulated alone.
struct AngleFitCase {
    int channels = 512;
    std::string gain = "4";
    std::string window = "60 500";
    std::string truth_angle;  // exit angle of the data
    std::string start;        // exit angle and the amplitudes of the fit
    std::string ds;           // the fit's "ds" line with its line end, or nothing
    std::string run_angle;    // exit angle of the simulation of the fitted state; empty: the
                              // one the fit's results file prints
};

// The exit angle a results file prints on its "General geometry" line, as printed.
std::string printed_exit_angle(const fs::path& res) {
    const std::string l = line_of(res, "General geometry");
    const std::string label = "exit angle =";
    const std::size_t at = l.find(label);
    if (at == std::string::npos) return "";
    std::istringstream in(l.substr(at + label.size()));
    std::string angle;
    in >> angle;
    return angle;
}

struct AngleFitRuns {
    testing::ScratchDir scratch{"ds_angle_fit"};
    fs::path fit_dir, run_dir;
    testing::RunResult fit;
    AngleFitCase c;

    void write_geometry(const fs::path& dir, const std::string& exit, const std::string& ds) const {
        write(dir / "gen.geo", "12\n" + c.window + "\n4He 4He\n2000\n15\nGeneral\n60 160 " + exit + "\n3\n" + c.gain +
                                   " 0\n" + ds + "flagvar_co off\nflagvar_of off\nflagvar_ch off\n");
    }
    static void write_sample(const fs::path& dir) {
        write(dir / "au.spc", "au.dat 10 gen au\n");
        write(dir / "au.str", "1 100000\n2\nAu\n0 0\n0 0\nSi\n0 0\nS\n");
    }

    explicit AngleFitRuns(AngleFitCase fit_case) : c(std::move(fit_case)) {
        ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
        const fs::path& dir = scratch.path();
        fit_dir = dir / "fit";
        run_dir = dir / "run";
        fs::create_directories(fit_dir);
        fs::create_directories(run_dir);
        write_sample(dir);
        write(dir / "vlk.prf", "2\n100 1 0\n20000 0 1\n");
        write(dir / "au.dat", testing::empty_layout12_data(c.channels));
        write_geometry(dir, c.truth_angle, "ds normal\n");
        const testing::RunResult truth = testing::run_vlk(dir, {"au", "0p", "0", "1", "0", "0", "0"});
        EXPECT_EQ(truth.status, 0) << truth.output;
        const std::string data = testing::simulated_counts_as_data(dir / "auf0101.dat", 1000);

        write_sample(fit_dir);
        write(fit_dir / "au.dat", data);
        write(fit_dir / "vlk.prf", "2\n100 1 0\n20000 0 1\n");
        write_geometry(fit_dir, c.start, c.ds);
        fit = testing::run_vlk(fit_dir, {"au", "x", "0", "1", "0", "0", "0"});
        EXPECT_EQ(fit.status, 0) << fit.output;

        write_sample(run_dir);
        write(run_dir / "au.dat", data);
        fs::copy_file(fit_dir / "au01.prf", run_dir / "vlk.prf");
        write_geometry(run_dir, c.run_angle.empty() ? printed_exit_angle(fit_dir / "au01.res") : c.run_angle, c.ds);
        const testing::RunResult run = testing::run_vlk(run_dir, {"au", "0", "0", "1", "0", "0", "0"});
        EXPECT_EQ(run.status, 0) << run.output;
    }
};

// Counts of a double-scattering file from channel `from` to `to` (counted from 1), summed.
double ds_counts(const fs::path& file, int from, int to) {
    double sum = 0;
    int channel = 0;
    for (const std::string& l : testing::read_lines(file)) {
        double c = 0;
        if (std::sscanf(l.c_str(), "%d %lf", &channel, &c) == 2 && channel >= from && channel <= to) sum += c;
    }
    return sum;
}

// The fit's final state is the state a simulation of it computes: its directions (2400 at
// 79 degrees; the fit's start would give 2100), its double-scattering spectrum, its partial
// chi-squared, and the fit's figure. Its background is computed once, at the end of the
// grid search, and the final synthesis takes it: no double-scattering file is written after
// the last sweep's progress line but that one.
TEST(DoubleScatteringFit, AnAngleFitsFinalStateIsThatOfASimulationOfTheState) {
    // 4 keV per channel, the data at 80 degrees: the fit from 76 ends on its limit, 79, an
    // angle a simulation can be given exactly.
    const AngleFitRuns f({.truth_angle = "80", .start = "76 0 0 3", .ds = "ds normal\n", .run_angle = "79"});
    const fs::path fit_res = f.fit_dir / "au01.res", run_res = f.run_dir / "au01.res";
    ASSERT_EQ(line_of(fit_res, "General geometry"), line_of(run_res, "General geometry"));
    const std::string settings = line_of(fit_res, "Double scattering settings: ");
    EXPECT_EQ(settings, line_of(run_res, "Double scattering settings: "));
    EXPECT_NE(settings.find(" 2400 directions"), std::string::npos) << settings;
    // 100-200 keV and the whole spectrum.
    const double low = ds_counts(f.run_dir / "aud0101.dat", 25, 50);
    const double all = ds_counts(f.run_dir / "aud0101.dat", 1, 512);
    ASSERT_GT(low, 0);
    EXPECT_NEAR(ds_counts(f.fit_dir / "aud0101.dat", 25, 50) / low, 1, 5e-3);
    EXPECT_NEAR(ds_counts(f.fit_dir / "aud0101.dat", 1, 512) / all, 1, 5e-3);
    const double partial = printed(fit_res, "Partial chisquared ");
    const double run = printed(run_res, "Partial chisquared ");
    ASSERT_GT(run, 0);
    EXPECT_NEAR(partial / run, 1, 5e-3) << "the fit's partial " << partial << ", a run of its state " << run;
    EXPECT_NEAR(printed(fit_res, "Figure of merit of the fit ") / partial, 1, 1e-3);

    const std::vector<std::string> lines = f.fit.lines();
    std::size_t last_sweep = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(" X2 =") != std::string::npos) last_sweep = i;
    int written_after = 0;
    for (std::size_t i = last_sweep; i < lines.size(); ++i)
        written_after += lines[i].find("writing double scattering file") != std::string::npos ? 1 : 0;
    EXPECT_EQ(written_after, 1) << "double-scattering spectra computed after the last sweep";
}

// Without double scattering, the fit's figure is the partial chi-squared of the state it
// ends on: the straggling of that state is made for its exit angle, not left as the sweep
// made it before its walk over the angles moved the angle (2 keV per channel, window from
// 40 keV, the data at 79 degrees, the fit from 78 ending near 78.34: the figure was
// .5238E+01 against a partial chi-squared of .5237E+01). The results file gives the angle
// to two decimals, which at this grazing exit moves a simulation of the state by up to 1 %.
// Where the search stops on this flat valley follows the last digits of the simulation (the
// Rutherford factor's rounding, the slabs of the double-scattering background the data were
// made with): the simulation takes the exit angle the fit's results file prints.
TEST(AngleFit, FigureWithoutDoubleScatteringIsThePartialOfTheStateReached) {
    const AngleFitRuns f({.channels = 1024, .gain = "2", .window = "20 980", .truth_angle = "79", .start = "78 0 0 3",
                          .ds = "", .run_angle = ""});
    const fs::path fit_res = f.fit_dir / "au01.res", run_res = f.run_dir / "au01.res";
    ASSERT_EQ(line_of(fit_res, "General geometry"), line_of(run_res, "General geometry"));
    const std::string partial = line_of(fit_res, "Partial chisquared ");
    const std::string figure = line_of(fit_res, "Figure of merit of the fit ");
    ASSERT_FALSE(partial.empty());
    EXPECT_EQ(partial.substr(std::string("Partial chisquared ").size()),
              figure.substr(std::string("Figure of merit of the fit ").size()));
    EXPECT_NEAR(printed(run_res, "Partial chisquared ") / printed(fit_res, "Partial chisquared "), 1, 0.015);
}

// A fit of the angles whose tables follow the state: the data are vlk's simulation of the
// truth with Poisson noise, the fit a local search from the start's angles and amplitudes, and the
// fitted state (the profile the fit wrote, the angles of its results file) is simulated
// alone with the same amplitudes. Files: s.spc, s.str, vlk.prf and the geometry g.geo.
struct StateRunCase {
    std::string structure;  // s.str
    std::string profile;    // vlk.prf
    std::string head;       // geometry lines 1-6
    std::string truth;      // the truth's angles (line 7)
    std::string start;      // the fit's angles
    std::string amplitudes;
    std::string tail;       // lines 8, 9 and the keywords, each with its line end
    std::string fit_tail = {};  // the fit's and the state's run's (empty: tail)
};

struct StateRuns {
    testing::ScratchDir scratch{"angle_tables_fit"};
    fs::path fit_res, run_res;
    std::string geometry_line;

    explicit StateRuns(const StateRunCase& c) {
        ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
        const fs::path& dir = scratch.path();
        const std::string fit_tail = c.fit_tail.empty() ? c.tail : c.fit_tail;
        const auto sample = [&](const fs::path& d, const std::string& profile) {
            fs::create_directories(d);
            write(d / "s.spc", "s.dat 10 g s\n");
            write(d / "s.str", c.structure);
            write(d / "vlk.prf", profile);
        };
        sample(dir, c.profile);
        write(dir / "s.dat", testing::empty_layout12_data(512));
        write(dir / "g.geo", c.head + c.truth + "\n" + c.tail);
        const testing::RunResult truth = testing::run_vlk(dir, {"s", "0p", "0", "1", "0", "0", "0"});
        EXPECT_EQ(truth.status, 0) << truth.output;
        const std::string data = testing::simulated_counts_as_data(dir / "sf0101.dat", 1000);

        const fs::path fit_dir = dir / "fit", run_dir = dir / "run";
        sample(fit_dir, c.profile);
        write(fit_dir / "s.dat", data);
        write(fit_dir / "g.geo", c.head + c.start + " " + c.amplitudes + "\n" + fit_tail);
        const testing::RunResult fit = testing::run_vlk(fit_dir, {"s", "x", "0", "1", "0", "0", "0"});
        EXPECT_EQ(fit.status, 0) << fit.output;
        fit_res = fit_dir / "s01.res";

        // "... geometry: angle of incidence = a, scattering angle = t[, exit angle = b]"
        geometry_line = line_of(fit_res, c.head.find("\nG") != std::string::npos ? "General geometry" : "IBM geometry");
        std::vector<std::string> angles;
        for (std::size_t at = geometry_line.find('='); at != std::string::npos; at = geometry_line.find('=', at + 1)) {
            std::istringstream word(geometry_line.substr(at + 1));
            std::string a;
            word >> a;
            if (!a.empty() && a.back() == ',') a.pop_back();
            angles.push_back(a);
        }
        std::string state = angles.size() >= 2 ? angles[0] + " " + angles[1] : "";
        if (c.head.find("\nG") != std::string::npos && angles.size() >= 3) state += " " + angles[2];
        sample(run_dir, "");
        fs::copy_file(fit_dir / "s01.prf", run_dir / "vlk.prf", fs::copy_options::overwrite_existing);
        write(run_dir / "s.dat", data);
        write(run_dir / "g.geo", c.head + state + " " + c.amplitudes + "\n" + fit_tail);
        const testing::RunResult run = testing::run_vlk(run_dir, {"s", "0", "0", "1", "0", "0", "0"});
        EXPECT_EQ(run.status, 0) << run.output;
        run_res = run_dir / "s01.res";
    }

    void expect_state_is_the_runs(double tolerance) const {
        const double partial = printed(fit_res, "Partial chisquared ");
        const double run = printed(run_res, "Partial chisquared ");
        ASSERT_GT(run, 0) << geometry_line;
        EXPECT_NEAR(partial / run, 1, tolerance) << geometry_line << ": the fit's partial " << partial
                                                 << ", a run of its state " << run;
        EXPECT_NEAR(printed(fit_res, "Figure of merit of the fit ") / partial, 1, 1e-3) << geometry_line;
    }
};

// Recoils behind a stopping foil: 1000e15 at/cm2 of 10 % 1H in Si on Si, 2000 keV 4He, 96312e15
// at/cm2 of Mylar, the data at IBM -72 27, the fit from -75 30 with amplitudes 3 and 3 (and
// its General mirror image 75 30 75, amplitudes 4 4 8). The foil's tables reach the energies
// of the recoils at every angle within the amplitudes: a fit whose tables ended at the start
// angle's recoils cut its spectrum at 27 degrees and ended near 28.5 with a figure 3-4 % away
// from a run of its state (13.21 against 12.87).
TEST(AngleFit, RecoilsBehindAFoilFollowTheFittedAngle) {
    const std::string tail = "3\n4 0\nfoil 96312\nC 10 H 8 O 4\nflagvar_co off\nflagvar_of off\nflagvar_ch off\n";
    for (const auto& [type, truth, start, amplitudes] :
         {std::tuple<std::string, std::string, std::string, std::string>{"IBM", "-72 27", "-75 30", "3 3"},
          {"General", "72 27 81", "75 30 75", "4 4 8"}}) {
        const StateRuns f({.structure = "1 100000\n2\n1H\n0 0\n0 0\nSi\n0 0\nS\n",
                           .profile = "2\n1000 0.1 0.9\n20000 0 1\n",
                           .head = "12\n20 300\n4He 1H\n2000\n15\n" + type + "\n",
                           .truth = truth,
                           .start = start,
                           .amplitudes = amplitudes,
                           .tail = tail});
        f.expect_state_is_the_runs(5e-3);
        // The truth's recoils reach the fit: it ends near 27 degrees.
        EXPECT_NE(f.geometry_line.find("scattering angle =   27.0"), std::string::npos) << f.geometry_line;
    }
}

// The numeric ds form, "ds 500 20 2 1.5", on 100e15 Au on Si at General 60 160, the exit angle
// fitted from 69 (amplitude 6), the data at 72 with "ds normal": the grid of directions is
// rebuilt at the layer boundaries from 70 degrees on (20 + 70 = 90), for the state the fit
// computes as for a run of it. With the switch of the start's 69 the fit ended on 1.084
// against 0.9553 for a run of its state.
TEST(DoubleScatteringFit, NumericGridSwitchFollowsTheFittedExit) {
    const std::string tail = "3\n4 0\nds normal\nflagvar_co off\nflagvar_of off\nflagvar_ch off\n";
    const StateRuns f({.structure = "1 100000\n2\nAu\n0 0\n0 0\nSi\n0 0\nS\n",
                       .profile = "2\n100 1 0\n20000 0 1\n",
                       .head = "12\n60 500\n4He 4He\n2000\n15\nGeneral\n",
                       .truth = "60 160 72",
                       .start = "60 160 69",
                       .amplitudes = "0 0 6",
                       .tail = tail,
                       .fit_tail = "3\n4 0\nds 500 20 2 1.5\nflagvar_co off\nflagvar_of off\nflagvar_ch off\n"});
    f.expect_state_is_the_runs(5e-3);
}

}  // namespace
}  // namespace vlk::double_scattering_fit_run
