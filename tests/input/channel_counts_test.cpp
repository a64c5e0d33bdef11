// Channel counts of the data layouts, compression to the run's channel limit or to the wanted
// count of the format line, the numbering of resonance-profiling and depth-profile spectra,
// the measuring times of layout 4, and the beam energies of an excitation curve.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolbox/format.h"
#include "input/geo_sample.h"
#include "platform/run_stop.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

using testing::fake;
using testing::make_geo_sample;
using testing::ScratchDir;

struct CountCase {
    const char* format_line;
    int max_channels;
    const char* data;  // data file text; nullptr: no data file
    int nch_orig, nch;
    float xcmprfct;
    int data_format2;
    std::vector<std::string> console;  // lines, the geometry-file name written as @
};

std::string with_name(const std::string& line, const std::string& name) {
    const auto at = line.find('@');
    return at == std::string::npos ? line : line.substr(0, at) + fmt::pad(name, 20) + line.substr(at + 1);
}

TEST(ChannelCounts, LayoutsCompressionAndWantedCounts) {
    const std::vector<CountCase> cases = {
        {"6", 512, nullptr, 1024, 512, 2, 0, {}},
        {"6", 32768, nullptr, 1024, 1024, 1, 0, {}},
        // No limit set: no compression (and no division by a target of 0).
        {"6", 0, nullptr, 1024, 1024, 1, 0, {}},
        {"31", 1024, nullptr, 32768, 1024, 32, 0, {}},
        {"22 512", 32768, nullptr, 2048, 512, 4, 512, {}},
        {"22 300", 32768, nullptr, 2048, 256, 8, 256,
         {"Channels in geometry @ were corrected to smaller power of 2:  256"}},
        {"22 1000", 32768, nullptr, 2048, 1024, 2, 1024,
         {"Channels in geometry @ were corrected to smaller power of 2: 1024"}},
        {"22 950", 32768, nullptr, 2048, 512, 4, 512,
         {"Channels in geometry @ were corrected to smaller power of 2:  512"}},
        {"22 970", 32768, nullptr, 2048, 1024, 2, 1024,
         {"Channels in geometry @ were corrected to smaller power of 2: 1024"}},
        {"8 4096", 32768, nullptr, 1024, 1024, 1, 1024,
         {" Too many channels in geometry @ were corrected to  1024"}},
        {"26", 1024, nullptr, 0, 0, 1, 0, {}},
        {"28 512", 1024, nullptr, 0, 0, 1, 512, {}},
        // One value per read; text after it on its line is passed over, a blank line and a
        // closing remark too.
        {"35", 1024, "5\n6 cps\n8\n\nend\n", 3, 3, 1, 0, {}},
        {"35", 2, "1\n2\n3\n4\n", 4, 2, 2, 0, {}},
        // A count that is no multiple of the wanted one is summed by the smallest factor that
        // brings it within it (6 at most 4: by 2 into 3, not cut to the first 4); the channels
        // above the last whole group are left out (3 at most 2: channel 3).
        {"35", 4, "1\n2\n3\n4\n5\n6\n", 6, 3, 2, 0, {}},
        {"35", 2, "1\n2\n3\n", 3, 1, 2, 0, {}},
        // Layout 12 counts its pairs; blank lines after them end the count.
        {"12", 1024, "0 5\n1 6\n2 7\n\n\n", 3, 3, 1, 0, {}},
    };
    ScratchDir dir("channel_counts");
    for (const CountCase& c : cases) {
        SCOPED_TRACE(std::string(c.format_line) + " / " + std::to_string(c.max_channels));
        const std::string geo = dir.write("a.geo", std::string(c.format_line) + "\n");
        const std::string data = (c.data ? dir.write("a.dat", c.data) : dir.path() / "none.dat").string();
        auto v = make_geo_sample({{geo, data}}, {.max_channels = c.max_channels});
        const GeometrySetup& gs = v->geometry_setup;
        EXPECT_EQ(gs.nch_orig(1), c.nch_orig);
        EXPECT_EQ(gs.nch(1), c.nch);
        EXPECT_FLOAT_EQ(gs.xcmprfct(1), c.xcmprfct);
        EXPECT_EQ(gs.data_format2(1), c.data_format2);
        EXPECT_EQ(gs.data_file(1), data);
        std::vector<std::string> expected;
        for (const std::string& line : c.console) expected.push_back(with_name(line, geo));
        EXPECT_EQ(fake(*v).console_lines(), expected);
        EXPECT_EQ(v->iong, 1);  // the reader leaves the state's spectrum as it found it
    }
}

// A code that names no layout, or the PNL binary layout that has no reader, would leave the
// spectrum without channels: the format line is refused, naming the file and the line.
TEST(ChannelCounts, FormatLinesWithoutALayoutThatIsReadStopTheRun) {
    ScratchDir dir("layout_codes");
    for (const char* code : {"-1", "17", "17 512", "36", "99"}) {
        SCOPED_TRACE(code);
        const std::string geo = dir.write("a.geo", std::string(code) + "\n");
        const std::string word = std::string(code).substr(0, std::string(code).find(' '));
        EXPECT_EQ(testing::stop_message([&] { make_geo_sample({{geo, "a.dat"}}); }),
                  "The layout code " + word +
                      " on the format line is not a data layout: 0 to 35 expected, except 17 "
                      "(PNL binary, not read) (file " + geo + ", line 1)");
    }
}

// A spectrum without channels would leave every per-channel array empty. A fitting run
// stops; a simulation-only run of a counted layout simulates over the wanted count of the
// format line, and stops without one. Either way the message names both files. A data file
// that does not exist is said not to exist: a name to correct, not a spectrum to simulate
// without data.
TEST(ChannelCounts, SpectraWithoutChannels) {
    constexpr const char* kAdvice = "give the channel count as the second number of the first line";
    struct Case {
        const char* format_line;
        const char* data;  // nullptr: no data file
        int option;
        int nch;  // 0: the run stops
        const char* fragment;
        const char* not_said = "\x01";
    } cases[] = {
        {"12", nullptr, 0, 0, "the file does not exist", kAdvice},
        {"12", "", 0, 0, kAdvice},
        {"12", "header only\n", 0, 0, "it gives no channels"},
        {"12 2048", nullptr, 0, 2048, ""},
        {"35 1024", "", 0, 1024, ""},
        {"12 2048", nullptr, 1, 0, "the file does not exist", "no channels"},
        {"12 2048", "", 1, 0, "nothing to fit"},
        {"12", "0 5\n1 6\n", 1, 2, ""},
        {"32 64", "", 0, 0, "it gives no channels"},
        {"33", nullptr, 0, 0, "the file does not exist", "no channels"},
    };
    ScratchDir dir("no_channels");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format_line) + " / option " + std::to_string(c.option));
        const std::string geo = dir.write("a.geo", std::string(c.format_line) + "\n");
        const std::string data = (c.data ? dir.write("a.dat", c.data) : dir.path() / "none.dat").string();
        try {
            auto v = make_geo_sample({{geo, data}}, {.option_number = c.option});
            EXPECT_NE(c.nch, 0) << "no stop";
            EXPECT_EQ(v->geometry_setup.nch(1), c.nch);
            EXPECT_EQ(v->sizing.nchcompr_max, c.nch);
        } catch (const RunStop& e) {
            const std::string message = e.what();
            EXPECT_EQ(c.nch, 0) << message;
            EXPECT_NE(message.find(c.fragment), std::string::npos) << message;
            EXPECT_EQ(message.find(c.not_said), std::string::npos) << message;
            EXPECT_NE(message.find(geo), std::string::npos) << message;
            EXPECT_NE(message.find(data), std::string::npos) << message;
        }
    }
}

TEST(ChannelCounts, ProfileSpectraAreNumberedAndSizeTheirTables) {
    ScratchDir dir("profile_counts");
    std::string nrp;
    for (int i = 1; i <= 300; ++i) nrp += std::to_string(400 + 2 * i) + " " + std::to_string(i % 7) + "\n";
    const std::vector<testing::SpectrumFiles> spectra = {
        {dir.write("nrp.geo", "32\n"), dir.write("nrp.dat", nrp)},
        {dir.write("rbs.geo", "0\n"), "rbs.dat"},
        // A line with one number takes the next line's first number as its second.
        {dir.write("sims.geo", "33\n"), dir.write("sims.dat", "10 1\n20\n2\n30 3\n")},
    };
    auto v = make_geo_sample(spectra, {.max_channels = 128});
    const GeometrySetup& gs = v->geometry_setup;
    const Sizing& s = v->sizing;
    EXPECT_EQ(s.nrp_ndepth, 2);
    EXPECT_EQ(s.nrp_ne0, 300);
    EXPECT_EQ(s.nchcompr_max, 128);
    EXPECT_EQ(s.nch_original, 512);
    // The 300 points are averaged in groups of 3 into 100, the smallest factor that keeps
    // them within 128 (by 2 into 128 would leave points 257 to 300 out).
    const int pointer[] = {1, 0, 2}, nch_orig[] = {300, 512, 3}, nch[] = {100, 128, 3};
    const float factor[] = {1, 4, 1};
    for (int g = 1; g <= 3; ++g) {
        SCOPED_TRACE(g);
        EXPECT_EQ(gs.pointer_nrp_iong(g), pointer[g - 1]);
        EXPECT_EQ(gs.nch_orig(g), nch_orig[g - 1]);
        EXPECT_EQ(gs.nch(g), nch[g - 1]);
        EXPECT_FLOAT_EQ(gs.xcmprfct(g), factor[g - 1]);
        EXPECT_EQ(gs.is_nrp(g), g == 1);
        EXPECT_EQ(gs.is_sims(g), g == 3);
    }
    // Beam energies of the excitation curve, in file order; only resonance profiling.
    EXPECT_FLOAT_EQ(v->nrp_xsec.e0_nrp(1, 1), 402);
    EXPECT_FLOAT_EQ(v->nrp_xsec.e0_nrp(1, 300), 1000);
    EXPECT_FLOAT_EQ(gs.emaxnrp(1), 1000);
    EXPECT_FLOAT_EQ(gs.emaxnrp(3), 0);
    EXPECT_EQ(v->iong, 1);  // the reader leaves the state's spectrum as it found it
}

// The least format-line count that leaves a scan of n points two averaged points or more.
// A count is taken to a power of two p and the points are averaged by ceil(n / p), so 2 on
// an odd n averages by (n + 1) / 2 into one point; 3 points average into one by any count.
TEST(ChannelCounts, LeastCountThatKeepsAveragedPointsApart) {
    const int cases[][2] = {{2, 2}, {3, 0}, {5, 4}, {6, 2}, {61, 4}, {64, 2}};
    for (const auto& [n, least] : cases) EXPECT_EQ(least_apart_count(n), least) << n << " points";
}

TEST(ChannelCounts, ExcitationCurveEnergies) {
    ScratchDir dir("nrp_energies");
    const std::string geo = dir.write("a.geo", "32\n");
    auto v = make_geo_sample({{geo, dir.write("a.dat", "1000, 5\n1010 7 extra\n1005 6\n")}});
    EXPECT_FLOAT_EQ(v->nrp_xsec.e0_nrp(1, 1), 1000);
    EXPECT_FLOAT_EQ(v->nrp_xsec.e0_nrp(1, 2), 1010);
    EXPECT_FLOAT_EQ(v->nrp_xsec.e0_nrp(1, 3), 1005);
    EXPECT_FLOAT_EQ(v->geometry_setup.emaxnrp(1), 1010);
}

TEST(ChannelCounts, MeasuringTimesOfLayout4) {
    struct TimeCase {
        const char* data;
        float live, real;
    };
    const TimeCase cases[] = {
        {"90 100\n", 90, 100},  {"40 100\n", 0, 0},   {"120 100\n", 0, 0},
        {"50 100\n", 50, 100},  {"0 100\n", 0, 100},  {"55\n", 55, 0},
        {"abc 100\n", 0, 0},    {nullptr, 0, 0},
    };
    ScratchDir dir("layout4");
    const std::string geo = dir.write("a.geo", "4\n");
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.data ? c.data : "no data file");
        const std::string data = (c.data ? dir.write("a.dat", c.data) : dir.path() / "none.dat").string();
        auto v = make_geo_sample({{geo, data}});
        EXPECT_FLOAT_EQ(v->pileup_setup.livetime(1), c.live);
        EXPECT_FLOAT_EQ(v->pileup_setup.realtime(1), c.real);
        EXPECT_EQ(v->geometry_setup.nch_orig(1), 1024);
    }
}

TEST(ChannelCounts, MissingGeometryFileIsReportedAndSkipped) {
    ScratchDir dir("missing_geo");
    const std::string geo = (dir.path() / "none.geo").string();
    const std::vector<testing::SpectrumFiles> spectra = {{dir.write("a.geo", "6\n"), "a.dat"},
                                                         {geo, "b.dat"}};
    auto v = make_geo_sample(spectra);
    const std::vector<std::string> lines = fake(*v).console_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], " Problem with geometry file " + fmt::pad(geo, 20) + " number  2 of sample  1");
    EXPECT_EQ(lines[1].find(" The geometry file " + geo + " does not exist"), 0u) << lines[1];
    EXPECT_NE(lines[1].find(", line 2"), std::string::npos) << lines[1];
    EXPECT_EQ(v->geometry_setup.nch(2), 0);
    EXPECT_EQ(v->geometry_setup.data_file(2), "b.dat");
    EXPECT_EQ(v->sizing.nchcompr_max, 1024);
    EXPECT_FALSE(fs::exists(geo));
}

TEST(ChannelCounts, UnreadableFormatLinesStopTheRun) {
    const std::pair<const char*, const char*> cases[] = {
        {"6 -512\n", "The wanted channel count on the format line is negative"},
        {"six\n", "\"six\" is not an integer"},
        {"6 512.5\n", "line 1"},
        {"", "End of the geometry file before the format line"},
    };
    ScratchDir dir("bad_format");
    for (const auto& [text, fragment] : cases) {
        SCOPED_TRACE(text);
        const std::string geo = dir.write("a.geo", text);
        try {
            make_geo_sample({{geo, "a.dat"}});
            ADD_FAILURE() << "no stop";
        } catch (const RunStop& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(fragment), std::string::npos) << message;
            EXPECT_NE(message.find(geo), std::string::npos) << message;
        }
    }
}

}  // namespace
}  // namespace vlk
