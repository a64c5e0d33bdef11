// The shared input line and its word list: a reader puts a line of a text file into
// input_line, PARSE splits it into words (1..92). Every PARSE overwrites the list.
#pragma once

#include <string>

#include "toolbox/farray.h"

namespace vlk {

inline constexpr int kLineLength = 132;  // length of an input line and of a word
inline constexpr int kMaxWords = 92;     // entries of the word list

struct InputWords {
    InputWords() {
        words.allocate("words", kMaxWords);
        word_len.allocate("word_len", kMaxWords);
    }
    std::string input_line;              // at most 132 characters; trailing blanks not kept
    int nwords = 0;
    FArray<std::string, 1> words;        // 1..92, each without its blank padding
    FArray<int, 1> word_len;             // 1..92
};

}  // namespace vlk
