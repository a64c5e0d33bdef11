// The word splitter and the case rules for element and molecule names. Every reader of a
// text file puts a line into the word-list record's input_line (v.input of the shared
// state), lower-cases it when its keywords are matched without regard to case
// (STANDARD_A132), splits it with PARSE and then reads words(1 .. nwords).
#pragma once

#include <string>
#include <string_view>

#include "toolbox/input_words.h"

namespace vlk {

// Splits the first 132 characters of input_line at blanks and tabs into words
// 1..nwords. Every entry of `words` is cleared first; `word_len` keeps old values above
// nwords. A line of 132 non-blank characters is one word of 132 characters.
void PARSE(InputWords& in);

// A line of blanks and tabs only (or empty): PARSE finds no word in it. A line that a tab
// alone makes look empty is as blank as one of spaces.
bool is_blank_line(std::string_view line);

// Element and molecule names in standard case: the first letter upper case, every later
// letter lower case ("SI" -> "Si", "12c" -> "12C", "CO2" -> "Co2").
void STANDARD(std::string& name);

// Lower-cases the letters A..Z of a text.
void STANDARD_A(std::string& text);

// Lower-cases input_line.
void STANDARD_A132(InputWords& in);

// An element symbol in capitals for programs that want it so ("Si" -> "SI", "c" -> "C ",
// "1H" -> " H"); always two characters.
std::string CAP(std::string_view symbol);

}  // namespace vlk
