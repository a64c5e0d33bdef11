/*
 * Converts text to int, float or double, and recognises words in which a comma makes one number
 * look like several. A real is cut into a sign, a digit string without its point and a power of
 * ten, then respelled for std::from_chars, which does the only rounding. The comma tests judge a
 * word by its shape alone; the line searches apply them word by word, and the reason functions
 * build the message for a word so found. The parse functions write their output argument only when
 * they return Status::ok.
 */
#include "toolbox/number_text.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace vlk::number_text {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Index just past the run of digits starting at i. A result equal to i means there is no digit
// there, which the callers use as their test.
std::size_t digits_from(std::string_view s, std::size_t i) {
    while (i < s.size() && is_digit(s[i])) ++i;
    return i;
}

// The parts of a real constant: value = digits * 10^exp10 (digits without a point).
struct RealParts {
    bool negative = false;
    std::string digits;
    // "12.50" is held as digits "1250" with exp10 -2.
    long exp10 = 0;
};

// Reads an exponent [sign]digits starting at s[i]; saturates far beyond any real's range.
bool read_exponent(std::string_view s, std::size_t i, long& e) {
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    std::size_t end = digits_from(s, i);
    // The digits must reach the end of the text, so an exponent with anything after it is refused.
    if (end == i || end != s.size()) return false;
    e = 0;
    // Limiting after each digit keeps the product small enough for a 32-bit long, however many
    // digits follow: e never exceeds 100000 before the next step.
    for (; i < end; ++i) e = std::min(e * 10 + (s[i] - '0'), 100000L);
    if (neg) e = -e;
    return true;
}

bool split_real(std::string_view s, int implied_decimals, RealParts& p) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) p.negative = s[i++] == '-';
    std::size_t int_end = digits_from(s, i);
    p.digits.assign(s.substr(i, int_end - i));
    i = int_end;
    bool point = i < s.size() && s[i] == '.';
    long decimals = implied_decimals;
    if (point) {
        std::size_t frac_end = digits_from(s, ++i);
        p.digits.append(s.substr(i, frac_end - i));
        // A written point replaces implied_decimals, even with no digit after it: "12." has 0
        // decimals.
        decimals = static_cast<long>(frac_end - i);
        i = frac_end;
    }
    // Refuses "", "+", "." and "e5", while "5." and ".5" pass.
    if (p.digits.empty()) return false;
    long e = 0;
    if (i < s.size()) {
        char c = s[i];
        bool letter = c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'q' || c == 'Q';
        if (!letter && c != '+' && c != '-') return false;
        // A bare sign is handed over as part of the exponent. "1.5+3" gives digits "15", one
        // decimal and e = 3, so exp10 is 2 and the value 15e2.
        if (!read_exponent(s, letter ? i + 1 : i, e)) return false;
    }
    p.exp10 = e - decimals;
    return true;
}

template <class T>
Status to_real(std::string_view text, int implied_decimals, T& out) {
    RealParts p;
    if (!split_real(text, implied_decimals, p)) return Status::not_a_number;
    // std::from_chars takes no leading '+' and no d or q exponent, so the number is spelled anew
    // with an optional '-' and a lower-case e.
    std::string canonical = (p.negative ? "-" : "") + p.digits + "e" + std::to_string(p.exp10);
    T value{};
    auto [ptr, ec] = std::from_chars(canonical.data(), canonical.data() + canonical.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Overflow or underflow: tell them apart by the place of the first non-zero digit.
        std::size_t nz = p.digits.find_first_not_of('0');
        if (nz == std::string::npos) nz = p.digits.size();
        // For a float, "1e50" gives 1 + 50 = 51 and is out of range; "0.001e-50" has digits "0001"
        // and exp10 -53, so 1 - 53 = -52 and the result is zero.
        long magnitude = static_cast<long>(p.digits.size() - nz) + p.exp10;  // value ~ 10^(magnitude-1)
        if (magnitude > 0) return Status::out_of_range;
        value = p.negative ? -T(0) : T(0);
    } else if (ec != std::errc() || ptr != canonical.data() + canonical.size()) {
        return Status::not_a_number;
    }
    out = value;
    return Status::ok;
}

}  // namespace

Status parse_int(std::string_view text, int& out) {
    std::string_view s = text;
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    std::size_t start = !s.empty() && s[0] == '-' ? 1 : 0;
    // The digits must run to the end, so "", "-" and "12.0" are not integers.
    if (s.size() == start || digits_from(s, start) != s.size()) return Status::not_a_number;
    int value = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec == std::errc::result_out_of_range) return Status::out_of_range;
    if (ec != std::errc() || ptr != s.data() + s.size()) return Status::not_a_number;
    out = value;
    return Status::ok;
}

Status parse_real(std::string_view text, int implied_decimals, float& out) {
    return to_real(text, implied_decimals, out);
}

Status parse_real(std::string_view text, int implied_decimals, double& out) {
    return to_real(text, implied_decimals, out);
}

bool decimal_comma(std::string_view word) {
    std::size_t i = 0;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
    std::size_t end = digits_from(word, i);
    if (end == i || end >= word.size() || word[end] != ',') return false;
    i = end + 1;
    end = digits_from(word, i);
    if (end == i) return false;
    if (end == word.size()) return true;
    const char c = word[end];
    const bool letter = c == 'e' || c == 'E' || c == 'd' || c == 'D';
    long e = 0;
    // The exponent's value is discarded; only its form counts. A second comma or a point at this
    // place is no exponent letter, which turns lists away.
    return letter && read_exponent(word, end + 1, e);
}

namespace {

// The first word of `line` (blank- or tab-separated, without the commas at its ends) that
// `test` accepts, or an empty view.
template <class Test>
std::string_view first_word(std::string_view line, Test test) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && blank(line[pos])) ++pos;
        std::size_t end = pos;
        while (end < line.size() && !blank(line[end])) ++end;
        std::string_view word = line.substr(pos, end - pos);
        while (!word.empty() && word.front() == ',') word.remove_prefix(1);
        while (!word.empty() && word.back() == ',') word.remove_suffix(1);
        // The word may be empty here, after trailing blanks or when it held only commas, so a test
        // must accept an empty view as input. The result points into `line` and lives no longer
        // than its characters.
        if (test(word)) return word;
        pos = end;
    }
    return {};
}

}  // namespace

std::string_view decimal_comma_word(std::string_view line) { return first_word(line, decimal_comma); }

bool thousands_separator(std::string_view word) {
    std::size_t i = 0;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
    std::size_t end = digits_from(word, i);
    if (end == i || end - i > 3 || word[i] == '0') return false;
    int groups = 0;
    while (end < word.size() && word[end] == ',') {
        i = end + 1;
        end = digits_from(word, i);
        // A group of any other length ends the match: "1,23" and "1,2345" are refused.
        if (end - i != 3) return false;
        ++groups;
    }
    const bool point = end < word.size() && word[end] == '.';
    // One group without a point, such as "1,234", is left to decimal_comma.
    if (groups == 0 || (groups == 1 && !point)) return false;
    if (point) end = digits_from(word, end + 1);
    if (end == word.size()) return true;
    const char c = word[end];
    const bool letter = c == 'e' || c == 'E' || c == 'd' || c == 'D';
    long e = 0;
    return letter && read_exponent(word, end + 1, e);
}

std::string thousands_separator_reason(std::string_view word) {
    std::string plain;
    for (const char c : word) {
        if (c != ',') plain += c;
    }
    const auto commas = static_cast<std::size_t>(std::count(word.begin(), word.end(), ','));
    static constexpr const char* kValues[] = {"two", "three", "four", "five", "six"};
    // Needs at least one comma in the word, since the index is commas - 1. "1,234,567" has two
    // commas and gives "three"; from six commas on the count is written in figures.
    const std::string values = commas <= 5 ? kValues[commas - 1] : std::to_string(commas + 1);
    std::string list(word);
    // The search resumes at + 2, behind the comma and the blank just inserted: "1,234.5" becomes
    // "1, 234.5".
    for (std::size_t at = list.find(','); at != std::string::npos; at = list.find(',', at + 2)) list.insert(at + 1, " ");
    return "\"" + std::string(word) + "\": a thousands separator? The comma" + (commas == 1 ? " splits" : "s split") +
           " it into " + values + " values here; write the number without separators (" + plain +
           "), or values of a list with a blank after each comma (" + list + ")";
}

std::string_view thousands_separator_word(std::string_view line) { return first_word(line, thousands_separator); }

bool comma_number(std::string_view word) { return decimal_comma(word) || thousands_separator(word); }

std::string comma_number_reason(std::string_view word) {
    // No word passes both tests: decimal_comma allows neither a point nor a second comma, and
    // thousands_separator requires one of them.
    return thousands_separator(word) ? thousands_separator_reason(word) : decimal_comma_reason(word);
}

std::string_view comma_number_word(std::string_view line) { return first_word(line, comma_number); }

namespace {

// One group of three digits after the comma, and one to three digits before it, the first
// not 0 ("1,200", "-5,000"): the comma may as well be a thousands separator.
bool one_thousands_group(std::string_view word) {
    std::size_t i = 0;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
    const std::size_t end = digits_from(word, i);
    if (end == i || end - i > 3 || word[i] == '0' || end == word.size() || word[end] != ',') return false;
    // Exactly three digits must end the word, so "1,200e3" gets the plain decimal comma message.
    return word.size() - end - 1 == 3 && digits_from(word, end + 1) == word.size();
}

}  // namespace

std::string decimal_comma_reason(std::string_view word) {
    std::string point(word);
    const std::size_t comma = point.find(',');
    if (comma != std::string::npos) point[comma] = '.';
    if (one_thousands_group(word)) {
        std::string plain(word);
        // The index found in `point` also fits `plain`, because replacing the comma kept the
        // length. "-5,000" yields "-5.000" and "-5000".
        plain.erase(comma, 1);
        return "\"" + std::string(word) + "\": a decimal comma or a thousands separator? The comma splits it into "
               "two values here; write the decimal sign as a point (" + point + "), or the number without the "
               "separator (" + plain + ")";
    }
    return "\"" + std::string(word) + "\": a decimal comma? The comma splits it into two values here; "
           "write the decimal sign as a point (" + point + ")";
}

}  // namespace vlk::number_text
