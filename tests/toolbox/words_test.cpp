/*
 * Checks how PARSE splits the input line held in a Vlkcom into numbered words, and how STANDARD,
 * STANDARD_A132 and CAP change letter case. The PARSE tests share a helper that stores a line,
 * parses it and copies the words out, so calling it twice on one Vlkcom shows what a parse leaves
 * behind for the next. STANDARD and CAP take plain strings, while STANDARD_A132 rewrites the
 * stored line.
 */
#include "toolbox/words.h"
#include "datamodel/vlkcom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlk {
namespace {

std::vector<std::string> parse(Vlkcom& v, const std::string& line) {
    v.input.input_line = line;
    PARSE(v);
    std::vector<std::string> out;
    for (int i = 1; i <= v.input.nwords; ++i) {
        // Words count from 1; the length recorded for each must match its text.
        EXPECT_EQ(v.input.word_len(i), static_cast<int>(v.input.words(i).size()));
        out.push_back(v.input.words(i));
    }
    return out;
}

TEST(PARSE, SplitsAtBlanksAndTabsOnly) {
    Vlkcom v;
    const std::string line = "  Si   12.5\t3";
    EXPECT_EQ(parse(v, line), (std::vector<std::string>{"Si", "12.5", "3"}));
    EXPECT_EQ(v.input.input_line, line);  // the tab is still there
    // Commas, quotes and control characters belong to words.
    EXPECT_EQ(parse(v, "a,b 'c d'\x01x"), (std::vector<std::string>{"a,b", "'c", "d'\x01x"}));
}

TEST(PARSE, BlankLineClearsTheListButNotTheLengths) {
    Vlkcom v;
    parse(v, "one two three");
    EXPECT_TRUE(parse(v, " \t  \t ").empty());
    EXPECT_EQ(v.input.nwords, 0);
    for (int i = 1; i <= kMaxWords; ++i) EXPECT_TRUE(v.input.words(i).empty());
    parse(v, "alpha");
    // Lengths are therefore meaningful only for indices up to nwords.
    EXPECT_EQ(v.input.words(2), "");
    EXPECT_EQ(v.input.word_len(2), 3);  // left from "two"
}

TEST(PARSE, ReadsOnlyTheFirst132CharactersAndEndsOnAFullLine) {
    Vlkcom v;
    const std::string full(132, 'x');
    EXPECT_EQ(parse(v, full), std::vector<std::string>{full});
    // The cut comes after character 132, so yyy is dropped from the word and zz is not reached.
    EXPECT_EQ(parse(v, full + "yyy zz"), std::vector<std::string>{full});
    // 66 one-letter words fill a 132-character line.
    std::string many;
    for (int i = 0; i < 66; ++i) many += "a ";
    EXPECT_EQ(parse(v, many).size(), 66u);
}

TEST(STANDARD, PutsNamesInStandardCase) {
    // The first letter is raised even behind digits (12c gives 12C) and later ones are lowered, so
    // SiO2 becomes Sio2.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"SI", "Si"}, {"si", "Si"}, {"sI", "Si"}, {"12c", "12C"}, {"CO2", "Co2"},
        {"123", "123"}, {"     ", "     "}, {"", ""}, {"au  ", "Au  "}, {"SiO2", "Sio2"},
    };
    for (auto [in, expected] : cases) {
        std::string s = in;
        STANDARD(s);
        EXPECT_EQ(s, expected) << in;
    }
}

TEST(STANDARD_A132, LowerCasesLettersOnly) {
    Vlkcom v;
    v.input.input_line = "ZBL00 MSTAR +1.5E3 \\X";
    STANDARD_A132(v);
    EXPECT_EQ(v.input.input_line, "zbl00 mstar +1.5e3 \\x");
}

TEST(CAP, UpperCasesSymbolsToTwoCharacters) {
    EXPECT_EQ(CAP("Si"), "SI");
    EXPECT_EQ(CAP("c"), "C ");
    // The digit turns into a blank instead of being removed, which keeps H in the second place.
    EXPECT_EQ(CAP("1H"), " H");
    EXPECT_EQ(CAP("AU"), "AU");
    EXPECT_EQ(CAP(""), "  ");
    EXPECT_EQ(CAP("Au "), "AU");
}

}  // namespace
}  // namespace vlk
