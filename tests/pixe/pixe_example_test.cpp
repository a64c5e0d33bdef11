// The PIXE example of examples/pixe runs through the stand-alone front end, and its line
// intensities are plausible: K-beta/K-alpha ratios follow xraylib's radiative rates. The
// same sample as a vlk batch runs end to end through the simulation-only run, and its line
// yields are those of the front end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "output/idf_support.h"
#include "pixe/engine/data_files.h"
#include "support/example_run.h"
#include "support/scratch_dir.h"

namespace vlk::zorix {
namespace {

namespace fs = std::filesystem;

// A copy of examples/pixe alone in a scratch folder, with DAVEZEV naming the shipped
// installation folder: the example names its data files through that variable only, so it
// runs from any copy and never needs a path into the source tree.
struct ExampleCopy {
    ExampleCopy() {
        fs::copy(fs::path(VLK_SOURCE_DIR) / "examples" / "pixe", folder);
        ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
    }
    ~ExampleCopy() { ::unsetenv("DAVEZEV"); }
    testing::ScratchDir scratch{"pixe_example"};
    const fs::path root = scratch.path();
    const fs::path folder = root / "pixe";
};

// The front end's report of the example, run as a user runs it: vlk-xray in the copy with
// dialogue.txt as its console input. Returns the exit status.
int runFrontEnd(const ExampleCopy& copy, std::stringstream& report) {
    std::ostringstream dialogue;
    dialogue << std::ifstream(copy.folder / "dialogue.txt").rdbuf();
    const fs::path program = fs::path(VLK_EXECUTABLE).parent_path() / "vlk-xray";   // built beside vlk
    const auto r = testing::run_program(program.string(), copy.folder, {}, dialogue.str());
    EXPECT_EQ(r.status, 0) << r.output;
    report << std::ifstream(copy.folder / "steel.out").rdbuf();
    return r.status;
}

// Counts of every K and L line per element from the front end's report.
std::map<std::string, std::map<std::string, double>> reportCounts(std::stringstream& report) {
    std::map<std::string, std::map<std::string, double>> counts;
    std::string element;
    std::string line;
    const std::regex result(R"(RESULTS for (\w+) \(Z=)");
    const std::regex countLine(R"(^\s*([KL]_\w+,?\w*) \(([0-9.]+)keV\)\s+([0-9.e+-]+) counts)");
    std::smatch m;
    while (std::getline(report, line)) {
        if (std::regex_search(line, m, result)) element = m[1];
        if (std::regex_search(line, m, countLine)) counts[element][m[1]] = std::stod(m[3]);
    }
    return counts;
}

TEST(PixeExample, SteelFilmRunsAndKRatiosFollowRadiativeRates) {
    ExampleCopy copy;
    std::stringstream report;
    ASSERT_EQ(runFrontEnd(copy, report), 0);
    auto counts = reportCounts(report);
    for (const char* el : {"Si", "Cr", "Mn", "Fe", "Ni", "Mo"}) EXPECT_GT(counts[el]["K_alpha1,2"], 0) << el;
    EXPECT_GT(counts["Fe"]["K_alpha1,2"], counts["Cr"]["K_alpha1,2"]);

    // Kb1,3/Ka from xraylib's rates (the FCK file's line numbers), times the detector's
    // efficiency ratio; the thin film and the Mylar absorb both lines nearly alike.
    std::vector<FCKRecord> fck;
    readFCKCoefs(std::string(VLK_SOURCE_DIR) + "/data/QV_PRA74.fck", 92, fck);
    const std::map<std::string, int> Z{{"Cr", 24}, {"Mn", 25}, {"Fe", 26}, {"Ni", 28}};
    std::vector<int> present(29, 0);
    for (const auto& [name, z] : Z) present[static_cast<std::size_t>(z)] = 1;
    std::vector<LineRecord> energies, eff;
    readLinesEnergies(std::string(VLK_SOURCE_DIR) + "/data/xener.dat", present, 28, energies);
    readEfficiencyFile(std::string(VLK_SOURCE_DIR) + "/data/sili_eff.dat", present, 28, energies, eff);
    for (const auto& [name, z] : Z) {
        const auto zz = static_cast<std::size_t>(z);
        const double expected = fck[zz][16] / fck[zz][15] * eff[zz][2] / eff[zz][1];
        const double ratio = counts[name]["K_beta_1"] / counts[name]["K_alpha1,2"];
        EXPECT_NEAR(ratio / expected, 1.0, 0.05) << name;
    }
}

// The lines of a PIXE fit file, by element and line ("Fe K"): measured yield, its
// uncertainty, simulated yield.
struct FitLine {
    double data = 0, error = 0, fit = 0;
};
std::map<std::string, FitLine> fitLines(const fs::path& file) {
    std::ifstream in(file);
    std::map<std::string, FitLine> out;
    const std::regex row(R"(^(\w\w?) ([KL]): (\S+) (\S+) (\S+)$)");
    std::smatch m;
    for (std::string l; std::getline(in, l);)
        if (std::regex_match(l, m, row))
            out[std::string(m[1]) + " " + std::string(m[2])] = {std::stod(m[3]), std::stod(m[4]), std::stod(m[5])};
    return out;
}

using vlk::testing::lines_without_times;

double partialChiSquared(const fs::path& results) {
    std::ifstream in(results);
    for (std::string l; std::getline(in, l);)
        if (l.starts_with("Partial chisquared ")) return std::stod(l.substr(19));
    return -1;
}

// The batch steel.spc: its "measured" line yields are the engine's own simulation (a model,
// stated so in the file), so the simulation-only run must reproduce them; and the front end,
// given the same sample, beam, detector and filter in its own units (radians, ug/cm2, mg/cm2),
// must give the same yields as the run's link to the engine.
TEST(PixeExample, VlkBatchReproducesItsModelYieldsAndTheFrontEnd) {
    ExampleCopy copy;
    const std::vector<std::string> args{"steel", "0", "0", "1", "0", "0", "0"};
    const auto r = testing::run_vlk(copy.folder, args);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> names{"ste01.res", "ste01.prf", "step01.dat", "stef0101.dat"};
    std::vector<std::vector<std::string>> first;
    for (const auto& n : names) {
        ASSERT_TRUE(fs::exists(copy.folder / n)) << n << "\n" << r.output;
        first.push_back(lines_without_times(copy.folder / n));
    }
    EXPECT_TRUE(testing::well_formed(copy.folder / "ste01.idf"));

    const auto fit = fitLines(copy.folder / "stef0101.dat");
    ASSERT_EQ(fit.size(), 7u) << r.output;   // K of Fe, Cr, Ni, Mo, Mn, Si; L of Mo
    for (const auto& [line, f] : fit) {
        EXPECT_NEAR(f.fit / f.data, 1.0, 1e-5) << line;   // both written to six digits
        // Poisson, from the percentages, raised for the figure of merit to 10 % of the
        // yield (the share for beams of 500 keV and more).
        EXPECT_NEAR(f.error / std::max(std::sqrt(f.data), 0.1 * f.data), 1.0, 2e-3) << line;
    }
    // The results file names the detector file and gives the charge of the batch (1 uC).
    const auto& res = first[0];
    EXPECT_NE(std::find(res.begin(), res.end(),
                        "Detector calib file sili_eff.dat, Charge =0.10000E+01 puC,  Omega =0.10000E+02 msr"),
              res.end());
    const double chi2 = partialChiSquared(copy.folder / "ste01.res");
    EXPECT_GE(chi2, 0.0);
    EXPECT_LT(chi2, 1e-4);

    std::stringstream report;
    ASSERT_EQ(runFrontEnd(copy, report), 0);
    auto counts = reportCounts(report);
    for (const auto& [line, f] : fit) {
        const std::string element = line.substr(0, line.find(' '));
        const double frontEnd = counts[element][line.back() == 'K' ? "K_alpha1,2" : "L_alpha1,2"];
        EXPECT_NEAR(f.fit / frontEnd, 1.0, 1e-4) << line;
    }

    const auto again = testing::run_vlk(copy.folder, args);
    ASSERT_EQ(again.status, 0) << again.output;
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(lines_without_times(copy.folder / names[i]), first[i]) << names[i];
}

// A sample with a backscattering and a PIXE spectrum: the RBS example with the PIXE
// example's detector and line-yield file as its second spectrum. Both are simulated and
// written; the PIXE lines of elements the sample lacks are passed over.
TEST(PixeExample, PixeSpectrumBesideABackscatteringSpectrum) {
    ExampleCopy copy;
    const fs::path rbs = copy.root / "rbs";
    fs::copy(fs::path(VLK_SOURCE_DIR) / "examples" / "rbs", rbs);
    for (const char* f : {"pixe45.geo", "steel.gup"}) fs::copy(copy.folder / f, rbs / f);
    std::ofstream(rbs / "ausio2si.spc") << "rbs_2027keV_He_AuSiO2Si.dat 3.2 rbs160 ausio2si\nsteel.gup 1.0 pixe45\n";
    const auto r = testing::run_vlk(rbs, {"ausio2si", "0", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(" Element Fe from GUPIX file not in STR file"), std::string::npos);
    const auto fit = fitLines(rbs / "ausf0102.dat");
    ASSERT_EQ(fit.count("Si K"), 1u);
    ASSERT_EQ(fit.count("Au L"), 1u);
    EXPECT_NEAR(fit.at("Si K").data, 19983.3, 0.1);   // the file's Si K-alpha
    EXPECT_GT(fit.at("Si K").fit, 1e3 * fit.at("Si K").data);   // a silicon substrate, not a film
    EXPECT_GT(fit.at("Au L").fit, 0.0);
    EXPECT_TRUE(fs::exists(rbs / "ausx0101.dat"));
    EXPECT_FALSE(fs::exists(rbs / "ausx0102.dat"));   // partial spectra for backscattering only
}

}  // namespace
}  // namespace vlk::zorix

