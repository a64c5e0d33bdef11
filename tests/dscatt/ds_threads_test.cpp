// Double scattering in threads: the directions are summed in fixed groups added in index
// order, so any number of threads gives the serial spectrum bit for bit and the same
// progress lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "dscatt/ds_sample.h"
#include "support/fake_platform.h"
#include "support/threads_setting.h"

namespace vlk {
namespace {

using namespace testing;

std::vector<std::string> console_lines(const Vlkcom& v) {
    return static_cast<const FakePlatform&>(*v.platform).console_lines();
}

TEST(DoubleScatteringThreads, AnyNumberOfThreadsGivesTheSameSpectrumAndProgressLines) {
    // 20 slabs of gold, 100 directions in 50 groups.
    auto run = [](const char* threads) {
        const ThreadsSetting t(threads);
        DsSample s({kGoldDef}, {{600.0f, {1.0f}}}, 30.0f, 100);
        std::vector<float> spectrum = s.run();
        return std::pair(std::move(spectrum), console_lines(s.v));
    };
    const auto [one, one_text] = run("1");
    ASSERT_GT(sum(one, 1, 1024), 0.0);
    for (const char* n : {"3", "8"}) {
        const auto [many, many_text] = run(n);
        for (int c = 1; c <= 1024; ++c)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(many[std::size_t(c - 1)]),
                      std::bit_cast<std::uint32_t>(one[std::size_t(c - 1)]))
                << n << " threads, channel " << c;
        EXPECT_EQ(many_text, one_text);
    }
    // The opening text and a figure for every tenth slab on one line, then " ready".
    const std::regex progress(R"( Calculating double scattering\. Approximately:( [ 0-9]{3}\.[0-9]{2}% done\.\.\. )+)");
    const auto at = std::find_if(one_text.begin(), one_text.end(),
                                 [](const std::string& l) { return l.starts_with(" Calculating"); });
    ASSERT_NE(at, one_text.end());
    EXPECT_TRUE(std::regex_match(*at, progress)) << *at;
    ASSERT_NE(at + 1, one_text.end());
    EXPECT_EQ(*(at + 1), " ready");
}

// The progress figures are the share of the slabs the sum went through: they rise to exactly
// 100.00 %, whether the sum runs to the last slab or ends early in the last layer (once counted
// over four fifths of the slabs, they went on to 120 % and more).
TEST(DoubleScatteringThreads, ProgressFiguresRiseToExactly100) {
    const std::regex figure(R"( ([ 0-9]{3}\.[0-9]{2})% done\.\.\. )");
    for (const float silicon : {0.0f, 1500.0f}) {
        SCOPED_TRACE(silicon);
        std::vector<LayerDef> layers = {{600.0f, {1.0f, 0.0f}}};
        if (silicon > 0.0f) layers.push_back({silicon, {0.0f, 1.0f}});
        DsSample s({kGoldDef, kSiliconDef}, layers, 30.0f);
        s.run();
        const std::vector<std::string> lines = console_lines(s.v);
        const auto at = std::find_if(lines.begin(), lines.end(),
                                     [](const std::string& l) { return l.starts_with(" Calculating"); });
        ASSERT_NE(at, lines.end());
        std::vector<std::string> figures;
        for (std::sregex_iterator m(at->begin(), at->end(), figure), end; m != end; ++m) figures.push_back((*m)[1]);
        ASSERT_GE(figures.size(), 2u) << *at;
        EXPECT_EQ(figures.back(), "100.00") << *at;
        for (std::size_t i = 1; i < figures.size(); ++i) {
            EXPECT_LT(std::stod(figures[i - 1]), std::stod(figures[i])) << *at;
        }
    }
}

TEST(DoubleScatteringThreads, FewerThanTenSlabsPrintNoProgressFigure) {
    DsSample s({kGoldDef}, {{200.0f, {1.0f}}});
    s.run();
    const std::vector<std::string> lines = console_lines(s.v);
    const auto at = std::find(lines.begin(), lines.end(), " Calculating double scattering. Approximately:");
    ASSERT_NE(at, lines.end());
    ASSERT_NE(at + 1, lines.end());
    EXPECT_EQ(*(at + 1), " ready");
}

}  // namespace
}  // namespace vlk
