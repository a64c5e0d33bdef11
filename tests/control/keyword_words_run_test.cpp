// Whole runs of a small sample (Au on Si, 2000 keV 4He, 1024 channels of zeros) with one line
// at line 10 of its geometry file: a keyword line of a word count its keyword does not take is
// said with the file and the line; a line that names a stopping or cross-section file and fits
// no form of its own, or names a particle the spectrum does not have, ends the run naming the
// file, the line and the word; a "cros" line for an element without a cross-section table
// ends the run naming its line.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/example_run.h"
#include "support/run_vlk.h"
#include "support/scratch_dir.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

const char kAuSiHeader[] = "6\n1 1024\n4He 4He\n2000\n15\nIBM\n0 165\n1\n2.0 0.0\n";

// The sample's files in a folder of their own, the geometry file ending with `line`.
testing::RunResult run_au_si(const std::string& line) {
    const testing::ScratchDir folder("keyword_words");
    const auto write = [&](const char* name, const std::string& text) { std::ofstream(folder.path() / name) << text; };
    write("ausi.spc", "zeros.dat 1.602177 ausi ausi\n");
    write("ausi.geo", kAuSiHeader + line + "\n");
    write("ausi.str", "1 100000\n2\nAu\n0 0\n0 0\nSi\n0 0\nS\n");
    write("vlk.prf", "2\n100 1 0\n100000 0 1\n");
    std::string zeros;
    for (int c = 1; c <= 1024; ++c) zeros += "0\n";
    write("zeros.dat", zeros);
    write("au.stp", "100 50\n1000 60\n3000 40\n");  // an (E, S) table
    ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
    return testing::run_vlk(folder.path(), {"ausi", "0", "0", "1", "0", "0", "0"});
}

struct WordsRow {
    const char* line;
    int status;
    std::vector<std::string> said;  // each in the console output
};

void expect_row(const testing::RunResult& r, const WordsRow& row) {
    EXPECT_EQ(r.status, row.status) << r.output;
    for (const std::string& part : row.said) EXPECT_NE(r.output.find(part), std::string::npos) << part << "\n" << r.output;
    EXPECT_EQ(r.output.find("internal error"), std::string::npos) << r.output;
}

TEST(KeywordWordRuns, LinesThatFitNoFormAreSaidOrRefused) {
    const std::string line10 = "(file ausi.geo, line 10)";
    const auto passed_over = [](const std::string& line, const std::string& why) {
        return " Warning: line 10 of geometry file ausi.geo (\"" + line + "\") is not used: " + why;
    };
    const WordsRow rows[] = {
        // Au has no cross-section table: the fitted points were read from outside the table.
        {"cros Au", 1, {"The \"cros\" line of ausi.geo, line 10 fits the tabulated cross section of Au",
                        "no geometry file of the sample gives a cross-section file"}},
        {"cros Au 1000 1500", 1, {"\"cros\" line of ausi.geo, line 10"}},
        {"cros Si", 1, {"\"cros\" line of ausi.geo, line 10 fits the tabulated cross section of Si"}},
        {"cros Ni", 0, {passed_over("cros Ni", "the sample has no element Ni")}},
        // Three words without a keyword that are no ion, element and factor.
        {"4He Xq 1.0", 1, {"\"Xq\", where the element belongs, is not an element or isotope name", line10}},
        {"Au au.xs 1", 1, {"\"au.xs\", where the element belongs", line10}},
        {"Au 1.0 100", 1, {"\"1.0\", where the element belongs", line10}},
        {"1H Si 1.03", 1, {"\"1H\" is neither the beam (4He) nor the detected particle (4He)", line10}},
        {"4He Ni 1.03", 0, {passed_over("4He Ni 1.03", "the sample has no element Ni")}},
        // Stopping-file lines: the file was left unread and ZBL used in its place.
        {"elstop Au au.stp", 1, {"\"elstop\" takes 4 words, the line has 3", line10}},
        {"molstop Au au.stp", 1, {"\"molstop\" takes 4 words, the line has 3", line10}},
        {"elfit Au au.stp", 1, {"\"elfit\" takes 4 words, the line has 3", line10}},
        {"elstop Au nofile.stp", 1, {"\"elstop\" takes 4 words, the line has 3", line10}},
        {"elstop He Au au.stp", 1, {"\"He\" is neither the beam (4He) nor the detected particle (4He)", line10}},
        {"elstop 4He Xq au.stp", 1, {"\"Xq\", where the element belongs, is not an element or isotope name", line10}},
        {"elstop 4He Au nofile.stp", 1, {"nofile.stp", line10}},
        {"elstop 4He Ni au.stp", 0,
         {passed_over("elstop 4He Ni au.stp", "the sample has no element Ni; its stopping file au.stp is not used")}},
        {"molstop 4He SiO2 au.stp", 0,
         {passed_over("molstop 4He SiO2 au.stp", "no molecule of the structure file is written \"SiO2\"")}},
        // A keyword line of a word count its keyword does not take (the other keywords: the
        // keyword-section tests): "ebsfiles" alone switched a list file without a name on.
        {"ebsfiles", 0, {passed_over("ebsfiles", "\"ebsfiles\" takes 2 words, the line has 1")}},
        {"lld 40 50", 0, {passed_over("lld 40 50", "\"lld\" takes 2 words, the line has 3")}},
        // A stopping-model line for a particle of neither leg, or a target the sample lacks.
        {"mstar 1H Au", 1, {"\"1H\" is neither the beam (4He) nor the detected particle (4He)", line10}},
        {"zbl90 4He Ni", 0, {passed_over("zbl90 4He Ni", "the sample has no element Ni: ZBL1990 stopping is not used")}},
        // Words left over that the line's form never read.
        {"pile vk 2e-6 0 1.5", 1, {"the pile-up model \"vk\" reads at most 4 words, the line has 5", line10}},
        // A fit switch whose characters 9 and 10 choose none of the four: the gain it meant to
        // hold was fitted without a word.
        {"flagvar_gain off", 0, {passed_over("flagvar_gain off", "characters 9 and 10 of \"flagvar_gain\" choose none "
                                 "of the fit switches flagvar_co (gain), flagvar_of (offset), flagvar_ch (charge) and "
                                 "flagvar_qu (quadratic term)")}},
        {"flagvar on", 0, {passed_over("flagvar on", "characters 9 and 10 of \"flagvar\" choose none")}},
        {"flagvar_xx on", 0, {passed_over("flagvar_xx on", "characters 9 and 10 of \"flagvar_xx\" choose none")}},
        // A multiple-scattering correction for an element the sample lacks (a file copied from
        // another sample): the pair was taken for "iel=0" and a keyword line "300".
        {"Cu\n300 1.2 1.0", 0,
         {passed_over("Cu", "the sample has no element Cu; its multiple-scattering corrections on line 11 are not "
                            "used either")}},
        {"Cu", 0, {passed_over("Cu", "the sample has no element Cu")}},
        // 9 um of carbon stops 2 MeV 4He: the run ends naming the line, the energy and the foil.
        {"beamfoil 100000\nC 1", 1,
         {"beam does not have energy enough to cross the BEAMFOIL",
          "The 4He beam of 2000 keV stops in the beam foil of 100000 1e15 at/cm2 of C 1 (file ausi.geo, line 10)"}},
    };
    for (const WordsRow& row : rows) {
        SCOPED_TRACE(row.line);
        const auto r = run_au_si(row.line);
        expect_row(r, row);
        EXPECT_EQ(r.output.find("iel=0"), std::string::npos) << r.output;
    }
}

// The forms that the lines above miss still act, unsaid.
TEST(KeywordWordRuns, LinesOfTheirFormsAreTakenWithoutAWord) {
    for (const char* line : {"4He Si 1.03", "autol off", "k_as 1.2", "nil", "xml"}) {
        SCOPED_TRACE(line);
        const auto r = run_au_si(line);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output.find("is not used"), std::string::npos) << r.output;
    }
}

// A word after the name of the oxygen cross-section file: the file was dropped unsaid and the
// run went on with Rutherford's cross section for oxygen.
TEST(KeywordWordRuns, WordAfterACrossSectionFileEndsTheRun) {
    const testing::ExampleFolder example("ebs");
    const fs::path geo = example.path() / "ebs160.geo";
    std::string text = testing::read_text(geo);
    const std::string file_line = "O sigmacalc_16O_alpha_alpha_16O_160deg.r33\n";
    ASSERT_NE(text.find(file_line), std::string::npos);
    text.replace(text.find(file_line), file_line.size(), "O sigmacalc_16O_alpha_alpha_16O_160deg.r33 1\n");
    std::ofstream(geo) << text;
    const auto r = example.run({"ausio2si", "0", "0", "1", "0", "0", "0"});
    expect_row(r, {"", 1,
                   {"\"sigmacalc_16O_alpha_alpha_16O_160deg.r33\", where the element belongs",
                    "(file ebs160.geo, line 12)"}});
}

}  // namespace
}  // namespace vlk
