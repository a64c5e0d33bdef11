#include "output/idf/idf_tags.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "toolbox/format.h"

namespace vlk {

namespace {

// Length of a valid UTF-8 sequence starting at s[i] (1..4), or 0 when the bytes there do
// not form one (overlong forms, surrogates and code points above U+10FFFF included).
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    std::size_t n = 0;
    std::uint32_t cp = 0;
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
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0u) != 0x80u) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3Fu);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF) return 0;
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    if (cp == 0xFFFE || cp == 0xFFFF) return 0;
    return n;
}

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
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        ++i;
    }
}

std::string trimmed(std::string_view s) { return fmt::adjustl_trim(s); }

void opening_part(std::ostream& unit, int level, std::string_view tag, const IdfAttrList& names,
                  const IdfAttrList& values, int n) {
    std::string line(static_cast<std::size_t>(2 * std::max(level, 0)), ' ');
    line += '<';
    line += trimmed(tag);
    for (int i = 0; i < n && i < kIdfMaxAttributes; ++i) {
        line += ' ';
        line += trimmed(names[static_cast<std::size_t>(i)]);
        line += "=\"";
        line += idf_escape(values[static_cast<std::size_t>(i)]);
        line += '"';
    }
    line += '>';
    unit << line;
}

void one_line_element(std::ostream& unit, int level, std::string_view tag,
                      const IdfAttrList& names, const IdfAttrList& values, int n,
                      std::string_view content_text) {
    opening_part(unit, level, tag, names, values, n);
    unit << content_text << "</" << trimmed(tag) << ">\n";
}

void write_array(std::ostream& unit, std::span<const float> values, bool as_integer) {
    const std::size_t n = values.size();
    for (std::size_t first = 0; first < n; first += 8) {
        std::string line;
        for (std::size_t i = first; i < n && i < first + 8; ++i) {
            if (i > first) line += ' ';
            if (as_integer) {
                const double r = std::trunc(static_cast<double>(values[i]) + 0.5);
                const double lim = static_cast<double>(std::numeric_limits<std::int64_t>::max() / 2);
                const std::int64_t k =
                    std::isnan(r) ? 0 : static_cast<std::int64_t>(std::clamp(r, -lim, lim));
                line += fmt::I(k, 8);
            } else {
                line += fmt::E(values[i], 14, 7);
            }
        }
        unit << line << '\n';
    }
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
    if (k < 1) return fmt::I(k, 0);
    const int w = static_cast<int>(std::ceil(std::log10(static_cast<float>(k)))) + 1;
    const std::string minimal = fmt::I(k, 0);
    return fmt::I(k, std::max(w, static_cast<int>(minimal.size())));
}

std::string idf_real_text(float x) { return fmt::E(x, 14, 7); }

void IDF_OPENTAG(std::ostream& unit, int level, std::string_view tag, const IdfAttrList& names,
                 const IdfAttrList& values, int n) {
    opening_part(unit, level, tag, names, values, n);
    unit << '\n';
}

void IDF_CLOSETAG(std::ostream& unit, int level, std::string_view tag) {
    unit << std::string(static_cast<std::size_t>(2 * std::max(level, 0)), ' ') << "</"
         << trimmed(tag) << ">\n";
}

void IDF_WRITETAGWITHCONTENT_STRING(std::ostream& unit, int level, std::string_view tag,
                                    const IdfAttrList& names, const IdfAttrList& values, int n,
                                    std::string_view content) {
    one_line_element(unit, level, tag, names, values, n, idf_escape(content));
}

void IDF_WRITETAGWITHCONTENT_INTEGER(std::ostream& unit, int level, std::string_view tag,
                                     const IdfAttrList& names, const IdfAttrList& values, int n,
                                     int k) {
    one_line_element(unit, level, tag, names, values, n, idf_integer_text(k));
}

void IDF_WRITETAGWITHCONTENT_REAL(std::ostream& unit, int level, std::string_view tag,
                                  const IdfAttrList& names, const IdfAttrList& values, int n,
                                  float x) {
    one_line_element(unit, level, tag, names, values, n, idf_real_text(x));
}

void IDF_WRITETAGWITHCONTENT_DATETIME(std::ostream& unit, int level, std::string_view tag,
                                      const IdfAttrList& names, const IdfAttrList& values, int n,
                                      int year, int month, int day, int hour, int minute,
                                      int second) {
    const std::string content = fmt::I(year, 4) + "-" + fmt::I(month, 2, 2) + "-" +
                                fmt::I(day, 2, 2) + "T" + fmt::I(hour, 2, 2) + ":" +
                                fmt::I(minute, 2, 2) + ":" + fmt::I(second, 2, 2);
    one_line_element(unit, level, tag, names, values, n, content);
}

void IDF_NOATTRIBUTES(IdfAttrList& names, IdfAttrList& values, int& n) {
    names[0].clear();
    values[0].clear();
    n = 0;
}

void IDF_WRITEARRAY_REAL(std::ostream& unit, int /*level*/, std::span<const float> values) {
    write_array(unit, values, false);
}

void IDF_WRITEARRAY_REALASINTEGER(std::ostream& unit, int /*level*/, std::span<const float> values) {
    write_array(unit, values, true);
}

void IDF_WRITE_STRINGPLUSSPACE(std::ostream& unit, int /*level*/, std::string_view text) {
    unit << idf_escape(text) << ' ';
}

// ---- IdfOut ------------------------------------------------------------------------------

void IdfOut::open(int level, std::string_view tag) {
    w_.idf_level = level;
    IDF_OPENTAG(unit(), level, tag, w_.idf_attrnames, w_.idf_attrvalues, w_.idf_nattr);
}

void IdfOut::close(int level, std::string_view tag) {
    w_.idf_level = level;
    IDF_CLOSETAG(unit(), level, tag);
}

void IdfOut::text(int level, std::string_view tag, std::string_view content) {
    w_.idf_level = level;
    IDF_WRITETAGWITHCONTENT_STRING(unit(), level, tag, w_.idf_attrnames, w_.idf_attrvalues,
                                   w_.idf_nattr, content);
}

void IdfOut::integer(int level, std::string_view tag, int k) {
    w_.idf_level = level;
    IDF_WRITETAGWITHCONTENT_INTEGER(unit(), level, tag, w_.idf_attrnames, w_.idf_attrvalues,
                                    w_.idf_nattr, k);
}

void IdfOut::real(int level, std::string_view tag, float x) {
    w_.idf_level = level;
    IDF_WRITETAGWITHCONTENT_REAL(unit(), level, tag, w_.idf_attrnames, w_.idf_attrvalues,
                                 w_.idf_nattr, x);
}

void IdfOut::datetime(int level, std::string_view tag, int year, int month, int day, int hour,
                      int minute, int second) {
    w_.idf_level = level;
    IDF_WRITETAGWITHCONTENT_DATETIME(unit(), level, tag, w_.idf_attrnames, w_.idf_attrvalues,
                                     w_.idf_nattr, year, month, day, hour, minute, second);
}

void IdfOut::raw_line(std::string_view line) { unit() << line << '\n'; }

void IdfOut::attribute(int i, std::string_view name, std::string_view value) {
    w_.idf_attrnames[static_cast<std::size_t>(i - 1)] = name;
    w_.idf_attrvalues[static_cast<std::size_t>(i - 1)] = value;
    w_.idf_nattr = std::max(w_.idf_nattr, i);
}

void IdfOut::units(std::string_view u) {
    w_.idf_nattr = 0;
    attribute(1, "units", u);
}

void IdfOut::units(std::string_view u, std::string_view mode) {
    w_.idf_nattr = 0;
    attribute(1, "units", u);
    attribute(2, "mode", mode);
}

}  // namespace vlk
