// The stand-alone front end: input grammar, sample and filter files, report.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <cmath>
#include <unistd.h>
#include <fstream>
#include <sstream>

#include "pixe/engine/standalone.h"
#include "platform/run_stop.h"
#include "pixe_test_support.h"
#include "support/sample_setup.h"

namespace vlk::zorix {
namespace {

namespace fs = std::filesystem;

// Builds a complete input text apart from the solid angle, which each test passes in extra. That
// string is put between LIVETIME and EFFCALIBFILE, so it must end with a newline or the next
// command would run into it. The free text, the comment and the blank line at the top check that
// the reader gets past them. The sample, filter and report names point into the scratch folder,
// the data files into the shipped data.
std::string inputText(const testing::ScratchDir& f, const std::string& extra, const std::string& ion = "H") {
    const std::string d = testing::kPixeData + "/";
    return "free text before the section\nBEGIN_INPUT\n# a comment\n\nION " + ion +
           "\nKEV 3000\nINCANG 0\nEXITANG 45\nBEAMCOL 1\nCHARGE 1\nLIVETIME 1\n" + extra +
           "EFFCALIBFILE " + d + "sili_eff.dat\nSAMPLEFILE " + (f.path() / "sample.txt").string() +
           "\nFILTERFILE " + (f.path() / "filter.txt").string() + "\nCFLAGSFILE none\nABSCOEFFILE " + d +
           "xabs.abs\nFCKCOEFFILE " + d + "QV_PRA74.fck\nXRAYENERFILE " + d + "xener.dat\nDBPATH " + d +
           "\nOUTPUTFILE " + (f.path() / "report.txt").string() + "\nEND_INPUT\n";
}

// Reads one input for protons and one for helium, and hands the sample and filter files to their
// own readers to check units and composition.
TEST(PixeStandalone, InputSampleAndFilter) {
    testing::ScratchDir f("xray");
    f.write("sample.txt", "NUMBER_OF_FOILS 2\nFOIL 1.5 MG 1 Au 1\nFOIL 100 cm2 2 Si 1 O 2\n");
    f.write("filter.txt", "NUMBER_OF_FOILS 0\n");
    const std::string in = f.write("in.txt", inputText(f, "SOLIDANGLE 5\n")).string();
    std::istringstream console("");
    std::ostringstream out;
    const StandaloneInput r = ReadInput(in, console, out, false);
    EXPECT_NE(out.str().find("Deprecated command 'SOLIDANGLE'"), std::string::npos);
    // SOLIDANGLE is in millisteradians and is stored as a fraction of the full sphere: 4 pi sr is
    // 12566.37 msr, so 5 msr gives about 3.98e-4.
    EXPECT_NEAR(r.exp.solidAngleFrac, 5 / 12566.370614359172, 1e-15);
    EXPECT_EQ(r.exp.Z1, 1);
    // The incidence angle of 0 has cosine 1 and the exit angle is 45 degrees, so the ratio is 1 /
    // 0.7071, about 1.414.
    EXPECT_NEAR(r.exp.cosRatio, 1 / std::cos(M_PI / 4), 1e-12);
    // PixeSample::setUp arrives at the same value for this energy: a tenth of 3000 is 300, which
    // is capped at 100.
    EXPECT_EQ(r.exp.finalEnergy, 100);

    std::vector<FoilRecord> layers;
    // 79 is the atomic number of Au, the highest among Au, Si and O.
    EXPECT_EQ(readSampleFile((f.path() / "sample.txt").string(), layers), 79);
    // A thickness by mass is turned into 1e15 at/cm2. One such unit of Au weighs 196.97 / 602214.1
    // = 3.271e-4 mg/cm2, so 1.5 mg/cm2 makes about 4586 units. The unit is written MG here and mg
    // in other tests, so its case must not matter.
    EXPECT_NEAR(layers[0].thick, 1.5 / (196.97 / 602214.1), 1e-6);
    EXPECT_NEAR(layers[0].thick, 4586, 1);
    // Amounts are scaled to add up to 1: Si 1 and O 2 give O the fraction 2 / 3.
    EXPECT_NEAR(layers[1].comp.atFrac[1], 2.0 / 3, 1e-12);
    FilterRecord filter;
    readFilterFile((f.path() / "filter.txt").string(), filter);
    EXPECT_EQ(filter.nFoils, 0);

    // Helium without IONCHARGE: charge state 1 with a warning.
    const std::string he = f.write("he.txt", inputText(f, "SOLIDANGLEMSR 5\n", "He")).string();
    std::ostringstream heOut;
    const StandaloneInput h = ReadInput(he, console, heOut, false);
    EXPECT_EQ(h.exp.ionCharge, 1);
    EXPECT_NE(heOut.str().find("Ion charge not provided"), std::string::npos);
    // SOLIDANGLEMSR 5 must give the same fraction as the deprecated SOLIDANGLE 5, so both commands
    // share one unit.
    EXPECT_NEAR(h.exp.solidAngleFrac, r.exp.solidAngleFrac, 1e-18);
}

// A foil whose amounts are all 0 (or negative, or whose thickness is negative) has no
// composition: refused when read, instead of turning every line yield into NaN.
TEST(PixeStandalone, FoilsWithoutAComposition) {
    testing::ScratchDir f("xray");
    FilterRecord filter;
    // The second foil has a positive amount, but 1 and -1 add up to 0, so dividing by the sum
    // would fail there just as for the single 0. The third has a sound composition and is refused
    // for its thickness alone.
    for (const char* foil : {"FOIL 2 mg 1 Be 0\n", "FOIL 2 mg 2 Be 1 C -1\n", "FOIL -2 mg 1 Be 1\n"}) {
        const std::string path = f.write("filter.txt", std::string("NUMBER_OF_FOILS 1\n") + foil).string();
        EXPECT_FALSE(testing::stop_message([&] { readFilterFile(path, filter); }).empty()) << foil;
    }
}

TEST(PixeStandalone, MissingCommandsAndBadPairing) {
    testing::ScratchDir f("xray");
    std::istringstream console("");
    std::ostringstream out;
    // This text stops after SOLIDANGLEFRAC: CHARGE, LIVETIME and the file commands are absent. The
    // message is compared whole, so its number is part of what callers see.
    const std::string noCharge = f.write("a.txt", "BEGIN_INPUT\nION H\nKEV 1000\nINCANG 0\nEXITANG 0\nBEAMCOL 1\n"
                                                  "SOLIDANGLEFRAC 1e-3\nEND_INPUT\n").string();
    EXPECT_EQ(testing::stop_message([&] { ReadInput(noCharge, console, out, false); }),
              "ERROR:ReadInput: Missing command in inputfile (#8)");
    // inputText already names an EFFCALIBFILE, which belongs with a solid angle; DETCOLFAC beside
    // it mixes the two ways of describing the detector.
    const std::string pair = f.write("b.txt", inputText(f, "DETCOLFAC 1\n")).string();
    std::istringstream ended("");
    EXPECT_EQ(testing::stop_message([&] { ReadInput(pair, ended, out, false); }),
              "ERROR:use either [DETCOLFAC+CALIBFILE] or [SOLIDANGLE+EFFCALIBFILE]");
    // The command is present here, so it is the value 0 that has to be refused.
    const std::string zero = f.write("c.txt", inputText(f, "SOLIDANGLEFRAC 0\n")).string();
    EXPECT_NE(testing::stop_message([&] { ReadInput(zero, console, out, false); }).find("solid angle must be positive"),
              std::string::npos);
    // An unknown command is only reported: ReadInput has to return normally, since a stop would
    // leave the test as an exception.
    const std::string unknown = f.write("d.txt", inputText(f, "SOLIDANGLEFRAC 1e-3\nFOO 1\n")).string();
    ReadInput(unknown, console, out, false);   // an ended console is not waited on
    EXPECT_NE(out.str().find("command 'FOO' not known"), std::string::npos);
}

// Data files named through $DAVEZEV or ${DAVEZEV} are those of the installation folder;
// a name that merely starts with the same letters is kept, and an unset variable is refused
// with a message that names it.
TEST(PixeStandalone, FileNamesInTheInstallationFolder) {
    testing::ScratchDir f("xray");
    std::string text = inputText(f, "SOLIDANGLEFRAC 1e-3\n");
    const std::string d = testing::kPixeData + "/";
    // Only these two files and DBPATH move to the variable; the calibration and FCK files keep
    // their full paths. A name not found in the text makes replace throw, so a change to inputText
    // cannot pass unnoticed.
    for (const char* file : {"xabs.abs", "xener.dat"})
        text.replace(text.find(d + file), d.size() + std::string(file).size(), std::string("$DAVEZEV/") + file);
    // 7 is the length of "DBPATH " with its blank, and the 15 below is that of "CFLAGSFILE none".
    text.replace(text.find("DBPATH " + d), 7 + d.size(), "DBPATH ${DAVEZEV}/");
    text.replace(text.find("CFLAGSFILE none"), 15, "CFLAGSFILE $DAVEZEVX");
    const std::string in = f.write("in.txt", text).string();
    std::istringstream console("");
    std::ostringstream out;
    ::setenv("DAVEZEV", "/opt/vlk data  ", 1);
    const StandaloneInput r = ReadInput(in, console, out, false);
    // The value of the variable ends in two blanks, which must be dropped before the rest of the
    // name is joined on, while the blank inside it stays.
    EXPECT_EQ(r.files.absFile, "/opt/vlk data/xabs.abs");
    EXPECT_EQ(r.files.xEnerFile, "/opt/vlk data/xener.dat");
    EXPECT_EQ(r.files.dbPath, "/opt/vlk data/");
    EXPECT_EQ(r.files.flagsFile, "$DAVEZEVX");
    ::unsetenv("DAVEZEV");
    // ABSCOEFFILE is the first command in the text that uses the variable, so it is the one named,
    // although XRAYENERFILE and DBPATH use it too.
    const std::string message = testing::stop_message([&] { ReadInput(in, console, out, false); });
    EXPECT_NE(message.find("'$DAVEZEV/xabs.abs' of command 'ABSCOEFFILE'"), std::string::npos) << message;
    EXPECT_NE(message.find("environment variable DAVEZEV is not set"), std::string::npos) << message;
}

TEST(PixeStandalone, DialogueWritesTheReportAndBatchFiles) {
    testing::ScratchDir f("xray");
    f.write("sample.txt", "NUMBER_OF_FOILS 1\nFOIL 100 cm2 1 Fe 1\n");
    f.write("filter.txt", "NUMBER_OF_FOILS 1\nFOIL 60000 cm2 1 Al 1\n");
    const std::string in = f.write("in.txt", inputText(f, "SOLIDANGLEFRAC 1e-3\n")).string();
    // The console gives the name of the input file, then n to decline the batch run, so the result
    // goes to OUTPUTFILE.
    std::istringstream console(in + "\nn\n");
    std::ostringstream out;
    EXPECT_EQ(standaloneMain(console, out), 0);
    std::ifstream report(f.path() / "report.txt");
    std::stringstream text;
    text << report.rdbuf();
    EXPECT_NE(text.str().find("Libraries used: vlk X-ray yield engine"), std::string::npos);
    EXPECT_NE(text.str().find("RESULTS for Fe (Z=26)"), std::string::npos);
    EXPECT_NE(text.str().find("K_alpha1,2 (6.40keV)"), std::string::npos);
    // The filter's 60000 cm2 comes back unchanged as 1e15at/cm2: that unit in a foil line is
    // already the internal one.
    EXPECT_NE(text.str().find("Filter[0] (60000.000000 1e15at/cm2)  (1 elem)"), std::string::npos);
    EXPECT_NE(out.str().find("Output File created"), std::string::npos);
    EXPECT_FALSE(fs::exists(f.path() / "report.txt.tmp"));

    // The count comes first, then that many beam energies; each energy plus the ending typed at
    // the console names one output file, such as 2000.out.
    f.write("energies.txt", "2 2000 2500\n");
    std::istringstream batch(in + " y " + (f.path() / "energies.txt").string() + " .out\n");
    const fs::path cwd = fs::current_path();
    // The batch files get names without a folder, so they land in the current one. That setting
    // belongs to the whole process and is put back right after the run.
    fs::current_path(f.path());
    EXPECT_EQ(standaloneMain(batch, out), 0);
    fs::current_path(cwd);
    EXPECT_TRUE(fs::exists(f.path() / "2000.out"));
    EXPECT_TRUE(fs::exists(f.path() / "2500.out"));

    // With no input file name to read, the dialogue has to stop instead of asking again forever.
    std::istringstream ended("");
    EXPECT_NE(testing::stop_message([&] { standaloneMain(ended, out); }).find("console has ended"), std::string::npos);
}

}  // namespace
}  // namespace vlk::zorix
