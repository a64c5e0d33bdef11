// Data files of the spectrum layouts written for the tests: channel i holds the count i
// (unless a layout puts its times in the first channels), so the first and the last channel
// show that a layout was read whole and in order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vlk::testing {

// `reads` lines of `per_line` counts each, channels from `first` on.
inline std::string count_lines(int reads, int per_line, int& first) {
    std::string text;
    for (int r = 0; r < reads; ++r) {
        for (int k = 0; k < per_line; ++k) text += (k ? " " : "") + std::to_string(first++);
        text += "\n";
    }
    return text;
}
inline std::string count_lines(int reads, int per_line) {
    int first = 1;
    return count_lines(reads, per_line, first);
}

// `n` lines whose last of `columns` numbers is the count: "channel [7] count".
inline std::string last_column(int n, int columns) {
    std::string text;
    for (int i = 1; i <= n; ++i) {
        text += std::to_string(i - 1) + (columns == 3 ? " 7 " : " ") + std::to_string(i) + "\n";
    }
    return text;
}

inline std::string text_lines(int n, const char* text = "header line") {
    std::string s;
    for (int k = 1; k <= n; ++k) s += std::string(text) + " " + std::to_string(k) + "\n";
    return s;
}

// XRBS count lines: a 7-character label, then 10 counts a line; the last line holds `last`.
inline std::string xrbs_counts(int full_lines, int last) {
    std::string text;
    int c = 1;
    char label[16];
    for (int r = 0; r <= full_lines; ++r) {
        std::snprintf(label, sizeof label, "%6d ", c - 1);
        text += label;
        const int n = r < full_lines ? 10 : last;
        for (int k = 0; k < n; ++k) text += " " + std::to_string(c++);
        text += "\n";
    }
    return text;
}

inline void put_int32(std::string& bytes, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<char>((u >> (8 * b)) & 0xff));
}

// An Ortec binary file: 32-byte header with the time word t in bytes 12 to 15, then n
// counts.
inline std::string ortec_binary(int n, std::int32_t t) {
    std::string bytes;
    put_int32(bytes, 0x0000ffff);  // type -1, analyser 0
    put_int32(bytes, 1);
    put_int32(bytes, 7);
    put_int32(bytes, t);
    bytes += "01JA";
    bytes += "N26 ";
    put_int32(bytes, 0);
    put_int32(bytes, n << 16);
    for (int i = 1; i <= n; ++i) put_int32(bytes, i);
    return bytes;
}

}  // namespace vlk::testing
