// vlk::fmt against gfortran's own output (tests/toolbox/data/format_oracle.txt, written by
// format_oracle.f90 beside it).
#include "toolbox/format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace vlk::fmt {
namespace {

// Checks the formatting functions in two ways: by replaying the cases of format_oracle.txt and
// comparing the text exactly, and by small tables written out in the later tests. An oracle line
// is cut into typed values by parse_values, which then go through edit for a single descriptor or
// add_item for list output, while whole-line formats are looked up by number in kLines. A file
// that cannot be opened yields no lines here, and the oracle test rejects that by its size check
// before looping. The other tests cover refused descriptors, FiniteOnly scopes, fields that
// outgrow their width and the text helpers.
std::vector<std::string> oracle_lines() {
    std::ifstream in(std::string(VLK_TEST_DATA) + "/format_oracle.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One value of the oracle: "I4:-5", "R4:3F800000", "R8:3FF0000000000000", "L:T", "CH:<text>".
struct Value {
    std::string type;
    std::string text;
};

// Splits "TYPE:payload TYPE:<text with blanks> ..." into values.
std::vector<Value> parse_values(const std::string& s) {
    // In "CH:<a b> I4:7" the first colon is at 2 and the end at 8, so the payload is "<a b>",
    // stored as "a b"; the scan then goes on at 8 and skips the blank before I4.
    std::vector<Value> out;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t colon = s.find(':', i);
        Value v{s.substr(i, colon - i), ""};
        // A payload that opens with "<" runs to its ">", so it may hold blanks; any other payload
        // stops at the next blank.
        std::size_t end = s[colon + 1] == '<' ? s.find('>', colon) + 1 : s.find(' ', colon);
        // The last value of a line has no blank after it.
        if (end == std::string::npos) end = s.size();
        v.text = s.substr(colon + 1, end - colon - 1);
        if (v.type == "CH") v.text = v.text.substr(1, v.text.size() - 2);
        out.push_back(v);
        i = end;
    }
    return out;
}

double real_of(const Value& v) {
    // The payload is the bit pattern in hex, so no decimal rounding enters the test: 3F800000 is
    // exactly 1.0f, and widening a float to double is exact too.
    if (v.type == "R4") return std::bit_cast<float>(static_cast<std::uint32_t>(std::stoul(v.text, nullptr, 16)));
    return std::bit_cast<double>(static_cast<std::uint64_t>(std::stoull(v.text, nullptr, 16)));
}

// One edit descriptor ("F5.2", "I5", "I5.3", "A", "L2") applied to one value.
std::string edit(const std::string& desc, const Value& v) {
    // "ES10.3" splits at index 2 into the name "ES" and "10.3", from which stoi takes w = 10 and
    // stops at the point; d = 3 is read after it. A bare "A" has no digit, so w stays -1 and the
    // whole string is the name.
    std::size_t k = desc.find_first_of("0123456789");
    std::string name = desc.substr(0, k);
    int w = k == std::string::npos ? -1 : std::stoi(desc.substr(k));
    std::size_t dot = desc.find('.');
    int d = dot == std::string::npos ? -1 : std::stoi(desc.substr(dot + 1));
    // A negative d means the descriptor had no point: I5 and I5.3 call different overloads.
    if (name == "I") return d < 0 ? I(std::stoi(v.text), w) : I(std::stoi(v.text), w, d);
    if (name == "F") return F(real_of(v), w, d);
    if (name == "E") return E(real_of(v), w, d);
    if (name == "ES") return ES(real_of(v), w, d);
    if (name == "A") return w < 0 ? A(v.text) : A(v.text, w);
    if (name == "L") return L(v.text == "T", w);
    // A descriptor not handled above must fail the test, not pass unchecked.
    throw std::runtime_error("unknown descriptor " + desc);
}

// The C++ type handed to list() selects how the item is written, so each oracle type must reach it
// as its own type.
void add_item(Line& line, const Value& v) {
    if (v.type == "I4") line.list(std::stoi(v.text));
    // Narrowing back to float loses nothing, since real_of only widened it; without the cast the
    // value would be written as a double.
    if (v.type == "R4") line.list(static_cast<float>(real_of(v)));
    if (v.type == "R8") line.list(real_of(v));
    if (v.type == "L") line.list(v.text == "T");
    if (v.type == "CH") line.list(v.text);
}

// The whole formats of the oracle's LINE cases.
const std::map<int, std::function<std::string()>> kLines = {
    {1,
     [] {
         return Line().x(1).text("T=").e(2.5f, 8, 3).text("  X2=").e(13.0f, 9, 4).text("  Best=").e(12.0f, 9, 4).str();
     }},
    {2, [] { return Line().i(42, 5).x(1).f(-3.14159f, 8, 2).x(1).a("sample.spc", 12).str(); }},
    {3, [] { return Line().a("n=").i(7, 3, 2).x(2).l(false).es(-1234.5678, 12, 4).x(3).a("xyz", 2).str(); }},
    {4, [] { return Line().i(100, 2).f(12345.6f, 6, 1).e(-1e-120, 10, 3).str(); }},
};

TEST(Format, EditDescriptorsAndListOutputMatchGfortran) {
    std::vector<std::string> lines = oracle_lines();
    ASSERT_GT(lines.size(), 2000u) << "format_oracle.txt missing or cut";
    int checked = 0;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& s = lines[n];
        // A LIST case takes two lines: the items, then the expected record as it stands, leading
        // blank included.
        if (s.rfind("LIST", 0) == 0) {
            Line line;
            for (const Value& v : parse_values(s.substr(4))) add_item(line, v);
            line.list("|");
            ASSERT_LT(n + 1, lines.size());
            EXPECT_EQ(line.str(), lines[n + 1]) << s;
            // Steps over the expected record, which would otherwise be parsed as a case of its
            // own.
            ++n;
        } else {
            // For "I5 I4:-5 [   -5]" open is 8 and close is 15, so the five characters between the
            // brackets are expected. Searching for "]" from the end lets the expected text contain
            // one.
            std::size_t open = s.find(" [");
            std::size_t close = s.rfind(']');
            std::string expected = s.substr(open + 2, close - open - 2);
            std::size_t blank = s.find(' ');
            if (s.rfind("LINE", 0) == 0) {
                // The number follows "LINE "; at() throws if kLines has no such format.
                EXPECT_EQ(kLines.at(std::stoi(s.substr(5)))(), expected) << s;
            } else {
                Value v = parse_values(s.substr(blank + 1, open - blank - 1)).at(0);
                EXPECT_EQ(edit(s.substr(0, blank), v), expected) << s;
            }
        }
        ++checked;
    }
    // Counts cases, not lines, as a LIST pair adds only one.
    EXPECT_GT(checked, 2000);
}

TEST(Format, ListOfNoItemsIsAnEmptyLineAndTextsJoinWithoutBlank) {
    // The leading blank of list output comes with the first item, so no items means no blank.
    EXPECT_EQ(list(), "");
    EXPECT_EQ(list("write writing ", std::string("abc03.res")), " write writing abc03.res");
    // A fixed field between two texts ends the run of texts: the second text gets its blank.
    EXPECT_EQ(Line().list("a").i(1, 1).list("b").str(), " a1 b");
}

TEST(Format, DescriptorsThatFortranRefusesAreCallerFaults) {
    EXPECT_THROW(E(1.0, 10, 0), std::invalid_argument);
    // Four digits at least cannot fit in three columns.
    EXPECT_THROW(I(5, 3, 4), std::invalid_argument);
    EXPECT_THROW(F(1.0, -1, 2), std::invalid_argument);
    EXPECT_THROW(L(true, 0), std::invalid_argument);
}

// Inside a FiniteOnly scope a NaN or an infinity is refused by every real descriptor, with
// the scope's name and the label before the value; outside it is written as gfortran does.
TEST(Format, NonFiniteNumbersAreRefusedInsideAFiniteOnlyScope) {
    const double nan = std::nan(""), inf = HUGE_VAL;
    EXPECT_EQ(E(nan, 11, 5), "        NaN");
    const struct {
        // The lambdas are built out here but run inside the scope below, which is what makes them
        // throw.
        std::function<std::string()> write;
        const char* what;  // in the message
    } cases[] = {
        {[&] { return E(nan, 11, 5); }, "ab01.res: a non-finite value (NaN) for the field E11.5"},
        {[&] { return F(-inf, 8, 2); }, "(-Infinity) for the field F8.2"},
        {[&] { return ES(inf, 10, 3); }, "(Infinity) for the field ES10.3"},
        {[&] { return list(1.0f, static_cast<float>(nan)); }, "list-directed real"},
        {[&] { return Line().text("  Density (1e22at/cm3):").f(nan, 8, 5).str(); },
         "F8.5 after \"Density (1e22at/cm3):\""},
        {[&] { return Line().text("Charge =").list(inf).str(); }, "after \"Charge =\""},
    };
    {
        const FiniteOnly scope("ab01.res");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            try {
                c.write();
                ADD_FAILURE() << "no exception";
            } catch (const NonFiniteNumber& e) {
                // Only a part of the message is matched, so a case can list just the piece it is
                // about.
                EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
            }
        }
        // Finite values, the largest and the smallest included, pass.
        EXPECT_EQ(E(3.4028235e38f, 11, 5), "0.34028E+39");
        // With its zero, "-0.00000E+00" would take 12 columns; the optional zero before the point
        // is dropped to fit 11, and the sign of the negative zero is kept.
        EXPECT_EQ(E(-0.0, 11, 5), "-.00000E+00");
        // The innermost scope names the file.
        {
            const FiniteOnly inner("ab01.prf");
            try {
                E(nan, 11, 5);
            } catch (const NonFiniteNumber& e) {
                EXPECT_EQ(std::string(e.what()).rfind("ab01.prf: ", 0), 0u) << e.what();
            }
        }
        // The end of the inner scope must leave the outer one in force.
        EXPECT_THROW(E(nan, 11, 5), NonFiniteNumber);
    }
    EXPECT_EQ(F(-inf, 9, 2), "-Infinity");
}

// A field that holds any value: as Fw.d / Iw where they fit, and otherwise a form that
// reads back as the value (to five digits for reals) instead of w asterisks.
TEST(Format, FieldsThatHoldAnyValueReadBack) {
    struct Real {
        double x;
        int w, d;
        const char* text;
    };
    // The rounded text decides the form: 99.994 becomes "99.99" and fits five columns, while
    // 99.996 would become "100.00" and so takes the exponent form.
    const Real reals[] = {{2, 5, 2, " 2.00"},          {99.994, 5, 2, "99.99"},     {99.996, 5, 2, " 0.99996E+02"},
                          {1e30, 5, 2, " 0.10000E+31"}, {-1e30, 5, 2, "-0.10000E+31"}, {-5, 4, 2, "-0.50000E+01"},
                          {2027, 8, 1, "  2027.0"},     {1.5e6, 8, 1, " 0.15000E+07"}};
    for (const Real& c : reals) {
        SCOPED_TRACE(c.x);
        const std::string s = F_or_E(c.x, c.w, c.d);
        EXPECT_EQ(s, c.text);
        EXPECT_EQ(Line().text("a").f_or_e(c.x, c.w, c.d).str(), "a" + s);
        // Five digits after "0." are off by at most 5e-5 of the value; the second term is half a
        // unit of the last decimal in the Fw.d form.
        EXPECT_NEAR(std::stod(s), c.x, 5e-5 * std::fabs(c.x) + 0.5 * std::pow(10.0, -c.d));
    }
    struct Integer {
        std::int64_t v;
        int w;
        const char* text;
    };
    // A number too long for its width is written in full after one blank, which keeps it apart
    // from the field before it.
    const Integer integers[] = {{2000, 4, "2000"}, {10000, 4, " 10000"}, {-999, 4, "-999"}, {-1000, 4, " -1000"},
                                {2147483647, 6, " 2147483647"}};
    for (const Integer& c : integers) {
        EXPECT_EQ(I_or_wider(c.v, c.w), c.text);
        EXPECT_EQ(std::stoll(I_or_wider(c.v, c.w)), c.v);
    }
}

TEST(Format, TextHelpers) {
    struct Case {
        // Only trailing blanks are trimmed, so a tab stays; a negative width pads to nothing;
        // shortest gives the fewest digits for the float, 0.1 and not its longer double expansion.
        std::string got, want;
    } cases[] = {
        {pad("abc", 5), "abc  "},        {pad("abcdef", 3), "abc"},    {pad("", 2), "  "},
        {pad("abc", -1), ""},            {first("abcdef", 3), "abc"},  {first("ab", 5), "ab"},
        {trim("  a b  "), "  a b"},      {trim("   "), ""},            {trim("a\t"), "a\t"},
        {adjustl_trim("  a b  "), "a b"}, {adjustl_trim(""), ""},       {to_lower("AbC-1Z"), "abc-1z"},
        {to_upper("aBc-1z"), "ABC-1Z"},  {Line().pad("Si", 5).a("|").str(), "Si   |"},
        {shortest(-5.0f), "-5"},         {shortest(0.1f), "0.1"},      {shortest(1e30f), "1e+30"},
        {shortest(2027.5f), "2027.5"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
}  // namespace vlk::fmt
