// Stopping model 4 end to end through the project's stand-in for the outside stopping module,
// installed as "SRModule.exe" in a scratch installation folder: the exchange files, the cache
// and its version key, and the failures of the module.
#include "physics/stopping_generator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "toolbox/format.h"
#include "physics/nuclear_stopping.h"
#include "physics/stopping_tables.h"
#include "stopping_fixture.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::StoppingSample;
using testing::stop_message;

std::vector<std::string> lines_of(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A helium spectrum in silicon on a grid of 150 steps of 20 keV (highest energy 3000 keV:
// cached tables of range letter "p", up to 3276.8 keV), with its installation folder in a
// scratch folder holding the stand-in module, the ZBL 2000 tables and a version file.
struct GeneratorSample {
    ScratchDir install{"install"};
    StoppingSample s{{{14, 28.086f}}, 2, 4.0026f, StoppingModel::kGenerator, 150, 20.0f};
    Vlkcom& v = s.v;

    GeneratorSample() {
        const fs::path shipped = testing::kShippedData;
        fs::create_symlink(VLK_SRMODULE_STANDIN, module());
        fs::create_symlink(shipped / "scoef.95a", install.path() / "scoef.95a");
        fs::create_symlink(shipped / "scoef.95b", install.path() / "scoef.95b");
        install.write("version", "SRIM-2008.04\r\n\r\nSRIM software version.\r\n");
        v.installation.install_path = install.path().string();
        v.installation.isotope_line.allocate("isotope_line", 92);
        v.installation.isotope_line(14) = "Silicon";
        v.sample_element.el_name(1) = "Si";
    }
    fs::path module() const { return install.path() / "SRModule.exe"; }
    fs::path cache() const { return install.path() / "se" / "4HeSip.se"; }
    void replace_module(const std::string& script) {
        fs::remove(module());
        install.write("SRModule.exe", script);
        fs::permissions(module(), fs::perms::owner_all);
    }
};

TEST(StoppingGenerator, TablesAgreeWithZbl2000AndAreCached) {
    GeneratorSample g;
    ALLSTOPPINGS(g.v, 1);
    ALLSTOPPINGS(g.v, 2);
    ASSERT_TRUE(fs::exists(g.cache()));
    const std::vector<std::string> cache = lines_of(g.cache());
    ASSERT_EQ(cache.size(), 3001u);
    EXPECT_EQ(cache[0], "SRIM-2008.04");

    StoppingSample zbl({{14, 28.086f}}, 2, 4.0026f, StoppingModel::kZbl2000, 150, 20.0f);
    ALLSTOPPINGS(zbl.v, 1);
    for (int leg = 1; leg <= 2; ++leg) {
        for (int k : {1, 5, 50, 100, 150}) {
            EXPECT_NEAR(g.s.table(1, k, leg) / zbl.table(1, k), 1.0f, 2e-3f) << leg << " " << k;
        }
    }
    // The published value at the beam energy comes through the module's four digits and the
    // interpolation of the cached table.
    EXPECT_NEAR((g.s.table(1, 100) - zbl_nuclear(2000.0f, 2, 4.0026f, 14, 28.086f)) / 48.63f, 1.0f, 1e-3f);

    // What was written for the module: the ion, the target and the unit code.
    const std::vector<std::string> in = lines_of(g.install.path() / "sr.in");
    ASSERT_EQ(in.size(), 15u + 1000u + 1u);  // the last block holds 1000 of the 3000 energies
    EXPECT_EQ(in[0], fmt::pad("---Stopping/Range Input Data (Number-format: Period = Decimal Point)", 69));
    EXPECT_EQ(in[2], "\"sr.out\"");
    EXPECT_EQ(in[4], "2   4.003");
    EXPECT_EQ(in[6], "0   " + fmt::F(g.v.sample_element.rho(1), 5, 2) + "    0");
    EXPECT_EQ(in[10], "14   " + std::string(16, ' ') + "\"Silicon\" 100" + std::string(12, ' ') + " 28.086");
    EXPECT_EQ(in[12], "7");
    EXPECT_EQ(in.back(), "0");

    // A second build reuses the cache: no module needed.
    fs::remove(g.module());
    const float before = g.s.table(1, 77);
    ALLSTOPPINGS(g.v, 1);
    EXPECT_EQ(g.s.table(1, 77), before);

    // Another module version makes the cache stale: the module is run again.
    g.install.write("version", "SRIM-2013.00\n");
    EXPECT_NE(stop_message([&] { ALLSTOPPINGS(g.v, 1); }).find("is not installed"), std::string::npos);
    fs::create_symlink(VLK_SRMODULE_STANDIN, g.module());
    ALLSTOPPINGS(g.v, 1);
    EXPECT_EQ(lines_of(g.cache())[0], "SRIM-2013.00");
    EXPECT_EQ(g.s.table(1, 77), before);
}

// A module that fails, or answers with fewer lines than energies, stops the run and leaves no
// cache behind; so does a missing installation folder.
TEST(StoppingGenerator, FailedRunsAreNeverReadOrCached) {
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"#!/bin/sh\nexit 3\n", "exit status 3"},
        {"#!/bin/sh\nprintf 'a\\nb\\nc\\nd\\n 1.000E+00  2.000E+01  1.000E+00\\n' > sr.out\n", "no line for energy 2"},
        {"#!/bin/sh\nprintf 'a\\nb\\nc\\nd\\n1.000E+00   abcdefghi  1.000E+00\\n' > sr.out\n", "are not a number"},
        {"#!/bin/sh\nexit 0\n", "wrote no"},
    };
    for (const Case& c : cases) {
        GeneratorSample g;
        g.replace_module(c.script);
        const std::string message = stop_message([&] { ALLSTOPPINGS(g.v, 1); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_FALSE(fs::exists(g.cache())) << c.message;
    }
    GeneratorSample g;
    g.v.installation.install_path = (g.install.path() / "nowhere").string();
    EXPECT_NE(stop_message([&] { ALLSTOPPINGS(g.v, 1); }).find("does not exist"), std::string::npos);
}

// Names that are not letters and digits make no cache file: the module is run on the grid.
// A particle without charge gets a zero table without a run.
TEST(StoppingGenerator, DirectRunsAndNeutrons) {
    GeneratorSample g;
    g.v.sample_element.el_name(1) = "Si/..";
    ALLSTOPPINGS(g.v, 1);
    EXPECT_TRUE(fs::is_empty(g.install.path() / "se"));
    StoppingSample zbl({{14, 28.086f}}, 2, 4.0026f, StoppingModel::kZbl2000, 150, 20.0f);
    ALLSTOPPINGS(zbl.v, 1);
    EXPECT_NEAR(g.s.table(1, 100) / zbl.table(1, 100), 1.0f, 1e-3f);

    GeneratorSample n;
    fs::remove(n.module());
    for (int leg = 1; leg <= 2; ++leg) n.v.geometry_setup.z1(1, leg) = 0;
    ALLSTOPPINGS(n.v, 1);
    for (int k = 0; k <= 150; ++k) EXPECT_EQ(n.s.table(1, k), 0.0f);
}

TEST(read_module_output, DecimalCommaAndShortLines) {
    std::vector<float> out(2);
    std::istringstream comma("h\nh\nh\nh\n1,000E+00   1,234E+01  1.000E+00\r\n2.000E+00   2.500E+01  1.000E+00\n");
    EXPECT_EQ(read_module_output(comma, out), "");
    EXPECT_FLOAT_EQ(out[0], 12.34f);
    EXPECT_FLOAT_EQ(out[1], 25.0f);
    std::istringstream shortline("h\nh\nh\nh\n1.0E+00  2.0\n");
    EXPECT_NE(read_module_output(shortline, out).find("shorter than 21"), std::string::npos);
    std::istringstream header("h\nh\n");
    EXPECT_NE(read_module_output(header, out), "");
}

}  // namespace
}  // namespace vlk
