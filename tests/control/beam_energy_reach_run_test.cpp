// The beam energy of line 4 in whole runs: an amplitude changes nothing in a run that fits
// nothing, a fit of the beam energy behind a beam foil prints the energy in front of it that
// a run of it simulates, and a fit over cross-section tables, beside a second spectrum, or of
// a resonance scan's offset ends on the figure of a run of its printed state. 100e15 at/cm2
// Au on Si, 4He, IBM 10 165.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/example_run.h"
#include "support/file_lines.h"
#include "support/run_vlk.h"
#include "support/scratch_dir.h"

namespace vlk::beam_energy_reach_run {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

// The sample's files in `dir`: 300 channels of 8 keV (layout 12, empty, or `data`), line 4 as
// given, and `keywords` after the header.
void sample(const fs::path& dir, const std::string& line4, const std::string& keywords, int gain,
            const std::string& data) {
    fs::create_directories(dir);
    write(dir / "au.spc", "au.dat 10 g au\n");
    write(dir / "au.str", "1 100000\n2\nAu\n0 0\n0 0\nSi\n0 0\nS\n");
    write(dir / "vlk.prf", "2\n100 1 0\n20000 0 1\n");
    const int channels = 2400 / gain;
    write(dir / "au.dat", data.empty() ? testing::empty_layout12_data(channels) : data);
    write(dir / "g.geo", "12\n" + std::to_string(channels / 10) + " " + std::to_string(channels - 20) +
                             "\n4He 4He\n" + line4 + "\n15\nIBM\n10 165\n3\n" + std::to_string(gain) +
                             " 0\nflagvar_co off\nflagvar_of off\nflagvar_ch off\n" + keywords);
}

// The files of spectrum k of a run of the sample "au" that hold its numbers: the fit file
// (channel, data, simulated counts) and the partial spectra, below their heads (the run's
// time and the file names).
std::vector<std::vector<std::string>> written(const fs::path& dir, int k) {
    std::vector<std::vector<std::string>> files;
    for (const char* form : {"auf01%02d.dat", "aux01%02d.dat"}) {
        char name[32];
        std::snprintf(name, sizeof name, form, k);
        std::vector<std::string> lines = testing::read_lines(dir / name);
        EXPECT_EQ(lines.size() > 5 ? lines[4].rfind("geo g", 0) : 1, 0u) << name;
        lines.erase(lines.begin(), lines.begin() + std::min<std::ptrdiff_t>(5, std::ssize(lines)));
        files.push_back(std::move(lines));
    }
    return files;
}

constexpr const char* kBeamFoil = "beamfoil 10000\nC 1\n";

// One run of five spectra of one sample, alike but for line 4: each spectrum written with an
// amplitude is the one written without. Before, `2000 1e5` simulated 21 % fewer counts than
// `2000` (stopping tables stretched to 202 MeV), `2000 1e9` ran at 1984.0 keV and `2000 3e38`
// at 0 keV to an empty spectrum; behind a beam foil the amplitude widened the tables too.
TEST(BeamEnergyReachRun, AnAmplitudeChangesNothingInASimulation) {
    ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
    testing::ScratchDir scratch("beam_reach_simulation");
    const fs::path& dir = scratch.path();
    struct Spectrum {
        const char* line4;
        const char* keywords;
        int same_as;  // the spectrum without an amplitude it must equal; 0 for one of those
    };
    const Spectrum spectra[] = {
        {"2000", "", 0}, {"2000 1e5", "", 1}, {"2000 3e38", "", 1}, {"2100", kBeamFoil, 0}, {"2100 600", kBeamFoil, 4},
    };
    std::string batch;
    for (int k = 1; k <= 5; ++k) {
        const Spectrum& s = spectra[k - 1];
        const fs::path own = dir / ("s" + std::to_string(k));
        sample(own, s.line4, s.keywords, 8, "");
        fs::copy_file(own / "g.geo", dir / ("g" + std::to_string(k) + ".geo"));
        batch += "au.dat 10 g" + std::to_string(k) + (k == 1 ? " au\n" : "\n");
    }
    sample(dir, "2000", "", 8, "");
    write(dir / "au.spc", batch);
    const auto r = testing::run_vlk(dir, {"au", "0", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    for (int k = 1; k <= 5; ++k) {
        SCOPED_TRACE(spectra[k - 1].line4);
        const auto files = written(dir, k);
        EXPECT_GT(files[0].size(), 250u);
        if (spectra[k - 1].same_as != 0) {
            EXPECT_EQ(files, written(dir, spectra[k - 1].same_as));
        }
    }
    // The results file gives each beam energy as line 4 does.
    int at_2000 = 0;
    for (const std::string& l : testing::read_lines(dir / "au01.res")) at_2000 += l.rfind("RBS:   2000.0 keV", 0) == 0;
    EXPECT_EQ(at_2000, 3);
}

double printed_value(const fs::path& res, const std::string& label) {
    for (const std::string& l : testing::read_lines(res))
        if (l.rfind(label, 0) == 0) return std::stod(l.substr(label.size()));
    ADD_FAILURE() << "no \"" << label << "\" in " << res;
    return -1;
}

// The beam energy the results file prints ("RBS: <energy> keV ...").
double printed_beam_energy(const fs::path& res) { return printed_value(res, "RBS: "); }

// Local search from the profile, only the experiment parameters the geometry file marks.
constexpr const char* kMarkedOnlyTcn =
    "2\n0 0.05\n0 25\n0 0\n0 0.25\n0 0.5\n"
    "0.9\n0.2 0.5\n15 10\n50000\n0.05 0.005\n10\n0.1\n1.0\n"
    "100\n20000\n20\n0\n1\n0\n0\n0\n2000\n0\n0\n0\n0\n0\n";

// Fits of the beam energy, data simulated with noise at the truth. Behind a 10000e15 at/cm2
// carbon foil, data at 2300 keV, a local search from `2100 600`: the fit printed 2301.6 keV
// (a straight line between the energies out of the foil at 2100 and 2700), whose run gave a
// figure ten times the fit's; now the printed energy is the one the walk through the foil
// takes to the state's, and a run of it gives the fit's figure. An annealing with `2000 3000`
// ended at -524.5 keV, one with `2000 1e9` at an energy printed as stars: every end is now one
// that line 4 takes, and a run of it reads. A local search from `1990 1e5` ends on the figure
// of a run of its end, its grids as fine as a run's (the line written with a comma too).
TEST(BeamEnergyReachRun, FittedBeamEnergiesAreOnesLine4TakesAndRunsOfThemGiveTheFitsFigure) {
    ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
    testing::ScratchDir scratch("beam_reach_fit");
    struct Case {
        const char* keywords;
        const char* truth;
        const char* start;
        const char* option;
        const char* said;  // "" for no message
        double near;       // the truth within which the fit ends; 0: anywhere line 4 takes
    };
    const Case cases[] = {
        {kBeamFoil, "2300", "2100 600", "6", "", 0.5},
        {"", "2000", "2000 3000", "1",
         " Geometry g.geo, line 4: the fit moves the beam energy only from 0.1 keV to 5000 keV", 0},
        {"", "2000", "2000 1e9", "1",
         " Geometry g.geo, line 4: the fit moves the beam energy only from 0.1 keV to 1e+06 keV", 0},
        // A wide amplitude stretches the stopping and foil grids a hundredfold: with the points
        // of a run the fit ended on 2000.0 keV with a figure three times a run's of it. Written
        // with a comma, the sizing took no amplitude from the line and grew no grid.
        {"", "2000", "1990 ,1e5", "6", "", 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " option " + c.option);
        const fs::path truth = scratch.path() / "truth", fit = scratch.path() / "fit", run = scratch.path() / "run";
        sample(truth, c.truth, c.keywords, 3, "");
        auto r = testing::run_vlk(truth, {"au", "0p", "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        const std::string data = testing::simulated_counts_as_data(truth / "auf0101.dat", 1000);

        sample(fit, c.start, c.keywords, 3, data);
        write(fit / "vlk.tcn", kMarkedOnlyTcn);
        r = testing::run_vlk(fit, {"au", c.option, "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        if (*c.said != 0) {
            EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
        }
        const fs::path res = fit / "au01.res";
        const double e = printed_beam_energy(res);
        EXPECT_GE(e, 0.1);
        EXPECT_LE(e, 1e6);
        if (c.near > 0) {
            EXPECT_NEAR(e, std::stod(c.truth), c.near);
        }

        // Written back on line 4, the printed energy is read, and with the fit's profile it
        // gives the fit's figure (or, on an end that simulates no counts, no counts either;
        // an end so low that no detected particle reaches the windows, such as 0.1 keV, is
        // one whose run the set-up ends saying so).
        const bool empty_end = r.output.find("simulates no counts in its fitting windows") != std::string::npos;
        char line4[32];
        std::snprintf(line4, sizeof line4, "%.1f", e);
        sample(run, line4, c.keywords, 3, data);
        fs::copy_file(fit / "au01.prf", run / "vlk.prf", fs::copy_options::overwrite_existing);
        r = testing::run_vlk(run, {"au", "0", "0", "1", "0", "0", "0"});
        if (empty_end && r.status != 0) {
            EXPECT_NE(r.output.find("no detected particle reaches the fitting windows"), std::string::npos) << r.output;
            continue;
        }
        ASSERT_EQ(r.status, 0) << line4 << "\n" << r.output;
        const double partial = printed_value(run / "au01.res", "Partial chisquared ");
        const double figure = printed_value(res, "Partial chisquared ");
        EXPECT_NEAR(partial / figure, 1, 0.01) << line4 << ": a run gives " << partial << ", the fit " << figure;
    }
}

// Every "Partial chisquared" of a results file, spectrum after spectrum.
std::vector<double> partial_figures(const fs::path& res) {
    const std::string label = "Partial chisquared ";
    std::vector<double> figures;
    for (const std::string& l : testing::read_lines(res))
        if (l.rfind(label, 0) == 0) figures.push_back(std::stod(l.substr(label.size())));
    return figures;
}

// An installation folder in `dir`: the files of the project's data folder and a folder
// "sigmacalc" for the tables.
fs::path installation(const fs::path& dir) {
    const fs::path inst = dir / "inst";
    fs::create_directories(inst / "sigmacalc");
    for (const auto& f : fs::directory_iterator(fs::path(VLK_SOURCE_DIR) / "data"))
        fs::create_symlink(f.path(), inst / f.path().filename());
    return inst;
}

// Ratios to Rutherford of 4He on Si, 500 to 2100 keV, rising from 1 to 1.6: rows of energy
// and ratio.
std::vector<std::pair<int, double>> si_ratios() {
    std::vector<std::pair<int, double>> rows;
    for (int e = 500; e <= 2100; e += 50) rows.emplace_back(e, 1 + 0.6 * (e - 500) / 1600.0);
    return rows;
}

// Fits of the beam energy of the 4He spectrum from `1990 150`, data at 2000 keV simulated
// with a table of Si's cross section that serves 500 to 2100 keV. The table was checked at
// the top of the reach, 2140 keV, and dropped in silence: the fit ran on Rutherford and
// ended at 1999.9 keV with 110 (SigmaCalc) and 110.1 (list) where a run of that state gave
// 0.47. Now the fit keeps to where the table serves, says so, and ends on a run's figure;
// beside a 1H spectrum of the same sample too, each spectrum's figure a run's.
TEST(BeamEnergyReachRun, FitsOverATableEndOnTheFigureOfARunOfTheirState) {
    testing::ScratchDir scratch("beam_reach_tables");
    const fs::path inst = installation(scratch.path());
    ::setenv("DAVEZEV", inst.c_str(), 1);
    std::string sigmacalc = "<EnergyRange>500 2100</EnergyRange>\n<AnglesNumber>2</AnglesNumber>\n<EnergiesNumber>" +
                            std::to_string(si_ratios().size()) + "</EnergiesNumber>\n<Data>\n0 150 175\n";
    std::string two_columns;
    for (const auto& [e, r] : si_ratios()) {
        sigmacalc += std::to_string(e) + " " + std::to_string(r) + " " + std::to_string(r) + "\n";
        two_columns += std::to_string(e) + " " + std::to_string(r) + "\n";
    }
    write(inst / "sigmacalc" / "si.lst", "4He Si si_4he.dat 500 2100\n");
    write(inst / "sigmacalc" / "si_4he.dat", two_columns);
    struct Case {
        bool list;    // the table named by an ebsfiles list, else a SigmaCalc file
        bool beside;  // a 1H spectrum of the same sample beside
        const char* table;
    };
    const Case cases[] = {{false, false, "the SigmaCalc table SigmaCalc_4HeSi.dat"},
                          {true, false, "the cross-section table si_4he.dat (si.lst, line 1)"},
                          {false, true, "the SigmaCalc table SigmaCalc_4HeSi.dat"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + (c.beside ? ", beside 1H" : ""));
        fs::remove(inst / "sigmacalc" / "SigmaCalc_4HeSi.dat");
        if (!c.list) write(inst / "sigmacalc" / "SigmaCalc_4HeSi.dat", sigmacalc);
        const std::string keywords = c.list ? "ebsfiles si.lst\n" : "";
        const fs::path truth = scratch.path() / "truth", fit = scratch.path() / "fit", run = scratch.path() / "run";
        for (const fs::path& d : {truth, fit, run}) fs::remove_all(d);
        // The 1H spectrum: 1500 keV, at 150 degrees, its own data file and geometry.
        auto add_protons = [&](const fs::path& d, const std::string& data) {
            write(d / "au.spc", "au.dat 10 g au\nh.dat 10 h\n");
            write(d / "h.dat", data.empty() ? testing::empty_layout12_data(800) : data);
            write(d / "h.geo",
                  "12\n80 780\n1H 1H\n1500\n15\nIBM\n10 150\n3\n3 0\nflagvar_co off\nflagvar_of off\n"
                  "flagvar_ch off\n");
        };
        sample(truth, "2000", keywords, 3, "");
        if (c.beside) add_protons(truth, "");
        auto r = testing::run_vlk(truth, {"au", "0p", "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        const std::string data = testing::simulated_counts_as_data(truth / "auf0101.dat", 1000);
        const std::string protons = c.beside ? testing::simulated_counts_as_data(truth / "auf0102.dat", 1000) : "";

        sample(fit, "1990 150", keywords, 3, data);
        if (c.beside) add_protons(fit, protons);
        write(fit / "vlk.tcn", kMarkedOnlyTcn);
        r = testing::run_vlk(fit, {"au", "6", "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find(" Geometry g.geo, line 4: " + std::string(c.table) +
                                " serves beam energies from 500 keV to 2100 keV, and a run beyond them runs without "
                                "it: the fit's reach of 1840 keV to 2140 keV passes them (2100 keV to 2140 keV); the "
                                "fit moves the beam energy only from 1840 keV to 2100 keV"),
                  std::string::npos)
            << r.output;
        const double e = printed_beam_energy(fit / "au01.res");
        EXPECT_NEAR(e, 2000, 0.5);

        char line4[32];
        std::snprintf(line4, sizeof line4, "%.1f", e);
        sample(run, line4, keywords, 3, data);
        if (c.beside) add_protons(run, protons);
        fs::copy_file(fit / "au01.prf", run / "vlk.prf", fs::copy_options::overwrite_existing);
        r = testing::run_vlk(run, {"au", "0", "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        const std::vector<double> fitted = partial_figures(fit / "au01.res");
        const std::vector<double> ran = partial_figures(run / "au01.res");
        ASSERT_EQ(fitted.size(), c.beside ? 2u : 1u);
        ASSERT_EQ(ran.size(), fitted.size());
        for (std::size_t k = 0; k < fitted.size(); ++k)
            EXPECT_NEAR(ran[k] / fitted[k], 1, 0.01) << "spectrum " << k + 1 << ": a run gives " << ran[k]
                                                     << ", the fit " << fitted[k];
    }
    ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
}

// The resonance scan of examples/nrp (27Al(p,g) near 992 keV), the offset of all its beam
// energies fitted alone, its data written 0.7 keV below the beam's energies or at them. The
// scan's grids stretched over the amplitude's reach with no more points: at 100 keV the fit
// scored its end 0.4 % from a run of it, and the set-up's note said "1 times those of the
// beam energy alone". Now the grids grow with the reach, and each fit ends on the figure of a
// run of the scan moved by the printed offset.
TEST(BeamEnergyReachRun, AResonanceScanFitEndsOnTheFigureOfARunOfItsOffset) {
    ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
    testing::ScratchDir scratch("beam_reach_nrp");
    const fs::path example = fs::path(VLK_SOURCE_DIR) / "examples" / "nrp";
    const fs::path truth = scratch.path() / "truth";
    fs::copy(example, truth);
    auto r = testing::run_vlk(truth, {"al27pg", "0p", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    // Beam energy and simulated yield of each point, the yields given a fixed scatter of about
    // their square root (a fit to noise-free data ends on a figure near 0, all rounding).
    std::vector<std::pair<double, double>> points;
    for (const std::string& l : testing::read_lines(truth / "al2f0101.dat")) {
        std::istringstream words(l);
        double e = 0, data = 0, y = 0;
        if (words >> e >> data >> y) points.emplace_back(e, y);
    }
    ASSERT_EQ(points.size(), 61u);
    auto scan = [&](double shift) {
        std::string text;
        for (std::size_t k = 0; k < points.size(); ++k) {
            const double y = points[k].second;
            const double scatter = (k % 3 == 0 ? 1.0 : k % 3 == 1 ? -0.7 : 0.2) * std::sqrt(std::max(y, 1.0));
            char line[64];
            std::snprintf(line, sizeof line, "%.4f %.0f\n", points[k].first + shift, std::max(0.0, std::round(y + scatter)));
            text += line;
        }
        return text;
    };
    struct Fit {
        const char* amplitude;
        double shift;  // of the data file's energies from the beam's
    };
    for (const Fit& f : {Fit{"5", -0.7}, Fit{"5", 0}, Fit{"100", 0}}) {
        SCOPED_TRACE(std::string("amplitude ") + f.amplitude + ", data " + std::to_string(f.shift) + " keV");
        const fs::path fit = scratch.path() / "fit", run = scratch.path() / "run";
        fs::remove_all(fit);
        fs::remove_all(run);
        fs::copy(example, fit);
        write(fit / "nrp_al_on_si.dat", scan(f.shift));
        std::vector<std::string> geo = testing::read_lines(example / "nrp.geo");
        geo[3] = std::string("1000 ") + f.amplitude;
        std::string text;
        for (const std::string& l : geo) text += l + "\n";
        write(fit / "nrp.geo", text);
        write(fit / "vlk.tcn", kMarkedOnlyTcn);
        r = testing::run_vlk(fit, {"al27pg", "6", "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output.find("stretches the energy grids"), std::string::npos) << r.output;
        const double offset = printed_value(fit / "al201.res", "NRP beam energies fitted: data file + ");
        const double figure = printed_value(fit / "al201.res", "Partial chisquared ");
        if (f.shift != 0) {
            EXPECT_NEAR(offset, -f.shift, 0.05);
        }

        fs::copy(example, run);
        write(run / "nrp_al_on_si.dat", scan(f.shift + offset));
        fs::copy_file(fit / "al201.prf", run / "vlk.prf", fs::copy_options::overwrite_existing);
        r = testing::run_vlk(run, {"al27pg", "0", "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        const double partial = printed_value(run / "al201.res", "Partial chisquared ");
        // The scan's depth-spread tables are made for the data file's energies: a run of the
        // moved scan makes them for its own, a few tenths of a per cent apart here.
        EXPECT_NEAR(partial / figure, 1, 5e-3) << "offset " << offset << ": a run gives " << partial << ", the fit "
                                               << figure;
    }
}

}  // namespace
}  // namespace vlk::beam_energy_reach_run
