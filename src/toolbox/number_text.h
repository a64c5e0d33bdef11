// Numbers written as Fortran input writes them, shared by the free-form and the fixed-field
// readers: integers [sign]digits; reals [sign]digits[.digits][exponent] with at least one
// digit, the exponent being e, d or q (any case) followed by [sign]digits, or a bare
// sign followed by digits ("1.5+3" is 1500). No Inf or NaN.
#pragma once

#include <string>
#include <string_view>

namespace vlk::number_text {

enum class Status { ok, not_a_number, out_of_range };

// A 4-byte integer.
Status parse_int(std::string_view text, int& out);

// A real, correctly rounded to the type. When the text has no decimal point, its digits
// are read with `implied_decimals` decimals (Fw.d input: "12345" with 2 is 123.45); the
// exponent applies on top of that. A value too small for the type becomes zero (with its
// sign); one too large is out of range.
Status parse_real(std::string_view text, int implied_decimals, float& out);
Status parse_real(std::string_view text, int implied_decimals, double& out);

// A word that is one number written with a decimal comma: [sign]digits, a comma, digits and
// an optional exponent ("1,98", "-0,5", "2,5e3"). List-directed input would read it as two
// values; where a reader expects one number there, or leaves values of the line unread,
// the comma is a decimal comma. A word with a point ("1.5,2") or a second comma ("1,2,3")
// is a list.
bool decimal_comma(std::string_view word);
// The message part for such a word: "\"1,98\": a decimal comma? ...". A word of one group
// of three digits after the comma ("1,200", "5,000") names both readings: "a decimal comma
// or a thousands separator? ... (1.200), or the number without the separator (1200)".
std::string decimal_comma_reason(std::string_view word);
// The first word of a line that is such a number, or an empty view. Words are separated
// by blanks and tabs; commas at the ends of a word are the separators of a list written
// with blanks after its commas ("991.7,  0.0,  5,88235, 0.0" holds "5,88235").
std::string_view decimal_comma_word(std::string_view line);

// A word that is one number written with thousands separators: [sign], one to three digits
// (the first not 0), groups of a comma and three digits, then [.digits][exponent], with
// either two groups or more ("1,234,567") or one group and a decimal point ("1,234.5").
// List-directed input would read it as two or more values. With a decimal point no list
// is written so; groups alone may be a list of three-digit numbers where a reader takes
// every value they make ("201,450,451"). "100,000" alone is a decimal_comma; "1.5,2",
// "0,100.0" and "1,2,3" are lists.
bool thousands_separator(std::string_view word);
// The message part for such a word: "\"1,234.5\": a thousands separator? ...".
std::string thousands_separator_reason(std::string_view word);
// The first word of a line that is such a number, as decimal_comma_word finds it.
std::string_view thousands_separator_word(std::string_view line);

// Either of the two: a word of one number whose comma is a decimal sign or a thousands
// separator, for readers that take one number from a word or a field; its message part;
// and the first such word of a line, as decimal_comma_word finds it.
bool comma_number(std::string_view word);
std::string comma_number_reason(std::string_view word);
std::string_view comma_number_word(std::string_view line);

}  // namespace vlk::number_text
