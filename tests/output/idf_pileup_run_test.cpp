// The pile-up columns of the IDF document, from a run of the RBS example with the pile-up
// correction on: every channel's pile-up total, gains and losses are those of the pile-up
// cache file the run wrote, channel for channel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "conditioning/pileup.h"
#include "output/idf_support.h"
#include "support/example_run.h"

namespace vlk {
namespace {

// The texts of the elements `tag` inside `block`, in order.
std::vector<std::string> contents(const std::string& block, const std::string& tag) {
    std::vector<std::string> out;
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    for (std::size_t a = block.find(open); a != std::string::npos; a = block.find(open, a)) {
        a += open.size();
        const std::size_t b = block.find(close, a);
        out.push_back(block.substr(a, b - a));
        a = b;
    }
    return out;
}

TEST(IdfPileup, PileupColumnsAreTheCachedPileupSpectrum) {
    testing::ExampleFolder ex("rbs");
    std::ofstream(ex.path() / "rbs160.geo", std::ios::app) << "pile vk 2e-6\n";
    const testing::RunResult run = ex.run({"ausio2si", "0", "0", "1", "0", "0", "0"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("error in inout_idf"), std::string::npos);

    // The cache: its header, then pile-up total, gains and losses of channel 1, 2, ...
    std::ifstream cache(ex.path() / "ausu0101.dat");
    ASSERT_TRUE(cache);
    std::string line;
    for (int i = 0; i < pileup_header_lines; ++i) std::getline(cache, line);
    std::vector<std::vector<double>> pileup;
    while (std::getline(cache, line)) {
        std::istringstream in(line);
        std::vector<double> row(3);
        if (!(in >> row[0] >> row[1] >> row[2])) break;
        pileup.push_back(row);
    }
    ASSERT_EQ(pileup.size(), 8192u);

    const std::string doc = testing::read_text(ex.path() / "aus01.idf");
    const std::size_t at = doc.find("<axisname>pileup total</axisname>");
    ASSERT_NE(at, std::string::npos);
    const std::size_t begin = doc.rfind("<complexdata>", at);
    const std::string block = doc.substr(begin, doc.find("</complexdata>", at) - begin);
    const std::string yaxes = block.substr(block.find("<yaxes>"), block.find("</yaxes>") - block.find("<yaxes>"));
    const std::vector<std::string> names = contents(yaxes, "axisname");
    ASSERT_GE(names.size(), 6u);
    // The y axes begin with the partial spectra of Au, O and Si; the items of an entry with
    // the channel and its energy.
    ASSERT_EQ(names[3], "pileup total");
    EXPECT_EQ(names[4], "pileup gains");
    EXPECT_EQ(names[5], "pileup losses");
    const std::size_t first = 2 + 3;

    const std::vector<std::string> entries = contents(block, "dataentry");
    ASSERT_EQ(entries.size(), pileup.size());
    double largest = 0;
    for (std::size_t c = 0; c < entries.size(); ++c) {
        const std::vector<std::string> items = contents(entries[c], "dataitem");
        ASSERT_GT(items.size(), first + 2);
        ASSERT_EQ(std::stoi(items[0]), static_cast<int>(c) + 1);
        for (std::size_t k = 0; k < 3; ++k) {
            const double idf = std::strtod(items[first + k].c_str(), nullptr);
            const double want = pileup[c][k];
            ASSERT_NEAR(idf, want, 1e-6 * std::abs(want) + 1e-30) << "channel " << c + 1 << ", column " << k;
            largest = std::max(largest, std::abs(want));
        }
    }
    EXPECT_GT(largest, 1.0);  // a pile-up spectrum worth the name
}

}  // namespace
}  // namespace vlk
