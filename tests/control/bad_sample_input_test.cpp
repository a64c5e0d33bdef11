// A sample whose input is wrong ends the run: with a message that names the file (and the
// line), a non-zero exit status, and no result file of the sample.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/run_vlk.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void replace_in(const fs::path& p, const std::string& from, const std::string& to) {
    std::string text = read_file(p);
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(p, std::ios::trunc) << text;
}

struct BadInput {
    const char* name;
    std::function<void(const fs::path&)> spoil;
    std::vector<std::string> message_parts;  // each must appear in the console output
};

TEST(BadSampleInput, EndsTheRunNamingTheFileAndWritesNoResult) {
    const std::vector<BadInput> cases = {
        {"missing structure file", [](const fs::path& d) { fs::remove(d / "ausio2si.str"); },
         {"ausio2si.str"}},
        {"unknown element", [](const fs::path& d) { replace_in(d / "ausio2si.str", "Au\n", "Xq\n"); },
         {"Element Xq is not an element or isotope (ausio2si.str, line 3)"}},
        {"profile with more layers than allowed",
         [](const fs::path& d) {
             std::ofstream prf(d / "vlk.prf", std::ios::trunc);
             prf << "101\n";
             for (int l = 1; l <= 101; ++l) prf << "10 0.5 0.25 0.25\n";
         },
         {"vlk.prf"}},
        {"missing profile file", [](const fs::path& d) { fs::remove(d / "vlk.prf"); },
         {" Problem with file vlk.prf", "Cannot open the profile file"}},
        {"profile that ends inside a layer",
         [](const fs::path& d) { std::ofstream(d / "vlk.prf", std::ios::trunc) << "3\n30 1 0 0\n6500 0 1 0\n"; },
         {" Problem with file vlk.prf", "vlk.prf, line 4", "layer 3 of 3"}},
        {"profile layer that is not a number",
         [](const fs::path& d) { replace_in(d / "vlk.prf", "6500 0 1 0", "6500 0 x 0"); },
         {" Problem with file vlk.prf", "vlk.prf, line 3: \"x\" is not a number", "layer 2 of 3"}},
        {"beam energy that is not a number",
         [](const fs::path& d) { replace_in(d / "rbs160.geo", "\n2027\n", "\n20z7\n"); },
         {"rbs160.geo", "line"}},
    };
    const fs::path source = fs::path(VLK_SOURCE_DIR) / "examples" / "rbs";
    const fs::path base = fs::temp_directory_path() / ("vlk_bad_input_" + std::to_string(getpid()));
    ::setenv("DAVEZEV", (std::string(VLK_SOURCE_DIR) + "/data").c_str(), 1);
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(base);
        fs::copy(source, base, fs::copy_options::recursive);
        c.spoil(base);
        const auto r = testing::run_vlk(base, {"ausio2si", "0", "0", "1", "0", "0", "0"});
        EXPECT_EQ(r.status, 1) << r.output;
        for (const std::string& part : c.message_parts) {
            EXPECT_NE(r.output.find(part), std::string::npos) << part << "\n" << r.output;
        }
        for (const char* result : {"aus01.res", "aus01.prf", "ausf0101.dat", "ausx0101.dat", "ausp01.dat",
                                   "aus01.idf"}) {
            EXPECT_FALSE(fs::exists(base / result)) << result;
        }
    }
    ::unsetenv("DAVEZEV");
    fs::remove_all(base);
}

}  // namespace
}  // namespace vlk
