// The grammar of a molecule text of the structure file, in one place for the molecule
// builder and the sizing pre-scan: both must find the same sub-molecules and element names,
// since the pre-scan's count sizes the arrays that the builder fills.
//
// Without "(" the whole text is one sub-molecule. Otherwise the text is read as groups
// "( sub-molecule ) fraction": each "(" found from the cursor on opens a group that runs
// from 2 characters after it to 2 characters before the next ")" (the blanks inside the
// brackets belong to them), the fraction word follows the ")" after one character, and the
// next "(" is looked for from the fraction word on. Text before the first "(" is ignored.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "datamodel/vlkcom.h"

namespace vlk {

struct SubmoleculeText {
    std::string_view words;           // the sub-molecule, between its brackets
    bool bracketed = false;           // written as a group
    bool closed = true;               // the group has its ")"
    std::string_view fraction_text;   // the text from the character after ")" + 1 on
    bool has_fraction = true;         // a word follows the ")"
};

// The sub-molecules of a molecule text (trailing blanks removed), in order. The list ends
// with the first group that has no ")" or no fraction word after it (closed or
// has_fraction false there): the text is malformed from that group on.
std::vector<SubmoleculeText> split_molecule_text(std::string_view text);

// An element name of a molecule text: the word, and whether it is the single element of
// its sub-molecule (a sub-molecule of one or two words: the element and its density).
struct MoleculeName {
    std::string word;
    bool single = false;
};

// The element words of one sub-molecule in text order: the first word of a sub-molecule of
// one or two words, else words 1, 3, 5, ... of its element-stoichiometry pairs. Splits the
// words with PARSE (v.input is changed).
std::vector<MoleculeName> submolecule_element_words(Vlkcom& v, std::string_view words);

}  // namespace vlk
