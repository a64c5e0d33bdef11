// Text output the Fortran way: edit descriptors, list-directed records and the small text
// helpers that fixed-length texts need.
//
// Every descriptor gives the field exactly as gfortran writes it (checked against gfortran's
// own output in tests/toolbox/data/format_oracle.txt):
//   - reals are the exact binary value rounded to nearest, ties to even (0.125 in F5.2 is
//     " 0.12", 2.5 in F3.0 is " 2.");
//   - a value too wide for its field is w asterisks; the "0" in front of the decimal point
//     of a value below 1 is left out when the field has no room for it (0.5 in F4.3 is
//     ".500", in F5.3 "0.500");
//   - a negative value, negative zero included, keeps its minus sign even when it rounds
//     to zero (-0.001 in F5.2 is "-0.00");
//   - Inf and NaN are written "Inf", "-Inf", "Infinity", "NaN" as wide as the field allows;
//   - width 0 (I0, F0.d) is the minimal width.
// A descriptor that Fortran refuses (E with d = 0, Iw.m with m > w, a negative width) is a
// fault of the caller and throws std::invalid_argument.
//
// List-directed output (Fortran "print *") follows gfortran for 4-byte integers, 4-byte
// (float) and 8-byte (double) reals, logicals and texts: every item is preceded by one
// blank, except a text that follows a text; an integer takes 11 columns; a float is shown
// with 9 significant digits, in fixed point (12 columns and 4 blanks) from 0.1 up to
// 1e9 and otherwise as 1.23456789E+10 (16 columns); a double with 17 significant digits,
// in fixed point (20 columns and 5 blanks) from 0.1 up to 1e17 and otherwise as
// 1.2345678901234568E+017 (25 columns); a logical is T or F; a text is written as it is.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vlk::fmt {

// ---- Edit descriptors -------------------------------------------------------------------

// Iw: integer right-aligned in w columns. Iw.m: at least m digits, leading zeros added
// (Iw.0 of 0 is all blanks).
std::string I(std::int64_t v, int w);
std::string I(std::int64_t v, int w, int m);
// A real given to an integer descriptor is a fault: it does not compile.
template <class T> requires std::is_floating_point_v<T> std::string I(T, int) = delete;
template <class T> requires std::is_floating_point_v<T> std::string I(T, int, int) = delete;
// Fw.d: fixed point, d decimals.
std::string F(double x, int w, int d);
// Ew.d: 0.ddddE+ee (d >= 1); exponents beyond 99 are written without the letter: 0.1000+101.
std::string E(double x, int w, int d);
// The same appended to `out`.
void append_E(std::string& out, double x, int w, int d);
// ESw.d: d.ddddE+ee, one non-zero digit before the point.
std::string ES(double x, int w, int d);
// Fw.d where the value fits its field; a value Fw.d would write as w asterisks is written
// instead in exponent form with five significant digits, E12.5 (" 0.10000E+31"), which
// every reader of the program takes back. For fields whose values the input bounds
// loosely: the field keeps its width for every value it was made for.
std::string F_or_E(double x, int w, int d);
// Iw where the value fits its field; a wider one is written whole after one blank.
std::string I_or_wider(std::int64_t v, int w);
// A: the whole text. Aw: when the text is shorter, right-aligned (blanks on the LEFT);
// when longer, its first w characters.
std::string A(std::string_view s);
std::string A(std::string_view s, int w);
// Lw: T or F right-aligned in w columns.
std::string L(bool b, int w = 1);
// nX: n blanks.
std::string X(int n);

// ---- Finite numbers only ------------------------------------------------------------------

// A result file holds finite numbers only: a NaN or an infinity there is a fault of the
// program (never of its input, which the readers check), and a file that shows it looks
// complete while it is not. While a FiniteOnly scope is alive on the calling thread, F, E,
// ES and list-directed reals refuse such a value: they throw NonFiniteNumber, which the run
// reports as an internal error. The message names what the innermost scope writes (a file
// and, for a table, its columns) and, for a field of a Line, the text of the line before the
// value, which in the result files is the label of the quantity.
class NonFiniteNumber : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class FiniteOnly {
public:
    explicit FiniteOnly(std::string what);
    ~FiniteOnly();
    FiniteOnly(const FiniteOnly&) = delete;
    FiniteOnly& operator=(const FiniteOnly&) = delete;

    const std::string& what() const { return what_; }

private:
    std::string what_;
    const FiniteOnly* outer_;
};

// Throws NonFiniteNumber when x is not finite and a FiniteOnly scope is alive; `field` is
// the descriptor or name of the value, `before` the text written before it on its line.
void check_finite(double x, std::string_view field, std::string_view before = {});

// ---- Text helpers -------------------------------------------------------------------------

// The text made exactly n characters long: cut, or padded with blanks on the right (what a
// Fortran CHARACTER(n) variable holds after an assignment).
std::string pad(std::string_view s, int n);
// At most the first n characters (no padding).
std::string first(std::string_view s, int n);
// Trailing blanks removed.
std::string trim(std::string_view s);
// Leading and trailing blanks removed.
std::string adjustl_trim(std::string_view s);
// The text without its indent: leading blanks and tabs removed.
std::string_view unindented(std::string_view s);
// The shortest text that reads back as the single-precision value x ("-5", "0.1",
// "1e+30"): for messages that quote a number of the input as a user would write it.
std::string shortest(float x);
// A count and its noun, in the plural unless the count is 1: "1 number", "3 numbers".
std::string count_of(int n, std::string_view noun);
// ASCII letters changed; every other byte kept.
std::string to_lower(std::string_view s);
std::string to_upper(std::string_view s);

// ---- Lines --------------------------------------------------------------------------------

// A line built field by field:
//     fmt::Line().i(n, 5).x(1).f(t, 8, 2).x(1).a(name, 12).str()
// is the Fortran format (I5,1X,F8.2,1X,A12). list() appends list-directed items, so
// fmt::Line().list("Not smoothing the data iong=", iong, " has more than 4096 channels")
// is that "print *" line.
class Line {
public:
    Line& text(std::string_view s);
    Line& i(std::int64_t v, int w);
    Line& i(std::int64_t v, int w, int m);
    template <class T> requires std::is_floating_point_v<T> Line& i(T, int) = delete;
    template <class T> requires std::is_floating_point_v<T> Line& i(T, int, int) = delete;
    Line& f(double x, int w, int d);
    Line& e(double x, int w, int d);
    Line& es(double x, int w, int d);
    // F_or_E and I_or_wider.
    Line& f_or_e(double x, int w, int d);
    Line& i_or_wider(std::int64_t v, int w);
    Line& a(std::string_view s);
    Line& a(std::string_view s, int w);
    // The first n characters of a stored text, blank-padded: what Aw writes from a
    // fixed-length text at least w long (a text field "[aN]").
    Line& pad(std::string_view s, int n);
    Line& l(bool b, int w = 1);
    Line& x(int n);

    // List-directed items: int, float, double, bool or text.
    template <class... T>
    Line& list(const T&... items) {
        (item(items), ...);
        return *this;
    }

    const std::string& str() const& { return text_; }
    std::string str() && { return std::move(text_); }
    std::size_t size() const { return text_.size(); }
    bool empty() const { return text_.empty(); }
    void clear();

private:
    template <class T>
    static constexpr bool unsupported = false;

    template <class T>
    void item(const T& v) {
        using U = std::remove_cvref_t<T>;
        if constexpr (std::is_same_v<U, bool>) {
            item_logical(v);
        } else if constexpr (std::is_same_v<U, int>) {
            item_integer(v);
        } else if constexpr (std::is_same_v<U, float>) {
            item_float(v);
        } else if constexpr (std::is_same_v<U, double>) {
            item_double(v);
        } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
            item_text(v);
        } else {
            static_assert(unsupported<U>, "list items are int, float, double, bool or text");
        }
    }
    void item_integer(int v);
    void item_float(float v);
    void item_double(double v);
    void item_logical(bool v);
    void item_text(std::string_view s);
    Line& field(const std::string& s);

    std::string text_;
    bool after_text_item_ = false;  // the last thing appended was a list-directed text
};

// One list-directed record ("print *, items"), without its line end.
template <class... T>
std::string list(const T&... items) {
    Line line;
    line.list(items...);
    return std::move(line).str();
}

}  // namespace vlk::fmt
