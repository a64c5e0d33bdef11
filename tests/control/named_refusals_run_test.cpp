// Whole runs that end on an input no measurement can have, or on a missing part of the
// installation: beside the program's own words the console names the file and the line
// that caused the stop. And the command line's own usage text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/example_run.h"
#include "support/file_edit.h"
#include "support/scratch_dir.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

using testing::replace_in;

const std::vector<std::string> kSimulate512Channels = {"0", "3", "1", "0", "0", "0"};

void expect_run_words(const testing::RunResult& r, int status, const std::vector<std::string>& parts) {
    EXPECT_EQ(r.status, status) << r.output;
    for (const std::string& part : parts) EXPECT_NE(r.output.find(part), std::string::npos) << part << "\n" << r.output;
    for (const char* report : {"runtime error", "Sanitizer", "vlk: internal error"})
        EXPECT_EQ(r.output.find(report), std::string::npos) << r.output;
}

// E(c) = -0.002 c^2 + 2 c peaks at channel 500 (500 keV) and falls below 0 from channel
// 1000 on: inside the 8192 channels of the RBS example it is no calibration. A negative
// quadratic term that keeps the energy rising to the last channel is a calibration: its
// last step, 1.72 - 1e-5 (2 x 8192 - 1) keV, is still 1.56 keV. A second spectrum that
// takes over ({1}) the calibration of a first one read from the first 4096 channels of the
// file uses it on all 8192: the first one's last step is 1.72 - 1.5e-4 (2 x 4096 - 1) =
// 0.49 keV, the second's 1.72 - 1.5e-4 (2 x 8192 - 1) keV, below 0.
TEST(NamedRefusals, CalibrationThatTurnsBackInsideTheSpectrum) {
    const struct {
        const char* what;
        const char* line;
        bool taken_over;
        int status;
        std::vector<std::string> parts;
    } cases[] = {
        {"turns at channel 500", "-2e-3 2 0", false, 1,
         {"turns back at channel 500 (500 keV)", "8192 channels", "rbs160.geo, line 9"}},
        {"rises to the last channel", "-1e-5 1.72 8.28", false, 0, {}},
        {"taken over by a spectrum of more channels", "-1.5e-4 1.72 8.28", true, 1,
         {"calibration of spectrum 1 (file rbs160.geo, line 9)", "ausio2si.spc, line 2", "8192 channels"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const testing::ExampleFolder example("rbs");
        const fs::path geo = example.path() / "rbs160.geo";
        if (c.taken_over) {
            fs::copy_file(geo, example.path() / "rbs160b.geo");
            const std::string text = testing::read_text(example.path() / "rbs_2027keV_He_AuSiO2Si.dat");
            std::size_t at = 0;
            for (int line = 0; line < 4097; ++line) at = text.find('\n', at) + 1;
            std::ofstream(example.path() / "half.dat") << text.substr(0, at);
            replace_in(example.path() / "ausio2si.spc", "rbs_2027keV_He_AuSiO2Si.dat 3.2 rbs160 ausio2si\n",
                       "half.dat 3.2 rbs160 ausio2si\nrbs_2027keV_He_AuSiO2Si.dat 3.2 rbs160b {1}\n");
        }
        replace_in(geo, "\n1.72 8.28\n", std::string("\n") + c.line + "\n");
        std::vector<std::string> args = {"ausio2si", "0", "0", "1", "0", "0", "0"};
        if (!c.taken_over) args[2] = "3";
        expect_run_words(example.run(args), c.status, c.parts);
    }
}

// Linked spectra summed otherwise on reading: the first summed to 2048 channels (by 4), the
// second keeping its 8192. One that takes the calibration over ({1}) takes the calibration
// of the file's channels, whose last step on 8192 channels is 1.72 - 5e-5 (2 x 8192 - 1) =
// 0.9 keV (it was given the first one's summed calibration as it stood: 4 x 1.72 keV per
// channel and 16 x -5e-5, which turned back inside its channels); the results file gives
// the same calibration for both. One added channel by channel into the first ((1), <1>)
// would add channels of other energies: the run ends naming both lines.
TEST(NamedRefusals, LinkedSpectraSummedOtherwise) {
    const struct {
        const char* link;
        int status;
        std::vector<std::string> parts;
    } cases[] = {
        {"{1}", 0, {}},
        {"(1)", 1, {"ausio2si.spc, line 2", "sums its channels by 4", "rbs160.geo, line 1", "keeps its channels"}},
        {"<1>", 1, {"ausio2si.spc, line 2", "spectrum 1 (file rbs160.geo, line 1) sums its channels by 4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const testing::ExampleFolder example("rbs");
        const fs::path geo = example.path() / "rbs160.geo";
        fs::copy_file(geo, example.path() / "rbs160b.geo");
        replace_in(geo, "12\n", "12 2048\n");
        replace_in(geo, "\n1.72 8.28\n", "\n-5e-5 1.72 8.28\n");
        replace_in(example.path() / "ausio2si.spc", "ausio2si\n",
                   std::string("ausio2si\nrbs_2027keV_He_AuSiO2Si.dat 3.2 rbs160b ") + c.link + "\n");
        const auto r = example.run({"ausio2si", "0", "0", "1", "0", "0", "0"});
        expect_run_words(r, c.status, c.parts);
        if (c.status != 0) continue;
        int printed = 0;
        for (const std::string& l : testing::lines_without_times(example.path() / "aus01.res"))
            printed += l.rfind("E =-.50000E-04 ch^2 +0.17200E+01 ch +0.82800E+01 keV", 0) == 0;
        EXPECT_EQ(printed, 2);
    }
}

// IBM geometry: the exit angle |scattering - incidence| of 90 degrees puts the detector in
// the plane of the surface. The angle line refuses it, before anything takes the exit for a
// transmission geometry (which the structure's substrate would make an error of its own) and
// before the keyword section: its "ds" line, of no use in transmission, is not warned about.
TEST(NamedRefusals, DetectorInThePlaneOfTheSurfaceNamesTheAngleLine) {
    for (const char* angles : {"10 100", "0 90", "30 120"}) {
        SCOPED_TRACE(angles);
        const testing::ExampleFolder example("rbs");
        const fs::path geo = example.path() / "rbs160.geo";
        replace_in(geo, "\nCornell\n0 160\n", std::string("\nIBM\n") + angles + "\n");
        std::ofstream(geo, std::ios::app) << "ds normal\n";
        std::vector<std::string> args = {"ausio2si"};
        args.insert(args.end(), kSimulate512Channels.begin(), kSimulate512Channels.end());
        const auto r = example.run(args);
        expect_run_words(r, 1, {"   Detector has crashed!", "exit angle is 90 degrees", "rbs160.geo, line 7"});
        for (const char* moot : {"Warning", "Transmission", "substrate"})
            EXPECT_EQ(r.output.find(moot), std::string::npos) << moot << "\n" << r.output;
    }
}

// General geometry: angles that form no set-up end the run on the angle line, with the exit
// angles the incidence and scattering angles allow; a coplanar set-up written to 0.1 degree
// runs, on the coplanar exit.
TEST(NamedRefusals, GeneralAnglesThatFormNoGeometry) {
    const struct {
        const char* angles;
        int status;
        const char* part;
    } cases[] = {
        {"60 165 10", 1, "which puts the detector 45 to 75 degrees from the normal (either sign), not 10"},
        {"0 165 30", 1, "which puts the detector only 15 degrees from the normal (either sign), not 30"},
        {"60 165 75.1", 0, "the exit angle 75.1 lies 0.1 degrees beyond the 45 to 75 degrees"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angles);
        const testing::ExampleFolder example("rbs");
        replace_in(example.path() / "rbs160.geo", "\nCornell\n0 160\n", std::string("\nGeneral\n") + c.angles + "\n");
        std::vector<std::string> args = {"ausio2si"};
        args.insert(args.end(), kSimulate512Channels.begin(), kSimulate512Channels.end());
        const auto r = example.run(args);
        expect_run_words(r, c.status, {c.part, "rbs160.geo, line 7"});
        if (c.status != 0) continue;
        int geometry = 0;
        for (const std::string& l : testing::lines_without_times(example.path() / "aus01.res"))
            geometry += l.find("General geometry: angle of incidence =   60.00, scattering angle =  165.00, exit "
                               "angle =   75.00") != std::string::npos;
        EXPECT_EQ(geometry, 1);
    }
}

// The installation folder of the tests has no outside stopping module and no version file.
TEST(NamedRefusals, StoppingModuleWithoutVersionNamesTheKeywordLine) {
    const testing::ExampleFolder example("nra");
    replace_in(example.path() / "nra160.geo", "\nchu 0\n", "\nchu 0\nsr03\n");
    const auto r = example.run({"lif", "0", "0", "1", "0", "0", "0"});
    expect_run_words(r, 1, {" Can't read the version of the stopping module from ", "nra160.geo, line 14"});
}

TEST(NamedRefusals, HelpPrintsTheUsageAndReadsNothing) {
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const testing::ScratchDir folder("help");
        const auto r = testing::run_vlk(folder.path(), {option});
        expect_run_words(r, 0, {"Usage: vlk <batch> <option>", "  10 x2 ", "docs/README.md"});
        EXPECT_EQ(r.output.find("Batch file name"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("Enter your option"), std::string::npos) << r.output;
        EXPECT_TRUE(fs::is_empty(folder.path()));
    }
}

}  // namespace
}  // namespace vlk
