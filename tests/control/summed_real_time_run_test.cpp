// The backscattering example with its real time in channel 1 (where its layout 12 holds it, as
// every layout without a time of its own), summed by 2 by argument 3: the fit file's summed
// channel 1 holds the counts of file channel 2 alone, and every other summed channel the
// counts of its two file channels. The real time stays the run's: the IDF document gives it
// and no word on the real or live time is said. Summed channel 1 held 1000 s + 21,182 counts.
// Its simulation leaves file channel 1 out as well: with a window from channel 1, the
// simulated summed channels are the unsummed run's simulated file channels summed by hand,
// summed channel 1 being file channel 2 alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/example_run.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

// The example's data file of kChannels channels: the real time of 1000 s, then counts that
// differ from channel to channel.
constexpr int kChannels = 8192;

std::vector<double> write_data(const fs::path& dir) {
    std::vector<double> file(kChannels);
    file[0] = 1000;
    file[1] = 21182;
    for (int c = 3; c <= kChannels; ++c) file[static_cast<std::size_t>(c - 1)] = (c * 37) % 1000;
    std::ofstream data(dir / "rbs_2027keV_He_AuSiO2Si.dat");
    for (int c = 1; c <= kChannels; ++c) data << c - 1 << ' ' << file[static_cast<std::size_t>(c - 1)] << '\n';
    return file;
}

TEST(SummedRealTime, SummedChannelOneHoldsCountsOnly) {
    const testing::ExampleFolder example("rbs");
    const fs::path& dir = example.path();
    const std::vector<double> file = write_data(dir);
    // Argument 3 = 6 keeps at most 2^12 = 4096 channels: summed by 2.
    const auto r = example.run({"ausio2si", "0", "6", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("real/livetime"), std::string::npos) << r.output;
    const std::vector<double> summed = testing::fit_file_counts(dir / "ausf0101.dat", false);
    ASSERT_EQ(summed.size(), static_cast<std::size_t>(kChannels / 2));
    EXPECT_EQ(summed[0], 21182);
    for (std::size_t x = 1; x < summed.size(); ++x) ASSERT_EQ(summed[x], file[2 * x] + file[2 * x + 1]) << x + 1;
    EXPECT_NE(testing::read_text(dir / "aus01.idf").find("<realtime units=\"s\"> 0.1000000E+04</realtime>"),
              std::string::npos);
}

TEST(SummedRealTime, SimulatedSummedChannelOneLeavesTheTimeChannelOut) {
    std::vector<double> unsummed, summed;
    for (const char* wanted : {"0", "6"}) {
        const testing::ExampleFolder example("rbs");
        const fs::path& dir = example.path();
        write_data(dir);
        std::string geo = testing::read_text(dir / "rbs160.geo");
        geo.replace(geo.find("201 450 451 701 1051 1111"), 25, "1 1111");
        std::ofstream(dir / "rbs160.geo") << geo;
        const auto r = example.run({"ausio2si", "0", wanted, "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        (wanted[0] == '0' ? unsummed : summed) = testing::fit_file_counts(dir / "ausf0101.dat", true);
    }
    ASSERT_EQ(unsummed.size(), static_cast<std::size_t>(kChannels));
    ASSERT_EQ(summed.size(), static_cast<std::size_t>(kChannels / 2));
    ASSERT_GT(unsummed[0], 0.0) << "file channel 1 should hold simulated counts";
    EXPECT_NEAR(summed[0], unsummed[1], 1e-4 * unsummed[1] + 1e-3);
    for (std::size_t x = 1; x < 560; ++x)
        ASSERT_NEAR(summed[x], unsummed[2 * x] + unsummed[2 * x + 1], 1e-4 * summed[x] + 1e-3) << x + 1;
}

// A background file (`ds <file> <factor>`) gives whole summed channels: summed by 8, each
// summed channel gains its line's 100 counts, except summed channel 1, whose simulation
// leaves out file channel 1 (the real time): it gains 7/8 of its line (it gained all 100).
TEST(SummedRealTime, ABackgroundFileGivesSummedChannelOneTheShareOfItsCountChannels) {
    std::vector<double> without, with;
    for (bool background : {false, true}) {
        const testing::ExampleFolder example("rbs");
        const fs::path& dir = example.path();
        write_data(dir);
        std::string geo = testing::read_text(dir / "rbs160.geo");
        geo.replace(0, geo.find('\n'), "12 1024");
        if (background) {
            geo += "ds bg.dat 1.0\n";
            std::ofstream bg(dir / "bg.dat");
            for (int c = 1; c <= kChannels / 8; ++c) bg << c << " 100\n";
        }
        std::ofstream(dir / "rbs160.geo") << geo;
        const auto r = example.run({"ausio2si", "0", "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        (background ? with : without) = testing::fit_file_counts(dir / "ausf0101.dat", true);
    }
    ASSERT_EQ(with.size(), static_cast<std::size_t>(kChannels / 8));
    ASSERT_EQ(without.size(), with.size());
    // The fit file prints five digits.
    EXPECT_NEAR(with[0] - without[0], 87.5, 1e-4 * with[0] + 0.05);
    for (std::size_t x = 1; x < with.size(); x += 97)
        EXPECT_NEAR(with[x] - without[x], 100.0, 1e-4 * with[x] + 0.05) << x + 1;
}

}  // namespace
}  // namespace vlk
