#include "control/fundamental.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "support/fake_platform.h"
#include "support/scratch_dir.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

struct Fixture {
    testing::ScratchDir scratch{"fundamental"};
    fs::path dir = scratch.path();
    testing::FakePlatform* platform;
    Vlkcom v;
    Fixture() : platform(new testing::FakePlatform), v(std::unique_ptr<Platform>(platform)) {}
    void write_iseed(const std::string& text) { std::ofstream(dir / "iseed") << text; }
};

TEST(FUNDAMENTAL, SetsTheFixedMaximaConstantsAndPulseTable) {
    Fixture f;
    FUNDAMENTAL(f.v, f.dir);
    const RunConstants& rc = f.v.run_constants;
    EXPECT_EQ(rc.short_name, "VLK");
    EXPECT_EQ(rc.version_text.size(), 4u);
    EXPECT_EQ(rc.build_date.size(), 7u);
    EXPECT_EQ(rc.idf_version, "1.02        ");
    EXPECT_EQ(rc.maxlay, 100);
    EXPECT_EQ(rc.npargeo, 11);
    EXPECT_EQ(rc.maxnr, 5000);
    EXPECT_EQ(rc.maxstopfile, 3000);
    // Constants checked against their physical definitions.
    EXPECT_FLOAT_EQ(rc.sqrt_2pi, std::sqrt(2.0f * rc.pi));
    EXPECT_NEAR(rc.m_electron_u, rc.m_electron / 1.66053907e-27f, 1e-9f);
    // (e^2 / 4)^2 in keV^2 cm^2 with e^2 = 1.4399645e-10 keV cm.
    EXPECT_NEAR(rc.rutherford_e2 / 1.2959356e-21f, (1.4399645e-10 / 4) * (1.4399645e-10 / 4) / 1.2959356e-21, 1e-6);
    // Table stored set-fastest: all five A values, then all five p values, ...
    EXPECT_FLOAT_EQ(rc.mg_pulse_coef(1, 1), 0.35513693f);
    EXPECT_FLOAT_EQ(rc.mg_pulse_coef(4, 4), 1.2089304f);
    EXPECT_FLOAT_EQ(rc.mg_pulse_coef.data()[1], 0.15274353f);  // A of set 2
    EXPECT_FLOAT_EQ(rc.mg_pulse_coef.data()[5], 0.17153287f);  // p of set 1
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(rc.mg_pulse_coef(5, k), 0.0f);
}

struct SeedCase {
    const char* iseed;  // nullptr: no file
    int hour, minute, second, millisecond;
    int seed1, seed2;
    bool message;
};

TEST(FUNDAMENTAL, SeedsComeFromIseedTheClockOrTheFixedValues) {
    const SeedCase cases[] = {
        {nullptr, 13, 14, 15, 160, 12345, 67890, false},
        {"5 7\n", 13, 14, 15, 160, 5, 7, false},
        {"5, 7  comment\n", 0, 0, 0, 0, 5, 7, false},
        // A zero seed takes both from the clock: h - m + s - c + 12345, -3h - m + s + c + 67890.
        {"0 7\n", 13, 14, 15, 160, 13 - 14 + 15 - 16 + 12345, -39 - 14 + 15 + 16 + 67890, false},
        {"5 0\n", 23, 59, 0, 0, 23 - 59 + 12345, -69 - 59 + 67890, false},
        {"0 0\n", 0, 0, 0, 0, 12345, 67890, false},
        // 65536 * 65536 wraps to 0 in 32 bits.
        {"65536 65536\n", 1, 0, 0, 0, 1 + 12345, -3 + 67890, false},
        // Multiples of the generators' moduli would keep the generators at 0: the clock.
        {"2147483563 7\n", 13, 14, 15, 160, 13 - 14 + 15 - 16 + 12345, -39 - 14 + 15 + 16 + 67890, false},
        {"5 -2147483399\n", 23, 59, 0, 0, 23 - 59 + 12345, -69 - 59 + 67890, false},
        // Not two integers: the fixed seeds, with a message.
        {"abc def\n", 13, 14, 15, 160, 12345, 67890, true},
        {"5\n", 13, 14, 15, 160, 12345, 67890, true},
    };
    for (const SeedCase& c : cases) {
        Fixture f;
        if (c.iseed != nullptr) f.write_iseed(c.iseed);
        f.platform->clock = {2026, 12, 12, c.hour, c.minute, c.second, c.millisecond};
        FUNDAMENTAL(f.v, f.dir);
        const std::string label = c.iseed ? c.iseed : "(no file)";
        EXPECT_EQ(f.v.run_constants.seed1, c.seed1) << label;
        EXPECT_EQ(f.v.run_constants.seed2, c.seed2) << label;
        EXPECT_EQ(f.v.run_constants.rgauss_has_saved, 0);
        EXPECT_EQ(!f.platform->console.empty(), c.message) << label << f.platform->console;
        EXPECT_GT(f.v.run_constants.seed1, 0);
        EXPECT_GT(f.v.run_constants.seed2, 0);
    }
}

}  // namespace
}  // namespace vlk
