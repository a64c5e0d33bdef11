/*
 * Turns a column range of a text line into an int, float or double. The public functions are thin
 * wrappers over two templates that share one parser: read_field ends the run with a message when
 * the text does not parse, try_field returns nullopt instead. The parser first gathers the field's
 * characters without blanks, then hands them to number_text.
 */
#include "toolbox/fixed_fields.h"

#include <stdexcept>
#include <string>
#include <type_traits>

#include "toolbox/number_text.h"
#include "platform/run_stop.h"

namespace vlk {

namespace {

// The characters of the field, blanks left out.
std::string field_text(std::string_view line, int first_col, int width) {
    // Checked before the subtraction below, since column 0 would turn into a huge unsigned index.
    if (first_col < 1 || width < 1) throw std::invalid_argument("fixed field: column and width start at 1");
    std::string out;
    std::size_t begin = static_cast<std::size_t>(first_col - 1);
    std::size_t end = begin + static_cast<std::size_t>(width);
    // Column 6 with width 4 covers indices 5 to 8; a shorter line simply ends the loop early.
    for (std::size_t i = begin; i < end && i < line.size(); ++i) {
        if (line[i] != ' ') out += line[i];
    }
    return out;
}

template <class T>
number_text::Status parse(std::string_view line, int first_col, int width, int decimals, T& out) {
    std::string text = field_text(line, first_col, width);
    // Covers both a blank field and one wholly past the end of the line, so number_text never
    // receives empty text.
    if (text.empty()) {
        out = T(0);
        return number_text::Status::ok;
    }
    if constexpr (std::is_same_v<T, int>) {
        return number_text::parse_int(text, out);
    } else {
        if (decimals < 0) throw std::invalid_argument("fixed field: negative number of decimals");
        return number_text::parse_real(text, decimals, out);
    }
}

template <class T>
std::optional<T> try_field(std::string_view line, int first_col, int width, int decimals) {
    T value{};
    // Only unreadable text becomes nullopt; a bad column, width or decimals still throws
    // std::invalid_argument out of parse.
    if (parse(line, first_col, width, decimals, value) != number_text::Status::ok) return std::nullopt;
    return value;
}

template <class T>
T read_field(std::string_view line, int first_col, int width, int decimals, std::string_view file_name,
             int line_number) {
    T value{};
    number_text::Status s = parse(line, first_col, width, decimals, value);
    if (s == number_text::Status::ok) return value;
    std::size_t begin = static_cast<std::size_t>(first_col - 1);
    // The message quotes the field as it stands in the line, with the blanks that parsing dropped.
    std::string shown = begin < line.size() ? std::string(line.substr(begin, static_cast<std::size_t>(width))) : "";
    const char* what = s == number_text::Status::out_of_range ? "is out of range"
                       : std::is_same_v<T, int>              ? "is not an integer"
                                                              : "is not a number";
    // The last column is inclusive: column 6 with width 12 is reported as 6 to 17.
    fatal("Error reading " + std::string(file_name) + ", line " + std::to_string(line_number) + ": \"" + shown +
          "\" in columns " + std::to_string(first_col) + " to " + std::to_string(first_col + width - 1) + " " + what);
}

}  // namespace

int read_fixed_int(std::string_view line, int first_col, int width, std::string_view file_name, int line_number) {
    // The 0 is a placeholder, as the int branch of parse does not look at decimals.
    return read_field<int>(line, first_col, width, 0, file_name, line_number);
}

float read_fixed_float(std::string_view line, int first_col, int width, int decimals, std::string_view file_name,
                       int line_number) {
    return read_field<float>(line, first_col, width, decimals, file_name, line_number);
}

double read_fixed_double(std::string_view line, int first_col, int width, int decimals,
                         std::string_view file_name, int line_number) {
    return read_field<double>(line, first_col, width, decimals, file_name, line_number);
}

std::optional<int> try_fixed_int(std::string_view line, int first_col, int width) {
    return try_field<int>(line, first_col, width, 0);
}

std::optional<float> try_fixed_float(std::string_view line, int first_col, int width, int decimals) {
    return try_field<float>(line, first_col, width, decimals);
}

std::optional<double> try_fixed_double(std::string_view line, int first_col, int width, int decimals) {
    return try_field<double>(line, first_col, width, decimals);
}

}  // namespace vlk
