/*
 * Renders integers, reals, logicals and texts as Fortran-style fields and joins them into lines. A
 * descriptor function checks its widths, sets non-finite reals apart, produces the digits with the
 * standard library's conversions, and then pads, shortens or stars the result to fit. Line appends
 * what these functions return to one growing text, and hands the text so far to the finiteness
 * check so that an error can quote it. The only state outside the objects is a per-thread pointer
 * to the innermost FiniteOnly scope, so scopes must end in the reverse order of their creation, on
 * the thread that made them.
 */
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

// The innermost FiniteOnly scope of this thread, or nullptr.
thread_local const FiniteOnly* finite_scope = nullptr;

void require(bool ok, const char* what) {
    if (!ok) throw std::invalid_argument(std::string("invalid edit descriptor: ") + what);
}

std::string stars(int w) { return std::string(static_cast<std::size_t>(w), '*'); }

// The caller must make sure that s is no longer than w: the subtraction is unsigned and would wrap
// to an enormous length.
std::string right(std::string_view s, int w) {
    std::string out(static_cast<std::size_t>(w) - s.size(), ' ');
    out.append(s);
    return out;
}

// printf into a std::string; the digits of a double can run to several hundred characters.
template <class... Args>
std::string print(const char* format, Args... args) {
    char small[64];
    // snprintf returns the length the whole text needs, without the terminator, so a result of 64
    // or more means the small buffer cut it and a second pass is needed.
    const int n = std::snprintf(small, sizeof small, format, args...);
    if (n <= 0) return {};
    if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
    // One character more than the text, for the terminator snprintf writes; the resize below drops
    // it again.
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
    // The limits follow the lengths of the words: "-Inf" needs 4 columns, "Infinity" 8 and
    // "-Infinity" 9.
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
    // Exactly one column short: dropping the zero after the sign makes it fit, so "-0.50" becomes
    // "-.50" in 4 columns.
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
    // Both forms are four characters long, so a three-digit exponent takes the letter's column and
    // the field does not grow.
    return a <= 99 ? print("E%c%02d", sign, a) : print("%c%03d", sign, a);
}

// Decimal exponent of a finite non-negative value rounded to `digits` significant digits.
int decimal_exponent(double ax, int digits) {
    if (ax == 0) return 0;
    // The exponent is read from the rounded text because rounding can carry: 9.996 to 3 digits
    // prints as 1.00e+01 and gives 1, not 0.
    std::string s = print("%.*e", digits - 1, ax);
    return std::atoi(s.c_str() + s.find('e') + 1);
}

// List-directed real: `digits` significant digits; `width` columns for the E form, of which
// the fixed-point form leaves `exp_digits` + 2 blank at the right.
std::string list_real(double x, int digits, int width, int exp_digits) {
    if (!std::isfinite(x) && finite_scope) check_finite(x, "list-directed real");
    if (!std::isfinite(x)) return right(std::isnan(x) ? "NaN" : x < 0 ? "-Infinity" : "Infinity", width);
    const char* sign = std::signbit(x) ? "-" : "";
    double ax = std::fabs(x);
    int e = decimal_exponent(ax, digits);
    if (ax == 0 || (e >= -1 && e < digits)) {
        // With digits - 1 - e decimals the count of significant digits stays the same: for 9
        // digits, 2.5 (e = 0) gets 8 decimals and 123456789 (e = 8) gets none. The '#' keeps the
        // point in the latter case.
        std::string s = sign + print("%#.*f", digits - 1 - e, ax);
        return right(s, width - exp_digits - 2) + std::string(static_cast<std::size_t>(exp_digits) + 2, ' ');
    }
    std::string m = print("%#.*e", digits - 1, ax);
    // printf's own exponent is cut off, since list-directed output wants an upper-case E and a
    // fixed number of exponent digits.
    m.resize(m.find('e'));
    char es = e < 0 ? '-' : '+';
    return right(sign + m + print("E%c%0*d", es, exp_digits, std::abs(e)), width);
}

std::string descriptor(char kind, int w, int d) {
    return std::string(kind == 'S' ? "ES" : std::string(1, kind)) + std::to_string(w) + "." + std::to_string(d);
}

// The value refused when a scope is alive; otherwise its Inf or NaN text.
std::string non_finite(double x, char kind, int w, int d) {
    if (finite_scope) check_finite(x, descriptor(kind, w, d));
    return inf_nan(x, w);
}

}  // namespace

// The scopes form a stack linked through outer_: the previous scope is saved in the initialiser
// list, before the body replaces it.
FiniteOnly::FiniteOnly(std::string what) : what_(std::move(what)), outer_(finite_scope) { finite_scope = this; }

FiniteOnly::~FiniteOnly() { finite_scope = outer_; }

void check_finite(double x, std::string_view field, std::string_view before) {
    if (std::isfinite(x) || finite_scope == nullptr) return;
    std::string message = finite_scope->what() + ": a non-finite value (" +
                          (std::isnan(x) ? "NaN" : x < 0 ? "-Infinity" : "Infinity") + ") for ";
    // The label of the quantity: the end of the line before the value, without its blanks.
    std::string_view label = before.substr(0, trimmed_length(before));
    // For an empty or blank label the search returns npos; min turns that into the label's size,
    // as removing more than the view holds is undefined.
    label.remove_prefix(std::min(label.find_first_not_of(' '), label.size()));
    constexpr std::size_t kLabelLength = 72;
    // The end of a long label is kept, being the part next to the value.
    if (label.size() > kLabelLength) label = label.substr(label.size() - kLabelLength);
    message += "the field ";
    message += field;
    if (!label.empty()) {
        message += " after \"";
        message += label;
        message += '"';
    }
    throw NonFiniteNumber(message);
}

// A minimum of one digit makes 0 print as "0" and changes no other value.
std::string I(std::int64_t v, int w) { return I(v, w, 1); }

std::string I(std::int64_t v, int w, int m) {
    require(w >= 0 && m >= 0 && (w == 0 || m <= w), "Iw.m");
    // Negated as unsigned, because the most negative 64-bit value has no positive counterpart in
    // the signed type.
    std::uint64_t a = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    std::string digits = (a == 0 && m == 0) ? "" : std::to_string(a);
    // m counts digits only, so the zeros go in before the sign: -5 with w = 6 and m = 3 becomes
    // "-005", then "  -005".
    if (static_cast<int>(digits.size()) < m) digits.insert(0, static_cast<std::size_t>(m) - digits.size(), '0');
    if (v < 0) digits.insert(0, 1, '-');
    if (w == 0) return digits;
    return static_cast<int>(digits.size()) <= w ? right(digits, w) : stars(w);
}

std::string F(double x, int w, int d) {
    require(w >= 0 && d >= 0, "Fw.d");
    if (!std::isfinite(x)) return non_finite(x, 'F', w, d);
    std::string body = print("%#.*f", d, std::fabs(x));
    // The zero is optional only when decimals follow it; otherwise "0." would shrink to a lone
    // point. signbit is used since -0.0 < 0 is false.
    return place(std::signbit(x), body, d > 0 && body[0] == '0', w);
}

std::string F_or_E(double x, int w, int d) {
    std::string s = F(x, w, d);
    // A non-finite value is returned as F wrote it, stars included, since the exponent form could
    // not show it as a number. For a finite value a star can only mean overflow, and the
    // replacement is 12 columns wide whatever w is.
    if (!std::isfinite(x) || s.find('*') == std::string::npos) return s;
    return E(x, 12, 5);
}

std::string I_or_wider(std::int64_t v, int w) {
    std::string s = I(v, w);
    // Width 0 cannot overflow: 1234567 in 5 columns comes out as " 1234567".
    return s.find('*') == std::string::npos ? s : " " + I(v, 0);
}

std::string E(double x, int w, int d) {
    std::string out;
    append_E(out, x, w, d);
    return out;
}

void append_E(std::string& out, double x, int w, int d) {
    require(w > 0 && d > 0, "Ew.d");
    if (!std::isfinite(x)) {
        out += non_finite(x, 'E', w, d);
        return;
    }
    // Built in place: sign, "0.", the d digits, the exponent. A result file writes these by
    // the hundred thousand, so no string is made on the way.
    constexpr int kMaxDigits = 120;
    // More digits than the stack buffers below can hold take this slower route through strings,
    // with the same layout.
    if (d > kMaxDigits) {
        const std::string digits = print("%.*e", d - 1, std::fabs(x));
        const std::size_t k = digits.find('e');
        // printf puts one digit before the point and this form puts none, so the exponent rises by
        // one; zero keeps exponent 0.
        const int e = x == 0 ? 0 : std::atoi(digits.c_str() + k + 1) + 1;
        out += place(std::signbit(x), "0." + digits.substr(0, 1) + digits.substr(2, k - 2) + exponent(e), true, w);
        return;
    }
    char body[kMaxDigits + 16];
    int n = 0;
    if (std::signbit(x)) body[n++] = '-';
    // Where the optional zero stands, after any sign, so that it can be skipped when the field is
    // one column short.
    const int zero_at = n;
    body[n++] = '0';
    body[n++] = '.';
    const double ax = std::fabs(x);
    int e = 0;
    if (ax == 0) {
        std::fill_n(body + n, d, '0');
        n += d;
    } else {
        // "D.DDDe+XX", rounded exactly as printf rounds: the d digits of 0.DDDD.
        char s[kMaxDigits + 16];
        // Precision d - 1 gives d significant digits in all: 1250 with d = 3 yields "1.25e+03",
        // which ends up as 0.125E+04.
        const auto [end, ec] = std::to_chars(s, s + sizeof s, ax, std::chars_format::scientific, d - 1);
        const char* k = std::find(s, end, 'e');
        body[n++] = s[0];
        // Starts after the digit and the point. With d = 1 there is no point, s + 2 is already
        // past the 'e', and the loop does not run.
        for (const char* c = s + 2; c < k; ++c) body[n++] = *c;
        // from_chars does not accept a leading plus, so it is stepped over; a minus is left for it
        // to read.
        std::from_chars(k + (k[1] == '+' ? 2 : 1), end, e);
        ++e;
    }
    const int a = std::abs(e);
    if (a <= 99) {
        body[n++] = 'E';
        body[n++] = e < 0 ? '-' : '+';
    } else {
        body[n++] = e < 0 ? '-' : '+';
        body[n++] = static_cast<char>('0' + a / 100);
    }
    body[n++] = static_cast<char>('0' + a / 10 % 10);
    body[n++] = static_cast<char>('0' + a % 10);
    if (n <= w) {
        out.append(static_cast<std::size_t>(w - n), ' ');
        out.append(body, static_cast<std::size_t>(n));
    } else if (n - 1 == w) {
        // No room for the "0" before the decimal point.
        out.append(body, static_cast<std::size_t>(zero_at));
        out.append(body + zero_at + 1, static_cast<std::size_t>(n - zero_at - 1));
    } else {
        out.append(static_cast<std::size_t>(w), '*');
    }
}

std::string ES(double x, int w, int d) {
    require(w > 0 && d >= 0, "ESw.d");
    if (!std::isfinite(x)) return non_finite(x, 'S', w, d);
    // The '#' keeps the point when d is 0, so 3 is written as "3.E+00".
    std::string s = print("%#.*e", d, std::fabs(x));
    std::size_t k = s.find('e');
    int e = std::atoi(s.c_str() + k + 1);
    return place(std::signbit(x), s.substr(0, k) + exponent(e), false, w);
}

std::string A(std::string_view s) { return std::string(s); }

std::string A(std::string_view s, int w) {
    require(w >= 0, "Aw");
    // Cutting at equal length too leaves only shorter texts for right, as it requires.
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
    // A negative n counts as 0; cast directly it would become huge and return the whole text.
    return std::string(s.substr(0, static_cast<std::size_t>(std::max(n, 0))));
}

std::string trim(std::string_view s) { return std::string(s.substr(0, trimmed_length(s))); }

std::string adjustl_trim(std::string_view s) {
    std::size_t begin = s.find_first_not_of(' ');
    // A blank text has to be caught first, because substr throws when it starts at npos.
    return begin == std::string_view::npos ? std::string() : trim(s.substr(begin));
}

// The result points into the caller's text and is valid only as long as that text is.
std::string_view unindented(std::string_view s) {
    const std::size_t begin = s.find_first_not_of(" \t");
    return begin == std::string_view::npos ? std::string_view() : s.substr(begin);
}

std::string count_of(int n, std::string_view noun) {
    return std::to_string(n) + " " + std::string(noun) + (n == 1 ? "" : "s");
}

std::string shortest(float x) {
    char buffer[32];  // the longest float, "-1.17549435e-38", needs 15
    // to_chars writes no terminator, so the returned end pointer bounds the string.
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
    // Anything but a list-directed text ends a run of texts, so the next such text gets its blank
    // again.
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
Line& Line::f(double x, int w, int d) {
    // Checked before F is called, because F knows only the descriptor, while here the line's text
    // can go into the message as a label.
    if (!std::isfinite(x) && finite_scope) check_finite(x, descriptor('F', w, d), text_);
    return field(F(x, w, d));
}
Line& Line::f_or_e(double x, int w, int d) {
    if (!std::isfinite(x) && finite_scope) check_finite(x, descriptor('F', w, d), text_);
    return field(F_or_E(x, w, d));
}
Line& Line::i_or_wider(std::int64_t v, int w) { return field(I_or_wider(v, w)); }
Line& Line::e(double x, int w, int d) {
    if (!std::isfinite(x) && finite_scope) check_finite(x, descriptor('E', w, d), text_);
    return field(E(x, w, d));
}
Line& Line::es(double x, int w, int d) {
    if (!std::isfinite(x) && finite_scope) check_finite(x, descriptor('S', w, d), text_);
    return field(ES(x, w, d));
}
Line& Line::a(std::string_view s) { return text(s); }
Line& Line::a(std::string_view s, int w) { return field(A(s, w)); }
// Qualified with the namespace, since a plain pad would find this member instead.
Line& Line::pad(std::string_view s, int n) { return field(fmt::pad(s, n)); }
Line& Line::l(bool b, int w) { return field(L(b, w)); }
Line& Line::x(int n) { return field(X(n)); }

void Line::clear() {
    text_.clear();
    after_text_item_ = false;
}

// The longest int, "-2147483648", has exactly 11 characters, so right always has room.
void Line::item_integer(int v) { field(" " + right(std::to_string(v), 11)); }
void Line::item_float(float v) {
    if (!std::isfinite(v) && finite_scope) check_finite(v, "list-directed real", text_);
    field(" " + list_real(v, 9, 16, 2));
}
// Three exponent digits, as a double's exponent can reach 308, where two are enough for a float.
void Line::item_double(double v) {
    if (!std::isfinite(v) && finite_scope) check_finite(v, "list-directed real", text_);
    field(" " + list_real(v, 17, 25, 3));
}
void Line::item_logical(bool v) { field(v ? " T" : " F"); }

void Line::item_text(std::string_view s) {
    // Adjoining texts run together: the items "a", "b" give " ab".
    if (!after_text_item_) text_ += ' ';
    text_ += s;
    after_text_item_ = true;
}

}  // namespace vlk::fmt
