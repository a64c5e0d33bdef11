// The PIXE example of examples/pixe runs through the stand-alone front end, and its line
// intensities are plausible: K-beta/K-alpha ratios follow xraylib's radiative rates.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "pixe/engine/data_files.h"
#include "pixe/engine/standalone.h"

namespace vlk::zorix {
namespace {

namespace fs = std::filesystem;

TEST(PixeExample, SteelFilmRunsAndKRatiosFollowRadiativeRates) {
    // The example's relative paths (../../data) hold in a copy beside a link to the data.
    const fs::path root = fs::temp_directory_path() / ("vlk_pixe_example_" + std::to_string(::getpid()));
    fs::create_directories(root / "examples");
    fs::create_directory_symlink(fs::path(VLK_SOURCE_DIR) / "data", root / "data");
    fs::copy(fs::path(VLK_SOURCE_DIR) / "examples" / "pixe", root / "examples" / "pixe");
    const fs::path cwd = fs::current_path();
    fs::current_path(root / "examples" / "pixe");
    std::ifstream dialogue("dialogue.txt");
    std::ostringstream out;
    const int status = standaloneMain(dialogue, out);
    std::stringstream report;
    report << std::ifstream("steel.out").rdbuf();
    fs::current_path(cwd);
    fs::remove_all(root);
    ASSERT_EQ(status, 0);

    // Counts of every K line per element from the report.
    std::map<std::string, std::map<std::string, double>> counts;
    std::string element;
    std::string line;
    const std::regex result(R"(RESULTS for (\w+) \(Z=)");
    const std::regex kLine(R"(^\s*(K_\w+,?\w*) \(([0-9.]+)keV\)\s+([0-9.e+-]+) counts)");
    std::smatch m;
    while (std::getline(report, line)) {
        if (std::regex_search(line, m, result)) element = m[1];
        if (std::regex_search(line, m, kLine)) counts[element][m[1]] = std::stod(m[3]);
    }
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

}  // namespace
}  // namespace vlk::zorix
