/*
 * Cuts an input line into words numbered from 1 and settles the letter case of names. PARSE copies
 * each word out of the line, so lower-casing with STANDARD_A132 has to come before it to show in
 * the words.
 */
#include "toolbox/words.h"

#include <algorithm>

#include "platform/ascii.h"

namespace vlk {

namespace {

// A carriage return is no separator and would stay in its word.
bool is_separator(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void PARSE(InputWords& in) {
    in.nwords = 0;
    for (int i = 1; i <= kMaxWords; ++i) in.words(i).clear();

    const std::string_view line =
        std::string_view(in.input_line).substr(0, std::min<std::size_t>(in.input_line.size(), kLineLength));
    std::size_t pos = 0;
    while (pos < line.size() && in.nwords < kMaxWords) {
        while (pos < line.size() && is_separator(line[pos])) ++pos;
        if (pos == line.size()) break;
        const std::size_t start = pos;
        while (pos < line.size() && !is_separator(line[pos])) ++pos;
        ++in.nwords;
        in.words(in.nwords).assign(line.substr(start, pos - start));
        // pos is one past the word: in " Si 12" the first runs from 1 to 3, length 2.
        in.word_len(in.nwords) = static_cast<int>(pos - start);
    }
}

bool is_blank_line(std::string_view line) {
    return std::all_of(line.begin(), line.end(), is_separator);
}

void STANDARD(std::string& name) {
    // Digits leave this false, so a leading number does not use up the capital.
    bool letter_seen = false;
    const std::size_t n = trimmed_length(name);
    for (std::size_t i = 0; i < n; ++i) {
        char& c = name[i];
        if (c >= 'a' && c <= 'z') {
            if (!letter_seen) c = ascii_upper(c);
            letter_seen = true;
        } else if (c >= 'A' && c <= 'Z') {
            if (letter_seen) c = ascii_lower(c);
            letter_seen = true;
        }
    }
}

void STANDARD_A(std::string& text) { lower_case(text); }

void STANDARD_A132(InputWords& in) { STANDARD_A(in.input_line); }

std::string CAP(std::string_view symbol) {
    std::string result(2, ' ');
    const std::size_t n = std::min<std::size_t>(trimmed_length(symbol), 2);
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned, since a byte above 127 in a signed char would compare below 'A' and be
        // blanked.
        const auto c = static_cast<unsigned char>(symbol[i]);
        if (c < 'A') continue;
        result[i] = static_cast<char>(c < 'a' ? c : c - 32);
    }
    return result;
}

}  // namespace vlk
