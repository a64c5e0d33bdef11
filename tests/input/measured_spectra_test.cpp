// The measured-spectrum reader: every layout code on a fixture written from its layout,
// the real spectra, what a data file that cannot give its spectrum does in a simulation and
// in a fitting run, values that are no counts, measuring times, compression, logarithms of
// depth profiles and background files.
#include "input/measured_spectra.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "toolbox/format.h"
#include "input/geo_sample.h"
#include "input/spectrum_fixtures.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;
using testing::count_lines;
using testing::fake;
using testing::last_column;
using testing::ScratchDir;
using testing::stop_message;
using testing::text_lines;

const fs::path kSpectra = testing::kInputData / "spectra";

struct Run {
    int max_channels = 32768;
    bool fitting = false;
};

// One spectrum of layout `format_line` whose data file holds `*data` (no file when
// `data` is null), pre-read and sized as the per-sample set-up does; READDATA not yet run.
std::unique_ptr<Vlkcom> sample(ScratchDir& dir, const std::string& format_line, const std::string* data,
                               const Run& run = {}, const std::string& data_name = "a.dat") {
    const std::string geo = dir.write("a.geo", format_line + "\n").string();
    const std::string path = data ? dir.write(data_name, *data).string() : (dir.path() / data_name).string();
    auto v = testing::make_geo_sample({{geo, path}},
                                      {.max_channels = run.max_channels, .option_number = run.fitting ? 1 : 0});
    fake(*v).console.clear();
    return v;
}

std::unique_ptr<Vlkcom> read(ScratchDir& dir, const std::string& format_line, const std::string& data,
                             const Run& run = {}) {
    auto v = sample(dir, format_line, &data, run);
    READDATA(*v);
    return v;
}

std::string warning(const Vlkcom& v) {
    return " WARNING: Problem with data file " + fmt::pad(v.geometry_setup.data_file(1), 30) + " CHECK IT";
}

float total(const FArray<float, 2>& a, int n) {
    float s = 0.0f;
    for (int j = 1; j <= n; ++j) s += a(j, 1);
    return s;
}

struct LayoutCase {
    int code;
    std::string data;
    int nch_orig;
    float first;       // channel 1
    int last_channel;  // the last channel the layout fills
    float last;
    float realtime, livetime;
};

std::vector<LayoutCase> layout_cases() {
    int next = 9;
    const std::string layout4 = "60 100 3 4 5 6 7 8\n" + count_lines(127, 8, next);
    next = 1;
    std::string layout21 = text_lines(10) + count_lines(102, 10, next);
    layout21 += count_lines(1, 2, next);
    std::string layout18;
    for (int k = 1; k <= 512; ++k) layout18 += std::to_string(k) + " header\n";
    std::string points;
    for (int i = 1; i <= 40; ++i) points += std::to_string(1000 + 5 * i) + " " + std::to_string(i) + "\n";
    const std::string pnl = fmt::pad("PNL spectrum", 37) + "   250 s\n";
    return {
        {0, count_lines(512, 1), 512, 1, 512, 512, 1, 0},
        {1, "XRBS spectrum\nLtime 123.5 s\ndate\n--------\n" + testing::xrbs_counts(51, 2), 512, 1, 512, 512,
         123.5f, 0},
        {2, "title\nnormalised\nmore\n------\n" + testing::xrbs_counts(51, 2), 512, 1, 512, 512, 1, 0},
        {3, text_lines(13) + count_lines(512, 1), 512, 1, 512, 512, 1, 0},
        {4, layout4, 1024, 60, 1024, 1024, 100, 60},
        {5, last_column(512, 2), 512, 1, 512, 512, 1, 0},
        {6, count_lines(1024, 1), 1024, 1, 1024, 1024, 1, 0},
        {7, count_lines(256, 4), 1024, 1, 1024, 1024, 1, 0},
        {8, text_lines(13) + count_lines(1024, 1), 1024, 1, 1024, 1024, 1, 0},
        {9, text_lines(13) + last_column(256, 2), 256, 1, 256, 256, 1, 0},
        {10, count_lines(64, 4), 256, 1, 256, 256, 1, 0},
        {11, last_column(2048, 2), 2048, 1, 2048, 2048, 1, 0},
        {12, last_column(1000, 2), 1000, 1, 1000, 1000, 1, 0},
        {13, text_lines(13) + last_column(256, 2), 256, 1, 256, 256, 1, 0},
        {14, testing::ortec_binary(512, 5000), 512, 1, 512, 512, 100, 0},
        {15, testing::ortec_binary(1024, 5000), 1024, 1, 1024, 1024, 100, 0},
        {16, pnl + text_lines(4) + last_column(1024, 2), 1024, 1, 1024, 1024, 250, 0},
        {18, layout18 + last_column(512, 2), 512, 1, 512, 512, 1, 0},
        {19, last_column(1024, 2), 1024, 1, 1024, 1024, 1, 0},
        {20, "5 header lines\n" + text_lines(4) + last_column(128, 3), 128, 1, 128, 128, 1, 0},
        {21, layout21, 1024, 1, 1022, 1022, 1, 0},
        {22, testing::ortec_binary(2048, 5000), 2048, 1, 2048, 2048, 100, 0},
        {23, testing::ortec_binary(2048, 250), 2048, 1, 2048, 2048, 5, 0},
        {24, "3\nheader\nheader\n" + last_column(512, 3), 512, 1, 512, 512, 1, 0},
        {25, count_lines(2048, 1), 2048, 1, 2048, 2048, 1, 0},
        {27, "Ltime 50\n--\n" + testing::xrbs_counts(102, 4), 1024, 1, 1024, 1024, 50, 0},
        {29, count_lines(64, 16), 1024, 1, 1024, 1024, 1, 0},
        {30, count_lines(256, 1), 256, 1, 256, 256, 1, 0},
        {31, count_lines(32768, 1), 32768, 1, 32768, 32768, 1, 0},
        // Points of a scan or a depth profile: the first holds no real time.
        {32, points, 40, 1, 40, 40, 0, 0},
        {33, points, 40, 1, 40, 40, 0, 0},
        {34, points, 40, 1, 40, 40, 0, 0},
        {35, count_lines(300, 1), 300, 1, 300, 300, 1, 0},
    };
}

TEST(READDATA, EveryLayoutCode) {
    ScratchDir dir("layouts");
    for (const LayoutCase& c : layout_cases()) {
        SCOPED_TRACE(c.code);
        auto v = read(dir, std::to_string(c.code), c.data);
        const GeometrySetup& gs = v->geometry_setup;
        const SpectrumSet& s = v->spectrum_set;
        EXPECT_EQ(gs.nch_orig(1), c.nch_orig);
        EXPECT_EQ(gs.nch(1), c.nch_orig);
        EXPECT_FLOAT_EQ(s.dataorig(1, 1), c.first);
        EXPECT_FLOAT_EQ(s.dataorig(c.last_channel, 1), c.last);
        for (int j = c.last_channel + 1; j <= c.nch_orig; ++j) EXPECT_EQ(s.dataorig(j, 1), 0) << j;
        EXPECT_FLOAT_EQ(v->pileup_setup.realtime(1), c.realtime);
        EXPECT_FLOAT_EQ(v->pileup_setup.livetime(1), c.livetime);
        const bool logarithms = c.code == 33;
        for (int j = 1; j <= c.nch_orig; ++j) {
            const float expected = logarithms ? std::log(s.dataorig(j, 1)) : s.dataorig(j, 1);
            ASSERT_FLOAT_EQ(s.data(j, 1), expected) << j;
        }
        EXPECT_EQ(gs.is_nrp(1), c.code == 32);
        EXPECT_EQ(gs.is_sims(1), c.code == 33 || c.code == 34);
        EXPECT_EQ(gs.sims_log(1), logarithms);
        if (c.code >= 32 && c.code <= 34) {
            EXPECT_FLOAT_EQ(v->nrp_xsec.e0_nrp(1, 1), 1005);
            EXPECT_FLOAT_EQ(v->nrp_xsec.e0_nrp(1, 40), 1200);
            EXPECT_FLOAT_EQ(gs.emaxnrp(1), 1200);
        }
        EXPECT_EQ(fake(*v).console_lines(), std::vector<std::string>{});
        EXPECT_EQ(v->iong, 1);  // the reader leaves the state's spectrum as it found it
    }
}

TEST(READDATA, RealSpectra) {
    struct RealCase {
        const char* file;
        int code;
        int nch;
        float total;
        int peak_channel;
        float peak;
        float realtime;
    };
    // Totals and peaks from the files themselves (see data/spectra/README.md). The text
    // spectra take their real time from channel 1 (the line of channel 0), the binary one
    // from the fourth header word (1459 units of 20 ms).
    const RealCase cases[] = {
        {"rbs_2027keV_He_AuSiO2Si.dat", 12, 8192, 342008, 1079, 2549, 1091},
        {"ebs_3035keV_He_AuSiO2Si.dat", 11, 2048, 1032451, 1395, 3585, 0},
        {"ebs_3035keV_He_AuSiO2Si.dat", 12, 2048, 1032451, 1395, 3585, 0},
        {"ortec_chn_16384ch.chn", 14, 512, 11272, 0, 0, 29.18f},
        {"ortec_chn_16384ch.chn", 15, 1024, 29434, 0, 0, 29.18f},
        {"ortec_chn_16384ch.chn", 22, 2048, 47594, 776, 56, 29.18f},
        {"ortec_chn_16384ch.chn", 23, 2048, 47594, 776, 56, 29.18f},
    };
    ScratchDir dir("real");
    for (const RealCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " as " + std::to_string(c.code));
        const std::string geo = dir.write("a.geo", std::to_string(c.code) + "\n").string();
        auto v = testing::make_geo_sample({{geo, (kSpectra / c.file).string()}}, {.max_channels = 32768});
        READDATA(*v);
        EXPECT_EQ(v->geometry_setup.nch_orig(1), c.nch);
        EXPECT_FLOAT_EQ(total(v->spectrum_set.data, c.nch), c.total);
        if (c.peak_channel > 0) {
            const float* d = &v->spectrum_set.data(1, 1);
            const float* top = std::max_element(d, d + c.nch);
            EXPECT_EQ(top - d + 1, c.peak_channel);
            EXPECT_FLOAT_EQ(*top, c.peak);
        }
        EXPECT_NEAR(v->pileup_setup.realtime(1), c.realtime, 1e-4f);
    }
}

TEST(READDATA, CompressionOfARealSpectrumKeepsItsTotal) {
    ScratchDir dir("compress");
    const std::string geo = dir.write("a.geo", "12\n").string();
    auto v = testing::make_geo_sample({{geo, (kSpectra / "rbs_2027keV_He_AuSiO2Si.dat").string()}},
                                      {.max_channels = 1024});
    READDATA(*v);
    EXPECT_EQ(v->geometry_setup.nch(1), 1024);
    EXPECT_EQ(v->spectrum_set.icmprfct, 8);
    // The file's total less its real time of 1091 s in channel 1, which is no count: summed
    // channel 1 held it (343,099 in all).
    EXPECT_FLOAT_EQ(total(v->spectrum_set.data, 1024), 342008 - 1091);
    EXPECT_FLOAT_EQ(v->pileup_setup.realtime(1), 1091);
    // The Au peak (channels 1070 to 1085 of the file) lands in channel 135.
    const float* d = &v->spectrum_set.data(1, 1);
    EXPECT_EQ(std::max_element(d, d + 1024) - d + 1, 135);
    EXPECT_FLOAT_EQ(v->spectrum_set.data(1, 1), total(v->spectrum_set.dataorig, 8) - 1091);
}

// Summed by 4, every layout that holds a measuring time in a channel keeps it out of its
// first summed channel: the real time in channel 1 of the layouts without a time of their
// own, the live and the real time in channels 1 and 2 of layout 4. The layouts with a time
// in their header (1, 14, 15, 16, 22, 23, 27) sum channel 1 as counts. The times are read
// from the file's channels as before, and every other summed channel is the plain sum.
TEST(READDATA, SummedChannelsLeaveTheTimesOut) {
    ScratchDir dir("summed_times");
    const std::vector<int> header_time = {1, 14, 15, 16, 22, 23, 27};
    for (const LayoutCase& c : layout_cases()) {
        if (c.code >= 32 && c.code <= 34) continue;  // points, averaged below
        SCOPED_TRACE(c.code);
        auto v = read(dir, std::to_string(c.code), c.data, {.max_channels = c.nch_orig / 4});
        const SpectrumSet& s = v->spectrum_set;
        ASSERT_EQ(v->geometry_setup.nch(1), c.nch_orig / 4);
        const int times = c.code == 4 ? 2 : std::ranges::count(header_time, c.code) ? 0 : 1;
        float first = 0.0f, second = 0.0f;
        for (int k = times + 1; k <= 4; ++k) first += s.dataorig(k, 1);
        for (int k = 5; k <= 8; ++k) second += s.dataorig(k, 1);
        EXPECT_FLOAT_EQ(s.data(1, 1), first);
        EXPECT_FLOAT_EQ(s.data(2, 1), second);
        EXPECT_FLOAT_EQ(v->pileup_setup.realtime(1), c.realtime);
        EXPECT_FLOAT_EQ(v->pileup_setup.livetime(1), c.livetime);
    }
}

// An excitation curve of n points: beam energies 1000, 1010, ... keV with yields 1, 2, ...
std::string excitation_points(int n) {
    std::string points;
    for (int i = 0; i < n; ++i) points += std::to_string(1000 + 10 * i) + " " + std::to_string(i + 1) + "\n";
    return points;
}

TEST(READDATA, ProfilesAreCompressedToGroupMeans) {
    ScratchDir dir("compress_nrp");
    // Beam energies 1000, 1010, ..., 1070 with yields 1..8, compressed to 2 points.
    auto v = read(dir, "32", excitation_points(8), {.max_channels = 2});
    EXPECT_EQ(v->geometry_setup.nch(1), 2);
    EXPECT_FLOAT_EQ(v->spectrum_set.data(1, 1), 2.5f);
    EXPECT_FLOAT_EQ(v->spectrum_set.data(2, 1), 6.5f);
    EXPECT_FLOAT_EQ(v->nrp_xsec.e0_nrp(1, 1), 1015);
    EXPECT_FLOAT_EQ(v->nrp_xsec.e0_nrp(1, 2), 1055);
    EXPECT_FLOAT_EQ(v->nrp_xsec.e0_nrp(1, 3), 1020);  // after the groups: as read
    EXPECT_FLOAT_EQ(v->geometry_setup.emaxnrp(1), 1070);
}

// Channels that fill no whole group of the summing factor are left out, and said: 7 counts
// at most 3 channels are summed by 3 into 2 (not by 2 into 3 and cut; channel 1 holds the
// real time, no count), and 9 points of an excitation curve at most 4 are averaged by 3 into
// 3.
TEST(READDATA, ChannelsAboveTheLastWholeGroupAreLeftOutAndSaid) {
    ScratchDir dir("left_out");
    auto v = read(dir, "35", "1\n2\n3\n4\n5\n6\n7\n", {.max_channels = 3});
    EXPECT_EQ(v->geometry_setup.nch(1), 2);
    EXPECT_EQ(v->spectrum_set.data(1, 1), 5.0f);
    EXPECT_EQ(v->spectrum_set.data(2, 1), 15.0f);
    EXPECT_EQ(fake(*v).console_lines().back(),
              " Warning: the data file " + (dir.path() / "a.dat").string() +
                  " (geometry " + (dir.path() / "a.geo").string() +
                  ") holds 7 channels, summed by 3 into 2 channels: channel 7, above the last whole group of 3, "
                  "is left out");
    auto w = read(dir, "32", excitation_points(9), {.max_channels = 4});
    EXPECT_EQ(w->geometry_setup.nch(1), 3);
    EXPECT_FLOAT_EQ(w->spectrum_set.data(3, 1), 8.0f);
    EXPECT_FLOAT_EQ(w->nrp_xsec.e0_nrp(1, 3), 1070);
    EXPECT_EQ(fake(*w).console_lines().size(), 0u);
}

// A resonance scan or a depth profile whose format line wants fewer points than its file
// holds, read as the set-up reads it: the header (which stores the format line's count
// again as written), then the data. The points are averaged by the factor of the corrected
// count, f = points / corrected count rounded up, into points div f; only the points above
// the last whole group (fewer than f) are left out. The windows, written in points of the
// file, move to the averaged points that hold them, as those of a summed spectrum do. The
// factor was taken from the count as written (21 points by 3 into the 16 of the corrected
// count gave 15 points and left points 46 to 61 out) and the windows stayed in averaged
// points (`1 30` by 2 covered the file's points 1 to 60).
TEST(READDATA, ScansAndProfilesAverageByTheCorrectedWantedCount) {
    struct Case {
        const char* format;
        int points;  // in the file: at x = 1000 + i keV (or nm), the value i^2 at point i
        const char* windows;
        int f, n;    // the factor and the averaged points
        int lo, hi;  // the window in averaged points
        const char* said;
    };
    const Case cases[] = {
        {"32 21", 61, "1 61", 4, 15, 1, 15, "holds 61 points, averaged by 4 into 15 points: point 61, above"},
        {"32 7", 61, "20 40", 16, 3, 2, 3, "averaged by 16 into 3 points: points 49 to 61, above"},
        {"32 32", 61, "1 30", 2, 30, 1, 15, "averaged by 2 into 30 points: point 61, above"},
        {"32 32", 61, "1 1", 2, 30, 1, 30, "averaged by 2 into 30 points"},  // `1 1`: the whole scan
        {"34 7", 50, "1 50", 13, 3, 1, 3, "averaged by 13 into 3 points: points 40 to 50, above"},
        {"33 16", 50, "5 12", 4, 12, 2, 3, "averaged by 4 into 12 points: points 49 to 50, above"},
        {"32 64", 61, "1 61", 1, 61, 1, 61, nullptr},  // at most the file's 61, raised to 64
    };
    ScratchDir dir("averaged");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " / " + c.windows);
        const bool scan = c.format[1] == '2';
        const std::string body = scan ? "1H 15N\n999\n2.5 0.1\nI\n0 160\n1\n1 0\n"
                                      : "4He 4He\n2000\n20\nIBM\n0 165\n5\n1 0\n";
        const std::string geo = dir.write("p.geo", std::string(c.format) + "\n" + c.windows + "\n" + body).string();
        std::string points;
        for (int i = 1; i <= c.points; ++i) points += std::to_string(1000 + i) + " " + std::to_string(i * i) + "\n";
        const std::string data = dir.write("p.dat", points).string();
        auto v = testing::make_geo_sample({{geo, data}}, {.nels = 2, .max_channels = 32768});
        fake(*v).console.clear();
        testing::read_header(*v, 1);
        READDATA(*v);
        const GeometrySetup& gs = v->geometry_setup;
        ASSERT_EQ(gs.nch(1), c.n);
        for (int x = 1; x <= c.n; ++x) {
            double y = 0, e = 0;
            for (int i = c.f * (x - 1) + 1; i <= c.f * x; ++i) {
                y += static_cast<double>(i) * i / c.f;
                e += (1000.0 + i) / c.f;
            }
            const double value = c.format[1] == '3' ? std::log(y) : y;
            EXPECT_NEAR(v->spectrum_set.data(x, 1), value, 1e-6 * value) << x;
            EXPECT_NEAR(v->nrp_xsec.e0_nrp(1, x), e, 1e-6 * e) << x;
        }
        ASSERT_EQ(gs.nroi(1), 1);
        EXPECT_EQ(gs.roi_lo(1, 1), c.lo);
        EXPECT_EQ(gs.roi_hi(1, 1), c.hi);
        std::string console;
        for (const std::string& l : fake(*v).console_lines()) console += l + "\n";
        if (c.said) {
            EXPECT_NE(console.find(c.said), std::string::npos) << console;
        } else {
            EXPECT_EQ(console.find("averaged"), std::string::npos) << console;
        }
    }
}

TEST(READDATA, LogarithmicDepthProfileMarksZeros) {
    ScratchDir dir("log");
    auto v = read(dir, "33", "10 0\n20 1\n30 2.718281828\n");
    const SpectrumSet& s = v->spectrum_set;
    // The data's own mark stays when a simulation rewrites the underflow flags.
    EXPECT_TRUE(s.sims_log_underflow_flag(1, 1));
    EXPECT_TRUE(s.sims_data_no_log(1, 1));
    EXPECT_EQ(s.data(1, 1), 0);
    EXPECT_FALSE(s.sims_log_underflow_flag(2, 1));
    EXPECT_FALSE(s.sims_data_no_log(2, 1));
    EXPECT_EQ(s.data(2, 1), 0);
    EXPECT_FLOAT_EQ(s.data(3, 1), 1);
}

TEST(READDATA, BackgroundFile) {
    ScratchDir dir("background");
    std::string background;
    for (int i = 1; i <= 256; ++i) background += std::to_string(i) + " " + std::to_string(i % 5) + "\n";
    dir.write("back.dat", background);
    for (const float scale : {1.0f, 2.0f}) {
        for (const bool ds_on : {false, true}) {
            SCOPED_TRACE(std::to_string(scale) + (ds_on ? " ds on" : ""));
            const std::string data = count_lines(256, 1);
            auto v = sample(dir, "30", &data);
            v->ds_setup.ds_read_file(1) = true;
            v->ds_setup.ds_file(1) = " " + (dir.path() / "back.dat").string();
            v->ds_setup.ds_corr(1) = scale;
            v->ds_setup.ds_on(1) = ds_on;
            READDATA(*v);
            const SpectrumSet& s = v->spectrum_set;
            for (int j = 1; j <= 256; ++j) {
                const float expected = scale * static_cast<float>(j % 5);
                ASSERT_EQ(s.back(j, 1), expected) << j;
                // The fit compares the data with simulation plus background: channel by
                // channel, what remains for the sample is the data minus this background.
                ASSERT_EQ(s.data(j, 1) - s.back(j, 1), static_cast<float>(j) - expected) << j;
                ASSERT_EQ(s.back_ds(j, 1), ds_on ? expected : 0.0f) << j;
            }
            EXPECT_EQ(fake(*v).console_lines(), std::vector<std::string>{});
        }
    }
}

// A background file named on a "ds" line that cannot give every channel ends the run in a
// simulation and in a fit alike, naming the file, why and the geometry line: a run that went
// on without it would report a background it did not read. A "ds" line without a file was
// said not to be used when it was read, and leaves the background at zero.
TEST(READDATA, BackgroundFileThatCannotBeReadEndsTheRun) {
    ScratchDir dir("background_unread");
    std::string short_background, text_background;
    for (int i = 1; i <= 100; ++i) short_background += std::to_string(i) + " 3\n";
    for (int i = 1; i <= 256; ++i) text_background += std::to_string(i) + (i == 40 ? " many\n" : " 3\n");
    dir.write("short.dat", short_background);
    dir.write("text.dat", text_background);
    struct Unread {
        const char* file;
        const char* why;
    };
    const Unread cases[] = {
        {"none.dat", ": the file does not exist (named on the \"ds\" line, "},
        {"short.dat", ": the file ends after 100 of the 256 channels of the spectrum"},
        {"text.dat", ": line 40: \"many\" is not a number"},
    };
    for (const bool fitting : {false, true}) {
        for (const Unread& c : cases) {
            SCOPED_TRACE(std::string(c.file) + (fitting ? " fitting" : ""));
            const std::string data = count_lines(256, 1);
            auto v = sample(dir, "30", &data, {.fitting = fitting});
            const std::string name = (dir.path() / c.file).string();
            v->ds_setup.ds_read_file(1) = true;
            v->ds_setup.ds_file(1) = name;
            v->ds_setup.ds_file_line(1) = 11;
            const std::string stop = stop_message([&] { READDATA(*v); });
            const std::string geo = fmt::trim(v->batch_entry.geo_file(1, 1));
            EXPECT_EQ(stop.rfind(" Problem with background file " + name + " of geometry " + geo + c.why, 0), 0u)
                << stop;
            EXPECT_NE(stop.find("\"ds\" line, " + geo + ", line 11). Please correct this"), std::string::npos)
                << stop;
            EXPECT_FALSE(fs::exists(dir.path() / "none.dat"));
        }
    }
    const std::string data = count_lines(256, 1);
    auto v = sample(dir, "30", &data);
    v->ds_setup.ds_read_file(1) = true;
    v->ds_setup.ds_file(1) = "";
    READDATA(*v);
    for (int j = 1; j <= 256; ++j) ASSERT_EQ(v->spectrum_set.back(j, 1), 0.0f) << j;
    EXPECT_EQ(fake(*v).console_lines(),
              std::vector<std::string>{" Problem with background file " + fmt::A("", 20) + " in geometry " +
                                       fmt::pad(v->batch_entry.geo_file(1, 1), 20) + " Background is zero"});
}

// Background counts are added to the simulated spectrum: a negative count, one that is no
// number, or one beyond the largest channel count (alone or times the scaling factor) ends
// the run naming the background file and the line.
TEST(READDATA, BackgroundCountsThatAreNoCountsEndTheRun) {
    struct BadBackground {
        const char* value;
        float scale;
        const char* expected;  // in the stop message
    };
    const BadBackground cases[] = {
        {"-5", 1, "the background count -5 of channel 7 is not between 0 and 1e+15"},
        {"1e38", 1, "the background count 1e+38 of channel 7 is not between 0 and 1e+15"},
        {"1e10", 1e6f, "times the scaling factor 1e+06 is not between 0 and 1e+15"},
    };
    ScratchDir dir("bad_background");
    for (const BadBackground& c : cases) {
        SCOPED_TRACE(c.value);
        std::string background;
        for (int i = 1; i <= 256; ++i) background += std::to_string(i) + " " + (i == 7 ? c.value : "2") + "\n";
        const std::string name = dir.write("back.dat", background).string();
        const std::string data = count_lines(256, 1);
        auto v = sample(dir, "30", &data);
        v->ds_setup.ds_read_file(1) = true;
        v->ds_setup.ds_file(1) = name;
        v->ds_setup.ds_corr(1) = c.scale;
        const std::string stop = stop_message([&] { READDATA(*v); });
        EXPECT_NE(stop.find("Error reading " + name + ", line 7: "), std::string::npos) << stop;
        EXPECT_NE(stop.find(c.expected), std::string::npos) << stop;
    }
}

TEST(READDATA, MeasuringTimes) {
    struct TimeCase {
        const char* code;
        std::string data;
        float realtime, livetime;
        const char* message;
    };
    int first = 3;
    const std::string rest = count_lines(127, 8, first).substr(0) + "";
    auto layout4 = [&](const char* times) { return std::string(times) + " 3 4 5 6 7 8\n" + rest; };
    const TimeCase cases[] = {
        {"0", "100\n" + count_lines(511, 1), 100, 0, nullptr},
        {"0", "0\n" + count_lines(511, 1), 0, 0, " has a problem with real/livetime"},
        {"4", layout4("60 100"), 100, 60, nullptr},
        {"4", layout4("40 100"), 0, 0, " has too much deadtime"},
        {"4", layout4("120 100"), 0, 0, " has a problem with real/livetime"},
        // Points of an excitation curve or a depth profile hold no time, and say nothing
        // about one whatever their first point holds.
        {"32", "985 0\n985.5 3\n986 7\n", 0, 0, nullptr},
        {"32", "985 100\n985.5 3\n", 0, 0, nullptr},
        {"34", "10 0\n20 1\n", 0, 0, nullptr},
    };
    ScratchDir dir("times");
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.data.substr(0, 8));
        auto v = sample(dir, c.code, &c.data);
        v->pileup_setup.pilupfct(1) = 0.5f;
        READDATA(*v);
        EXPECT_FLOAT_EQ(v->pileup_setup.realtime(1), c.realtime);
        EXPECT_FLOAT_EQ(v->pileup_setup.livetime(1), c.livetime);
        EXPECT_FLOAT_EQ(v->pileup_setup.pilupfct(1), c.message ? 0.0f : 0.5f);
        std::vector<std::string> expected;
        if (c.message) expected.push_back(" File " + fmt::pad(v->geometry_setup.data_file(1), 30) + c.message);
        EXPECT_EQ(fake(*v).console_lines(), expected);
    }
}

// A data file that cannot give its spectrum: a simulation goes on with the warning and what
// could be read; a fitting run stops naming the file. A missing file is never created.
TEST(READDATA, DataFilesThatCannotGiveTheirSpectrum) {
    struct ProblemCase {
        const char* what;
        const char* code;
        std::optional<std::string> data;  // none: no file
        int filled;        // channels of dataorig that keep their counts (i) in a simulation
        const char* reason;
    };
    const std::string hundred = count_lines(100, 1);
    const ProblemCase cases[] = {
        {"missing file", "0", std::nullopt, 0, "the file does not exist"},
        {"short file", "0", hundred, 100, "the file ends at line 100"},
        {"tag in capitals", "1", "LTIME 10\n---\n", 0, "the file has no line beginning with \"Ltime\""},
        {"colon after the tag", "1", "Ltime: 10\n---\n" + testing::xrbs_counts(51, 2), 0, "its \"Ltime\" line holds no time"},
        {"no separator", "2", "a\nb\nc\n", 0, "the file has no separator line"},
    };
    ScratchDir dir("problems");
    for (const ProblemCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string* data = c.data ? &*c.data : nullptr;
        auto v = sample(dir, c.code, data, {}, std::string(c.what) + ".dat");
        READDATA(*v);
        const std::vector<std::string> console = fake(*v).console_lines();
        ASSERT_FALSE(console.empty());
        EXPECT_EQ(console.front(), warning(*v));
        for (int j = 1; j <= static_cast<int>(v->spectrum_set.dataorig.ubound(1)); ++j) {
            ASSERT_EQ(v->spectrum_set.dataorig(j, 1), j <= c.filled ? static_cast<float>(j) : 0.0f) << j;
        }
        EXPECT_EQ(fs::exists(dir.path() / (std::string(c.what) + ".dat")), c.data.has_value());

        auto fit = sample(dir, c.code, data, {.fitting = true}, std::string(c.what) + ".dat");
        const std::string stop = stop_message([&] { READDATA(*fit); });
        EXPECT_NE(stop.find(fit->geometry_setup.data_file(1)), std::string::npos) << stop;
        EXPECT_NE(stop.find(c.reason), std::string::npos) << stop;
    }
}

TEST(READDATA, Layout12ReportsAFileShorterThanItsCount) {
    ScratchDir dir("layout12");
    for (bool fitting : {false, true}) {
        const std::string data = last_column(1000, 2);
        auto v = sample(dir, "12", &data, {.fitting = fitting});
        EXPECT_EQ(v->geometry_setup.nch(1), 1000);
        dir.write("a.dat", last_column(500, 2));  // the file changed after the sizing
        if (fitting) {
            EXPECT_NE(stop_message([&] { READDATA(*v); }).find("gives 500 channels, fewer than the 1000"),
                      std::string::npos);
            continue;
        }
        READDATA(*v);
        EXPECT_EQ(v->geometry_setup.nch_orig(1), 500);
        EXPECT_EQ(total(v->spectrum_set.data, 1000), 0);
        EXPECT_EQ(fake(*v).console_lines().back(), warning(*v));
    }
}

// Text, a number out of range or a negative count where a count belongs stops every run
// with the file and the line; layouts of background-subtracted values keep negatives, and
// an excitation curve's beam energies lie above 0 and at most 1 GeV.
TEST(READDATA, ValuesThatAreNoCountsStopTheRun) {
    struct BadCase {
        const char* code;
        std::string data;
        const char* message;  // null: read without a stop
        int max_channels = 32768;
    };
    // The third count line (line 5 of the file) with text for channel 25.
    std::string bad_xrbs = testing::xrbs_counts(51, 2);
    bad_xrbs.replace(bad_xrbs.find(" 25 "), 4, " x ");
    const BadCase cases[] = {
        {"0", "1\n2\nabc\n" + count_lines(509, 1), "line 3: \"abc\" is not a number"},
        {"0", "1\nnan\n" + count_lines(510, 1), "line 2: \"nan\" is not a number"},
        {"0", "1\n1e99\n" + count_lines(510, 1), "line 2: \"1e99\" is out of range"},
        {"0", "1\n2\n-5\n" + count_lines(509, 1), "line 3: the count -5.00000000 of channel 3 is negative"},
        {"5", "0 1\n1 -2\n" + last_column(510, 2), "line 2: the count"},
        {"33", "1 5\n2 -1\n", "line 2: the count"},
        {"34", "1 5\n2 -1\n", nullptr},
        // An excitation curve holds counts at beam energies that a beam can have.
        {"32", "1000 5\n1010 -1\n", "line 2: the count -1.00000000 of channel 2 is negative"},
        {"32", "1000 5\n0 1\n", "line 2: the beam energy 0 keV is not above 0 and at most 1e+06 keV (1 GeV)"},
        {"32", "1000 5\n1010 5\n-1 5\n", "line 3: the beam energy -1 keV"},
        {"32", "1000 5\n1e38 5\n", "line 2: the beam energy 1e+38 keV"},
        {"2", "a\nb\n--\n" + std::string("label   -3") + testing::xrbs_counts(51, 2).substr(7), nullptr},
        // A list read to the end of its file: text inside it stops the run, text after it
        // closes it.
        {"12", "0 1\n1 x\n2 3\n", "line 2: \"x\" is not a number"},
        {"12", "0 1\n1 2\nEND of spectrum\n", nullptr},
        {"35", "1\n2\n# remark\n3\n", "line 3: \"#\" is not a number"},
        {"1", "Ltime 5\n--\n" + bad_xrbs, "line 5: \"x\" is not a number"},
        {"31", "3e38\n3e38\n" + count_lines(32766, 1), "line 1: the count 3e+38 of channel 1 is beyond 1e+15 in size", 1024},
        {"12", "0 1\n1 2e15\n", "line 2: the count 2e+15 of channel 2 is beyond 1e+15 in size"},
        // A depth profile measures a quantity (a concentration in at/cm3, say), not counts.
        {"34", "1 5\n2 1e22\n", nullptr},
        {"14", testing::ortec_binary(511, 100) + std::string("\xff\xff\xff\xff", 4), "the count of channel 512 is negative"},
    };
    ScratchDir dir("bad_values");
    for (const BadCase& c : cases) {
        SCOPED_TRACE(std::string(c.code) + ": " + c.data.substr(0, 12));
        for (bool fitting : {false, true}) {
            std::unique_ptr<Vlkcom> v;
            // (The beam energies of an excitation curve are read first when the sample is
            // set up.)
            std::string stop = stop_message([&] {
                v = sample(dir, c.code, &c.data, {.max_channels = c.max_channels, .fitting = fitting});
            });
            if (stop.empty()) stop = stop_message([&] { READDATA(*v); });
            if (!c.message) {
                EXPECT_EQ(stop, "");
                continue;
            }
            EXPECT_NE(stop.find((dir.path() / "a.dat").string()), std::string::npos) << stop;
            EXPECT_NE(stop.find(c.message), std::string::npos) << stop;
        }
    }
}

TEST(READDATA, TaggedTextLayouts) {
    ScratchDir dir("xrbs");
    // Text after the time is dropped. A count line of 9 counts (channel 20 left out) takes
    // the tenth from the next line and loses the rest of that line: every later channel
    // shifts by a line, and the spectrum comes out short.
    std::string counts = testing::xrbs_counts(51, 2);
    const std::string full = "    10  11 12 13 14 15 16 17 18 19 20\n";
    ASSERT_NE(counts.find(full), std::string::npos);
    counts.replace(counts.find(full), full.size(), "    10  11 12 13 14 15 16 17 18 19\n");
    auto v = read(dir, "1", "Ltime 123.5 s header\n---\n" + counts);
    const SpectrumSet& s = v->spectrum_set;
    EXPECT_FLOAT_EQ(v->pileup_setup.realtime(1), 123.5f);
    EXPECT_FLOAT_EQ(s.dataorig(19, 1), 19);
    EXPECT_FLOAT_EQ(s.dataorig(20, 1), 21);
    EXPECT_FLOAT_EQ(s.dataorig(21, 1), 31);
    EXPECT_FLOAT_EQ(s.dataorig(500, 1), 510);
    EXPECT_FLOAT_EQ(s.dataorig(501, 1), 0);
    EXPECT_EQ(fake(*v).console_lines(), std::vector<std::string>{warning(*v)});
}

TEST(READDATA, BinaryFileShorterThanItsLayoutStopsTheRun) {
    ScratchDir dir("binary");
    const std::string file = testing::ortec_binary(512, 5000);
    auto v = read(dir, "14", file);
    EXPECT_FLOAT_EQ(v->spectrum_set.dataorig(512, 1), 512);
    for (bool fitting : {false, true}) {
        auto longer = sample(dir, "15", &file, {.fitting = fitting});
        const std::string stop = stop_message([&] { READDATA(*longer); });
        EXPECT_NE(stop.find(longer->geometry_setup.data_file(1)), std::string::npos) << stop;
        EXPECT_NE(stop.find("2080 bytes, where its binary layout of 1024 channels needs 4128"),
                  std::string::npos) << stop;
    }
}

TEST(READDATA, EverySpectrumOfTheSampleAndTheLimitsAfterThem) {
    ScratchDir dir("two");
    const std::vector<testing::SpectrumFiles> spectra = {
        {dir.write("a.geo", "30\n").string(), dir.write("a.dat", count_lines(256, 1)).string()},
        {dir.write("b.geo", "5\n").string(), dir.write("b.dat", last_column(512, 2)).string()},
    };
    auto v = testing::make_geo_sample(spectra, {.max_channels = 256});
    v->geo_params.exp_par(exp_slot::kGain, 2) = 2.0f;
    v->geo_params.chpar(exp_slot::kGain, 2) = 0.05f;
    READDATA(*v);
    EXPECT_FLOAT_EQ(v->spectrum_set.data(256, 1), 256);
    EXPECT_FLOAT_EQ(v->spectrum_set.data(1, 2), 2);  // channel 2: channel 1 holds the real time
    EXPECT_FLOAT_EQ(v->spectrum_set.data(2, 2), 7);  // 3 + 4
    EXPECT_FLOAT_EQ(v->geo_params.xparx(2, exp_slot::kGain, 1), 1.9f);
    EXPECT_FLOAT_EQ(v->geo_params.xparx(2, exp_slot::kGain, 2), 2.1f);
}

}  // namespace
}  // namespace vlk
