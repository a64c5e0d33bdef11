// The element-line writer of the IDF document: indentation, sticky attributes, the integer,
// real, date and array forms, line continuation, and the escaping that keeps the document
// well formed.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "output/idf/idf_tags.h"

namespace vlk {
namespace {

// Level n indents by 2n blanks, so level 3 gives six. Tag names, attribute names, values and
// string contents lose their outer blanks, while the inner blank of "a b" stays. An empty content
// still writes an opening and a closing tag on one line.
TEST(IdfTags, IndentationAttributesAndTrimming) {
    std::ostringstream s;
    IdfAttrList names, values;
    int n = 0;
    IDF_OPENTAG(s, 0, "sample", names, values, n);
    IDF_OPENTAG(s, 3, "  layer  ", names, values, n);
    names[0] = " units ";
    values[0] = "  keV ";
    names[1] = "mode";
    values[1] = "FWHM";
    n = 2;
    IDF_WRITETAGWITHCONTENT_STRING(s, 1, "x", names, values, n, "  a b  ");
    // The list is sticky: the next element repeats it.
    IDF_WRITETAGWITHCONTENT_STRING(s, 1, "y", names, values, n, "");
    IDF_NOATTRIBUTES(names, values, n);
    IDF_CLOSETAG(s, 3, "layer");
    // Only the count and the first entry are reset: count 2 with entry 1 refilled writes the
    // old entry 2 again.
    names[0] = "units";
    values[0] = "s";
    n = 2;
    IDF_OPENTAG(s, 2, "t", names, values, n);
    EXPECT_EQ(s.str(),
              "<sample>\n"
              "      <layer>\n"
              "  <x units=\"keV\" mode=\"FWHM\">a b</x>\n"
              "  <y units=\"keV\" mode=\"FWHM\"></y>\n"
              "      </layer>\n"
              "    <t units=\"s\" mode=\"FWHM\">\n");
    // Writing an element leaves the count alone, which is why the caller has to reset it before an
    // element without attributes.
    EXPECT_EQ(n, 2);
}

TEST(IdfTags, IntegerRealAndDateForms) {
    const struct {
        int k;
        const char* text;
    } integers[] = {{1, "1"}, {7, " 7"}, {9, " 9"}, {10, "10"}, {11, " 11"}, {100, "100"},
                    {512, " 512"}, {1000, "1000"}, {1024, " 1024"}, {0, "0"}, {-12, "-12"}};
    // The expected texts have a leading blank for positive numbers other than 1, 10, 100 and 1000:
    // 9 gives " 9" and 11 gives " 11", but 10 gives "10". Zero and negative numbers have none.
    for (const auto& c : integers) {
        SCOPED_TRACE(c.k);
        EXPECT_EQ(idf_integer_text(c.k), c.text);
    }
    // The mantissa lies below 1 with seven decimals, so 123.45 becomes 0.1234500 times 10^3. A
    // blank holds the place of the sign, which keeps both signs 14 characters wide.
    EXPECT_EQ(idf_real_text(123.45f), " 0.1234500E+03");
    EXPECT_EQ(idf_real_text(-0.002f), "-0.2000000E-02");
    EXPECT_EQ(idf_real_text(0.0f), " 0.0000000E+00");

    std::ostringstream s;
    IdfAttrList names, values;
    // The blank in front of 7 survives inside the element, unlike the outer blanks of a string
    // content. With a count of 0 the lists are not written.
    IDF_WRITETAGWITHCONTENT_INTEGER(s, 2, "n", names, values, 0, 7);
    IDF_WRITETAGWITHCONTENT_REAL(s, 0, "r", names, values, 0, 1.0f);
    IDF_WRITETAGWITHCONTENT_DATETIME(s, 1, "createtime", names, values, 0, 2026, 3, 4, 5, 6, 7);
    EXPECT_EQ(s.str(),
              "    <n> 7</n>\n"
              "<r> 0.1000000E+01</r>\n"
              "  <createtime>2026-03-04T05:06:07</createtime>\n");
}

TEST(IdfTags, ArraysEightToALine) {
    const struct {
        int n;
        std::vector<int> per_line;
    } cases[] = {{0, {}}, {8, {8}}, {9, {8, 1}}, {17, {8, 8, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        std::vector<float> x(static_cast<std::size_t>(c.n), 2.0f);
        std::ostringstream s;
        IDF_WRITEARRAY_REAL(s, 5, x);
        std::istringstream lines(s.str());
        std::vector<int> per_line;
        for (std::string line; std::getline(lines, line);) {
            // A real takes 14 characters plus a separator. Adding 1 makes up for the last number,
            // which may have no separator: eight numbers give 119 characters, and 120 / 15 = 8.
            per_line.push_back(static_cast<int>((line.size() + 1) / 15));
            EXPECT_EQ(line.substr(0, 14), " 0.2000000E+01");
        }
        // No values must give no line at all, and exactly eight must not leave an empty second
        // line.
        EXPECT_EQ(per_line, c.per_line);
    }
    std::vector<float> x = {2.5f, 2.49f, 1, 2, 3, 4, 5, 6, 2.5f, 2.49f};
    std::ostringstream s;
    // Values are rounded, not cut off: 2.5 gives 3 and 2.49 gives 2. Each fills eight columns, and
    // the level 3 adds no indentation.
    IDF_WRITEARRAY_REALASINTEGER(s, 3, x);
    EXPECT_EQ(s.str(),
              "       3        2        1        2        3        4        5        6\n"
              "       3        2\n");
}

TEST(IdfTags, WordsContinueALineThatAClosingTagEnds) {
    std::ostringstream s;
    IdfAttrList names, values;
    IDF_OPENTAG(s, 6, "line", names, values, 0);
    IDF_WRITE_STRINGPLUSSPACE(s, 6, " SiKa ");
    IDF_WRITE_STRINGPLUSSPACE(s, 6, "AuLa");
    IDF_WRITE_STRINGPLUSSPACE(s, 6, "FeKa");
    // Level 0 matters here: the closing tag follows the words on the same line, so a higher level
    // would put its blanks into the content.
    IDF_CLOSETAG(s, 0, "line");
    EXPECT_EQ(s.str(), "            <line>\nSiKa AuLa FeKa </line>\n");
}

TEST(IdfTags, TextsAreEscapedIntoWellFormedXml) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"a<b & c>d", "a&lt;b &amp; c&gt;d"},
        {"say \"x\" 'y'", "say &quot;x&quot; &apos;y&apos;"},
        {std::string("bell\x07tab\tend"), "bell?tab\tend"},
        {"\xC2\xB5m \xE2\x82\xAC", "\xC2\xB5m \xE2\x82\xAC"},  // UTF-8 kept
        {"\xB5m", "\xC2\xB5m"},                                // Latin-1 micro sign re-encoded
        {"\x85", "?"},                                         // C1 control
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0?"},  // a surrogate is not UTF-8: bytes read as Latin-1
    };
    // Bytes that are not valid UTF-8 are taken one by one as Latin-1. For ED A0 80, the first two
    // become two-byte characters and 80, a control, becomes a question mark.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(idf_escape(c.in), c.out);
    }
    std::ostringstream s;
    IdfAttrList names, values;
    names[0] = "units";
    values[0] = "a\"<b";
    // Attribute values are escaped as well as contents; a bare quote would end the attribute
    // early.
    IDF_WRITETAGWITHCONTENT_STRING(s, 0, "name", names, values, 1, "Fe&Ni");
    EXPECT_EQ(s.str(), "<name units=\"a&quot;&lt;b\">Fe&amp;Ni</name>\n");
}

}  // namespace
}  // namespace vlk
