// Numbers written with thousands separators ("1,234.5", "1,234,567"): which words are one
// number, and how the free-form reader refuses them while lists written with commas still
// read.
#include "toolbox/free_form.h"
#include "toolbox/number_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/comma_records.h"
#include "support/stop_message.h"

namespace vlk {
namespace {

std::unique_ptr<FreeFormReader> separator_text(const std::string& s) {
    return FreeFormReader::from_text("t.dat", s);
}

TEST(ThousandsSeparator, WordsThatAreOneNumber) {
    for (const char* word : {"1,234.5", "100,000.0", "17,346.82", "1,769.0", "575,702.0", "1,234,567",
                             "1,000,000", "-1,234.5", "+12,345.678", "1,234.", "999,999,999.25",
                             "1,234,567.89", "2,500.0e3", "1,234,567D-2", "1,234.5E+02"}) {
        EXPECT_TRUE(number_text::thousands_separator(word)) << word;
        EXPECT_TRUE(number_text::comma_number(word)) << word;
    }
    for (const char* word : {
             "100,000",      // one group and no point: a decimal comma, refused as such
             "1,98", "1.5,2", "0.0,100.0", "1,2,3", "991.7,", "0,100.0",  // decimal comma or lists
             "1234,567.5", "1,23.4", "1,2345.6", "1,234,56", "1,234.5,6", "1,,234.5", "1,234.5x",
             "1,234.5e", ",234.5", "1234.5", "", "-", "1,234,567e"}) {
        EXPECT_FALSE(number_text::thousands_separator(word)) << word;
    }
    EXPECT_EQ(number_text::thousands_separator_reason("1,234.5"),
              "\"1,234.5\": a thousands separator? The comma splits it into two values here; write the "
              "number without separators (1234.5), or values of a list with a blank after each comma (1, 234.5)");
    EXPECT_EQ(number_text::thousands_separator_reason("-1,234,567e3"),
              "\"-1,234,567e3\": a thousands separator? The commas split it into three values here; write "
              "the number without separators (-1234567e3), or values of a list with a blank after each comma "
              "(-1, 234, 567e3)");
    // A line's first word of either kind, commas of a list at its ends left out; the reason
    // fits the kind.
    EXPECT_EQ(number_text::comma_number_word("  575,702.0  +-  0,132"), "575,702.0");
    EXPECT_EQ(number_text::comma_number_word("12.5 0,132"), "0,132");
    EXPECT_EQ(number_text::thousands_separator_word("1.0, 1,234,567, 2"), "1,234,567");
    EXPECT_EQ(number_text::comma_number_word("1.5,2 0.0,100.0 1,2,3"), "");
    EXPECT_NE(number_text::comma_number_reason("0,132").find("a decimal comma?"), std::string::npos);
}

// One group of three digits after the comma may as well be a thousands separator (1,200 a
// thickness a thousand times that of 1.200): the message names both readings.
TEST(ThousandsSeparator, OneGroupOfThreeDigitsNamesBothReadings) {
    EXPECT_EQ(number_text::decimal_comma_reason("1,200"),
              "\"1,200\": a decimal comma or a thousands separator? The comma splits it into two values here; "
              "write the decimal sign as a point (1.200), or the number without the separator (1200)");
    EXPECT_EQ(number_text::comma_number_reason("-25,000"),
              "\"-25,000\": a decimal comma or a thousands separator? The comma splits it into two values "
              "here; write the decimal sign as a point (-25.000), or the number without the separator (-25000)");
    // No thousands reading: a leading 0, more than three digits before the comma, another
    // count after it, an exponent.
    for (const char* word : {"0,200", "1234,567", "1,98", "1,2000", "1,200e3", "+0,500"}) {
        const std::string reason = number_text::decimal_comma_reason(word);
        EXPECT_NE(reason.find("\": a decimal comma? The comma splits"), std::string::npos) << reason;
        EXPECT_EQ(reason.find("separator"), std::string::npos) << reason;
    }
}

// With a decimal point the word is refused whatever the record takes; groups alone are
// refused where the record leaves some of their values unread, and read as a list where it
// takes them all.
TEST(ThousandsSeparator, FreeFormRefusesNumbersAndReadsLists) {
    const testing::CommaRecord cases[] = {
        {"100,000.0 0.0 100.0", 3, "100,000.0", 0, 0},  // a layer: thickness and two concentrations
        {"17,346.82", 1, "17,346.82", 0, 0},
        {"1,234.5", 2, "1,234.5", 0, 0},  // the record would take both halves
        {"5 -2,500.0e3 7", 3, "-2,500.0e3", 0, 0},
        {"1.0, 1,234.5, 2", 4, "1,234.5", 0, 0},
        {"1,234,567", 1, "1,234,567", 0, 0},
        {"1000 1,234,567", 2, "1,234,567", 0, 0},
        {"1,000,000 1 0 0", 4, "1,000,000", 0, 0},
        {"1,234,567 2,345,678", 4, "2,345,678", 0, 0},
        // Lists.
        {"201,450,451,701", 4, nullptr, 201, 701},
        {"1,234,567\n", 3, nullptr, 1, 567},
        {"1.5,2", 2, nullptr, 1.5, 2},
        {"0.0,100.0", 2, nullptr, 0, 100},
        {"0,100.0", 2, nullptr, 0, 100},
        {"1,2,3", 3, nullptr, 1, 3},
        {"991.7,  0.0", 2, nullptr, 991.7, 0},
        {"1, 234.5", 2, nullptr, 1, 234.5},
        {"1,234,567\n8", 4, nullptr, 1, 8},
        {"5 6 was 1,234.5", 2, nullptr, 5, 6},  // text after the record is not read
    };
    for (const testing::CommaRecord& c : cases) testing::expect_comma_record(c, "a thousands separator?");
    // The reads that end a table quietly at a record that cannot be read stop the run
    // here: the table would lose its rows from this one on. The line is that of the word.
    float e = 0, y = 0;
    int n = 0;
    const std::string third = "Error reading t.dat, line 3: \"1,769.0\": a thousands separator?";
    auto table = separator_text("1 2\n3 4\n1,769.0 5\n");
    EXPECT_TRUE(table->try_read(e, y));
    EXPECT_TRUE(table->try_read(e, y));
    EXPECT_EQ(testing::stop_message([&] { table->try_read(e, y); }).rfind(third, 0), 0u);
    EXPECT_NE(testing::stop_message([&] { separator_text("1,234,567 2")->read_outcome(n); }), "");
    EXPECT_NE(testing::stop_message([&] { separator_text("1,234,567 2")->read_or_eof(e, y); }), "");
    // A text variable takes the word as written.
    std::string word;
    separator_text("1,234.5")->read(word);
    EXPECT_EQ(word, "1");
}

}  // namespace
}  // namespace vlk
