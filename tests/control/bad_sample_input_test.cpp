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

#include "support/file_edit.h"
#include "support/example_run.h"
#include "support/run_vlk.h"
#include "support/scratch_dir.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

using testing::replace_in;

using testing::read_text;

// One way to spoil the RBS example. spoil gets the folder of a fresh copy and damages one input
// there; the program is then run in that folder, and its output is searched for the message parts.
// The name only labels a failing case in the test log.
struct BadInput {
    const char* name;
    // Works on a copy, so it may delete, truncate or edit files without touching the examples of
    // the source tree.
    std::function<void(const fs::path&)> spoil;
    std::vector<std::string> message_parts;  // each must appear in the console output
};

TEST(BadSampleInput, EndsTheRunNamingTheFileAndWritesNoResult) {
    // The edits match literal text of the example files. Many patterns include the line ends
    // around a value, so that "\n2027\n" matches only a line holding nothing but 2027. The
    // expected messages quote line numbers of the spoiled files: a line added to or removed from
    // an example shifts them, and they must be changed with it.
    const std::vector<BadInput> cases = {
        {"missing structure file", [](const fs::path& d) { fs::remove(d / "ausio2si.str"); },
         {"ausio2si.str"}},
        {"unknown element", [](const fs::path& d) { replace_in(d / "ausio2si.str", "Au\n", "Xq\n"); },
         {"Element Xq is not an element or isotope (ausio2si.str, line 3)"}},
        {"profile with more layers than allowed",
         [](const fs::path& d) {
             // The 101 layers are all present and each composition adds up to 1 (0.5 + 0.25 +
             // 0.25), so that the layer count is the only thing wrong with this profile. A count
             // line of 101 with fewer layers would be stopped as a profile that ends too early.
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
        // A formula that is no compound of compound.dat was once a layer of its first element.
        {"formula that is no compound",
         [](const fs::path& d) { replace_in(d / "ausio2si.str", "SiO2\n", "HfO3\n"); },
         {"Element HfO3 is not an element or isotope (ausio2si.str, line 6)"}},
        {"layout code outside the table",
         [](const fs::path& d) { replace_in(d / "rbs160.geo", "12\n201", "36\n201"); },
         {"The layout code 36 on the format line is not a data layout", "rbs160.geo, line 1"}},
        // Values no measurement or sample can have.
        {"scattering angle of 360 degrees",
         [](const fs::path& d) { replace_in(d / "rbs160.geo", "0 160\n", "0 360\n"); },
         {"The scattering angle 360 lies outside 0 to 180 degrees", "rbs160.geo, line 7"}},
        {"solid angle of 0 msr", [](const fs::path& d) { replace_in(d / "rbs160.geo", "\n5\n", "\n0\n"); },
         {"The solid angle 0 msr is not above 0", "rbs160.geo, line 8"}},
        {"negative charge", [](const fs::path& d) { replace_in(d / "ausio2si.spc", " 3.2 ", " -3.2 "); },
         {"ausio2si.spc, line 1: the charge -3.2 uC of data file rbs_2027keV_He_AuSiO2Si.dat"}},
        {"charge whose counts overflow",
         [](const fs::path& d) { replace_in(d / "ausio2si.spc", " 3.2 ", " 1e38 "); },
         {"ausio2si.spc, line 1: the charge 1e+38 uC"}},
        {"negative layer thickness",
         [](const fs::path& d) { replace_in(d / "vlk.prf", "\n30 1", "\n-30 1"); },
         {"Error reading vlk.prf, line 2: layer 1 has the thickness -30"}},
        {"layer thickness whose counts overflow",
         [](const fs::path& d) { replace_in(d / "vlk.prf", "\n20000 0", "\n1e30 0"); },
         {"Error reading vlk.prf, line 4: layer 3 has the thickness 1e+30"}},
        {"beam energy that gave NaN in the results",
         [](const fs::path& d) { replace_in(d / "rbs160.geo", "\n2027\n", "\n1e38\n"); },
         {"The beam energy 1e+38 keV is not above 0", "rbs160.geo, line 4"}},
        {"fit window that starts beyond the spectrum",
         [](const fs::path& d) { replace_in(d / "rbs160.geo", " 1051 1111\n", " 99999 99999\n"); },
         {"Fit window 3 (99999 to 99999) starts beyond the 8192 channels", "rbs160.geo, line 2"}},
        // A decimal comma was read as two numbers, silently: gain 1 keV/channel and offset
        // 72 keV; a charge of 3 uC; a layer of 0 Au and 5 SiO2.
        {"gain with a decimal comma",
         [](const fs::path& d) { replace_in(d / "rbs160.geo", "1.72 8.28\n", "1,72 8.28\n"); },
         {"rbs160.geo, line 9, gain of the energy calibration (word 1): \"1,72\": a decimal comma?"}},
        {"charge with a decimal comma", [](const fs::path& d) { replace_in(d / "ausio2si.spc", " 3.2 ", " 3,2 "); },
         {"Something wrong with a charge in batch file (file ausio2si.spc, line 1: the charge (word 2, uC) must be "
          "one number; \"3,2\": a decimal comma?"}},
        {"composition with a decimal comma",
         [](const fs::path& d) { replace_in(d / "vlk.prf", "\n30 1 0 0", "\n30 0,5 0,5 0"); },
         {"Error reading vlk.prf, line 2: \"0,5\": a decimal comma?", "layer 1 of 3"}},
        {"concentration limits with a decimal comma",
         [](const fs::path& d) { replace_in(d / "ausio2si.str", "Au\n0 0\n0 0", "Au\n0 0\n0,2 0,5"); },
         {"ausio2si.str, line 5: \"0,2\": a decimal comma?"}},
        // A mistyped second particle made a recoil spectrum, refused for its angle alone.
        {"particle name spelt differently",
         [](const fs::path& d) { replace_in(d / "rbs160.geo", "4He 4He\n", "4He He\n"); },
         {"Recoil angles of 90deg or more not possible in ERDA (file rbs160.geo, line 7",
          "the particle line (file rbs160.geo, line 3: \"4He He\") names two different particles"}},
        {"missing batch file", [](const fs::path& d) { fs::remove(d / "ausio2si.spc"); },
         {" Problem with batch file allo\n The batch file ausio2si.spc cannot be opened"}},
        {"calibration offset of -1e38 keV",
         [](const fs::path& d) { replace_in(d / "rbs160.geo", "1.72 8.28\n", "1.72 -1e38\n"); },
         {"The offset -1e+38 of the energy calibration", "rbs160.geo, line 9"}},
    };
    const fs::path source = fs::path(VLK_SOURCE_DIR) / "examples" / "rbs";
    // The process id keeps test programs that run at the same time out of each other's folder. The
    // cases of this test use the same folder one after the other.
    const fs::path base = fs::temp_directory_path() / ("vlk_bad_input_" + std::to_string(getpid()));
    ::setenv("DAVEZEV", (std::string(VLK_SOURCE_DIR) + "/data").c_str(), 1);
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.name);
        // The old folder has to go before the copy: without an overwrite option fs::copy throws on
        // a file that exists already, and the damage done by the case before would remain.
        // Removing a folder that does not exist is no error, so the first case needs no special
        // treatment.
        fs::remove_all(base);
        fs::copy(source, base, fs::copy_options::recursive);
        c.spoil(base);
        // The batch file is named without its extension. The 0 after it asks for a simulation
        // without a fit, so the run is refused for what it reads and not for a fit that went
        // wrong.
        const auto r = testing::run_vlk(base, {"ausio2si", "0", "0", "1", "0", "0", "0"});
        // Exactly 1 is expected, not just any non-zero status. The check does not leave the loop,
        // so the remaining cases still run after one fails.
        EXPECT_EQ(r.status, 1) << r.output;
        // Each part is looked for by itself, anywhere in the output and in no order. A message may
        // therefore gain words around a part without breaking the test, but not inside it.
        for (const std::string& part : c.message_parts) {
            EXPECT_NE(r.output.find(part), std::string::npos) << part << "\n" << r.output;
        }
        // The copy is new for each case, so a file found here was written by this run. That holds
        // only as long as the example folder itself contains none of these names. They begin with
        // the first three letters of ausio2si.
        for (const char* result : {"aus01.res", "aus01.prf", "ausf0101.dat", "ausx0101.dat", "ausp01.dat",
                                   "aus01.idf"}) {
            EXPECT_FALSE(fs::exists(base / result)) << result;
        }
    }
    ::unsetenv("DAVEZEV");
    fs::remove_all(base);
}

// Values of the other techniques' inputs that no measurement can have.
TEST(BadSampleInput, OtherTechniquesRefuseValuesNoMeasurementCanHave) {
    // The same scheme as BadInput, but each case also names its example folder and batch file,
    // since every technique has an example of its own. There is no name field: the first message
    // part labels the case.
    struct Case {
        const char* folder;
        const char* batch;
        std::function<void(const fs::path&)> spoil;
        std::vector<std::string> message_parts;
    };
    // The lines of the nrp data file hold a beam energy and a count. The first case spoils the
    // energy and the second the count, which is why the two messages complain of different
    // quantities in the same file.
    const std::vector<Case> cases = {
        {"nrp", "al27pg",
         [](const fs::path& d) { replace_in(d / "nrp_al_on_si.dat", "\n1006.00 0\n", "\n1e38 0\n"); },
         {"Error reading nrp_al_on_si.dat, line 43: the beam energy 1e+38 keV is not above 0"}},
        {"nrp", "al27pg",
         [](const fs::path& d) { replace_in(d / "nrp_al_on_si.dat", "\n1004.50 0\n", "\n1004.50 -1\n"); },
         {"Error reading nrp_al_on_si.dat, line 40: the count -1.00000000 of channel 40 is negative"}},
        {"pixe", "steel",
         [](const fs::path& d) { replace_in(d / "steel.gup", "+-   0.132", "+-   -0.001"); },
         {"Error reading steel.gup, line 9: the uncertainty -0.001 % of a line yield is negative"}},
        {"nra", "lif", [](const fs::path& d) { replace_in(d / "nra160.geo", "chu 0", "chu -1e38"); },
         {"Error reading nra160.geo, line 13: the straggling factor -1e+38 is not one of 0 to 1000"}},
    };
    for (const Case& c : cases) {
        // front() on an empty vector is undefined, so a case needs at least one message part.
        SCOPED_TRACE(c.message_parts.front());
        // A new folder for each case: two cases spoil the same nrp data file, and each must meet
        // its own fault alone.
        const testing::ExampleFolder example(c.folder);
        c.spoil(example.path());
        const auto r = example.run({c.batch, "0", "0", "1", "0", "0", "0"});
        EXPECT_EQ(r.status, 1) << r.output;
        for (const std::string& part : c.message_parts) {
            EXPECT_NE(r.output.find(part), std::string::npos) << part << "\n" << r.output;
        }
    }
}

// Two inputs that are no errors: a blank window line (no fitting windows: the whole
// spectrum is simulated, nothing is fitted) and a charge of 0 in a simulation (a warning,
// and no counts).
TEST(SampleInput, ABlankWindowLineAndAZeroChargeAreSimulated) {
    const fs::path source = fs::path(VLK_SOURCE_DIR) / "examples" / "rbs";
    // The prefix differs from that of the first test, so the two folders stay apart even within
    // one process.
    const fs::path base = fs::temp_directory_path() / ("vlk_odd_input_" + std::to_string(getpid()));
    ::setenv("DAVEZEV", (std::string(VLK_SOURCE_DIR) + "/data").c_str(), 1);

    fs::remove_all(base);
    fs::copy(source, base, fs::copy_options::recursive);
    // Of the two line ends put in, the first closes the format line and the second is the blank
    // window line itself. The file keeps its number of lines, and everything after the windows
    // stays where the reader expects it.
    replace_in(base / "rbs160.geo", "\n201 450 451 701 1051 1111\n", "\n\n");
    auto r = testing::run_vlk(base, {"ausio2si", "0", "0", "1", "0", "0", "0"});
    // The checks below read files that this run writes, so there is no point in going on after a
    // failed run.
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string res = read_text(base / "aus01.res");
    // Without windows the region of interest is the whole range of 8192 channels.
    EXPECT_NE(res.find("ROI=    1+  0:8192"), std::string::npos) << res;
    // No window compares any point: no figure is printed as if it were a fit.
    EXPECT_NE(res.find("Partial chisquared: none, no point of the fitting windows compared"), std::string::npos) << res;
    std::vector<double> counts = testing::simulated_counts(base / "ausf0101.dat");
    // The size is asserted before an element is read, because operator[] does not check its index.
    ASSERT_EQ(counts.size(), 8192u);
    EXPECT_GT(counts[99], 0.0);  // below the first window the example has

    // A new copy brings the window line back and removes the ausf0101.dat of the first run. If
    // that file stayed, the counts read below could be the old ones.
    fs::remove_all(base);
    fs::copy(source, base, fs::copy_options::recursive);
    // The blanks on both sides tie the match to the charge as a whole word, and keep it separate
    // from its neighbours.
    replace_in(base / "ausio2si.spc", " 3.2 ", " 0 ");
    r = testing::run_vlk(base, {"ausio2si", "0", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(" Warning: the charge of data file rbs_2027keV_He_AuSiO2Si.dat is 0 uC "
                            "(ausio2si.spc, line 1): its spectrum has no counts"),
              std::string::npos)
        << r.output;
    counts = testing::simulated_counts(base / "ausf0101.dat");
    // The loop below would pass on an empty list without having checked anything.
    ASSERT_FALSE(counts.empty());
    // Stops at the first count that is not 0, where EXPECT_EQ could print thousands of failures.
    for (double c : counts) ASSERT_EQ(c, 0.0);

    ::unsetenv("DAVEZEV");
    fs::remove_all(base);
}

// A blank line inside the keyword section ends it: in the ERDA example the stopping foil
// after it vanished without a word. The run goes on as the file says, and warns.
TEST(SampleInput, ABlankLineThatEndsTheKeywordSectionEarlyIsWarnedAbout) {
    const testing::ExampleFolder example("erda");
    replace_in(example.path() / "erda30.geo", "\nfoil 115000", "\n\nfoil 115000");
    const auto r = example.run({"erda", "0", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    // The warning must quote the first line that is lost, so that the user sees which keyword no
    // longer counts. The run itself still ends with status 0.
    EXPECT_NE(r.output.find(" Warning: the blank line 16 of geometry file erda30.geo ends its keyword section: "
                            "line 17 (\"foil 115000\") and the lines after it are not read"),
              std::string::npos)
        << r.output;
}

}  // namespace
}  // namespace vlk
