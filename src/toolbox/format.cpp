#include "toolbox/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/ascii.h"

namespace vlk::fmt {

namespace {

void require(bool ok, const char* what) {
    if (!ok) throw std::invalid_argument(std::string("invalid edit descriptor: ") + what);
}

std::string stars(int w) { return std::string(static_cast<std::size_t>(w), '*'); }

std::string right(std::string_view s, int w) {
    std::string out(static_cast<std::size_t>(w) - s.size(), ' ');
    out.append(s);
    return out;
}

// printf into a std::string; the digits of a double can run to several hundred characters.
template <class... Args>
std::string print(const char* format, Args... args) {
    char small[64];
    const int n = std::snprintf(small, sizeof small, format, args...);
    if (n <= 0) return {};
    if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, args...);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Inf and NaN in a field of w columns (w = 0: minimal width), as gfortran writes them.
std::string inf_nan(double x, int w) {
    bool neg = std::signbit(x);
    if (std::isnan(x)) return w == 0 ? "NaN" : (w < 3 ? stars(w) : right("NaN", w));
    if (w == 0) return neg ? "-Inf" : "Inf";
    if (w < 3 || (neg && w == 3)) return stars(w);
    if (neg) return right(w > 8 ? "-Infinity" : "-Inf", w);
    return right(w > 7 ? "Infinity" : "Inf", w);
}

// A number `body` (without sign) placed in w columns. `optional_zero`: body starts with a
// "0" before the decimal point that may be left out for lack of room (and is left out at
// the minimal width).
std::string place(bool neg, std::string body, bool optional_zero, int w) {
    if (optional_zero && w == 0) body.erase(0, 1);
    std::string s = neg ? "-" + body : body;
    if (w == 0 || static_cast<int>(s.size()) <= w) return w == 0 ? s : right(s, w);
    if (optional_zero && static_cast<int>(s.size()) - 1 == w) {
        s.erase(neg ? 1 : 0, 1);
        return s;
    }
    return stars(w);
}

// Exponent of the E and ES forms: E+05, E-99, and +100 / -308 beyond two digits.
std::string exponent(int e) {
    char sign = e < 0 ? '-' : '+';
    int a = std::abs(e);
    return a <= 99 ? print("E%c%02d", sign, a) : print("%c%03d", sign, a);
}

// Decimal exponent of a finite non-negative value rounded to `digits` significant digits.
int decimal_exponent(double ax, int digits) {
    if (ax == 0) return 0;
    std::string s = print("%.*e", digits - 1, ax);
    return std::atoi(s.c_str() + s.find('e') + 1);
}

// List-directed real: `digits` significant digits; `width` columns for the E form, of which
// the fixed-point form leaves `exp_digits` + 2 blank at the right.
std::string list_real(double x, int digits, int width, int exp_digits) {
    if (!std::isfinite(x)) return right(std::isnan(x) ? "NaN" : x < 0 ? "-Infinity" : "Infinity", width);
    const char* sign = std::signbit(x) ? "-" : "";
    double ax = std::fabs(x);
    int e = decimal_exponent(ax, digits);
    if (ax == 0 || (e >= -1 && e < digits)) {
        std::string s = sign + print("%#.*f", digits - 1 - e, ax);
        return right(s, width - exp_digits - 2) + std::string(static_cast<std::size_t>(exp_digits) + 2, ' ');
    }
    std::string m = print("%#.*e", digits - 1, ax);
    m.resize(m.find('e'));
    char es = e < 0 ? '-' : '+';
    return right(sign + m + print("E%c%0*d", es, exp_digits, std::abs(e)), width);
}

}  // namespace

std::string I(std::int64_t v, int w) { return I(v, w, 1); }

std::string I(std::int64_t v, int w, int m) {
    require(w >= 0 && m >= 0 && (w == 0 || m <= w), "Iw.m");
    std::uint64_t a = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    std::string digits = (a == 0 && m == 0) ? "" : std::to_string(a);
    if (static_cast<int>(digits.size()) < m) digits.insert(0, static_cast<std::size_t>(m) - digits.size(), '0');
    if (v < 0) digits.insert(0, 1, '-');
    if (w == 0) return digits;
    return static_cast<int>(digits.size()) <= w ? right(digits, w) : stars(w);
}

std::string F(double x, int w, int d) {
    require(w >= 0 && d >= 0, "Fw.d");
    if (!std::isfinite(x)) return inf_nan(x, w);
    std::string body = print("%#.*f", d, std::fabs(x));
    return place(std::signbit(x), body, d > 0 && body[0] == '0', w);
}

std::string E(double x, int w, int d) {
    require(w > 0 && d > 0, "Ew.d");
    if (!std::isfinite(x)) return inf_nan(x, w);
    double ax = std::fabs(x);
    std::string digits(static_cast<std::size_t>(d), '0');
    int e = 0;
    if (ax != 0) {
        // "D.DDDe+XX", rounded exactly as printf rounds: the d digits of 0.DDDD.
        char buffer[160];
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, ax,
                                             std::chars_format::scientific, d - 1);
        const std::string s = ec == std::errc{} ? std::string(buffer, end) : print("%.*e", d - 1, ax);
        std::size_t k = s.find('e');
        digits = s.substr(0, 1) + (k > 1 ? s.substr(2, k - 2) : "");
        e = std::atoi(s.c_str() + k + 1) + 1;
    }
    return place(std::signbit(x), "0." + digits + exponent(e), true, w);
}

std::string ES(double x, int w, int d) {
    require(w > 0 && d >= 0, "ESw.d");
    if (!std::isfinite(x)) return inf_nan(x, w);
    std::string s = print("%#.*e", d, std::fabs(x));
    std::size_t k = s.find('e');
    int e = std::atoi(s.c_str() + k + 1);
    return place(std::signbit(x), s.substr(0, k) + exponent(e), false, w);
}

std::string A(std::string_view s) { return std::string(s); }

std::string A(std::string_view s, int w) {
    require(w >= 0, "Aw");
    if (static_cast<int>(s.size()) >= w) return std::string(s.substr(0, static_cast<std::size_t>(w)));
    return right(s, w);
}

std::string L(bool b, int w) {
    require(w >= 1, "Lw");
    return right(b ? "T" : "F", w);
}

std::string X(int n) {
    require(n >= 0, "nX");
    return std::string(static_cast<std::size_t>(n), ' ');
}

// ---- Text helpers -------------------------------------------------------------------------

std::string pad(std::string_view s, int n) {
    std::string out(first(s, n));
    out.resize(static_cast<std::size_t>(std::max(n, 0)), ' ');
    return out;
}

std::string first(std::string_view s, int n) {
    return std::string(s.substr(0, static_cast<std::size_t>(std::max(n, 0))));
}

std::string trim(std::string_view s) { return std::string(s.substr(0, trimmed_length(s))); }

std::string adjustl_trim(std::string_view s) {
    std::size_t begin = s.find_first_not_of(' ');
    return begin == std::string_view::npos ? std::string() : trim(s.substr(begin));
}

std::string shortest(float x) {
    char buffer[32];  // the longest float, "-1.17549435e-38", needs 15
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, x).ptr);
}

std::string to_lower(std::string_view s) {
    std::string out(s);
    lower_case(out);
    return out;
}

std::string to_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ascii_upper(c);
    return out;
}

// ---- Lines --------------------------------------------------------------------------------

Line& Line::field(const std::string& s) {
    text_ += s;
    after_text_item_ = false;
    return *this;
}

Line& Line::text(std::string_view s) {
    text_ += s;
    after_text_item_ = false;
    return *this;
}

Line& Line::i(std::int64_t v, int w) { return field(I(v, w)); }
Line& Line::i(std::int64_t v, int w, int m) { return field(I(v, w, m)); }
Line& Line::f(double x, int w, int d) { return field(F(x, w, d)); }
Line& Line::e(double x, int w, int d) { return field(E(x, w, d)); }
Line& Line::es(double x, int w, int d) { return field(ES(x, w, d)); }
Line& Line::a(std::string_view s) { return text(s); }
Line& Line::a(std::string_view s, int w) { return field(A(s, w)); }
Line& Line::pad(std::string_view s, int n) { return field(fmt::pad(s, n)); }
Line& Line::l(bool b, int w) { return field(L(b, w)); }
Line& Line::x(int n) { return field(X(n)); }

void Line::clear() {
    text_.clear();
    after_text_item_ = false;
}

void Line::item_integer(int v) { field(" " + right(std::to_string(v), 11)); }
void Line::item_float(float v) { field(" " + list_real(v, 9, 16, 2)); }
void Line::item_double(double v) { field(" " + list_real(v, 17, 25, 3)); }
void Line::item_logical(bool v) { field(v ? " T" : " F"); }

void Line::item_text(std::string_view s) {
    if (!after_text_item_) text_ += ' ';
    text_ += s;
    after_text_item_ = true;
}

}  // namespace vlk::fmt
