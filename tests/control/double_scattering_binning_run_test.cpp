// The double-scattering background of 100e15 at/cm2 of gold on silicon (2 MeV 4He, IBM 0 165,
// 15 keV FWHM) is a property of the sample and the set-up, not of the channels it is shown
// in: one run holds the spectrum at 1, 2, 4 and 8 keV per channel, 2 keV per channel summed
// by 4 and 0.5 keV per channel summed by 4 (2 keV per summed channel). The counts of the
// double-scattering files over 40-100 keV and 100-2000 keV agree within 5 % (they fell by
// 58 % and 10 % from 1 to 8 keV per channel), and a summed spectrum is its file channels
// summed by hand (summed by 4 it held 0.76 % less from summed channel 2 on).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ds_counts.h"
#include "support/file_lines.h"
#include "support/run_vlk.h"
#include "support/scratch_dir.h"

namespace vlk {
namespace {

using testing::counts_between;
using testing::ds_counts;

namespace fs = std::filesystem;

struct Binning {
    const char* name;
    float gain;       // keV per channel of the data file
    int channels;     // of the data file
    int summed_by;    // 1: not summed
};

const Binning kBinnings[] = {
    {"k1", 1.0f, 2048, 1}, {"k2", 2.0f, 1024, 1}, {"k4", 4.0f, 512, 1},
    {"k8", 8.0f, 256, 1},  {"s2", 2.0f, 1024, 4}, {"s05", 0.5f, 4096, 4},
};
constexpr int kBinningCount = 6;

TEST(DoubleScatteringBinning, CountsFollowTheSampleNotTheChannels) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "runs in the optimised build (six double-scattering calculations)";
#endif
    ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
    const testing::ScratchDir scratch("ds_binning");
    const fs::path& dir = scratch.path();
    auto write = [&](const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; };
    write("ausi.str", "1 100000\n2\nAu\n0 0\n0 0\nSi\n0 0\nS\n");
    write("vlk.prf", "2\n100 1 0\n20000 0 1\n");
    std::string batch;
    for (int k = 0; k < kBinningCount; ++k) {
        const Binning& b = kBinnings[k];
        std::string zeros;
        for (int c = 0; c < b.channels; ++c) zeros += std::to_string(c) + " 0\n";
        write(std::string(b.name) + ".dat", zeros);
        const std::string format = b.summed_by == 1 ? "12" : "12 " + std::to_string(b.channels / b.summed_by);
        std::ostringstream gain;
        gain << b.gain;
        write(std::string(b.name) + ".geo", format + "\n100 " + std::to_string(b.channels) +
                                                "\n4He 4He\n2000\n15\nIBM\n0 165\n1\n" + gain.str() +
                                                " 0\nds normal\n");
        batch += std::string(b.name) + ".dat 1.0 " + b.name + (k == 0 ? " ausi\n" : "\n");
    }
    write("ausi.spc", batch);
    const auto r = testing::run_vlk(dir, {"ausi", "0", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;

    std::vector<double> counts[kBinningCount];
    for (int k = 0; k < kBinningCount; ++k) {
        counts[k] = ds_counts(dir / ("ausd010" + std::to_string(k + 1) + ".dat"));
        const Binning& b = kBinnings[k];
        ASSERT_EQ(counts[k].size(), static_cast<std::size_t>(b.channels / b.summed_by)) << b.name;
    }
    // 2 keV per channel, unsummed, is the reference.
    const double ref_low = counts_between(counts[1], 2.0, 40.0, 100.0);
    const double ref_high = counts_between(counts[1], 2.0, 100.0, 2000.0);
    ASSERT_GT(ref_low, 10.0);
    ASSERT_GT(ref_high, 10.0);
    for (int k = 0; k < kBinningCount; ++k) {
        const Binning& b = kBinnings[k];
        const double width = b.gain * static_cast<double>(b.summed_by);
        EXPECT_NEAR(counts_between(counts[k], width, 40.0, 100.0) / ref_low, 1.0, 0.05) << b.name;
        EXPECT_NEAR(counts_between(counts[k], width, 100.0, 2000.0) / ref_high, 1.0, 0.05) << b.name;
    }

    // Summed channel x holds file channels 4 (x - 1) + 1 .. 4 x; summed channel 1 leaves out
    // file channel 1, which holds the real time in layout 12.
    const std::vector<double>& file = counts[1];
    const std::vector<double>& summed = counts[4];
    double total_file = 0, total_summed = 0;
    for (std::size_t x = 0; x < summed.size(); ++x) {
        double by_hand = 0;
        for (std::size_t m = x == 0 ? 1 : 0; m < 4; ++m) by_hand += file[4 * x + m];
        total_file += by_hand;
        total_summed += summed[x];
        EXPECT_NEAR(summed[x], by_hand, 1e-3 * by_hand + 1e-6) << "summed channel " << x + 1;
    }
    EXPECT_NEAR(total_summed / total_file, 1.0, 1e-3);
    // 0.5 keV summed by 4 is 2 keV per channel again: the same counts from 42 keV on, within
    // what the set-up's tables change with the file's channels (their energy ranges carry a
    // margin of one file channel: below 42 keV, where the paths end, 2 %; above it, 1 %).
    // (Channel 21, 40-42 keV, differs by 1.1 % since the paths' exit energies no longer
    // round the least energy that gets out up at every slab: more paths end down there.)
    const double top = *std::max_element(file.begin(), file.end());
    for (std::size_t x = 21; x < file.size(); ++x)
        EXPECT_NEAR(counts[5][x], file[x], 1e-2 * file[x] + 1e-4 * top) << "channel " << x + 1;
}

// Every preset under a heavy film: 100e15 at/cm2 of gold on silicon at 2 keV per channel and
// 1e13 helium ions (1.602 uC), against the two-event integration of the double-scattering
// tests (tests/dscatt/two_event_integral.h: straight paths in the program's stopping, the
// same Andersen-screened Rutherford cross sections on both events, both angles of at least
// 20 degrees; steady within 1 % on a grid twice as fine): 550, 285, 155 and 38 counts over
// 100-200, 200-400, 400-800 and 800-1200 keV. Every preset lies within 10 % of it (each 17 to
// 30 % above it while the directions of a ring all lay near its middle and the cells were
// counted whole across the 20-degree cones; "normal" gave 86, 40, 23 and 11 while the
// weak-pair rejection dropped the silicon's own pairs and the silicon-to-gold pairs). An
// earlier integration without screening (755, 318, 160 and 39) put the presets 11 % under it
// over 100-200 keV. On silicon alone the presets agree within 1.5 % (100-200 keV: 292 against
// the integration's 281 on 20000e15 at/cm2): "normal" lies 1.2 % above "full" over 400-800
// keV with first-event slabs of its step (594e15 at/cm2) from the layer's top, 0.9 % with the
// layer cut into 33 slabs of equal thickness (606e15): the coarse first-event grid's own
// error, which the preset table of the keywords' page puts at +0.7 % to +6.4 %.
TEST(DoubleScatteringBinning, EveryPresetKeepsTheSubstrateUnderAHeavyFilm) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "runs in the optimised build (five double-scattering calculations of a thick substrate)";
#endif
    ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
    const char* presets[] = {"normal", "precise", "full"};
    const double ranges[4][2] = {{100, 200}, {200, 400}, {400, 800}, {800, 1200}};
    const double integration[4] = {550, 285, 155, 38};
    for (bool film : {true, false}) {
        SCOPED_TRACE(film ? "gold on silicon" : "silicon");
        const testing::ScratchDir scratch("ds_presets");
        const fs::path& dir = scratch.path();
        auto write = [&](const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; };
        write("s.str", film ? "1 100000\n2\nAu\n0 0\n0 0\nSi\n0 0\nS\n" : "1 100000\n1\nSi\n0 0\nS\n");
        write("vlk.prf", film ? "2\n100 1 0\n20000 0 1\n" : "1\n20000 1\n");
        std::string zeros, batch;
        for (int c = 0; c < 1024; ++c) zeros += std::to_string(c) + " 0\n";
        for (int k = 0; k < 3; ++k) {
            const std::string name = presets[k];
            write(name + ".dat", zeros);
            write(name + ".geo", "12\n100 1024\n4He 4He\n2000\n15\nIBM\n0 165\n1\n2 0\nds " + name + "\n");
            batch += name + ".dat 1.602 " + name + (k == 0 ? " s\n" : "\n");
        }
        write("s.spc", batch);
        const auto r = testing::run_vlk(dir, {"s", "0", "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        double full[4] = {};
        for (int k = 2; k >= 0; --k) {
            const std::vector<double> counts = ds_counts(dir / ("sd010" + std::to_string(k + 1) + ".dat"));
            ASSERT_EQ(counts.size(), 1024u);
            for (int q = 0; q < 4; ++q) {
                const double n = counts_between(counts, 2.0, ranges[q][0], ranges[q][1]);
                if (k == 2) full[q] = n;
                if (film) {
                    EXPECT_NEAR(n / integration[q], 1.0, 0.10) << presets[k] << " " << ranges[q][0];
                } else {
                    EXPECT_NEAR(n / full[q], 1.0, 0.015) << presets[k] << " " << ranges[q][0];
                }
            }
        }
        if (!film) {
            EXPECT_NEAR(full[0] / 281.0, 1.0, 0.08);
        }
    }
}

// One run of the simulation in a scratch folder: the structure and profile given, one
// spectrum of 1024 channels per geometry text (file names g1, g2, ...), 1e13 helium ions.
// Returns the double-scattering counts of each spectrum.
std::vector<std::vector<double>> run_spectra(const std::string& tag, const std::string& structure,
                                             const std::string& profile, const std::vector<std::string>& geometries) {
    ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
    const testing::ScratchDir scratch(tag);
    const fs::path& dir = scratch.path();
    auto write = [&](const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; };
    write("s.str", structure);
    write("vlk.prf", profile);
    std::string zeros, batch;
    for (int c = 0; c < 1024; ++c) zeros += std::to_string(c) + " 0\n";
    write("z.dat", zeros);
    for (std::size_t k = 0; k < geometries.size(); ++k) {
        const std::string name = "g" + std::to_string(k + 1);
        write(name + ".geo", geometries[k]);
        batch += "z.dat 1.602177 " + name + (k == 0 ? " s\n" : "\n");
    }
    write("s.spc", batch);
    const auto r = testing::run_vlk(dir, {"s", "0", "0", "1", "0", "0", "0"});
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<std::vector<double>> out;
    for (std::size_t k = 0; k < geometries.size(); ++k) {
        out.push_back(ds_counts(dir / ("sd010" + std::to_string(k + 1) + ".dat")));
        EXPECT_EQ(out.back().size(), 1024u) << k;
    }
    return out;
}

// The background moves smoothly with the set-up: 100e15 at/cm2 of gold on silicon, 2 MeV
// 4He, IBM 0 165. 1 keV of beam energy or 0.5 keV of offset moved the counts over 100-2000
// keV by -2.6 % and -3.0 % ("full"; "normal" 2.1 % between offsets of 2.5 and 3.3 keV):
// the directions of the ring above the middle one of the reshaped grid crossed the surface
// plane as the middle ring's width moved. Counted over the same energies they now move by
// less than 0.5 %, and 1e15 at/cm2 more gold by less than 1 % (the steps from 98e15 to
// 102e15 are 0.6 % to 0.8 %).
TEST(DoubleScatteringBinning, SmallChangesOfBeamOffsetOrFilmMoveTheBackgroundLittle) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "runs in the optimised build (seven double-scattering calculations)";
#endif
    const std::string structure = "1 100000\n2\nAu\n0 0\n0 0\nSi\n0 0\nS\n";
    auto geometry = [](const std::string& energy, const std::string& offset, const std::string& preset) {
        return "12\n100 1024\n4He 4He\n" + energy + "\n15\nIBM\n0 165\n1\n2 " + offset + "\nds " + preset + "\n";
    };
    const auto films = run_spectra("ds_smooth", structure, "2\n100 1 0\n20000 0 1\n",
                                   {geometry("2000", "0", "full"), geometry("1999", "0", "full"),
                                    geometry("2000", "0.5", "full"), geometry("2000", "2.5", "normal"),
                                    geometry("2000", "3.3", "normal")});
    const auto thicker = run_spectra("ds_smooth_film", structure, "2\n101 1 0\n20000 0 1\n", {geometry("2000", "0", "full")});
    ASSERT_EQ(films.size(), 5u);
    ASSERT_EQ(thicker.size(), 1u);
    const double offsets[5] = {0.0, 0.0, 0.5, 2.5, 3.3};
    double n[5];
    for (int k = 0; k < 5; ++k) n[k] = counts_between(films[static_cast<std::size_t>(k)], 2.0, 100.0 - offsets[k], 2000.0 - offsets[k]);
    ASSERT_GT(n[0], 500.0);
    EXPECT_NEAR(n[1] / n[0], 1.0, 0.005) << "1 keV less beam energy";
    EXPECT_NEAR(n[2] / n[0], 1.0, 0.005) << "0.5 keV of offset";
    EXPECT_NEAR(n[4] / n[3], 1.0, 0.005) << "normal, offset 2.5 and 3.3 keV";
    // More gold, more background, by about as much as the film grows.
    const double film = counts_between(thicker[0], 2.0, 100.0, 2000.0) / n[0];
    EXPECT_GT(film, 1.0);
    EXPECT_LT(film, 1.01);
}

// "normal" keeps the pairs that carry the counts under a thick heavy film: 2000e15 at/cm2 of
// gold on silicon at 3 MeV (it gave 0.33 to 0.44 of "full": the silicon-then-gold pairs,
// most of the background there, weigh 1 % of the pairs' weight), and 990e15 at/cm2 of
// platinum on 1000e15 of SiO2 on silicon at 2 MeV and 120 degrees (0.79 at 200-400 keV: a
// film cut into two slabs of the coarser grid). Within 15 % of "full" in every range.
TEST(DoubleScatteringBinning, NormalFollowsFullUnderAThickHeavyFilm) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "runs in the optimised build (four double-scattering calculations)";
#endif
    const double ranges[5][2] = {{100, 200}, {200, 400}, {400, 800}, {800, 1200}, {1200, 1400}};
    const struct {
        const char* name;
        std::string structure, profile, energy, angles;
    } cases[] = {
        {"gold", "1 100000\n2\nAu\n0 0\n0 0\nSi\n0 0\nS\n", "2\n2000 1 0\n100000 0 1\n", "3000", "0 165"},
        {"platinum", "1 100000\n3\nPt\n0 0\n0 0\nSiO2\n0 0\n0 0\nSi\n0 0\nS\n",
         "3\n990 1 0 0\n1000 0 1 0\n100000 0 0 1\n", "2000", "0 120"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> geometries;
        for (const char* preset : {"normal", "full"})
            geometries.push_back("12\n100 1024\n4He 4He\n" + c.energy + "\n15\nIBM\n" + c.angles + "\n1\n2 0\nds " +
                                 preset + "\n");
        const auto counts = run_spectra(std::string("ds_thick_") + c.name, c.structure, c.profile, geometries);
        ASSERT_EQ(counts.size(), 2u);
        for (const auto& r : ranges) {
            const double normal = counts_between(counts[0], 2.0, r[0], r[1]);
            const double full = counts_between(counts[1], 2.0, r[0], r[1]);
            ASSERT_GT(full, 50.0) << r[0];
            EXPECT_NEAR(normal / full, 1.0, 0.15) << r[0] << "-" << r[1] << " keV";
        }
    }
}

}  // namespace
}  // namespace vlk
