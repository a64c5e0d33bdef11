// Line yields of the outside PIXE fitting programs, read through the spectrum reader.
#include "input/pixe_fit_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "toolbox/format.h"
#include "input/geo_sample.h"
#include "input/measured_spectra.h"
#include "elements/element_names.h"

namespace vlk {
namespace {

using testing::fake;
using testing::ScratchDir;
using testing::stop_message;

// A line with texts at given columns (counted from 1).
std::string at(const std::vector<std::pair<int, std::string>>& fields) {
    // Fields have to come in ascending order of column, since each text is appended to the line
    // built so far. With {11, "Fe"} the line is padded to 10 characters and the symbol takes
    // columns 11 and 12.
    std::string line;
    for (const auto& [column, text] : fields) {
        line = fmt::pad(line, column - 1) + text;
    }
    return line + "\n";
}

// Sample of Fe (natural) and 58Ni; one PIXE spectrum of layout `code` read from `text`.
std::unique_ptr<Vlkcom> read_fit(ScratchDir& dir, const char* code, const std::string* text,
                                 bool fitting = false) {
    const std::string geo = dir.write("p.geo", std::string(code) + "\n").string();
    // A null text stands for a missing data file: the path names none.out, which is not written.
    const std::string data = text ? dir.write("p.out", *text).string() : (dir.path() / "none.out").string();
    auto v = testing::make_geo_sample({{geo, data}});
    // Option 1 makes this a fitting run, where a missing data file stops the run; with 0 it gives
    // a warning and the run goes on.
    v->run_options.option_number = fitting ? 1 : 0;
    v->sample_element.z2(1) = 26;
    v->sample_element.m(1) = element_entry(26).mass;
    v->sample_element.z2(2) = 28;
    // The mass of 58Ni, not the natural atomic weight of about 58.69. Matching looks at the mass
    // as well as the atomic number, so a plain "Ni" in a results file finds no partner in this
    // sample.
    v->sample_element.m(2) = 57.9353f;
    // Drops what building the sample may have printed, so the tests can compare the console with
    // the messages of READDATA alone.
    fake(*v).console.clear();
    READDATA(*v);
    return v;
}

const PixeDataRecord& record(const Vlkcom& v, int e) { return v.pixe_records.PIXEDATA(1, e); }

// An AXIL entry: line name at 11, yield at 38, the number beside it at 53; the next line
// holds the uncertainty term at 38.
std::string axil_entry(const std::string& name, const std::string& yield, const std::string& beside,
                       const std::string& term) {
    // One entry takes two lines of the file, which matters when counting the line numbers expected
    // in the stop messages.
    return at({{11, name}, {38, yield}, {53, beside}}) + at({{38, term}});
}

// Yields, uncertainty terms and the numbers beside them are added up over the lines of a group,
// and over both Fe blocks: K alpha is 1000 + 500 + 100 = 1600, with 50 + 30 + 1 = 81 and 10 + 8 +
// 1 = 19. The escape line, the unknown line name and the blank name add nothing.
TEST(READPIXE_AXIL, SumsTheLinesOfEachElement) {
    // The second line is the lead-in: "chi2" ends at column 4 and "x" stands at 72, so characters
    // 7 to 71 are blank. The results are read from there on.
    const std::string text = "  AXIL fit results of spectrum 12\n" + at({{1, "chi2"}, {72, "x"}}) +
                             at({{9, "*"}, {11, "Fe"}}) +
                             axil_entry("KA1", "1000", "10", "50") +
                             axil_entry("KA2", "500", "8", "30") +
                             at({{11, "KA1 -esc"}, {38, "777"}}) + at({{38, "777"}}) +
                             axil_entry("KB1", "300", "5", "20") +
                             axil_entry("L3M5", "200", "5", "20") +
                             axil_entry("XYZ1", "99", "9", "9") +
                             at({{11, "    "}, {38, "55"}}) +
                             at({{9, "*"}, {11, "Ni"}}) +  // natural Ni: the sample has 58Ni
                             axil_entry("KA1", "400", "4", "4") +
                             at({{9, "*"}, {11, "Xq"}}) +  // no element: the block closes quietly
                             axil_entry("KA1", "900", "9", "9") +
                             at({{9, "*"}, {11, "Fe"}}) +
                             axil_entry("KA1", "100", "1", "1") +
                             at({{11, "KA2"}, {53, "3"}}) +  // no yield: the results end here
                             axil_entry("L3M4", "5000", "1", "1");
    ScratchDir dir("axil");
    auto v = read_fit(dir, "26", &text);
    const PixeDataRecord& fe = record(*v, 1);
    EXPECT_EQ(fe.pixe_z, 26);
    EXPECT_DOUBLE_EQ(fe.pixe_area[1], 1600);
    EXPECT_DOUBLE_EQ(fe.pixe_err[1], 81);
    EXPECT_DOUBLE_EQ(fe.pixe_dev[1], 19);
    // The yield and the summed term enter as they are and the summed deviation enters squared:
    // 1600 + 81 + 361 = 2042, a sigma of about 45.2.
    EXPECT_DOUBLE_EQ(fe.pixe_sigma[1], std::sqrt(1600.0 + 81 + 19 * 19));
    EXPECT_DOUBLE_EQ(fe.pixe_area[2], 0);  // read, then only K alpha and L alpha are kept
    EXPECT_DOUBLE_EQ(fe.pixe_err[2], 20);
    // Index 9 holds L alpha, here from L3M5. The 5000 of L3M4 stands after the entry without a
    // yield and so does not show up.
    EXPECT_DOUBLE_EQ(fe.pixe_area[9], 200);
    EXPECT_DOUBLE_EQ(fe.pixe_sigma[9], std::sqrt(200.0 + 20 + 25));
    EXPECT_EQ(record(*v, 2).pixe_z, 0);
    EXPECT_DOUBLE_EQ(record(*v, 2).pixe_area[1], 0);
    EXPECT_EQ(fake(*v).console_lines(), std::vector<std::string>{" Element Ni from AXIL file not in STR file"});
}

TEST(READPIXE_AXIL, TheExampleOfTwoKalphaLines) {
    // An empty line serves as lead-in too, and the mark in column 9 that opens an element block
    // may be a digit instead of a star.
    const std::string text = "\n" + at({{9, "1"}, {11, "Fe"}}) + axil_entry("KA1", "1000", "10", "50") +
                             axil_entry("KA2", "500", "8", "30");
    ScratchDir dir("axil_example");
    auto v = read_fit(dir, "26", &text);
    EXPECT_DOUBLE_EQ(record(*v, 1).pixe_area[1], 1500);
    EXPECT_DOUBLE_EQ(record(*v, 1).pixe_err[1], 80);
    EXPECT_DOUBLE_EQ(record(*v, 1).pixe_dev[1], 18);
    // sqrt(1500 + 80 + 18 * 18) = sqrt(1904), about 43.635.
    EXPECT_NEAR(record(*v, 1).pixe_sigma[1], 43.63, 0.01);
}

TEST(READPIXE_AXIL, ANegativeUncertaintyTermStopsTheRun) {
    const std::string text = "\n" + at({{9, "1"}, {11, "Fe"}}) + axil_entry("KA1", "1000", "10", "50") +
                             axil_entry("KA2", "500", "8", "-30");
    ScratchDir dir("axil_negative");
    EXPECT_EQ(stop_message([&] { read_fit(dir, "26", &text); }),
              "Error reading " + (dir.path() / "p.out").string() +
                  ", line 6: the uncertainty -30 of a line yield is negative, 0 or more expected");
}

TEST(READPIXE_AXIL, FilesWithoutResultsOrWithoutFile) {
    ScratchDir dir("axil_bad");
    const std::string no_lead_in = at({{1, "results without a blank lead-in line"}});
    EXPECT_NE(stop_message([&] { read_fit(dir, "26", &no_lead_in); }).find("no line blank in characters 7 to 71"),
              std::string::npos);
    auto v = read_fit(dir, "26", nullptr);
    const std::vector<std::string> lines = fake(*v).console_lines();
    // Asserted rather than expected, because the next checks index both lines.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("WARNING: Problem with data file"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("the file does not exist"), std::string::npos) << lines[1];
    EXPECT_EQ(record(*v, 1).pixe_area[1], 0);
    EXPECT_NE(stop_message([&] { read_fit(dir, "26", nullptr, true); }).find("none.out"), std::string::npos);
}

// Line names are matched by case: "K" and "LA" count, while "KA" and "La" with their 777 leave no
// trace. An unknown symbol such as Xq is passed over silently, but an element the sample lacks is
// reported.
TEST(READPIXE_GUPIX_NORMAL, TakesTheKAndLaLines) {
    const std::string text =
        "GUPIX fit\n"
        "  # results\n"
        "ELEMENT Line Energy Area Yield x Error%\n"
        "1 Fe K 6.40 x 2000 y 1.5\n"
        "2 Fe LA 0.70 x 100 y 0.05\n"
        "3 Fe KA 6.40 x 777 y 1\n"
        "4 Fe La 0.70 x 777 y 1\n"
        "5 Xq K 6.40 x 777 y 1\n"
        "6 Ni K 7.47 x 5 y 1\n"  // natural Ni: the sample has 58Ni
        "\n"                     // a blank line: the results go on
        "7 Fe K 6.40 x 2500 y 2\n"
        "Sum Fe K+KB of lines\n"  // Fe, but no row of numbers: the results end here
        "9 Fe LA 0.70 x 5000 y 1\n";
    ScratchDir dir("gupix");
    auto v = read_fit(dir, "28", &text);
    const PixeDataRecord& fe = record(*v, 1);
    EXPECT_EQ(fe.pixe_z, 26);
    EXPECT_DOUBLE_EQ(fe.pixe_area[1], 2500);  // replaced, not added
    // The file gives a percentage and the record holds the absolute size: 2 % of 2500 is 50.
    EXPECT_DOUBLE_EQ(fe.pixe_err[1], 50);
    EXPECT_DOUBLE_EQ(fe.pixe_sigma[1], 50);
    EXPECT_DOUBLE_EQ(fe.pixe_area[9], 100);
    // 0.05 % of 100 would be 0.05, yet sigma is 2, so sigma is not simply the file's percentage
    // applied to the yield.
    EXPECT_DOUBLE_EQ(fe.pixe_sigma[9], 2);
    EXPECT_EQ(fake(*v).console_lines(), std::vector<std::string>{" Element Ni from GUPIX file not in STR file"});

    const std::string negative = "Element\n1 Fe K 6.40 x -5 y 1\n";
    auto n = read_fit(dir, "28", &negative);
    EXPECT_EQ(fake(*n).console_lines(),
              std::vector<std::string>{" Fe K alpha yield -5 from GUPIX file " + (dir.path() / "p.out").string() +
                                       " is below 0: taken as 0 and left out of the figure of merit"});
    EXPECT_DOUBLE_EQ(record(*n, 1).pixe_area[1], 0);
    EXPECT_DOUBLE_EQ(record(*n, 1).pixe_sigma[1], 0);
    // Worked out from the yield before it is set to 0: 1 % of 5 is 0.05.
    EXPECT_DOUBLE_EQ(record(*n, 1).pixe_err[1], 0.05);  // an uncertainty is a size

    // A negative yield counts as 0, but a negative uncertainty is none: it went into the
    // results as a negative sigma.
    const std::string negative_error = "Element\n1 Fe K 6.40 x 2000 y 1.5\n2 Fe LA 0.70 x 100 y -0.001\n";
    EXPECT_EQ(stop_message([&] { read_fit(dir, "28", &negative_error); }),
              "Error reading " + (dir.path() / "p.out").string() +
                  ", line 3: the uncertainty -0.001 % of a line yield is negative, 0 or more expected");

    // Rows count only after a header line beginning with "Element"; without one the yields stay 0
    // and nothing is printed.
    const std::string no_header = "1 Fe K 6.40 x 2000 y 1.5\n";
    auto h = read_fit(dir, "28", &no_header);
    EXPECT_DOUBLE_EQ(record(*h, 1).pixe_area[1], 0);
    EXPECT_EQ(fake(*h).console_lines(), std::vector<std::string>{});
}

// A yield written with a decimal comma once ended the results there: every yield of the
// file was read as 0 and the fit compared the simulation with zeros.
TEST(PixeFitOutputs, ADecimalCommaStopsTheRun) {
    // The tail shared by the expected messages; each case appends its own number rewritten with a
    // point.
    const std::string comma = "a decimal comma? The comma splits it into two values here; write the decimal sign as a point";
    // GUPIX values are located by word, so the yield is word 6 and the error word 8, while AXIL
    // values are located by the character columns 38 to 49. Both values of each format are
    // covered, since either could be cut short at the comma.
    struct Case {
        const char* code;
        std::string text;
        std::string stop;  // after "Error reading <file>, "
    } cases[] = {
        {"28", "Element   Z  el  line\n  26  Fe  K     6.40  model   575702,0  +-   0.132\n",
         "line 2, yield (word 6): \"575702,0\": " + comma + " (575702.0)"},
        {"28", "Element\n  26  Fe  K     6.40  model   575702.0  +-   0,132\n",
         "line 2, percentage error (word 8): \"0,132\": " + comma + " (0.132)"},
        {"26", "\n" + at({{9, "1"}, {11, "Fe"}}) + axil_entry("KA1", "1000,5", "10", "50"),
         "line 3, yield (characters 38 to 49): \"1000,5\": " + comma + " (1000.5)"},
        {"26", "\n" + at({{9, "1"}, {11, "Fe"}}) + axil_entry("KA1", "1000", "10", "50,5"),
         "line 4, uncertainty term (characters 38 to 49): \"50,5\": " + comma + " (50.5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stop);
        ScratchDir dir("pixe_comma");
        EXPECT_EQ(stop_message([&] { read_fit(dir, c.code, &c.text); }),
                  "Error reading " + (dir.path() / "p.out").string() + ", " + c.stop);
    }
}

}  // namespace
}  // namespace vlk
