// BUFFERS and ISOTOPES: the sample's element table built from the shipped installation folder,
// the isotopes simulated with and without isotopic distributions, and "isotopes.dat".
#include "elements/element_table.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/sample_setup.h"
#include "platform/run_stop.h"
#include "control/spectrum_selection.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;
using testing::SampleCounts;
using testing::fake;
using testing::make_sample;

std::unique_ptr<Vlkcom> sample_with(const std::vector<std::string>& names, int ngeom = 2, bool full = true) {
    const int n = static_cast<int>(names.size());
    auto v = make_sample({.ngeom = ngeom, .nels = n, .nelstot_final = n, .nmols = 1}, full);
    for (int i = 1; i <= n; ++i) v->sample_element.el_name(i) = names[static_cast<std::size_t>(i - 1)];
    return v;
}

double mean_mass(const SampleElement& e, int i) {
    double m = 0;
    for (int k = 1; k <= e.nisot(i); ++k) m += static_cast<double>(e.MIST(i, k)) * e.ABUN(i, k);
    return m;
}

TEST(BUFFERS, ElementTableFromTheShippedFolder) {
    auto v = sample_with({"Si", "Au", "28Si", "2H", "U", "nn"}, 2);
    select_spectrum(*v, 1);
    v->stopping_set.mcoeff.fill(-1.0f);
    BUFFERS(*v);
    const SampleElement& e = v->sample_element;
    struct Expect {
        std::string symbol;
        int z;
        float m;
        bool flag_isotope;
    };
    const Expect expect[] = {
        {"Si", 14, 28.0855f, false}, {"Au", 79, 196.97f, false}, {"Si", 14, 27.976927f, true},
        {"H ", 1, 2.014102f, true},  {"U ", 92, 238.03f, false}, {"n ", 0, 1.0f, true},
    };
    for (int i = 1; i <= 6; ++i) {
        const Expect& x = expect[i - 1];
        EXPECT_EQ(e.el_symbol(i), x.symbol) << i;
        EXPECT_EQ(e.z2(i), x.z) << i;
        EXPECT_NEAR(e.m(i), x.m, 2e-5) << i;
        EXPECT_EQ(e.flag_isotope(i), x.flag_isotope) << i;
    }
    // DATAIN ran with each spectrum current, and the current spectrum is back.
    EXPECT_EQ(v->iong, 1);
    for (int g = 1; g <= 2; ++g) {
        EXPECT_FLOAT_EQ(v->stopping_set.mcoeff(g, 1, 1, 1), 2.178134f);  // Si, A1 of TRIM-88
        EXPECT_FLOAT_EQ(v->stopping_set.mcoeff(g, 2, 5, 1), 2.7588977f);  // U
        EXPECT_EQ(v->stopping_set.mcoeff(g, 2, 6, 1), 0.0f);              // the neutron
    }
    EXPECT_NEAR(e.ISMASS(2, 1), 196.9666f, 1e-4);
    EXPECT_EQ(v->installation.isotope_line(14), "Silicon");
    EXPECT_EQ(v->installation.isotope_line(92), "Uranium");
}

// Silicon with its three natural isotopes; gold, isotope names and, with the distribution
// off, every element as one isotope of its mass.
TEST(ISOTOPES, NaturalIsotopesOrOneMass) {
    auto v = sample_with({"Si", "Au", "28Si", "2H"});
    BUFFERS(*v);
    ISOTOPES(*v, true);
    const SampleElement& e = v->sample_element;
    ASSERT_EQ(e.nisot(1), 3);
    const std::array<float, 3> a = {28, 29, 30};
    const std::array<float, 3> abun = {0.922f, 0.047f, 0.031f};
    for (int k = 1; k <= 3; ++k) {
        EXPECT_NEAR(e.MIST(1, k), a[static_cast<std::size_t>(k - 1)], 0.1) << k;
        EXPECT_NEAR(e.ABUN(1, k), abun[static_cast<std::size_t>(k - 1)], 0.001) << k;
    }
    EXPECT_NEAR(e.ABUN(1, 1) + e.ABUN(1, 2) + e.ABUN(1, 3), 1.0f, 1e-6);
    EXPECT_NEAR(mean_mass(e, 1), 28.0855, 0.002);
    ASSERT_EQ(e.nisot(2), 1);
    EXPECT_NEAR(e.MIST(2, 1), 196.9666f, 1e-4);
    EXPECT_EQ(e.ABUN(2, 1), 1.0f);
    for (int i : {3, 4}) {
        EXPECT_EQ(e.nisot(i), 1);
        EXPECT_EQ(e.MIST(i, 1), e.m(i));
    }

    ISOTOPES(*v, false);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(e.nisot(i), 1);
        EXPECT_EQ(e.MIST(i, 1), e.m(i));
        EXPECT_EQ(e.ABUN(i, 1), 1.0f);
    }
    EXPECT_TRUE(fake(*v).console.empty());
}

// Isotopes of abundance 0 are skipped wherever they stand; the others keep their order and
// are renormalised.
TEST(ISOTOPES, SkipsIsotopesWithoutAbundanceAndRenormalises) {
    auto v = sample_with({"Xx"});
    SampleElement& e = v->sample_element;
    e.flag_isotope(1) = false;
    const std::array<float, 6> abun = {0.5f, 0.0f, 0.25f, 0.0f, 0.0f, 0.25f};
    for (int j = 1; j <= 6; ++j) {
        e.ISABUN(1, j) = abun[static_cast<std::size_t>(j - 1)] * 0.8f;  // summing to 0.8
        e.ISMASS(1, j) = static_cast<float>(100 + j);
    }
    ISOTOPES(*v, true);
    ASSERT_EQ(e.nisot(1), 3);
    const std::array<float, 3> mist = {101, 103, 106};
    const std::array<float, 3> fractions = {0.5f, 0.25f, 0.25f};
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(e.MIST(1, k), mist[static_cast<std::size_t>(k - 1)]);
        EXPECT_FLOAT_EQ(e.ABUN(1, k), fractions[static_cast<std::size_t>(k - 1)]);
    }
}

// Technetium has no natural isotope: with isotopic distributions it is simulated with its mean
// mass, and the user is told.
TEST(ISOTOPES, ElementWithoutNaturalIsotopesKeepsItsMeanMass) {
    auto v = sample_with({"Tc"});
    BUFFERS(*v);
    ISOTOPES(*v, true);
    const SampleElement& e = v->sample_element;
    ASSERT_EQ(e.nisot(1), 1);
    EXPECT_EQ(e.MIST(1, 1), 98.906f);
    EXPECT_EQ(e.ABUN(1, 1), 1.0f);
    EXPECT_EQ(fake(*v).console,
              " Element Tc has no natural isotopes: it is simulated with its mean mass 98.906\n");
}

TEST(BUFFERS, UnknownElementNameStopsTheRun) {
    auto v = sample_with({"Si", "Xx"});
    try {
        BUFFERS(*v);
        FAIL();
    } catch (const RunStop& stop) {
        EXPECT_STREQ(stop.what(), "Element Xx in the structure file is not an element or isotope");
    }
}

// During the sizing pre-scan (first allocation block only) the names are resolved and no
// element data is loaded yet.
TEST(BUFFERS, DuringTheSizingPreScanOnlyNamesAreResolved) {
    auto v = sample_with({"Si", "15N"}, 1, false);
    BUFFERS(*v);
    EXPECT_EQ(v->sample_element.z2(2), 7);
    EXPECT_TRUE(v->sample_element.flag_isotope(2));
    EXPECT_EQ(v->sample_element.ISABUN(1, 1), 0.0f);
}

// "isotopes.dat" with CR LF line ends: entries are cut at a tab and after 13 characters.
TEST(BUFFERS, IsotopeLinesCutAtATabAndAfterThirteenCharacters) {
    auto v = sample_with({"H"});
    v->installation.install_path = std::string(VLK_TEST_DATA) + "/install_crlf";
    BUFFERS(*v);
    EXPECT_EQ(v->installation.isotope_line(1), "Hydr");
    EXPECT_EQ(v->installation.isotope_line(2), "Heliumhelium-");
    EXPECT_EQ(v->installation.isotope_line(3), "Lithium");
    EXPECT_EQ(v->installation.isotope_line(92), "Uranium");
}

TEST(BUFFERS, MissingOrShortIsotopeFileStopsTheRun) {
    const testing::ScratchDir scratch("isotopes_dat");
    const fs::path& dir = scratch.path();
    auto v = sample_with({"Si"});
    v->installation.install_path = dir.string();
    EXPECT_THROW(
        try { BUFFERS(*v); } catch (const RunStop& stop) {
            const std::string message = stop.what();
            EXPECT_EQ(message.substr(0, message.find('\n')), "File isotopes.dat does not exist");
            throw;
        },
        RunStop);
    EXPECT_FALSE(fs::exists(dir / "isotopes.dat"));
    {
        std::ofstream out(dir / "isotopes.dat");
        out << "header\n";
        for (int z = 1; z <= 91; ++z) out << "element " << z << "\n";
    }
    try {
        BUFFERS(*v);
        FAIL();
    } catch (const RunStop& stop) {
        EXPECT_EQ(std::string(stop.what()),
                  "Error reading " + (dir / "isotopes.dat").string() + ", line 93: end of file before the entry of element 92");
    }
}

}  // namespace
}  // namespace vlk
