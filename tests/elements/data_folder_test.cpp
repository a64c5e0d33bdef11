// The shipped installation folder data/, read back with the plain layout of its files (the
// program's own readers have their own tests). Catches a regenerated file that lost an element,
// shifted a column or changed a number that the physics depends on.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vlk {
namespace {

// The trailing slash matters, because read_lines appends the bare file name directly to this
// string.
const std::string kDataDir = std::string(VLK_SOURCE_DIR) + "/data/";

// A file that cannot be opened is a non-fatal failure, since gtest's ASSERT macros need a void
// function; the caller then gets an empty vector, so its own line count check fails as well.
std::vector<std::string> read_lines(const std::string& name) {
    std::ifstream in(kDataDir + name);
    EXPECT_TRUE(in) << "cannot open " << kDataDir + name;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One element of "ridoda.dat": the integer of columns 1-5 and six 12-character fields of the
// abundance line and of the mass line.
struct IsotopeLines {
    // The atomic number is kept from both lines, so that a pair that slipped out of step shows as
    // a mismatch.
    int z_abun = 0;
    int z_mass = 0;
    std::array<double, 6> abun{};
    std::array<double, 6> mass{};
};

// Field i counts from 0 and starts at column offset 5 + 12 i, so i = 2 covers offsets 29 to 40.
// The decimal point is required because DATAIN reads a field without one with five implied
// decimals, while std::stod would take it as a whole number. A blank field makes std::stod throw.
double field(const std::string& line, int i) {
    const std::string text = line.substr(5 + 12 * static_cast<std::size_t>(i), 12);
    EXPECT_NE(text.find('.'), std::string::npos) << "field without a decimal point: " << line;
    return std::stod(text);
}

std::vector<IsotopeLines> read_ridoda() {
    const std::vector<std::string> lines = read_lines("ridoda.dat");
    std::vector<IsotopeLines> elements;
    // The bound i + 1 keeps an unpaired last line from being read past the end; the line count
    // check below reports it.
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        IsotopeLines e;
        e.z_abun = std::stoi(lines[i].substr(0, 5));
        e.z_mass = std::stoi(lines[i + 1].substr(0, 5));
        for (int k = 0; k < 6; ++k) {
            e.abun[static_cast<std::size_t>(k)] = field(lines[i], k);
            e.mass[static_cast<std::size_t>(k)] = field(lines[i + 1], k);
        }
        elements.push_back(e);
    }
    EXPECT_EQ(lines.size(), 184u);
    return elements;
}

// The table is parsed once, before the first test of the suite, and shared read-only through a
// static pointer until the last test has run.
class ShippedIsotopes : public ::testing::Test {
protected:
    static void SetUpTestSuite() { elements_ = new std::vector<IsotopeLines>(read_ridoda()); }
    static void TearDownTestSuite() { delete elements_; }
    // Finds an element by position, not by its stored number, so it relies on the file running
    // from Z = 1 upwards; at() throws if the entry is not there.
    static const IsotopeLines& element(int z) { return elements_->at(static_cast<std::size_t>(z - 1)); }
    static std::vector<IsotopeLines>* elements_;
};
std::vector<IsotopeLines>* ShippedIsotopes::elements_ = nullptr;

TEST_F(ShippedIsotopes, EveryElementHasItsTwoLines) {
    ASSERT_EQ(elements_->size(), 92u);
    const std::array<int, 8> no_natural_isotope = {43, 61, 84, 85, 86, 87, 88, 89};
    for (int z = 1; z <= 92; ++z) {
        const IsotopeLines& e = element(z);
        EXPECT_EQ(e.z_abun, z);
        EXPECT_EQ(e.z_mass, z);
        double sum = 0;
        for (std::size_t k = 0; k < 6; ++k) {
            sum += e.abun[k];
            // A mass is demanded only where there is abundance, as unused fields hold 0.
            if (e.abun[k] > 0) {
                EXPECT_GT(e.mass[k], 0.5) << "Z=" << z;
            }
        }
        bool none = false;
        for (int n : no_natural_isotope) none = none || n == z;
        EXPECT_NEAR(sum, none ? 0.0 : 1.0, 1e-3) << "Z=" << z;
    }
}

TEST_F(ShippedIsotopes, SiliconHasItsThreeIsotopesAndMeanMass) {
    const IsotopeLines& si = element(14);
    const std::array<double, 3> a = {28, 29, 30};
    const std::array<double, 3> abun = {0.922, 0.047, 0.031};
    double m = 0, sum = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(si.mass[k], a[k], 0.1);
        EXPECT_NEAR(si.abun[k], abun[k], 0.001);
        // The weighted sum is divided by the abundance sum below: a sum off by 0.001, which the
        // suite tolerates, would otherwise shift the mean by about 0.028, far beyond the 0.002
        // allowed.
        m += si.mass[k] * si.abun[k];
        sum += si.abun[k];
    }
    for (std::size_t k = 3; k < 6; ++k) EXPECT_EQ(si.abun[k], 0.0);
    EXPECT_NEAR(m / sum, 28.0855, 0.002);
}

TEST_F(ShippedIsotopes, GoldIsOneIsotope) {
    const IsotopeLines& au = element(79);
    EXPECT_EQ(au.abun[0], 1.0);
    EXPECT_NEAR(au.mass[0], 196.9666, 1e-4);
    for (std::size_t k = 1; k < 6; ++k) EXPECT_EQ(au.abun[k], 0.0);
}

// The third mass has to stay in the file despite its zero abundance, because ID takes the mass of
// "t" and "3H" from this table.
TEST_F(ShippedIsotopes, HydrogenListsTritiumWithoutAbundance) {
    const IsotopeLines& h = element(1);
    EXPECT_NEAR(h.mass[0], 1.007825, 1e-6);
    EXPECT_NEAR(h.mass[1], 2.014102, 1e-6);
    EXPECT_NEAR(h.mass[2], 3.016049, 1e-6);
    EXPECT_NEAR(h.abun[1], 0.000115, 1e-6);
    EXPECT_EQ(h.abun[2], 0.0);
}

// "pscoef.dat": element section (Z = 1..92), then coefficient section; calcium's atomic density
// is the one its mass density gives (1.54 g/cm3 x NA / 40.08 = 2.314e22/cm3).
TEST(ShippedStoppingCoefficients, SectionsInOrderAndCalciumDensity) {
    const std::vector<std::string> lines = read_lines("pscoef.dat");
    ASSERT_EQ(lines.size(), 184u);
    for (int z = 1; z <= 92; ++z) {
        std::istringstream element(lines[static_cast<std::size_t>(z - 1)]);
        // The coefficient section follows the 92 element lines: Z = 1 is at index 92 and Z = 92 at
        // index 183, the last one.
        std::istringstream coef(lines[static_cast<std::size_t>(92 + z - 1)]);
        int ze = 0, zc = 0;
        element >> ze;
        coef >> zc;
        EXPECT_EQ(ze, z);
        EXPECT_EQ(zc, z);
    }
    std::istringstream ca(lines[19]);
    std::array<double, 8> v{};
    // Index 0 is the atomic number, 3 the mass, 4 the mass density and 5 the atomic density in
    // units of 1e22/cm3, hence the division by 1e22 below.
    for (double& x : v) ca >> x;
    EXPECT_NEAR(v[5], 2.314, 1e-9);
    EXPECT_NEAR(v[4] * 6.02214076e23 / v[3] / 1e22, v[5], 0.002);
}

}  // namespace
}  // namespace vlk
