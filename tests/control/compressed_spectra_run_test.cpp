// Spectra summed into wider channels on reading, against the same spectra on all their
// channels. The sample: 1200e15 at/cm2 of Si 0.40, N 0.48, H 0.12 on silicon, seen by 2000
// keV 4He backscattering at 165 degrees (1 keV per channel + 10 keV, and a second spectrum
// with a quadratic calibration term) and by recoil detection of its hydrogen with 2400 keV
// 4He behind a Mylar foil (1 keV per channel); 20 keV FWHM, 2048 channels each. The
// "measured" spectra are vlk's own simulation of the sample on all channels. Summed by hand
// in groups of f, they are what vlk simulates on the summed channels, whichever way the
// summing is asked for (the command line's compression, the geometry file's wanted channel
// count): what is left is the coarser synthesis, not a shift. (Each summed channel was
// simulated half a channel of the file per extra channel summed too low: summing by 4 gave
// figures of 0.3 and 0.02 here instead of 0.002 and 1e-4, and a fitted offset 1.5 keV too
// high.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
    bool backscattering;
};

const SummedSpectrum kSpectra[] = {
    {"rbs", "5", "300 1240", 300, 1240, "4He 4He\n2000\n20\nIBM\n0 165\n5\n1 10\n",
     "E =0.10000E+01 ch +0.10000E+02 keV", true},
    {"erda", "0.6", "200 1000", 200, 1000,
     "4He 1H\n2400\n20\nG\n75 30 75\n5\n1 0\nfoil 115000\nC 10 H 8 O 4\n",
     "E =0.10000E+01 ch +0.00000E+00 keV", false},
    {"rbsq", "5", "300 1240", 300, 1240, "4He 4He\n2000\n20\nIBM\n0 165\n5\n2e-5 0.95 15\n",
     "E =0.20000E-04 ch^2 +0.95000E+00 ch +0.15000E+02 keV", true},
    // The whole spectrum, down to the particles that leave the sample with almost nothing:
    // the lowest channels and the total.
    {"rbsall", "5", "1 2048", 1, 2048, "4He 4He\n2000\n20\nIBM\n0 165\n5\n1 12\n",
     "E =0.10000E+01 ch +0.12000E+02 keV", true},
    // The same with a detector sharper than a channel of the file (gamma-shaped straggling),
    // and with the detector resolution alone (no straggling): three ways of spreading.
    {"rbsgamma", "5", "1 2048", 1, 2048, "4He 4He\n2000\n0.5\nIBM\n0 165\n5\n1 14\n",
     "E =0.10000E+01 ch +0.14000E+02 keV", true},
    {"rbsdet", "5", "1 2048", 1, 2048, "4He 4He\n2000\n20\nIBM\n0 165\n5\n1 16\nchu 0\n",
     "E =0.10000E+01 ch +0.16000E+02 keV", true},
};
constexpr int kSpectraCount = 6;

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

// The partial chi-squared of the results file over the channels that hold the window,
// computed by hand: (s - d)^2 / max(d, 4) averaged.
double summed_figure(const std::vector<double>& full, const std::vector<double>& summed_sim, int f, int lo,
                     int hi) {
    const int first = (lo - 1) / f + 1, last = (hi - 1) / f + 1;
    double sum = 0;
    for (int x = first; x <= last; ++x) {
        double d = 0;
        for (int m = 1; m <= f; ++m) d += full[static_cast<std::size_t>(f * (x - 1) + m - 1)];
        const double s = summed_sim[static_cast<std::size_t>(x - 1)];
        sum += (s - d) * (s - d) / std::max(d, 4.0);
    }
    return sum / (last - first + 1);
}

// The whole summed spectrum against the spectrum of all channels summed by hand: its total,
// and its lowest three channels that hold counts (for backscattering, the particles that
// leave the sample with almost nothing). The table grids of the set-up took a channel's width as their margin, so a summed
// spectrum was simulated on other stopping and cross-section grids, and its depth grid ended
// elsewhere; and a grid going below the lower edge of channel 1 left channel 1 empty. Summing
// by 2, 4, 8 gave totals 0.4 %, 1.3 %, 3.2 % low here and a first channel 12 %, 30 %, 56 %
// low. Then each deposit of the lowest channels was spread from the middle of its wide
// channel, which gives less below channel 1 than the file channels it stands for where the
// spread is narrow against the channel: the backscattering total 0.1 % (by 8, 0.9 % for
// Au/Si at 15 keV FWHM) too high and channel 1 up to 8 %; the lowest channels are now spread
// from their file channels (the gamma-shaped spread by 8 went from a total 0.4 % and a
// channel 1 10 % too high to 5e-5 and 0.1 %).
void expect_lowest_channels_and_total(const std::vector<double>& full, const std::vector<double>& summed, int f) {
    double by_hand = 0, total = 0;
    int lowest = 0;
    for (std::size_t x = 0; x < summed.size(); ++x) {
        double d = 0;
        for (int m = 0; m < f; ++m) d += full[x * static_cast<std::size_t>(f) + static_cast<std::size_t>(m)];
        by_hand += d;
        total += summed[x];
        if (d > 1.0 && lowest < 3) {
            ++lowest;
            EXPECT_NEAR(summed[x] / d, 1.0, 1e-2) << "summed channel " << x + 1;
        }
    }
    EXPECT_NEAR(total / by_hand, 1.0, 3e-4);
}

// A scratch folder holding the sample and its four spectra.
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
        truth.write_sample({"12", "12", "12", "12", "12", "12"});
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
    GTEST_SKIP() << "runs in the optimised build (nine whole runs of four spectra: 24 s under the sanitizers; "
                    "the summing path runs under them in the test below)";
#endif
    struct Case {
        const char* compression;  // argument 3
        std::vector<std::string> format_lines;
        std::vector<int> factor;
    };
    // Argument 3 = 4, 3, 2 keeps at most 1024, 512, 256 channels; a wanted count on the
    // format line takes precedence.
    const Case cases[] = {
        {"4", {"12", "12", "12 256", "12", "12 256", "12"}, {2, 2, 8, 2, 8, 2}},
        {"3", {"12", "12", "12", "12 256", "12", "12 256"}, {4, 4, 4, 8, 4, 8}},
        {"2", {"12", "12", "12 1024", "12 512", "12 1024", "12 512"}, {8, 8, 2, 4, 2, 4}},
    };
    // The coarser synthesis alone, by factor 2, 4, 8: well below what half a channel of the
    // file per extra channel summed gave (RBS 0.015, 0.3, 4.4; ERDA 0.0012, 0.023, 0.27).
    const auto limit = [](bool backscattering, int f) {
        const int i = f == 2 ? 0 : f == 4 ? 1 : 2;
        return backscattering ? std::vector<double>{3e-3, 1e-2, 0.1}[i] : std::vector<double>{1e-4, 1e-3, 5e-3}[i];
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
            EXPECT_LT(summed_figure(full_[k], sim, f, s.lo, s.hi), limit(s.backscattering, f));
            if (s.lo == 1) expect_lowest_channels_and_total(full_[k], sim, f);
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
        folder_.write_sample({c.format_line, "12", "12", "12", "12", "12"});
        folder_.write("one.spc", "rbs.dat 5 rbs film\n");
        std::ostringstream data;
        data.precision(9);
        for (int ch = 0; ch < c.channels; ++ch) data << ch << ' ' << full_[0][static_cast<std::size_t>(ch)] << '\n';
        folder_.write("rbs.dat", data.str());
        const auto r = folder_.run({"one", "0", c.compression, "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        const std::vector<double> sim = simulated_column(folder_.dir() / "onef0101.dat");
        ASSERT_EQ(sim.size(), static_cast<std::size_t>(c.channels / c.f));
        EXPECT_LT(summed_figure(full_[0], sim, c.f, s.lo, s.hi), c.f == 2 ? 2e-3 : 0.1);
        if (!c.said.empty()) {
            EXPECT_NE(r.output.find(c.said), std::string::npos) << c.said << "\n" << r.output;
        }
        EXPECT_EQ(r.output.find("left out") == std::string::npos, c.said.empty()) << r.output;
    }
}

// The offset fitted on channels summed by 4, from 4 keV off, is the offset of the file's
// channels; it was 1.5 keV (1.5 channels of the file) too high.
TEST_F(CompressedSpectra, AnOffsetFittedOnSummedChannelsIsTheFilesOffset) {
    folder_.write_sample({"12", "12", "12", "12", "12", "12"});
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

}  // namespace
}  // namespace vlk
