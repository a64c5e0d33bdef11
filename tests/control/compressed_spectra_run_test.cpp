// Spectra summed into wider channels on reading, against the same spectra on all their
// channels. The sample: 1200e15 at/cm2 of Si 0.40, N 0.48, H 0.12 on silicon, seen by 2000
// keV 4He backscattering at 165 degrees (1 keV per channel + 10 keV, and a second spectrum
// with a quadratic calibration term) and by recoil detection of its hydrogen with 2400 keV
// 4He behind a Mylar foil (1 keV per channel); 20 keV FWHM, 2048 channels each; and whole
// backscattering spectra spread three ways, on channels of 20 keV and with an offset of
// -100 keV. The "measured" spectra are vlk's own simulation of the sample on all channels.
// Summed by hand in groups of f, they are what vlk simulates on the summed channels,
// whichever way the summing is asked for (the command line's compression, the geometry
// file's wanted channel count): a summed spectrum is simulated on its file's channels and
// summed. (Each summed channel was once simulated half a channel of the file per extra
// channel summed too low, with a fitted offset 1.5 keV too high; then simulated on the
// summed channels, with edges up to 36 % too high, channels of 20 keV summed by 2 losing
// 13.7 % of the total, and the channel holding 0 keV 20 % too high.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/example_run.h"
#include "support/file_lines.h"
#include "support/run_vlk.h"
#include "support/scratch_dir.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

constexpr int kChannels = 2048;

struct SummedSpectrum {
    const char* name;  // data file <name>.dat, geometry file <name>.geo
    const char* charge;
    const char* windows;  // in channels of the data file
    int lo, hi;           // the same
    const char* body;     // lines 3 to 9 and the keyword section
    const char* calibration_printed;
};

const SummedSpectrum kSpectra[] = {
    {"rbs", "5", "300 1240", 300, 1240, "4He 4He\n2000\n20\nIBM\n0 165\n5\n1 10\n",
     "E =0.10000E+01 ch +0.10000E+02 keV"},
    {"erda", "0.6", "200 1000", 200, 1000,
     "4He 1H\n2400\n20\nG\n75 30 75\n5\n1 0\nfoil 115000\nC 10 H 8 O 4\n",
     "E =0.10000E+01 ch +0.00000E+00 keV"},
    {"rbsq", "5", "300 1240", 300, 1240, "4He 4He\n2000\n20\nIBM\n0 165\n5\n2e-5 0.95 15\n",
     "E =0.20000E-04 ch^2 +0.95000E+00 ch +0.15000E+02 keV"},
    // The whole spectrum, down to the particles that leave the sample with almost nothing:
    // the lowest channels and the total.
    {"rbsall", "5", "1 2048", 1, 2048, "4He 4He\n2000\n20\nIBM\n0 165\n5\n1 12\n",
     "E =0.10000E+01 ch +0.12000E+02 keV"},
    // The same with a detector sharper than a channel of the file (gamma-shaped straggling),
    // and with the detector resolution alone (no straggling): three ways of spreading.
    {"rbsgamma", "5", "1 2048", 1, 2048, "4He 4He\n2000\n0.5\nIBM\n0 165\n5\n1 14\n",
     "E =0.10000E+01 ch +0.14000E+02 keV"},
    {"rbsdet", "5", "1 2048", 1, 2048, "4He 4He\n2000\n20\nIBM\n0 165\n5\n1 16\nchu 0\n",
     "E =0.10000E+01 ch +0.16000E+02 keV"},
    // Channels of 20 keV, wider than the detector resolution, and channels below 0 keV.
    {"rbswide", "5", "1 2048", 1, 2048, "4He 4He\n2000\n15\nIBM\n0 165\n5\n20 0\n",
     "E =0.20000E+02 ch +0.00000E+00 keV"},
    {"rbsneg", "5", "1 2048", 1, 2048, "4He 4He\n2000\n15\nIBM\n0 165\n5\n2 -100\n",
     "E =0.20000E+01 ch -0.10000E+03 keV"},  // the sign of the term, read back on line 9
};
constexpr int kSpectraCount = 8;

// Simulated counts (third column) of a fit file, channel c at index c - 1.
std::vector<double> simulated_column(const fs::path& fit_file) {
    std::vector<double> counts;
    for (const std::string& line : testing::read_lines(fit_file)) {
        std::istringstream words(line);
        int channel = 0;
        double data = 0, fit = 0;
        if (words >> channel >> data >> fit) counts.push_back(fit);
    }
    return counts;
}

// The summed spectrum against the spectrum of all channels summed by hand: every summed
// channel whose file channels lie in the window lo .. hi and hold more than 50 counts within
// 1 %, and the total of a whole spectrum within 1e-4. (The lowest channels of a whole
// spectrum are those of the particles that leave the sample with almost nothing.) Layout 12
// holds the real time in file channel 1: summed channel 1 sums file channels 2 .. f, in the
// data and in the simulation.
void expect_sum_of_file_channels(const std::vector<double>& full, const std::vector<double>& summed, int f, int lo,
                                 int hi) {
    double by_hand = 0, total = 0;
    for (std::size_t x = 0; x < summed.size(); ++x) {
        double d = 0;
        for (int m = x == 0 ? 1 : 0; m < f; ++m) d += full[x * static_cast<std::size_t>(f) + static_cast<std::size_t>(m)];
        by_hand += d;
        total += summed[x];
        const int first = f * static_cast<int>(x) + 1;
        if (first >= lo && first + f - 1 <= hi && d > 50.0) {
            EXPECT_NEAR(summed[x] / d, 1.0, 1e-2) << "summed channel " << x + 1;
        }
    }
    if (lo == 1 && hi == static_cast<int>(full.size())) {
        EXPECT_NEAR(total / by_hand, 1.0, 1e-4);
    }
}

// A scratch folder holding the sample and its spectra.
struct SampleFolder {
    SampleFolder() { ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1); }

    void write(const std::string& name, const std::string& text) const { std::ofstream(dir() / name) << text; }

    // The three spectra of one sample, each geometry file with its format line.
    void write_sample(const std::vector<std::string>& format_lines) const {
        write("film.str", "1 100000\n3\nSi\n0 0\n0 0\nN\n0 0\n0 0\n1H\n0 0\n0 0\n");
        write("vlk.prf", "2\n1200 0.40 0.48 0.12\n50000 1 0 0\n");
        std::string batch;
        for (int k = 0; k < kSpectraCount; ++k) {
            const SummedSpectrum& s = kSpectra[k];
            write(std::string(s.name) + ".geo",
                  format_lines[static_cast<std::size_t>(k)] + "\n" + s.windows + "\n" + s.body);
            batch += std::string(s.name) + ".dat " + s.charge + " " + s.name + (k == 0 ? " film\n" : "\n");
        }
        write("film.spc", batch);
    }

    testing::RunResult run(const std::vector<std::string>& args) const { return testing::run_vlk(dir(), args); }
    const fs::path& dir() const { return scratch.path(); }

    testing::ScratchDir scratch{"compressed_spectra"};
};

class CompressedSpectra : public ::testing::Test {
protected:
    // The spectra of all channels, simulated once for the suite.
    static void SetUpTestSuite() {
        SampleFolder truth;
        truth.write_sample({"12", "12", "12", "12", "12", "12", "12", "12"});
        std::string zeros;
        for (int c = 0; c < kChannels; ++c) zeros += std::to_string(c) + " 0\n";
        for (const SummedSpectrum& s : kSpectra) truth.write(std::string(s.name) + ".dat", zeros);
        const auto r = truth.run({"film", "0", "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        for (int k = 0; k < kSpectraCount; ++k) {
            full_[k] = simulated_column(truth.dir() / ("filf010" + std::to_string(k + 1) + ".dat"));
            ASSERT_EQ(full_[k].size(), static_cast<std::size_t>(kChannels));
        }
    }

    // The spectra of all channels as the measured spectra.
    void SetUp() override {
        ASSERT_FALSE(full_[kSpectraCount - 1].empty()) << "no spectra of all channels";
        for (int k = 0; k < kSpectraCount; ++k) {
            std::ostringstream data;
            data.precision(9);
            for (int c = 0; c < kChannels; ++c) data << c << ' ' << full_[k][static_cast<std::size_t>(c)] << '\n';
            folder_.write(std::string(kSpectra[k].name) + ".dat", data.str());
        }
    }

    static inline std::vector<double> full_[kSpectraCount];
    SampleFolder folder_;
};

TEST_F(CompressedSpectra, SummedChannelsMatchTheSimulationOfTheSummedSpectrum) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "runs in the optimised build (three whole runs of eight spectra; the summing path runs "
                    "under the sanitizers in the test below)";
#endif
    struct Case {
        const char* compression;  // argument 3
        std::vector<std::string> format_lines;
        std::vector<int> factor;
    };
    // Argument 3 = 4, 3, 2 keeps at most 1024, 512, 256 channels; a wanted count on the
    // format line takes precedence.
    const Case cases[] = {
        {"4", {"12", "12", "12 256", "12", "12 256", "12", "12", "12 256"}, {2, 2, 8, 2, 8, 2, 2, 8}},
        {"3", {"12", "12", "12", "12 256", "12", "12 32", "12 128", "12"}, {4, 4, 4, 8, 4, 64, 16, 4}},
        {"2", {"12", "12", "12 1024", "12 32", "12 1024", "12 512", "12", "12 64"}, {8, 8, 2, 64, 2, 4, 8, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("compression ") + c.compression);
        folder_.write_sample(c.format_lines);
        const auto r = folder_.run({"film", "0", c.compression, "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        const std::vector<std::string> res = testing::read_lines(folder_.dir() / "fil01.res");
        for (int k = 0; k < kSpectraCount; ++k) {
            const SummedSpectrum& s = kSpectra[k];
            const int f = c.factor[static_cast<std::size_t>(k)];
            SCOPED_TRACE(std::string(s.name) + " summed by " + std::to_string(f));
            const std::vector<double> sim = simulated_column(folder_.dir() / ("filf010" + std::to_string(k + 1) + ".dat"));
            ASSERT_EQ(sim.size(), static_cast<std::size_t>(kChannels / f));
            expect_sum_of_file_channels(full_[k], sim, f, s.lo, s.hi);
            // The results file gives the calibration of the file's channels back.
            int printed = 0;
            for (const std::string& l : res) printed += l.rfind(s.calibration_printed, 0) == 0;
            EXPECT_EQ(printed, 1) << s.calibration_printed;
        }
    }
}

// A spectrum whose channel count is no multiple of the count wanted is summed by the
// smallest factor that brings it within that count, not cut to its first channels: 2000
// channels at most 1024 are summed by 2 into 1000 (they were cut to channels 1-1024, the
// signal above gone from the simulation and the fit); 2047 channels wanted as 256 are summed
// by 8 into 255, and the 7 channels above the last whole group are said.
TEST_F(CompressedSpectra, ChannelCountsThatAreNoMultipleAreSummedNotCut) {
    struct Case {
        const char* format_line;
        const char* compression;  // argument 3
        int channels;             // of the data file
        int f;
        std::string said;
    };
    const Case cases[] = {
        {"12", "4", 2000, 2, ""},
        {"12 256", "0", 2047, 8,
         "holds 2047 channels, summed by 8 into 255 channels: channels 2041 to 2047, above the last whole group "
         "of 8, are left out"},
    };
    const SummedSpectrum& s = kSpectra[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format_line);
        folder_.write_sample({c.format_line, "12", "12", "12", "12", "12", "12", "12"});
        folder_.write("one.spc", "rbs.dat 5 rbs film\n");
        std::ostringstream data;
        data.precision(9);
        for (int ch = 0; ch < c.channels; ++ch) data << ch << ' ' << full_[0][static_cast<std::size_t>(ch)] << '\n';
        folder_.write("rbs.dat", data.str());
        const auto r = folder_.run({"one", "0", c.compression, "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        const std::vector<double> sim = simulated_column(folder_.dir() / "onef0101.dat");
        ASSERT_EQ(sim.size(), static_cast<std::size_t>(c.channels / c.f));
        expect_sum_of_file_channels(full_[0], sim, c.f, s.lo, s.hi);
        if (!c.said.empty()) {
            EXPECT_NE(r.output.find(c.said), std::string::npos) << c.said << "\n" << r.output;
        }
        EXPECT_EQ(r.output.find("left out") == std::string::npos, c.said.empty()) << r.output;
    }
}

// The offset fitted on channels summed by 4, from 4 keV off, is the offset of the file's
// channels; it was 1.5 keV (1.5 channels of the file) too high.
TEST_F(CompressedSpectra, AnOffsetFittedOnSummedChannelsIsTheFilesOffset) {
    folder_.write_sample({"12", "12", "12", "12", "12", "12", "12", "12"});
    folder_.write("rbs.geo", std::string("12\n") + kSpectra[0].windows + "\n4He 4He\n2000\n20\nIBM\n0 165\n5\n1 14\n");
    folder_.write("fit.spc", "rbs.dat 5 rbs film\n");
    // Local search from the profile of the offset alone, compression digit 3 (512 channels).
    folder_.write("vlk.tcn",
          "2\n0 0.05\n1 25\n0 0\n0 0.25\n0 0.5\n"
          "0.9\n0.2 0.5\n15 10\n50000\n0.05 0.005\n10\n0.1\n1.0\n"
          "100\n20000\n20\n3\n1\n0\n0\n0\n2000\n0\n0\n0\n0\n0\n");
    const auto r = folder_.run({"fit", "6"});
    ASSERT_EQ(r.status, 0) << r.output;
    double gain = 0, offset = 0;
    for (const std::string& l : testing::read_lines(folder_.dir() / "fit01.res")) {
        if (l.rfind("E =", 0) != 0) continue;
        std::istringstream in(l.substr(3));
        std::string ch;
        in >> gain >> ch >> offset;
    }
    EXPECT_FLOAT_EQ(gain, 1.0);
    EXPECT_NEAR(offset, 10.0, 0.4);
}

// Reaction spectra summed on reading are the sums of their file channels too: the reaction
// example (7Li(p,alpha), 2048 channels summed by 8) and the neutron depth profiling example
// (two alpha lines, the second added into the first, 1024 channels summed by 4), each run
// on all its channels and summed by argument 3. Summed on their own channels, the NRA peak
// edge was 23 % too low by 2 and an NDP edge channel 218 % too high by 4.
TEST(SummedReactionSpectra, AreTheSumsOfTheirFileChannels) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "runs in the optimised build (four whole runs of reaction spectra)";
#endif
    struct Case {
        const char* folder;
        const char* batch;
        const char* fit_file;
        int f, lo, hi;  // summing factor of argument 3 = 2 (256 channels); the window
    };
    const Case cases[] = {{"nra", "lif", "liff0101.dat", 8, 1, 2048}, {"ndp", "b10si", "b10f0101.dat", 4, 650, 950}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const testing::ExampleFolder all(c.folder), summed(c.folder);
        for (const auto* run : {&all, &summed}) {
            const auto r = run->run({c.batch, "0", run == &all ? "0" : "2", "1", "0", "0", "0"});
            ASSERT_EQ(r.status, 0) << r.output;
        }
        const std::vector<double> full = testing::simulated_counts(all.path() / c.fit_file);
        const std::vector<double> sim = testing::simulated_counts(summed.path() / c.fit_file);
        ASSERT_EQ(sim.size() * static_cast<std::size_t>(c.f), full.size());
        expect_sum_of_file_channels(full, sim, c.f, c.lo, c.hi);
    }
}

}  // namespace
}  // namespace vlk
