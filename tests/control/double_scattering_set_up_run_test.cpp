// What a "ds" line does beyond the sum itself. The calculation follows particles out through
// the surface the beam enters: on a transmission spectrum (IBM 60 120 through 100,000e15 of
// silicon it added 1,293 counts where no particle crosses the substrate) and on a reaction
// spectrum (a file of zeros, without a word) the line is said to be of no use, naming it.
// A summed spectrum holds the double scattering of its file channels below 0 keV (summed by 4
// at offset -100 keV the first summed channel with counts lost a quarter of its share, 51 of
// 1,947 counts); with the run's convolution off the double scattering is not folded with the
// detector resolution (it was, where the single scattering is not); the results file names
// the preset's settings and the factor; the progress line ends with the pass done.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ds_counts.h"
#include "support/example_run.h"
#include "support/file_lines.h"
#include "support/run_vlk.h"
#include "support/scratch_dir.h"

namespace vlk {
namespace {

using testing::counts_between;
using testing::ds_counts;

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

std::string zero_spectrum(int channels) {
    std::string zeros;
    for (int c = 0; c < channels; ++c) zeros += std::to_string(c) + " 0\n";
    return zeros;
}

// The rows of a result file after its heading line `heading`, each split into numbers.
std::vector<std::vector<double>> rows_after(const fs::path& file, const std::string& heading) {
    std::vector<std::vector<double>> rows;
    bool in = false;
    for (const std::string& line : testing::read_lines(file)) {
        if (!in) {
            in = line.find(heading) != std::string::npos;
            continue;
        }
        std::istringstream words(line);
        std::vector<double> row;
        for (double x; words >> x;) row.push_back(x);
        if (!row.empty()) rows.push_back(row);
    }
    return rows;
}

// A self-supporting silicon foil seen in transmission (IBM 60 120, exit 60 degrees), once with
// "ds normal" and once without: the line is named as not used, no double-scattering file is
// written and the two simulated spectra are the same.
TEST(DoubleScatteringSetUp, TransmissionSpectrumAddsNothingAndSaysWhy) {
    ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
    const testing::ScratchDir scratch("ds_transmission");
    const fs::path& dir = scratch.path();
    write(dir / "s.str", "1 100000\n1\nSi\n0 0\n0 0\n");
    write(dir / "vlk.prf", "1\n1000 1\n");
    write(dir / "z.dat", zero_spectrum(1024));
    const std::string header = "12\n100 1024\n4He 4He\n2000\n15\nIBM\n60 120\n1\n2 0\n";
    write(dir / "t.geo", header + "ds normal 2\n");
    write(dir / "u.geo", header);
    write(dir / "s.spc", "z.dat 1.602 t s\nz.dat 1.602 u\n");
    const auto r = testing::run_vlk(dir, {"s", "0", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("line 10 of geometry file t.geo (\"ds normal 2\") is not used: the spectrum is measured "
                            "in transmission"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("Calculating double scattering"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir / "sd0101.dat"));
    const auto with_line = rows_after(dir / "sf0101.dat", "channel data fit");
    const auto without = rows_after(dir / "sf0102.dat", "channel data fit");
    ASSERT_EQ(with_line.size(), 1024u);
    EXPECT_EQ(with_line, without);
    double total = 0;
    for (const auto& row : with_line) total += row.at(2);
    EXPECT_GT(total, 100.0);  // the foil's single scattering is there
    // Neither the calculation nor its factor is reported.
    for (const std::string& line : testing::read_lines(dir / "s01.res")) {
        EXPECT_EQ(line.find("ouble scattering"), std::string::npos) << line;
    }
}

// The reaction example and the resonance-scan example with "ds normal": the line is named,
// the double-scattering file holds the spectrum's channels (or scan points), all zero, and the
// run goes on.
TEST(DoubleScatteringSetUp, ReactionAndScanSpectraSayTheyHaveNone) {
    struct Case {
        const char* folder;
        const char* batch;
        const char* geometry;
        int line;               // of the appended "ds normal"
        const char* ds_file;
        std::size_t channels;
    };
    const Case cases[] = {{"nra", "lif", "nra160.geo", 14, "lifd0101.dat", 2048},
                          {"nrp", "al27pg", "nrp.geo", 11, "al2d0101.dat", 61}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const testing::ExampleFolder example(c.folder);
        std::ofstream(example.path() / c.geometry, std::ios::app) << "ds normal\n";
        const auto r = example.run({c.batch, "0", "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("line " + std::to_string(c.line) + " of geometry file " + c.geometry +
                                " (\"ds normal\") is not used: double scattering is computed for backscattering "
                                "(RBS, EBS) and recoil (ERDA) spectra, not for nuclear reaction spectra (NRA, NDP) or "
                                "resonance scans"),
                  std::string::npos)
            << r.output;
        const std::vector<double> counts = ds_counts(example.path() / c.ds_file);
        ASSERT_EQ(counts.size(), c.channels);
        for (double y : counts) ASSERT_EQ(y, 0.0);
    }
}

// Sum of |y(i + 1) - y(i)| over channels lo..hi: small for a spectrum folded with the
// detector resolution, large for the spiky sum of paths.
double variation(const std::vector<double>& y, std::size_t lo, std::size_t hi) {
    double s = 0;
    for (std::size_t i = lo; i < hi; ++i) s += std::fabs(y[i + 1] - y[i]);
    return s;
}

// 100e15 at/cm2 of gold on 100,000e15 of silicon (the summation ends early in it, at 59 % of
// its progress figures), 2 MeV 4He, IBM 0 165, 2 keV per channel from -100 keV:
// the spectrum (a), the same summed by 4 (b) and with a detector of no width (c); then (a) in a
// run with the convolution off.
TEST(DoubleScatteringSetUp, SummedChannelsUnfoldedRunAndReport) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "runs in the optimised build (four double-scattering calculations)";
#endif
    ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
    const testing::ScratchDir scratch("ds_set_up");
    const fs::path on = scratch.path() / "on", off = scratch.path() / "off";
    fs::create_directories(on);
    fs::create_directories(off);
    for (const fs::path& dir : {on, off}) {
        write(dir / "s.str", "1 100000\n2\nAu\n0 0\n0 0\nSi\n0 0\nS\n");
        write(dir / "vlk.prf", "2\n100 1 0\n100000 0 1\n");
        write(dir / "z.dat", zero_spectrum(1024));
        write(dir / "a.geo", "12\n100 1024\n4He 4He\n2000\n15\nIBM\n0 165\n1\n2 -100\nds normal\n");
    }
    write(on / "b.geo", "12 256\n25 256\n4He 4He\n2000\n15\nIBM\n0 165\n1\n2 -100\nds normal\n");
    write(on / "c.geo", "12\n100 1024\n4He 4He\n2000\n0\nIBM\n0 165\n1\n2 -100\nds normal\n");
    write(on / "s.spc", "z.dat 1.602 a s\nz.dat 1.602 b\nz.dat 1.602 c\n");
    write(off / "s.spc", "z.dat 1.602 a s\n");
    const auto r = testing::run_vlk(on, {"s", "0", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    const auto r_off = testing::run_vlk(off, {"s", "0", "0", "0", "0", "0", "0"});
    ASSERT_EQ(r_off.status, 0) << r_off.output;

    // The summed spectrum's double scattering is its file channels summed by hand (summed
    // channel 1 leaves out file channel 1, the real time), and the simulated summed spectrum
    // is its elements plus that background in every channel, those holding file channels
    // below 0 keV included.
    const std::vector<double> file = ds_counts(on / "sd0101.dat"), summed = ds_counts(on / "sd0102.dat");
    ASSERT_EQ(file.size(), 1024u);
    ASSERT_EQ(summed.size(), 256u);
    for (std::size_t x = 0; x < summed.size(); ++x) {
        double by_hand = 0;
        for (std::size_t m = x == 0 ? 1 : 0; m < 4; ++m) by_hand += file[4 * x + m];
        EXPECT_NEAR(summed[x], by_hand, 1e-4 * by_hand + 1e-6) << "summed channel " << x + 1;
    }
    const auto fit = rows_after(on / "sf0102.dat", "channel data fit");
    const auto parts = rows_after(on / "sx0102.dat", "channel elements... background");
    ASSERT_GE(parts.size(), 256u);  // and the line of sums
    ASSERT_EQ(fit.size(), 256u);
    double background = 0;
    for (std::size_t x = 0; x < 256; ++x) {
        const std::vector<double>& p = parts[x];
        ASSERT_EQ(p.size(), 4u);  // channel, Au, Si, background
        const double sum = p[1] + p[2] + p[3];
        background += p[3];
        EXPECT_NEAR(fit[x].at(2), sum, 1e-4 * sum + 1e-3) << "summed channel " << x + 1;
    }
    EXPECT_GT(background, 1000.0);

    // With the convolution off the double scattering keeps the sharp structure of the sum of
    // paths, as with a detector of no width; folded, it varies from channel to channel more
    // than ten times less. The counts per range stay those of the unfolded sum.
    const std::vector<double> folded = ds_counts(on / "sd0101.dat"), sharp = ds_counts(on / "sd0103.dat"),
                              unfolded = ds_counts(off / "sd0101.dat");
    ASSERT_EQ(unfolded.size(), 1024u);
    const std::size_t lo = 100, hi = 1000;  // 100 .. 1900 keV
    EXPECT_NEAR(variation(unfolded, lo, hi) / variation(sharp, lo, hi), 1.0, 0.1);
    EXPECT_LT(10.0 * variation(folded, lo, hi), variation(sharp, lo, hi));
    auto range = [](const std::vector<double>& y, std::size_t a, std::size_t b) {
        double s = 0;
        for (std::size_t i = a; i < b; ++i) s += y[i];
        return s;
    };
    // 100-200, 200-400, 400-800, 800-1200 and 1200-1900 keV.
    const std::size_t ranges[][2] = {{100, 150}, {150, 250}, {250, 450}, {450, 650}, {650, 1000}};
    for (const auto& [a, b] : ranges) {
        EXPECT_NEAR(range(unfolded, a, b) / range(sharp, a, b), 1.0, 0.02) << "channels from " << a + 1;
    }

    // The results file names the preset's settings and the factor.
    const std::vector<std::string> res = testing::read_lines(on / "s01.res");
    auto count = [&](const std::string& text) {
        int n = 0;
        for (const std::string& line : res) n += line.find(text) != std::string::npos;
        return n;
    };
    EXPECT_EQ(count("Double scattering calculated: normal"), 3);
    EXPECT_EQ(count("Double scattering settings:  500 directions,  20.0 scattering angle cutoff,  2.00 path "
                    "cutoff,"),
              3);
    // "normal" gives up 0.03 of the weight, but the calculation leaves out at most 0.01 of the
    // directions' and 0.001 of the pairs'.
    EXPECT_EQ(count("at most  0.100E-01 of the directions' and  0.100E-02 of the pairs' weight left out"), 3);
    EXPECT_EQ(count("rejection"), 0);
    EXPECT_EQ(count("Scaling factor for double scattering 0.10000E+01"), 3);

    // Every progress line ends with the pass done.
    std::istringstream console(r.output);
    int lines = 0;
    for (std::string line; std::getline(console, line);) {
        if (line.find("Calculating double scattering") == std::string::npos) continue;
        ++lines;
        const std::size_t end = line.rfind("% done");
        ASSERT_NE(end, std::string::npos) << line;
        const std::size_t start = line.rfind(' ', end - 1);
        EXPECT_GE(std::stod(line.substr(start + 1, end - start - 1)), 100.0) << line;
    }
    EXPECT_EQ(lines, 3);
}

}  // namespace
}  // namespace vlk
