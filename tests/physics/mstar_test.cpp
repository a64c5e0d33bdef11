// MSTAR heavy-ion stopping against its helium database: the published value for carbon in
// silicon, the choice of phase and target group, the fall-backs of the modes, the errors,
// and the reading of damaged databases.
#include "physics/mstar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "toolbox/format.h"
#include "support/sample_setup.h"

namespace vlk {
namespace {

using testing::make_sample;

std::unique_ptr<Vlkcom> state() { return make_sample({.ngeom = 1, .nels = 1, .nelstot_final = 1, .nmols = 0}); }

TEST(MSTAR1, CarbonInSiliconAtHalfMeVPerNucleon) {
    auto v = state();
    char mode = 'b';
    std::string name;
    double s = 0;
    int ierr = -1;
    MSTAR1(*v, 14, mode, 6, 0.5, name, s, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(mode, 'd');  // condensed target with the target-group factor
    EXPECT_NEAR(s / 5.054, 1.0, 1e-3);
    EXPECT_EQ(name.substr(0, 7), "SILICON");
    EXPECT_EQ(name.size(), 80u);
}

// Helium ions get the database value itself at four times the specific energy: at a grid
// energy the spline goes through the tabulated value.
TEST(MSTAR1, HeliumIsTheDatabaseValue) {
    auto v = state();
    std::ifstream file(testing::kShippedData + "/msdbs1.d");
    auto in = FreeFormReader::from_text("msdbs1.d", std::string(std::istreambuf_iterator<char>(file), {}));
    MstarDatabase db;
    ASSERT_EQ(parse_mstar_database(*in, db), 0);
    const std::size_t t = static_cast<std::size_t>(std::find(db.id.begin(), db.id.end(), 79) - db.id.begin());
    ASSERT_LT(t, db.id.size());
    char mode = 'a';
    std::string name;
    double s = 0;
    int ierr = -1;
    for (std::size_t j : {3u, 40u, 100u}) {
        MSTAR1(*v, 79, mode, 2, db.energy[j] / 4.0, name, s, ierr);
        ASSERT_EQ(ierr, 0);
        EXPECT_NEAR(s, db.stopping[t][j], 1e-9 * db.stopping[t][j]);
    }
}

TEST(MSTAR1, ErrorsAndModeFallbacks) {
    auto v = state();
    std::string name;
    double s = 0;
    int ierr = 0;
    struct Case {
        int id;
        char mode;
        int z1;
        double e;
        int ierr;
        char final_mode;
    } cases[] = {
        {14, 'b', 1, 0.5, 2, 'd'},     // protons are not supported
        {14, 'b', 19, 0.5, 2, 'd'},    // nor ions above argon
        {14, 'x', 6, 0.5, 1, 'x'},     // an unknown mode letter
        {14, 'b', 6, 1e-6, 30, 'd'},   // below the database's energies
        {99, 'b', 6, 0.5, 0, 'c'},     // a target of no group (id 99): "d" relaxed to "c"
        {99, 'D', 6, 0.5, 4, 'd'},     // ... but not when "d" was asked for
        {19, 'b', 6, 0.5, 18, 'd'},    // potassium is not in the database
        {10, 'b', 6, 0.5, 0, 'h'},     // carbon in neon gas: the ion table
        {10, 'B', 12, 0.5, 0, 'g'},    // magnesium has no row in the ion table: gas formula
        {14, 'b', 6, 0.5, 0, 'd'},
    };
    for (const Case& c : cases) {
        char mode = c.mode;
        MSTAR1(*v, c.id, mode, c.z1, c.e, name, s, ierr);
        EXPECT_EQ(ierr, c.ierr) << c.id << " " << c.mode << " " << c.z1;
        EXPECT_EQ(mode, c.final_mode) << c.id << " " << c.mode << " " << c.z1;
    }
}

// Titanium (Z = 22) lies in the group whose factor is 1: modes "c" and "d" agree; silicon's
// group factor is below 1 near 0.03 MeV/u.
TEST(MSKORV, TargetGroups) {
    double c = 0, d = 0;
    int ierr = -1;
    MSKORV('c', 6, 22, 0.5, c, ierr);
    MSKORV('d', 6, 22, 0.5, d, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(c, d);
    MSKORV('c', 6, 14, 0.03, c, ierr);
    MSKORV('d', 6, 14, 0.03, d, ierr);
    EXPECT_LT(d, c);
    MSKORV('d', 6, 62, 0.5, d, ierr);
    MSKORV('c', 6, 62, 0.5, c, ierr);
    EXPECT_EQ(ierr, 0);
    MSKORV('d', 6, 62, 0.5, d, ierr);
    EXPECT_EQ(ierr, 4);
    EXPECT_EQ(d, c);
    MSKORV('q', 6, 14, 0.5, d, ierr);
    EXPECT_EQ(ierr, 4);
    EXPECT_EQ(d, 0.0);
}

TEST(MSERF1, MatchesTheErrorFunction) {
    for (double d : {-6.0, -2.0, -0.5, 0.0, 0.3, 1.0, 4.9, 5.1}) EXPECT_NEAR(MSERF1(d), std::erf(d), 2e-7) << d;
}

TEST(parse_mstar_database, DamagedFilesAreRefused) {
    const std::string grid = "1.0\n2.0\n3.0\n4.0\n";
    struct Case {
        const char* what;
        std::string text;
        int ierr;
    } cases[] = {
        {"good", "# c\n" + grid + "  6 'CARBON'\n1.5\n2.5\n3.5\n4.5\n", 0},
        {"two numbers", grid + "6 'C'\n1.5 2.5\n2.5\n3.5\n4.5\n", 15},
        {"no decimal point", grid + "6 'C'\n1.5\n25\n3.5\n4.5\n", 15},
        {"short block", grid + "6 'C'\n1.5\n2.5\n3.5\n4.5\n7 'N'\n1.5\n2.5\n3.5\n", 15},
        {"three points", "1.0\n2.0\n3.0\n6 'C'\n1.5\n2.5\n3.5\n", 15},
        {"no target", grid, 15},
        {"energies not increasing", "1.0\n3.0\n2.0\n4.0\n6 'C'\n1.5\n2.5\n3.5\n4.5\n", 15},
        {"negative value", grid + "6 'C'\n1.5\n-2.5\n3.5\n4.5\n", 15},
        {"id 0", grid + "0 'C'\n1.5\n2.5\n3.5\n4.5\n", 15},
    };
    for (const Case& c : cases) {
        auto in = FreeFormReader::from_text("msdbs1.d", c.text);
        MstarDatabase db;
        EXPECT_EQ(parse_mstar_database(*in, db), c.ierr) << c.what;
    }
}

}  // namespace
}  // namespace vlk
