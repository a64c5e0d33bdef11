// The settings file of the outside DEPTH programs: its records, the values derived from the
// spectrum (particles, angles, absorber foil) and the failures.
#include "input/depth_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "toolbox/format.h"
#include "elements/element_names.h"
#include "support/sample_setup.h"
#include "platform/run_stop.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;
using testing::fake;

// Tests READ_MDEPTH, which reads a settings file and fills the spectrum's entries in the spread
// set-up. Each test changes the sample built by the fixture, writes a full, altered or shortened
// copy of the good file as "set.mdp" in the current folder, runs the reader, and compares the
// stored values, the fake platform's console lines or the stop message. The sample and its console
// persist between reads within one test, so repeated reads need resets or clears where leftovers
// would matter. Expected messages carry file names filled with blanks to 20 characters; the
// padding helper needs a name no longer than the width, because the subtraction is unsigned.
std::string padded(const std::string& s, std::size_t n) { return s + std::string(n - s.size(), ' '); }

// A file that cannot be opened gives an empty list rather than an error.
std::vector<std::string> lines_of(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Spectrum 1 of a sample: 2000 keV 7Li backscattering in IBM geometry, incidence 10 and exit
// 170 degrees. The settings file is written into a scratch folder, which is the current one.
class DepthSettings : public ::testing::Test {
protected:
    // The old current folder is saved before the change so that TearDown can return to it. The
    // good file is loaded after the change, so the test data path has to be absolute.
    void SetUp() override {
        cwd_ = fs::current_path();
        dir_ = scratch_.path();
        fs::current_path(dir_);
        good_ = lines_of(fs::path(VLK_TEST_DATA) / "depth_settings" / "good.mdp");
        v_ = testing::make_sample({.ngeom = 1, .nels = 1, .nelstot_final = 1, .nmols = 1});
        Vlkcom& v = *v_;
        testing::set_ion(v, 1, "7Li");
        v.geometry_setup.is_rbs(1) = true;
        v.geometry_setup.geometry(1) = 1;
        v.geo_params.exp_par(exp_slot::kBeamEnergy, 1) = 2000.0f;
        v.geo_params.exp_par(exp_slot::kIncidenceAngle, 1) = 10.0f;
        v.geo_params.exp_par(exp_slot::kExitAngle, 1) = 170.0f;
        // A relative name: the reader finds the file only because the scratch folder is current.
        v.depth_tables.depth_prog_file(1) = "set.mdp";
        // The warning about differing Q values prints this geometry file name.
        v.batch_entry.geo_file.allocate("geo_file", 1, 1);
        v.batch_entry.geo_file(1, 1) = "nra.geo";
    }
    // Runs before the fixture's members are destroyed, so the scratch folder is no longer current
    // when its owner goes.
    void TearDown() override { fs::current_path(cwd_); }

    // Writes the good settings file with line n (1-based) replaced, or cut after line n.
    void write(const std::vector<std::string>& lines) {
        // Opening truncates, so a second write in one test replaces the first file. Binary mode
        // keeps each line end a single byte on every platform.
        std::ofstream out("set.mdp", std::ios::binary);
        for (const std::string& l : lines) out << l << '\n';
    }
    // Works on a copy, leaving good_ intact for the next case; n must lie between 1 and the number
    // of lines.
    std::vector<std::string> with_line(int n, const std::string& text) const {
        std::vector<std::string> lines = good_;
        lines[static_cast<std::size_t>(n - 1)] = text;
        return lines;
    }
    std::vector<std::string> cut_after(int n) const {
        return std::vector<std::string>(good_.begin(), good_.begin() + n);
    }
    // Runs the reader and turns a stop into its text. Other exceptions pass through and fail the
    // test, and "(no stop)" matches none of the expected beginnings.
    std::string stop_of() {
        try {
            READ_MDEPTH(*v_);
        } catch (const RunStop& e) {
            return e.what();
        }
        return "(no stop)";
    }
    std::vector<std::string> console() const { return fake(*v_).console_lines(); }

    std::unique_ptr<Vlkcom> v_;
    std::vector<std::string> good_;
    testing::ScratchDir scratch_{"depth_settings"};
    fs::path cwd_, dir_;
};

TEST_F(DepthSettings, ReadsEveryRecordAndDerivesTheSpectrumValues) {
    v_->spread_setup.md_inh(1) = 3.0f;  // record 3 is taken only while md_inh is 0 ...
    write(good_);
    READ_MDEPTH(*v_);
    const SpreadSetup& s = v_->spread_setup;
    EXPECT_EQ(s.depth_prog_dir, "C:\\depth programs");  // recorded as written, never used here
    EXPECT_FLOAT_EQ(s.md_t(1), 300.0f);
    EXPECT_FLOAT_EQ(s.md_inh(1), 0.0f);                 // ... and without a foil ends at 0
    EXPECT_FLOAT_EQ(s.md_q(1), 4.0f);
    EXPECT_EQ(s.md_int5(1), 2);
    EXPECT_EQ(s.md_beam_shape(1), "C");
    EXPECT_FLOAT_EQ(s.md_bwidth(1), 2.0f);
    EXPECT_FLOAT_EQ(s.md_blen(1), 2.0f);
    EXPECT_EQ(s.md_slit_shape(1), "R");
    EXPECT_FLOAT_EQ(s.md_slwidth(1), 1.5f);
    EXPECT_FLOAT_EQ(s.md_sllen(1), 4.0f);
    EXPECT_FLOAT_EQ(s.md_d_s(1), 150.0f);
    EXPECT_FLOAT_EQ(s.md_bes(1), 12.0f);
    EXPECT_FLOAT_EQ(s.md_as(1), 0.1f);
    EXPECT_EQ(s.md_stragg_kind(1), "B");
    // Equals the beam energy that SetUp gave the spectrum.
    EXPECT_FLOAT_EQ(s.md_e0(1), 2000.0f);
    EXPECT_FLOAT_EQ(s.md_thr(1), 20.0f);
    EXPECT_FLOAT_EQ(s.md_depthmax(1), 10000.0f);
    EXPECT_EQ(s.md_int4(1), 3);
    EXPECT_EQ(s.md_int3(1), 7);  // 7.016 amu
    EXPECT_EQ(s.md_int2(1), 3);
    EXPECT_EQ(s.md_int1(1), 7);
    EXPECT_FLOAT_EQ(s.md_rag(1), 0.0f);
    EXPECT_FLOAT_EQ(s.md_raa(1), 0.0f);
    EXPECT_FLOAT_EQ(s.md_f0(1), 0.0f);
    EXPECT_FLOAT_EQ(s.md_abundance(1), 1.0f);
    EXPECT_EQ(s.md_nlayers, 50);
    // A good file is read without a console line.
    EXPECT_TRUE(fake(*v_).console.empty());
}

TEST_F(DepthSettings, AnglesInTheProgramsConvention) {
    struct Case {
        int geometry;
        float incidence, exit;
        const char* code;
        float theta, alpha;
    };
    // The expected alpha is 90 minus the exit angle: 90 - 170 = -80, 90 - 14.11 = 75.89. Theta is
    // the incidence with its sign reversed, brought into 0 to 360: 10 becomes 350, -10 becomes 10.
    const Case cases[] = {
        {1, 10.0f, 170.0f, "I", 350.0f, -80.0f},  // same sign: 360 - |a8|
        {1, -10.0f, 170.0f, "I", 10.0f, -80.0f},
        {1, 0.0f, 10.0f, "I", 0.0f, 80.0f},
        {2, -10.0f, 14.11f, "C", 10.0f, 75.89f},
        {3, 10.0f, 170.0f, "", 0.0f, 0.0f},       // other types leave them
    };
    write(good_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.geometry);
        // Clears what the previous case stored. Without this the type 3 case, which expects
        // untouched fields, would still see "C", 10 and 75.89 from the case before it.
        v_->spread_setup.md_code(1) = "";
        v_->spread_setup.md_theta(1) = v_->spread_setup.md_alpha(1) = 0.0f;
        v_->geometry_setup.geometry(1) = c.geometry;
        v_->geo_params.exp_par(exp_slot::kIncidenceAngle, 1) = c.incidence;
        v_->geo_params.exp_par(exp_slot::kExitAngle, 1) = c.exit;
        READ_MDEPTH(*v_);
        EXPECT_EQ(v_->spread_setup.md_code(1), c.code);
        EXPECT_FLOAT_EQ(v_->spread_setup.md_theta(1), c.theta);
        EXPECT_FLOAT_EQ(v_->spread_setup.md_alpha(1), c.alpha);
    }
}

// The file holds the Q value in MeV and the geometry set-up in keV, so 4.0 agrees with 4000 and
// stays silent, while 4.1 is 4100 keV and brings the message.
TEST_F(DepthSettings, ReactionQValueIsComparedWithTheGeometryFile) {
    v_->geometry_setup.is_nra(1) = true;
    v_->geometry_setup.qnra(1) = 4000.0f;
    write(good_);  // 4.0 MeV
    READ_MDEPTH(*v_);
    // Also ensures that the exact comparison below sees only the second read's output.
    EXPECT_TRUE(fake(*v_).console.empty());
    write(with_line(4, "4.1"));
    READ_MDEPTH(*v_);
    EXPECT_EQ(console(), std::vector<std::string>{" Q value is  4.1000MeV in MDEPTH file " + padded("set.mdp", 20) +
                                                  " and  4000.0keV in GEO file " + padded("nra.geo", 20)});
    EXPECT_FLOAT_EQ(v_->spread_setup.md_q(1), 4.1f);  // a warning only
}

// A carbon foil of 1000e15 at/cm2 with an inhomogeneity (sigma) of 100e15 at/cm2; carbon has
// 2.2662 g/cm3 and 11.364e22 at/cm3 in the shipped "pscoef.dat".
TEST_F(DepthSettings, AbsorberFoilGivesDensitiesAndThicknessInMicrometres) {
    // One foil of one layer holding a single element, carbon (Z = 6) with fraction 1, so the
    // foil's densities must equal the element's own.
    v_->detector_setup.foil_on(1) = true;
    v_->detector_setup.nelsfoil(1, 1) = 1;
    v_->detector_setup.thfoil(1, 1) = 1000.0f;
    v_->detector_setup.inhfoil(1, 1) = 100.0f;
    v_->foil_tables.foil_name(1, 1, 1) = "C";
    v_->foil_tables.zfoil(1, 1, 1) = 6;
    v_->foil_tables.cpfoil(1, 1, 1) = 1.0f;
    write(good_);
    READ_MDEPTH(*v_);
    const SpreadSetup& s = v_->spread_setup;
    EXPECT_FLOAT_EQ(s.md_rag(1), 2.2662f);
    EXPECT_FLOAT_EQ(s.md_raa(1), 11.364f);
    // 1000e15 at/cm2 / 11.364e22 at/cm3 = 0.088 um.
    EXPECT_FLOAT_EQ(s.md_f0(1), 1000.0f / 11.364f / 1000.0f);
    // The sigma is 100e15 / 11.364e22 cm, or 0.0088 um. The factor is 2.35482, which turns a sigma
    // into a FWHM, times 10000, giving about 207.2.
    EXPECT_FLOAT_EQ(s.md_inh(1), 100.0f / 11.364f / 1000.0f * 23548.2f);
    // The test never sets the symbol, so the reader must have filled it; trimming ignores padding
    // blanks.
    EXPECT_EQ(fmt::trim(v_->foil_tables.foil_symbol(1, 1)), "C");
}

TEST_F(DepthSettings, Failures) {
    const std::string name = padded("set.mdp", 20);
    const std::string problems = " DEPTH file " + name + " does not exist or has problems";
    struct Case {
        const char* name;
        std::vector<std::string> lines;  // empty: no file
        std::string console;            // empty: none
        std::string stop;               // start of the stop message
        const char* line;               // the place named
    };
    const Case cases[] = {
        {"no file", {}, problems, "DEPTH settings cannot be read", "(file set.mdp: it does not exist)"},
        {"record 2", with_line(2, "warm"), problems, "DEPTH settings cannot be read", "line 2)"},
        {"record 5 real", with_line(5, "2.5"), problems, "DEPTH settings cannot be read", "line 5)"},
        {"ends before the slit", cut_after(7), problems, "DEPTH settings cannot be read", "line 7)"},
        {"beam shape", with_line(6, "c"), " Beam shape in MDEPTH file " + name + " must be either C or R",
         "Please correct that", "line 6)"},
        {"slit shape", with_line(8, " R"), " Slit shape in MDEPTH file " + name + " must be either C or R",
         "Please correct that", "line 8)"},
        {"straggling", with_line(14, "Y"), " Straggling in MDEPTH file " + name + " must be either B or C",
         "Please correct that", "line 14)"},
        {"record 4", with_line(4, "four"), "", "Error reading ", "line 4: "},
        {"no straggling record", cut_after(13), "", "Error reading ", "line 14: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Console lines accumulate over reads, and the check below expects exactly this case's
        // output.
        fake(*v_).console.clear();
        // Removing an absent file is no error. A case without lines writes nothing, so an earlier
        // file must not remain.
        fs::remove("set.mdp");
        if (!c.lines.empty()) write(c.lines);
        // The reader runs here, so this has to come before the console is examined.
        const std::string stop = stop_of();
        EXPECT_EQ(console(), c.console.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.console});
        // A search limited to position 0 returns 0 only when the message begins with the expected
        // text.
        EXPECT_EQ(stop.rfind(c.stop, 0), 0u) << stop;
        EXPECT_NE(stop.find(c.line), std::string::npos) << stop;
    }
}

}  // namespace
}  // namespace vlk
