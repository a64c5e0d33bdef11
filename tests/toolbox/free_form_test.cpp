// Free-form (list-directed) input and fixed-width fields.
#include "toolbox/fixed_fields.h"
#include "toolbox/free_form.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/run_stop.h"
#include "support/comma_records.h"
#include "support/scratch_dir.h"

namespace vlk {
namespace {

std::unique_ptr<FreeFormReader> text(const std::string& s) { return FreeFormReader::from_text("t.tcn", s); }

// The message of the RunStop that `f` throws ("" when it throws none).
template <class F>
std::string stop_message(F f) {
    try {
        f();
    } catch (const RunStop& stop) {
        EXPECT_EQ(stop.status(), 1);
        return stop.what();
    }
    return "";
}

TEST(FreeForm, NumberSyntax) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"2", 2},          {"2.", 2},          {".5", 0.5},        {"-1.5e-3", -1.5e-3}, {"1.5d2", 150},
        {"2.5D+2", 250},   {"+.5E+1", 5},      {"1.0+5", 1e5},     {"3.5-2", 0.035},     {"1.5q2", 150},
        {"1e-50", 1e-50},  {"0.1", 0.1},       {"-0", -0.0},       {"007", 7},
    };
    for (const Case& c : cases) {
        double d = -7;
        float f = -7;
        text(c.text)->read(d);
        text(c.text)->read(f);
        EXPECT_EQ(d, c.value) << c.text;
        EXPECT_EQ(f, static_cast<float>(c.value)) << c.text;
        EXPECT_EQ(std::signbit(d), std::signbit(c.value)) << c.text;
    }
    // A float is rounded from the decimal text itself, not through a double: this text lies
    // just above the midpoint between 1 and the next float, so the float is 1 + 2^-23.
    float f = 0;
    text("1.000000059604644776390625")->read(f);
    EXPECT_EQ(f, 1.0f + std::ldexp(1.0f, -23));
    text("1e-50")->read(f);  // below the smallest float: zero, as Fortran reads it
    EXPECT_EQ(f, 0.0f);
}

TEST(FreeForm, RecordsSeparatorsAndContinuation) {
    auto r = text("1 2,3\t4  comment\n5,\n\n 6 ,7\r\n  8 9\nlast line\n");
    int a = 0, b = 0, c = 0, d = 0;
    r->read(a, b, c, d);
    EXPECT_EQ((std::vector{a, b, c, d}), (std::vector{1, 2, 3, 4}));
    r->read(a, b, c);  // goes on over an empty line; the CR of the CR LF is no part of 7
    EXPECT_EQ((std::vector{a, b, c}), (std::vector{5, 6, 7}));
    EXPECT_EQ(r->line_number(), 4);
    r->read(a);  // the rest of the line, 9, is dropped
    EXPECT_EQ(a, 8);
    std::string line;
    EXPECT_TRUE(r->read_line(line));
    EXPECT_EQ(line, "last line");
    EXPECT_FALSE(r->read_line(line));
}

// Files saved on any system read alike: LF, CR LF or CR line ends, a UTF-8 byte-order mark
// before the first line (as Windows editors write it), a last line without its end. The
// mark only counts at the start of the file.
TEST(FreeForm, LineEndsOfEverySystemAndAByteOrderMark) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"LF", "name.dat 10\n\n7 8\n"},
        {"CR LF", "name.dat 10\r\n\r\n7 8\r\n"},
        {"CR only", "name.dat 10\r\r7 8\r"},
        {"no end on the last line", "name.dat 10\n\n7 8"},
        {"byte-order mark, CR LF", bom + "name.dat 10\r\n\r\n7 8\r\n"},
        {"byte-order mark, CR only", bom + "name.dat 10\r\r7 8"},
    };
    for (const Case& c : cases) {
        auto r = text(c.text);
        std::string name;
        int charge = 0, a = 0, b = 0;
        r->read(name, charge);
        EXPECT_EQ(name, "name.dat") << c.what;
        EXPECT_EQ(charge, 10) << c.what;
        std::string line = "x";
        EXPECT_TRUE(r->read_line(line)) << c.what;
        EXPECT_EQ(line, "") << c.what;
        r->read(a, b);
        EXPECT_EQ(a * 10 + b, 78) << c.what;
        EXPECT_EQ(r->line_number(), 3) << c.what;
        EXPECT_FALSE(r->read_line(line)) << c.what;
    }
    // A mark on a later line is text of that line.
    auto r = text("a\n" + bom + "b\n");
    std::string line;
    r->read_line(line);
    r->read_line(line);
    EXPECT_EQ(line, bom + "b");
}

TEST(FreeForm, NullValuesRepeatCountsAndSlash) {
    struct Case {
        const char* text;
        std::vector<double> want;  // from the start values 91, 92, 93, 94
    } cases[] = {
        {"1,,3,4", {1, 92, 3, 4}},     {", 2 3 4", {91, 2, 3, 4}},   {"1, ,3 4", {1, 92, 3, 4}},
        {"1,\n,3 4", {1, 92, 3, 4}},   {"1\n,2 3 4", {1, 2, 3, 4}},  {"3*2.5 7", {2.5, 2.5, 2.5, 7}},
        {"2*, 7 8", {91, 92, 7, 8}},   {"2* 7 8", {91, 92, 7, 8}},   {"1 2*\n8", {1, 92, 93, 8}},
        {"1 / 5", {1, 92, 93, 94}},    {"1 2/", {1, 2, 93, 94}},     {"1,2,3,4,5,6", {1, 2, 3, 4}},
        {"9*1", {1, 1, 1, 1}},         {"/", {91, 92, 93, 94}},
    };
    for (const Case& c : cases) {
        std::vector<double> v{91, 92, 93, 94};
        auto r = text(std::string(c.text) + "\n99\n");
        r->read(v[0], v[1], v[2], v[3]);
        EXPECT_EQ(v, c.want) << c.text;
        double next = 0;
        r->read(next);  // the next record starts on the line after
        EXPECT_EQ(next, 99) << c.text;
    }
}

TEST(FreeForm, LogicalsAndTexts) {
    bool l[6] = {};
    text("T .false. f .TRUE. tru .F")->read(l[0], l[1], l[2], l[3], l[4], l[5]);
    EXPECT_TRUE(l[0] && !l[1] && !l[2] && l[3] && l[4] && !l[5]);

    std::string s[6];
    text("abc 'd e' \"f\"\"g\" 'it''s',x/y 2*'q r'")->read(s[0], s[1], s[2], s[3], s[4], s[5]);
    EXPECT_EQ(s[0], "abc");
    EXPECT_EQ(s[1], "d e");
    EXPECT_EQ(s[2], "f\"g");
    EXPECT_EQ(s[3], "it's");
    EXPECT_EQ(s[4], "x");  // a word ends at "/", which ends the record
    EXPECT_EQ(s[5], "");

    std::string a, b;
    int n = 0;
    text("'two\nlines' 2*'q r'")->read(a, b);  // a quoted string goes on over the line end
    EXPECT_EQ(a, "twolines");
    EXPECT_EQ(b, "q r");
    text("sample.spc 12")->read(a, n);
    EXPECT_EQ(a, "sample.spc");
    EXPECT_EQ(n, 12);
}

TEST(FreeForm, EndOfFileBetweenAndInsideRecords) {
    int a = 0, b = 0;
    auto r = text("1\n\n   \n");
    EXPECT_TRUE(r->read_or_eof(a));
    EXPECT_FALSE(r->read_or_eof(a));  // only blank lines before the end
    EXPECT_FALSE(r->read_or_eof(a));

    EXPECT_EQ(stop_message([] {
                  int x, y;
                  text("1\n")->read_or_eof(x, y);
              }),
              "Error reading t.tcn, line 2: end of file while reading a value");
    EXPECT_EQ(stop_message([] {
                  int x;
                  text("")->read(x);
              }),
              "Error reading t.tcn, line 1: end of file while reading a value");

    r = text("skipped\n3\n");
    r->read();  // no values: skips one line
    r->read(b);
    EXPECT_EQ(b, 3);
}

TEST(FreeForm, TryReadStopsQuietlyAtTheFirstUnreadableRecord) {
    auto r = text("1 2\nx y\n3 4\n5\n");
    double x = 0, y = 0;
    EXPECT_TRUE(r->try_read(x, y));
    EXPECT_FALSE(r->try_read(x, y));  // the line is consumed
    EXPECT_TRUE(r->try_read(x, y));
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    EXPECT_FALSE(r->try_read(x, y));  // end of file inside the record; 5 is already stored
    EXPECT_EQ(x, 5);
    EXPECT_FALSE(r->try_read(x, y));
}

TEST(FreeForm, UnreadableValuesNameFileAndLine) {
    using Var = std::variant<int, float, double, bool>;
    struct Case {
        const char* text;
        Var var;
        const char* message;
    } cases[] = {
        {"abc", 0.0, "line 1: \"abc\" is not a number"},
        {"\n\n  1.5e", 0.0f, "line 3: \"1.5e\" is not a number"},
        {"1..2", 0.0, "line 1: \"1..2\" is not a number"},
        {".", 0.0, "line 1: \".\" is not a number"},
        {"inf", 0.0, "line 1: \"inf\" is not a number"},
        {"nan", 0.0f, "line 1: \"nan\" is not a number"},
        {"'5'", 0.0, "line 1: \"'5'\" is not a number"},
        {"2.5", 0, "line 1: \"2.5\" is not an integer"},
        {"2e3", 0, "line 1: \"2e3\" is not an integer"},
        {"99999999999", 0, "line 1: \"99999999999\" is out of range"},
        {"1e40", 0.0f, "line 1: \"1e40\" is out of range"},
        {"1e400", 0.0, "line 1: \"1e400\" is out of range"},
        {"x", false, "line 1: \"x\" is not a logical value (T or F)"},
        {"1", false, "line 1: \"1\" is not a logical value (T or F)"},
        {"0*5", 0, "line 1: \"0*\" is not a valid repeat count"},
        {"'open", 0, "line 2: end of file while reading a value"},
    };
    for (Case& c : cases) {
        std::string got = stop_message([&] { std::visit([&](auto& v) { text(c.text)->read(v); }, c.var); });
        EXPECT_EQ(got, std::string("Error reading t.tcn, ") + c.message) << c.text;
    }
    double big = 0;
    text("1e40")->read(big);
    EXPECT_EQ(big, 1e40);
}

// Where integers may be written as whole reals, "2e3" is 2000; a fraction is still refused,
// and a whole number beyond the range of an integer is out of range.
TEST(FreeForm, WholeRealsAsIntegers) {
    const struct {
        const char* text;
        int value;  // 0: refused with `message`
        const char* message;
    } cases[] = {
        {"2e3", 2000, ""},
        {"1.5d2", 150, ""},
        {"-3.0E+2", -300, ""},
        {"2147483647.0", 2147483647, ""},
        {"7", 7, ""},
        {"2.5", 0, "\"2.5\" is not an integer"},
        {"1e-1", 0, "\"1e-1\" is not an integer"},
        {"1e10", 0, "\"1e10\" is out of range"},
        {"1e400", 0, "\"1e400\" is out of range"},
        {"'2e3'", 0, "\"'2e3'\" is not an integer"},
        {"2e3x", 0, "\"2e3x\" is not an integer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = text(c.text);
        r->read_whole_reals_as_integers();
        int value = 0;
        ASSERT_EQ(r->read_outcome(value), c.value != 0 ? FreeFormReader::Outcome::ok : FreeFormReader::Outcome::bad_value);
        if (c.value != 0) {
            EXPECT_EQ(value, c.value);
        } else {
            EXPECT_EQ(r->failure_reason(), c.message);
        }
    }
}

// A decimal comma ("1,98") is refused where the record would not take both of the values
// the comma makes; where it takes both, the comma is a separator, as list-directed input
// has it.
TEST(FreeForm, DecimalCommaRefusedWhereTheRecordDoesNotTakeBothHalves) {
    const testing::CommaRecord cases[] = {
        // One number expected: the comma would split it.
        {"1,98", 1, "1,98", 0, 0},
        {"-0,5 keV", 1, "-0,5", 0, 0},
        {"2,5e3", 1, "2,5e3", 0, 0},
        {"\n  7,25\t", 1, "7,25", 0, 0},
        // Values of the line left unread after the comma made one too many.
        {"1,98 10", 2, "1,98", 0, 0},
        {"2,5 0,3", 2, "2,5", 0, 0},
        {"0,5 1", 2, "0,5", 0, 0},
        {"3 1,5 -2", 3, "1,5", 0, 0},
        // The record takes every value the commas make: a list.
        {"2000,10", 2, nullptr, 2000, 10},
        {"1,2,3", 3, nullptr, 1, 3},
        {"1, 98", 2, nullptr, 1, 98},
        {"1 ,98", 2, nullptr, 1, 98},
        {"1,98\n10", 2, nullptr, 1, 98},
        // Not a decimal comma: a point or a second comma makes it a list; text follows.
        {"1.5,2", 1, nullptr, 1.5, 1.5},
        {"1,2,3", 1, nullptr, 1, 1},
        {"1000,23.4,0.5", 2, nullptr, 1000, 23.4},
        {"1,5 keV", 2, nullptr, 1, 5},
        {"5 6 ! 1,5 comment", 2, nullptr, 5, 6},
        {"5,", 1, nullptr, 5, 5},
    };
    for (const testing::CommaRecord& c : cases) testing::expect_comma_record(c, "a decimal comma?");
    // The line named is the line of the comma; a one-value record of an int is refused too,
    // and the soft reads report it as a value that cannot be read.
    EXPECT_EQ(stop_message([] { int n = 0; text("\n\n12,5\n")->read(n); }),
              "Error reading t.tcn, line 3: \"12,5\": a decimal comma? The comma splits it into two values "
              "here; write the decimal sign as a point (12.5)");
    float f = 0;
    auto r = text("1,98\n");
    EXPECT_EQ(r->read_outcome(f), FreeFormReader::Outcome::bad_value);
    EXPECT_EQ(r->failure_line(), 1);
    EXPECT_FALSE(text("1,98")->try_read(f));
    // A text variable takes the word as written.
    std::string word;
    text("1,98")->read(word);
    EXPECT_EQ(word, "1");
}

TEST(FreeForm, OpenReadsFilesAndNeverCreatesThem) {
    namespace fs = std::filesystem;
    const testing::ScratchDir scratch("free_form");
    const fs::path& dir = scratch.path();
    fs::path missing = dir / "missing.tcn";
    EXPECT_EQ(FreeFormReader::open(missing), nullptr);
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_EQ(FreeFormReader::open(dir), nullptr);

    fs::path file = dir / "vlk.tcn";
    std::ofstream(file) << "1 2\nabc\n";
    auto r = FreeFormReader::open(file);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->file_name(), file.string());
    int a = 0, b = 0;
    r->read(a, b);
    EXPECT_EQ(stop_message([&] { r->read(a); }),
              "Error reading " + file.string() + ", line 2: \"abc\" is not an integer");
    r.reset();
}

// ---- Fixed-width fields ---------------------------------------------------------------

TEST(FixedFields, ReadLikeFortranFormattedInput) {
    struct Case {
        const char* line;
        int col, width, decimals;  // decimals < 0: an integer field
        double want;
    } cases[] = {
        {"   12", 1, 5, -1, 12},        {" -  3", 1, 5, -1, -3},        {"     ", 1, 5, -1, 0},
        {"ab", 5, 3, -1, 0},            {"1 2", 1, 3, -1, 12},          {"xx+42yy", 3, 3, -1, 42},
        {"12345", 1, 5, 2, 123.45},     {" 1.5 ", 1, 5, 2, 1.5},        {"  1E2", 1, 5, 2, 1.0},
        {" -1-1", 1, 5, 2, -0.001},     {"1.5D3", 1, 5, 0, 1500},       {"     ", 1, 5, 2, 0},
        {"    1  100794", 6, 12, 5, 1.00794},  {"1 2 3", 1, 5, 2, 1.23},     {"0.5e-2", 1, 6, 3, 0.005},
    };
    for (const Case& c : cases) {
        if (c.decimals < 0) {
            EXPECT_EQ(read_fixed_int(c.line, c.col, c.width, "f.dat", 1), c.want) << c.line;
            EXPECT_EQ(try_fixed_int(c.line, c.col, c.width), std::optional<int>(static_cast<int>(c.want)));
        } else {
            EXPECT_EQ(read_fixed_double(c.line, c.col, c.width, c.decimals, "f.dat", 1), c.want) << c.line;
            EXPECT_EQ(read_fixed_float(c.line, c.col, c.width, c.decimals, "f.dat", 1), static_cast<float>(c.want))
                << c.line;
        }
    }
}

TEST(FixedFields, UnreadableFieldsNameFileLineAndColumns) {
    struct Case {
        const char* line;
        int col, width, decimals;
        const char* message;
    } cases[] = {
        {"  2.5", 1, 5, -1, "\"  2.5\" in columns 1 to 5 is not an integer"},
        {"    +", 1, 5, -1, "\"    +\" in columns 1 to 5 is not an integer"},
        {"x 99999999999", 3, 11, -1, "\"99999999999\" in columns 3 to 13 is out of range"},
        {"     1.2.3  ", 6, 12, 5, "\"1.2.3  \" in columns 6 to 17 is not a number"},
        {"  +  ", 1, 5, 2, "\"  +  \" in columns 1 to 5 is not a number"},
        {"   E5", 1, 5, 2, "\"   E5\" in columns 1 to 5 is not a number"},
        {"  Inf", 1, 5, 2, "\"  Inf\" in columns 1 to 5 is not a number"},
        {"1,5", 1, 3, 1, "\"1,5\" in columns 1 to 3 is not a number"},
        {"1e99", 1, 4, 0, "\"1e99\" in columns 1 to 4 is out of range"},
    };
    for (const Case& c : cases) {
        std::string got = stop_message([&] {
            if (c.decimals < 0) {
                read_fixed_int(c.line, c.col, c.width, "ridoda.dat", 3);
            } else {
                read_fixed_float(c.line, c.col, c.width, c.decimals, "ridoda.dat", 3);
            }
        });
        EXPECT_EQ(got, std::string("Error reading ridoda.dat, line 3: ") + c.message) << c.line;
    }
    EXPECT_EQ(try_fixed_float("  +  ", 1, 5, 2), std::nullopt);
    EXPECT_EQ(try_fixed_int("  2.5", 1, 5), std::nullopt);
    EXPECT_EQ(try_fixed_double("1e99", 1, 4, 0), std::optional<double>(1e99));
}

}  // namespace
}  // namespace vlk
