// Letter case and trailing blanks of texts, the one place they are written: in file names,
// keywords and element symbols only the letters A..Z and a..z change case (no locale), and
// a fixed-length text ends at its last non-blank.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vlk {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Lower-cases the letters A..Z of `text` in place.
inline void lower_case(std::string& text) {
    for (char& c : text) c = ascii_lower(c);
}

// Length of `text` without its trailing blanks (tabs are kept).
constexpr std::size_t trimmed_length(std::string_view text) {
    const std::size_t last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? 0 : last + 1;
}

}  // namespace vlk
