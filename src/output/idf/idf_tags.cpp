/*
 * Turns tags, attributes and values into lines of XML text. Small append helpers each add one
 * piece to a string, and both ways of writing are built on them: the IDF_ functions assemble the
 * text of one operation and put it on the stream at once, while IdfOut gathers its text in a
 * buffer and passes it on in large pieces. Text content and attribute values are trimmed and
 * escaped on the way, names only trimmed. IdfOut keeps the attribute list between calls, so it has
 * to be set before the element line it belongs to.
 */
#include "output/idf/idf_tags.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "toolbox/format.h"

namespace vlk {

namespace {

// Length of a valid UTF-8 sequence starting at s[i] (1..4), or 0 when the bytes there do
// not form one (overlong forms, surrogates and code points above U+10FFFF included).
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
    // Goes through unsigned char because a plain char may be signed, and a byte such as 0xE9 would
    // then compare as negative.
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    // The lead byte fixes the length and gives the top bits of the code point. 0xC0 and 0xC1 could
    // only start overlong forms and are left out. An ASCII byte also ends in the 0 branch, so the
    // caller has to deal with those first.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07u;
    } else {
        return 0;
    }
    // Must come before the loop, which reads up to s[i + n - 1]; a sequence cut off by the end of
    // the text counts as invalid.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0u) != 0x80u) return 0;
        // Each continuation byte adds six bits: 0xC3 0xA9 starts with 3 and becomes 3 * 64 + 0x29
        // = 0xE9.
        cp = (cp << 6) | (b(i + k) & 0x3Fu);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF) return 0;
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    // These two are valid in UTF-8, but XML 1.0 does not allow them as characters.
    if (cp == 0xFFFE || cp == 0xFFFF) return 0;
    return n;
}

// Walks s byte by byte: ASCII is settled by the switch, a valid UTF-8 sequence is copied whole,
// and any other byte is mended alone. The result is never shorter than s.
void append_escaped(std::string& out, std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
                case '&': out += "&amp;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                case '"': out += "&quot;"; break;
                case '\'': out += "&apos;"; break;
                default:
                    // XML 1.0 allows tab, line feed and carriage return among the controls.
                    out += (c < 0x20 && c != '\t') || c == 0x7F ? '?' : static_cast<char>(c);
            }
            ++i;
            continue;
        }
        const std::size_t n = utf8_sequence(s, i);
        if (n > 0) {
            out.append(s.substr(i, n));
            i += n;
            continue;
        }
        // A byte outside UTF-8: read as Latin-1 (C1 controls are not allowed either).
        if (c < 0xA0) {
            out += '?';
        } else {
            // The two-byte form of U+00A0 to U+00FF: a lone 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80
            // | 0x29 = 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        // Only the one bad byte is passed over, so a valid sequence right behind it is still
        // recognised.
        ++i;
    }
}

// Leading and trailing blanks removed, without a copy.
std::string_view trimmed(std::string_view s) {
    // Only the blank counts, not tabs or line ends. The result points into s and is valid no
    // longer than the characters of s.
    const std::size_t begin = s.find_first_not_of(' ');
    // Empty or all-blank text has to leave here, since substr throws for a start of npos.
    if (begin == std::string_view::npos) return {};
    return s.substr(begin, s.find_last_not_of(' ') - begin + 1);
}

// XML text of s, trimmed and escaped, appended to out.
void append_text(std::string& out, std::string_view s) { append_escaped(out, trimmed(s)); }

void append_indent(std::string& out, int level) {
    // A negative level counts as 0; without the max its conversion to an unsigned size would ask
    // for an enormous string.
    out.append(static_cast<std::size_t>(2 * std::max(level, 0)), ' ');
}

// Leaves the line open after ">", so that content can follow directly; a caller that wants the tag
// on its own line adds the line feed.
void append_opening(std::string& out, int level, std::string_view tag, const IdfAttrList& names,
                    const IdfAttrList& values, int n) {
    append_indent(out, level);
    out += '<';
    out += trimmed(tag);
    // A count above the list's capacity is cut to kIdfMaxAttributes, which keeps the index inside
    // both arrays.
    for (int i = 0; i < n && i < kIdfMaxAttributes; ++i) {
        out += ' ';
        out += trimmed(names[static_cast<std::size_t>(i)]);
        out += "=\"";
        append_text(out, values[static_cast<std::size_t>(i)]);
        out += '"';
    }
    out += '>';
}

// Without indentation, because it also follows content on the same line; append_closing puts the
// indentation in front.
void append_end_of_element(std::string& out, std::string_view tag) {
    out += "</";
    out += trimmed(tag);
    out += ">\n";
}

void append_closing(std::string& out, int level, std::string_view tag) {
    append_indent(out, level);
    append_end_of_element(out, tag);
}

// An element on one line: the opening tag with its attributes, what `content` appends, the
// closing tag.
template <class Content>
void append_element(std::string& out, int level, std::string_view tag, const IdfAttrList& names,
                    const IdfAttrList& values, int n, Content&& content) {
    append_opening(out, level, tag, names, values, n);
    content(out);
    append_end_of_element(out, tag);
}

void append_integer(std::string& out, int k) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, k).ptr;
    const int length = static_cast<int>(end - digits);
    // The logarithm of 0 is minus infinity and that of a negative number NaN, and neither can be
    // converted to int, so these values get no padding.
    if (k >= 1) {
        const int w = static_cast<int>(std::ceil(std::log10(static_cast<float>(k)))) + 1;
        if (w > length) out.append(static_cast<std::size_t>(w - length), ' ');
    }
    out.append(digits, end);
}

// The date and time layout of ISO 8601, with "T" between the two and no time zone behind.
void append_datetime(std::string& out, int year, int month, int day, int hour, int minute, int second) {
    out += fmt::I(year, 4) + "-" + fmt::I(month, 2, 2) + "-" + fmt::I(day, 2, 2) + "T" +
           fmt::I(hour, 2, 2) + ":" + fmt::I(minute, 2, 2) + ":" + fmt::I(second, 2, 2);
}

// The integer part of x + 0.5 in I8; NaN gives 0 and values beyond the integer range the
// nearest end of it (both only without a FiniteOnly scope).
void append_rounded(std::string& out, float x) {
    // Truncation goes towards zero: 2.5 becomes 3, while -2.7 becomes -2.2 and then -2. The sum is
    // taken in double because float would lose the half for large values: 8388609 + 0.5 would come
    // out as 8388610.
    const double r = std::trunc(static_cast<double>(x) + 0.5);
    // Half the range is used because the full maximum rounds up to 2^63 as a double, one past what
    // the integer holds. Values clamped here have far more than 8 digits and end as asterisks
    // anyway.
    const double lim = static_cast<double>(std::numeric_limits<std::int64_t>::max() / 2);
    const std::int64_t k = std::isnan(r) ? 0 : static_cast<std::int64_t>(std::clamp(r, -lim, lim));
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, k).ptr;
    const auto length = static_cast<std::size_t>(end - digits);
    // As in a Fortran I8 field, a number that does not fit is shown as asterisks: 99999999 is
    // written, 100000000 is not, and a minus sign takes one place.
    if (length > 8) {
        out.append(8, '*');
        return;
    }
    out.append(8 - length, ' ');
    out.append(digits, end);
}

void append_array(std::string& out, std::string_view tag, std::span<const float> values, bool as_integer) {
    const std::size_t n = values.size();
    // 20 values give lines of 8, 8 and 4; an empty span writes nothing, not even a line feed.
    for (std::size_t first = 0; first < n; first += 8) {
        for (std::size_t i = first; i < n && i < first + 8; ++i) {
            if (i > first) out += ' ';
            if (!std::isfinite(values[i])) fmt::check_finite(values[i], trimmed(tag));
            if (as_integer) {
                append_rounded(out, values[i]);
            } else {
                fmt::append_E(out, values[i], 14, 7);
            }
        }
        out += '\n';
    }
}

// The text a writing operation appends, written to the stream in one piece.
template <class Append>
void write_to(std::ostream& unit, Append&& append) {
    // The text is complete before the stream is touched, so an exception while it is being built
    // leaves no partial line there.
    std::string text;
    append(text);
    unit << text;
}

}  // namespace

std::string idf_escape_untrimmed(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    append_escaped(out, s);
    return out;
}

std::string idf_escape(std::string_view s) { return idf_escape_untrimmed(trimmed(s)); }

std::string idf_integer_text(int k) {
    std::string out;
    append_integer(out, k);
    return out;
}

std::string idf_real_text(float x) { return fmt::E(x, 14, 7); }

void IDF_OPENTAG(std::ostream& unit, int level, std::string_view tag, const IdfAttrList& names,
                 const IdfAttrList& values, int n) {
    write_to(unit, [&](std::string& out) {
        append_opening(out, level, tag, names, values, n);
        out += '\n';
    });
}

void IDF_CLOSETAG(std::ostream& unit, int level, std::string_view tag) {
    write_to(unit, [&](std::string& out) { append_closing(out, level, tag); });
}

void IDF_WRITETAGWITHCONTENT_STRING(std::ostream& unit, int level, std::string_view tag,
                                    const IdfAttrList& names, const IdfAttrList& values, int n,
                                    std::string_view content) {
    write_to(unit, [&](std::string& out) {
        append_element(out, level, tag, names, values, n, [&](std::string& o) { append_text(o, content); });
    });
}

void IDF_WRITETAGWITHCONTENT_INTEGER(std::ostream& unit, int level, std::string_view tag,
                                     const IdfAttrList& names, const IdfAttrList& values, int n,
                                     int k) {
    write_to(unit, [&](std::string& out) {
        append_element(out, level, tag, names, values, n, [&](std::string& o) { append_integer(o, k); });
    });
}

void IDF_WRITETAGWITHCONTENT_REAL(std::ostream& unit, int level, std::string_view tag,
                                  const IdfAttrList& names, const IdfAttrList& values, int n,
                                  float x) {
    // Tested before any text is built, so the check comes ahead of the opening tag.
    if (!std::isfinite(x)) fmt::check_finite(x, trimmed(tag));
    write_to(unit, [&](std::string& out) {
        append_element(out, level, tag, names, values, n, [&](std::string& o) { fmt::append_E(o, x, 14, 7); });
    });
}

void IDF_WRITETAGWITHCONTENT_DATETIME(std::ostream& unit, int level, std::string_view tag,
                                      const IdfAttrList& names, const IdfAttrList& values, int n,
                                      int year, int month, int day, int hour, int minute,
                                      int second) {
    write_to(unit, [&](std::string& out) {
        append_element(out, level, tag, names, values, n,
                       [&](std::string& o) { append_datetime(o, year, month, day, hour, minute, second); });
    });
}

void IDF_NOATTRIBUTES(IdfAttrList& names, IdfAttrList& values, int& n) {
    // The count of 0 is what stops the output; texts left in later entries are written again once
    // the count reaches them.
    names[0].clear();
    values[0].clear();
    n = 0;
}

void IDF_WRITEARRAY_REAL(std::ostream& unit, int /*level*/, std::span<const float> values) {
    // The name "array" is not written; it only tells the finite check what to call the values.
    write_to(unit, [&](std::string& out) { append_array(out, "array", values, false); });
}

void IDF_WRITEARRAY_REALASINTEGER(std::ostream& unit, int /*level*/, std::span<const float> values) {
    write_to(unit, [&](std::string& out) { append_array(out, "array", values, true); });
}

void IDF_WRITE_STRINGPLUSSPACE(std::ostream& unit, int /*level*/, std::string_view text) {
    write_to(unit, [&](std::string& out) {
        append_text(out, text);
        out += ' ';
    });
}

// ---- IdfOut ------------------------------------------------------------------------------

IdfOut::~IdfOut() { flush(); }

// Hands the gathered text to the stream but does not flush the stream itself.
void IdfOut::flush() {
    if (buffer_.empty()) return;
    *w_.idf_unit << buffer_;
    buffer_.clear();
}

void IdfOut::done() {
    // Tested after each operation, so the buffer may pass the limit by the length of one
    // operation, and an element line is not split between two pieces.
    if (buffer_.size() >= kFlushSize) flush();
}

void IdfOut::open(int level, std::string_view tag) {
    w_.idf_level = level;
    // Kept as a copy for the messages of reals() and rounded(). close() does not reset it, so it
    // still names the element opened last after that one is closed.
    open_tag_ = tag;
    append_opening(buffer_, level, tag, w_.idf_attrnames, w_.idf_attrvalues, w_.idf_nattr);
    buffer_ += '\n';
    done();
}

void IdfOut::close(int level, std::string_view tag) {
    w_.idf_level = level;
    append_closing(buffer_, level, tag);
    done();
}

void IdfOut::text(int level, std::string_view tag, std::string_view content) {
    w_.idf_level = level;
    append_element(buffer_, level, tag, w_.idf_attrnames, w_.idf_attrvalues, w_.idf_nattr,
                   [&](std::string& o) { append_text(o, content); });
    done();
}

void IdfOut::integer(int level, std::string_view tag, int k) {
    w_.idf_level = level;
    append_element(buffer_, level, tag, w_.idf_attrnames, w_.idf_attrvalues, w_.idf_nattr,
                   [&](std::string& o) { append_integer(o, k); });
    done();
}

void IdfOut::real(int level, std::string_view tag, float x) {
    w_.idf_level = level;
    // The description is a newly built string, so it is made only for a value that needs it.
    if (!std::isfinite(x)) fmt::check_finite(x, quantity(tag));
    append_element(buffer_, level, tag, w_.idf_attrnames, w_.idf_attrvalues, w_.idf_nattr,
                   [&](std::string& o) { fmt::append_E(o, x, 14, 7); });
    done();
}

void IdfOut::datetime(int level, std::string_view tag, int year, int month, int day, int hour,
                      int minute, int second) {
    w_.idf_level = level;
    append_element(buffer_, level, tag, w_.idf_attrnames, w_.idf_attrvalues, w_.idf_nattr,
                   [&](std::string& o) { append_datetime(o, year, month, day, hour, minute, second); });
    done();
}

void IdfOut::reals(std::span<const float> values) {
    append_array(buffer_, quantity(open_tag_), values, false);
    done();
}

void IdfOut::rounded(std::span<const float> values) {
    append_array(buffer_, quantity(open_tag_), values, true);
    done();
}

void IdfOut::word(std::string_view text) {
    append_text(buffer_, text);
    buffer_ += ' ';
    done();
}

void IdfOut::raw_line(std::string_view line) {
    buffer_ += line;
    buffer_ += '\n';
    done();
}

// With tag "depth" and context "layer 3" this gives "the element <depth> of layer 3".
std::string IdfOut::quantity(std::string_view tag) const {
    std::string q = "the element <" + std::string(trimmed(tag)) + ">";
    if (!context_.empty()) q += " of " + context_;
    return q;
}

// i must lie in 1..kIdfMaxAttributes, as it indexes the arrays unchecked. Set entries without
// gaps: raising the count to 3 also writes whatever entries 1 and 2 hold.
void IdfOut::attribute(int i, std::string_view name, std::string_view value) {
    w_.idf_attrnames[static_cast<std::size_t>(i - 1)] = name;
    w_.idf_attrvalues[static_cast<std::size_t>(i - 1)] = value;
    w_.idf_nattr = std::max(w_.idf_nattr, i);
}

void IdfOut::units(std::string_view u) {
    // attribute() never lowers the count, so without this reset a second attribute from an earlier
    // element would stay in the list.
    w_.idf_nattr = 0;
    attribute(1, "units", u);
}

void IdfOut::units(std::string_view u, std::string_view mode) {
    w_.idf_nattr = 0;
    attribute(1, "units", u);
    attribute(2, "mode", mode);
}

}  // namespace vlk
