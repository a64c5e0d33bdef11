// Whole runs of the reaction examples with an absorber foil in front of the detector, the
// set-up of every 7Li(p,a) measurement (the foil stops the backscattered protons). A foil moves
// the products of every depth down by what it takes from them and loses none: the spectrum
// behind a thin foil is the one without it moved by the foil's stopping times its thickness,
// and behind a thick absorber every count still arrives, in a spectrum that the foil
// stretches (slower products lose more) with nothing left below it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/example_run.h"

namespace vlk {
namespace reaction_foil_run {

namespace fs = std::filesystem;

double total(const std::vector<double>& counts) {
    double s = 0;
    for (double c : counts) s += c;
    return s;
}

// Mean channel of the counts (channel c at index c - 1).
double centroid(const std::vector<double>& counts) {
    double s = 0, m = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        s += counts[i];
        m += counts[i] * static_cast<double>(i + 1);
    }
    return m / s;
}

// The counts more than `below` channels under the lowest channel that holds a hundredth of
// the highest one: a pedestal reaching down to the first channels, where products that left
// the sample below some energy were piled, shows here.
double counts_under_the_spectrum(const std::vector<double>& counts, int below) {
    const double peak = *std::max_element(counts.begin(), counts.end());
    std::size_t low = 0;
    while (low < counts.size() && counts[low] < 0.01 * peak) ++low;
    double s = 0;
    for (std::size_t i = 0; i + static_cast<std::size_t>(below) < low; ++i) s += counts[i];
    return s;
}

void append(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::app) << text; }

// The simulated spectrum of the nra example (2000 keV protons, 7Li(p,a0) at 160 degrees, 5 keV
// per channel) on a film of 8000e15 at/cm2 of 7Li 0.5 F 0.5 on Si, behind the given foil lines
// (none for ""). The film's alphas leave it from about 7580 keV down to 7400 keV.
std::vector<double> thick_lif_behind(const std::string& foil) {
    const testing::ExampleFolder example("nra");
    std::ofstream(example.path() / "vlk.prf") << "2\n8000 0.5 0.5 0\n50000 0 0 1\n";
    append(example.path() / "nra160.geo", foil);
    const testing::RunResult r = example.run({"lif", "0", "0", "1", "0", "0", "0"});
    EXPECT_EQ(r.status, 0) << r.output;
    return testing::simulated_counts(example.path() / "liff0101.dat");
}

TEST(ReactionBehindFoil, NraProductsOfEveryDepthArriveShiftedByTheFoilsLoss) {
    const std::vector<double> bare = thick_lif_behind("");
    const double n = total(bare);
    ASSERT_GT(n, 9000.0);  // 9571.6: the thick-target yield of the film
    struct Case {
        const char* foil;
        double shift_kev;  // the expected move of the centroid; 0: not checked
    };
    // 100e15 Al: the stopping of 7.5 MeV alphas in aluminium is 20.7 eV/(1e15 at/cm2)
    // (ICRU 49, within a few per cent of the Bethe formula with I = 166 eV), 2.07 keV in all.
    // 400000e15 of Mylar (42 um) leaves the alphas about 2.7 MeV.
    for (const Case& c : {Case{"foil 100\nAl 1\n", 2.07}, Case{"foil 1000\nAl 1\n", 20.7},
                          Case{"foil 400000\nC 10 H 8 O 4\n", 0.0}}) {
        SCOPED_TRACE(c.foil);
        const std::vector<double> behind = thick_lif_behind(c.foil);
        ASSERT_EQ(behind.size(), bare.size());
        EXPECT_NEAR(total(behind), n, 1e-4 * n);
        EXPECT_LT(counts_under_the_spectrum(behind, 6), 1e-4 * n);
        if (c.shift_kev > 0) {
            EXPECT_NEAR((centroid(bare) - centroid(behind)) * 5.0, c.shift_kev, 0.05 * c.shift_kev);
        }
    }
}

// The neutron depth profiling example (10B markers in Si, the two alpha groups near 1.47 and
// 1.78 MeV summed into one spectrum) behind 100e15 at/cm2 of aluminium on both geometries.
TEST(ReactionBehindFoil, NdpAlphasOfEveryMarkerArrive) {
    std::vector<double> spectra[2];
    for (int k = 0; k < 2; ++k) {
        const testing::ExampleFolder example("ndp");
        if (k == 1)
            for (const char* geo : {"ndp_a0.geo", "ndp_a1.geo"}) append(example.path() / geo, "foil 100\nAl 1\n");
        const testing::RunResult r = example.run({"b10si", "0", "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        spectra[k] = testing::simulated_counts(example.path() / "b10f0101.dat");
    }
    const double n = total(spectra[0]);
    ASSERT_GT(n, 30000.0);
    EXPECT_NEAR(total(spectra[1]), n, 1e-4 * n);
    EXPECT_LT(counts_under_the_spectrum(spectra[1], 6), 1e-4 * n);
    // 1.2 to 1.8 MeV alphas lose 52 to 62 eV/(1e15 at/cm2) in aluminium (ICRU 49): some
    // 5.2 to 6.2 keV, about three channels of 2 keV.
    const double shift = (centroid(spectra[0]) - centroid(spectra[1])) * 2.0;
    EXPECT_GT(shift, 5.0);
    EXPECT_LT(shift, 6.5);
}

// Near the alphas' range the foil leaves them little, and every alpha that comes out counts:
// the example's 200e15 at/cm2 film gives alphas of about 7.58 MeV, whose range in Mylar lies
// near 518000e15 at/cm2. Behind 500000 and 510000e15 all of them come out, with a few hundred
// keV; behind 515000e15 those of the deeper part of the film stay in the foil. Nothing lies
// above the bare spectrum, which the foil only moves down: a foil that stopped every product
// once left a band of counts over every channel.
TEST(ReactionBehindFoil, NearTheRangeTheAlphasThatComeOutAreKept) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "runs in the optimised build (four whole runs)";
#endif
    auto behind = [](const std::string& foil) {
        const testing::ExampleFolder example("nra");
        append(example.path() / "nra160.geo", foil);
        const testing::RunResult r = example.run({"lif", "0", "0", "1", "0", "0", "0"});
        EXPECT_EQ(r.status, 0) << r.output;
        return testing::simulated_counts(example.path() / "liff0101.dat");
    };
    const std::vector<double> bare = behind("");
    const double n = total(bare);
    ASSERT_GT(n, 200.0);
    std::size_t lowest = 0;
    while (lowest < bare.size() && bare[lowest] < 1e-3 * n) ++lowest;
    struct Case {
        const char* thickness;
        double least, most;  // the share of the bare total
    };
    for (const Case& c : {Case{"500000", 0.9999, 1.0001}, Case{"510000", 0.9999, 1.0001}, Case{"515000", 0.9, 0.995}}) {
        SCOPED_TRACE(c.thickness);
        const std::vector<double> counts = behind(std::string("foil ") + c.thickness + "\nC 10 H 8 O 4\n");
        ASSERT_EQ(counts.size(), bare.size());
        EXPECT_GE(total(counts), c.least * n);
        EXPECT_LE(total(counts), c.most * n);
        double above = 0;
        for (std::size_t i = lowest; i < counts.size(); ++i) above += counts[i];
        EXPECT_EQ(above, 0.0);
    }
}

}  // namespace reaction_foil_run
}  // namespace vlk
