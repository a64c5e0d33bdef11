/*
 * Checks how element names and file locations are resolved before any data is read. ID splits a
 * name into symbol, atomic number, mass and mass number, going to the isotope table in the
 * installation folder when the name carries a mass number, while is_element_name accepts a word
 * only as a whole. ENVVAR stores the folder from the environment in the Vlkcom object, and
 * install_file builds its paths from that stored value, so ENVVAR has to run first unless a test
 * sets the path itself. The last test covers user-supplied file names, which are resolved against
 * the file system instead.
 */
#include "elements/element_names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "elements/installation.h"
#include "platform/paths.h"
#include "platform/run_stop.h"
#include "support/fake_platform.h"
#include "support/scratch_dir.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

// One call of ID with its expected results. The symbol is padded with blanks to two characters, z
// is -1 for a name that is not recognised and 0 for the neutron, and a tolerance of 0 demands the
// exact mass.
struct IdCase {
    std::string name;
    std::string renamed;  // the name after the call
    std::string symbol;
    int z;
    int a;
    float mass;
    float tolerance;
};

TEST(ID, NamesElementsIsotopesAndTheNeutron) {
    Vlkcom v;
    v.installation.install_path = std::string(VLK_SOURCE_DIR) + "/data";
    // The spellings "Si", "SI" and "si" are accepted but "sI" is not. "NN" yields the symbol "N "
    // just as nitrogen does, so only z = 0 tells the neutron apart.
    const IdCase cases[] = {
        {"Si", "Si", "Si", 14, 28, 28.0855f, 0},
        {"SI", "SI", "SI", 14, 28, 28.0855f, 0},
        {"si", "si", "si", 14, 28, 28.0855f, 0},
        {"sI", "sI", "sI", -1, 0, 0.0f, 0},
        {"H", "H", "H ", 1, 1, 1.008f, 0},
        {"Au", "Au", "Au", 79, 197, 196.97f, 0},
        {"U", "U", "U ", 92, 238, 238.03f, 0},
        // Isotopes take their mass from the shipped table (AME2020).
        {"d", "2H", "H ", 1, 2, 2.014102f, 2e-6f},
        {"D", "2H", "H ", 1, 2, 2.014102f, 2e-6f},
        {"t", "3H", "H ", 1, 3, 3.016049f, 2e-6f},
        {"1H", "1H", "H ", 1, 1, 1.007825f, 2e-6f},
        {"15N", "15N", "N ", 7, 15, 15.000109f, 2e-6f},
        {"29Si", "29Si", "Si", 14, 29, 28.976495f, 2e-6f},
        {"197Au", "197Au", "Au", 79, 197, 196.966570f, 2e-5f},
        // An isotope the table does not list gets its mass number as mass.
        {"14C", "14C", "C ", 6, 14, 14.0f, 0},
        {"nn", "nn", "n ", 0, 1, 1.0f, 0},
        {"NN", "NN", "N ", 0, 1, 1.0f, 0},
        // Not recognised: digits after the symbol, digits only, blank, unknown symbols.
        {"C12", "C12", "C1", -1, 0, 0.0f, 0},
        {"12", "12", "  ", -1, 0, 0.0f, 0},
        {"", "", "  ", -1, 0, 0.0f, 0},
        {"Nx", "Nx", "Nx", -1, 0, 0.0f, 0},
        {"15Nx", "15Nx", "Nx", -1, 0, 0.0f, 0},
        {"0Si", "0Si", "Si", -1, 0, 0.0f, 0},  // mass number 0 is no isotope
    };
    for (const IdCase& c : cases) {
        // ID rewrites its name argument ("d" becomes "2H"), so it works on a copy and c.name stays
        // intact for the messages.
        std::string name = c.name;
        std::string symbol;
        // No case expects 99, so an output that ID leaves unset is caught, also for rejected
        // names, which must give -1, 0 and 0.
        int z = 99, a = 99;
        float mass = 99;
        ID(v, name, symbol, z, mass, a);
        EXPECT_EQ(name, c.renamed) << c.name;
        EXPECT_EQ(symbol, c.symbol) << c.name;
        EXPECT_EQ(z, c.z) << c.name;
        EXPECT_EQ(a, c.a) << c.name;
        EXPECT_NEAR(mass, c.mass, c.tolerance) << c.name;
    }
}

// ID reads only the symbol it splits off; a name taken from the input must be one as a
// whole, so that a formula such as HfO2 is never taken for hafnium.
TEST(IsElementName, TakesWholeNamesOnly) {
    Vlkcom v;
    v.installation.install_path = std::string(VLK_SOURCE_DIR) + "/data";
    // Trailing blanks are allowed, but leftover characters are not: "HfO2" begins with a valid
    // symbol and still has to be refused.
    const std::pair<const char*, bool> cases[] = {
        {"Si", true},    {"SI", true},     {"H", true},     {"Au  ", true},  {"15N", true},
        {"d", true},     {"T", true},      {"nn", true},    {"HfO2", false}, {"HfO3", false},
        {"SiO2", false}, {"Si2", false},   {"Hx", false},   {"15Nx", false}, {"C12", false},
        {"0Si", false},  {"12", false},    {"", false},     {"Silic", false},
    };
    for (const auto& [word, whole] : cases) EXPECT_EQ(is_element_name(v, word), whole) << word;
}

TEST(ID, PlainNamesNeverReadTheIsotopeFileButIsotopeNamesNeedIt) {
    Vlkcom v;
    // With a folder that does not exist, an attempt to read the table ends in RunStop, so the
    // plain "Si" getting through shows that no file was needed.
    v.installation.install_path = "/nonexistent/vlk-data";
    std::string name = "Si", symbol;
    int z = 0, a = 0;
    float mass = 0;
    ID(v, name, symbol, z, mass, a);
    EXPECT_EQ(z, 14);
    name = "28Si";
    try {
        ID(v, name, symbol, z, mass, a);
        // FAIL() returns from the test instead of throwing, so the handler below cannot swallow
        // it.
        FAIL();
    } catch (const RunStop& stop) {
        EXPECT_EQ(std::string(stop.what()),
                  " Can't find RIDODA.DAT. Is it in the right directory? Is the path OK?\n The installation folder is "
                  "named by the environment variable DAVEZEV, which holds \"/nonexistent/vlk-data\" (no such folder).");
    }
}

// The environment belongs to the whole process, so each variable is removed before the next step.
// The upper-case name is tried first, then the lower-case one, then neither.
TEST(ENVVAR, ReadsTheInstallationFolderAndRefusesOverlongValues) {
    Vlkcom v;
    ::setenv("DAVEZEV", "/opt/vlk data/", 1);
    ENVVAR(v);
    EXPECT_EQ(v.installation.install_path, "/opt/vlk data/");
    EXPECT_EQ(install_file(v, "ridoda.dat"), fs::path("/opt/vlk data/ridoda.dat"));
    ::unsetenv("DAVEZEV");
    ::setenv("davezev", "/lower/case", 1);
    ENVVAR(v);
    EXPECT_EQ(v.installation.install_path, "/lower/case");
    ::unsetenv("davezev");
    ENVVAR(v);
    // With neither variable set, ENVVAR clears the path left by the previous call instead of
    // keeping "/lower/case".
    EXPECT_EQ(v.installation.install_path, "");
    // An empty folder gives the bare file name, which is relative to the working directory.
    EXPECT_EQ(install_file(v, "pscoef.dat"), fs::path("pscoef.dat"));
    ::setenv("DAVEZEV", std::string(201, 'x').c_str(), 1);
    EXPECT_THROW(ENVVAR(v), RunStop);
    ::unsetenv("DAVEZEV");
}

TEST(ResolveInputFile, TakesBackslashesAndFallsBackToLowerCase) {
    const testing::ScratchDir scratch("resolve_input");
    const fs::path& dir = scratch.path();
    fs::create_directories(dir / "geo");
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the lookups.
    std::ofstream(dir / "geo" / "rbs165.geo") << "x\n";
    const std::string base = dir.string();
    EXPECT_EQ(resolve_input_file(base + "\\geo\\rbs165.geo"), dir / "geo" / "rbs165.geo");
    // Only the lower-case file exists, so the result must carry the name found on disk, not the
    // spelling asked for.
    EXPECT_EQ(resolve_input_file(base + "/geo/RBS165.GEO"), dir / "geo" / "rbs165.geo");
    // Nothing found: the name as written, for the caller's message.
    EXPECT_EQ(resolve_input_file(base + "/geo/Missing.geo"), dir / "geo" / "Missing.geo");
}

}  // namespace
}  // namespace vlk
