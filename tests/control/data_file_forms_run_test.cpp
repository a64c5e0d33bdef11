// The reaction example of examples/nra run by vlk with its files as other systems save them,
// and without its measured spectrum. Line ends of any system (CR alone, CR LF) and a UTF-8
// byte-order mark in front of the batch change nothing in what the run writes. A data file
// that gives no channels is refused with the names of both files, unless the geometry's
// format line gives the channel count to simulate over.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/example_run.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

using testing::lines_without_times;

const std::vector<std::string> kArgs = {"lif", "0", "0", "1", "0", "0", "0"};
const std::vector<std::string> kResults = {"lif01.res", "lif01.prf", "lifp01.dat", "liff0101.dat"};

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_all(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The text with every LF replaced by `end`.
std::string with_line_ends(const std::string& text, const std::string& end) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += end;
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::vector<std::string>> results(const fs::path& dir) {
    std::vector<std::vector<std::string>> out;
    for (const std::string& n : kResults) out.push_back(lines_without_times(dir / n));
    return out;
}

TEST(DataFileForms, LineEndsOfAnySystemAndAByteOrderMarkGiveTheSameRun) {
    const testing::ExampleFolder plain("nra");
    const auto r = plain.run(kArgs);
    ASSERT_EQ(r.status, 0) << r.output;
    const auto expected = results(plain.path());

    const testing::ExampleFolder other("nra");
    const fs::path& dir = other.path();
    // The data file with classic Mac line ends (CR alone), the batch as a Windows editor
    // saves it (byte-order mark, CR LF), the geometry with CR LF.
    write_all(dir / "lif_zero_2048.dat", with_line_ends(read_all(dir / "lif_zero_2048.dat"), "\r"));
    write_all(dir / "lif.spc", "\xEF\xBB\xBF" + with_line_ends(read_all(dir / "lif.spc"), "\r\n"));
    write_all(dir / "nra160.geo", with_line_ends(read_all(dir / "nra160.geo"), "\r\n"));
    const auto s = other.run(kArgs);
    ASSERT_EQ(s.status, 0) << s.output;
    EXPECT_EQ(s.output.find("Problem with data file"), std::string::npos) << s.output;
    const auto got = results(dir);
    for (std::size_t i = 0; i < kResults.size(); ++i) EXPECT_EQ(got[i], expected[i]) << kResults[i];
}

TEST(DataFileForms, SpectrumWithoutChannels) {
    const testing::ExampleFolder example("nra");
    const fs::path& dir = example.path();
    write_all(dir / "lif_zero_2048.dat", "");
    // Layout 12 counts its channels in the data file: an empty one leaves nothing to
    // simulate over, and the message says where the count can be given.
    const auto refused = example.run(kArgs);
    EXPECT_EQ(refused.status, 1) << refused.output;
    for (const char* part : {"lif_zero_2048.dat", "nra160", "it gives no channels", "first line"})
        EXPECT_NE(refused.output.find(part), std::string::npos) << part << "\n" << refused.output;
    EXPECT_FALSE(fs::exists(dir / "liff0101.dat"));

    // The channel count on the format line: a simulation over 2048 channels, data all 0,
    // with the data-file warning, also when the data file does not exist.
    fs::remove(dir / "lif_zero_2048.dat");
    std::string geo = read_all(dir / "nra160.geo");
    geo.replace(0, geo.find('\n'), "12 2048");
    write_all(dir / "nra160.geo", geo);
    const auto r = example.run(kArgs);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("WARNING: Problem with data file"), std::string::npos) << r.output;
    std::ifstream fit_file(dir / "liff0101.dat");
    int rows = 0, last = 0;
    double sum = 0;
    for (std::string l; std::getline(fit_file, l);) {
        std::istringstream row(l);
        int channel = 0;
        double data = -1, sim = 0;
        if (!(row >> channel >> data >> sim)) continue;
        ++rows;
        last = channel;
        EXPECT_EQ(data, 0.0) << l;
        sum += sim;
    }
    EXPECT_EQ(last, 2048);
    EXPECT_GT(rows, 0);
    EXPECT_GT(sum, 0.0);
}

}  // namespace
}  // namespace vlk
