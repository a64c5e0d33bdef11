// The element-line writer of the IDF document (an XML file in the IBA data format, with
// the program's own elements under the prefix "vlk:"). The document is written as plain
// text, one element line at a time: an opening line, a closing line, a one-line element
// with text, integer, real or date-and-time content, or a block of numbers between the
// opening and closing lines of its element.
//
// Every text written as content or attribute value is trimmed (leading and trailing
// blanks) and escaped, so the document stays well formed whatever the input files hold:
// "&", "<", ">" and quotation marks become entity references, control characters that
// XML does not allow become "?", and bytes that are not UTF-8 are taken as Latin-1 and
// re-encoded. Element and attribute names are the writer's own literals and are only
// trimmed.
//
// The attribute list is sticky: no writing operation changes it, so every element line
// carries the entries 1..idf_nattr until IDF_NOATTRIBUTES or the caller sets a new count.
#pragma once

#include <array>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace vlk {

// Namespaces of the root element: the IBA data format and the program's extension.
inline constexpr std::string_view kIdfNamespace = "http://idf.schemas.itn.pt";
inline constexpr std::string_view kVlkIdfNamespace = "urn:vlk:idf:extension:1";
inline constexpr std::string_view kXmlSchemaInstance = "http://www.w3.org/2001/XMLSchema-instance";

inline constexpr int kIdfMaxAttributes = 20;
using IdfAttrList = std::array<std::string, kIdfMaxAttributes>;

// The writer state that the document writer fills before each operation.
struct IdfWriter {
    std::ostream* idf_unit = nullptr;
    int idf_level = 0;           // indentation is 2 * level blanks
    IdfAttrList idf_attrnames;   // attribute names, entries 1..idf_nattr written (index 0 = entry 1)
    IdfAttrList idf_attrvalues;  // attribute values, same positions
    int idf_nattr = 0;
};

// XML text of s: trimmed, escaped, control characters and stray bytes mended (above).
std::string idf_escape(std::string_view s);
// The same without trimming: a line of an embedded file keeps what the caller gives.
std::string idf_escape_untrimmed(std::string_view s);

// Integer content: right-aligned in ceil(log10 k) + 1 characters (k taken as a single-
// precision real), so that 7 and 11 get one leading blank and 1, 10 and 100 none; a value
// below 1 in the smallest width that holds it.
std::string idf_integer_text(int k);
// Real content: E14.7.
std::string idf_real_text(float x);

void IDF_OPENTAG(std::ostream& unit, int level, std::string_view tag, const IdfAttrList& names,
                 const IdfAttrList& values, int n);
void IDF_CLOSETAG(std::ostream& unit, int level, std::string_view tag);
void IDF_WRITETAGWITHCONTENT_STRING(std::ostream& unit, int level, std::string_view tag,
                                    const IdfAttrList& names, const IdfAttrList& values, int n,
                                    std::string_view content);
void IDF_WRITETAGWITHCONTENT_INTEGER(std::ostream& unit, int level, std::string_view tag,
                                     const IdfAttrList& names, const IdfAttrList& values, int n,
                                     int k);
void IDF_WRITETAGWITHCONTENT_REAL(std::ostream& unit, int level, std::string_view tag,
                                  const IdfAttrList& names, const IdfAttrList& values, int n,
                                  float x);
void IDF_WRITETAGWITHCONTENT_DATETIME(std::ostream& unit, int level, std::string_view tag,
                                      const IdfAttrList& names, const IdfAttrList& values, int n,
                                      int year, int month, int day, int hour, int minute,
                                      int second);
// Blanks the first name and value and sets the count to 0; the other entries keep their
// texts.
void IDF_NOATTRIBUTES(IdfAttrList& names, IdfAttrList& values, int& n);
// The values 8 to a line, E14.7 each, one blank between them; no indentation.
void IDF_WRITEARRAY_REAL(std::ostream& unit, int level, std::span<const float> values);
// The values rounded (integer part of x + 0.5) 8 to a line, I8 each, one blank between.
void IDF_WRITEARRAY_REALASINTEGER(std::ostream& unit, int level, std::span<const float> values);
// The trimmed text and one blank, leaving the line open.
void IDF_WRITE_STRINGPLUSSPACE(std::ostream& unit, int level, std::string_view text);

// The document writer's handle on the writer state: each call sets level and name and
// runs one operation with the current attribute list. The lines are gathered in a buffer
// and written to the stream in large pieces (at the latest when the handle goes, or when
// unit() is asked for), so that they reach it in the order they were written.
//
// A real that is NaN or infinite, written while a FiniteOnly scope (toolbox/format.h) is
// alive, ends the run as an internal error naming its element and the context() set last.
class IdfOut {
public:
    explicit IdfOut(std::ostream& unit) { w_.idf_unit = &unit; }
    ~IdfOut();
    IdfOut(const IdfOut&) = delete;
    IdfOut& operator=(const IdfOut&) = delete;

    void open(int level, std::string_view tag);
    void close(int level, std::string_view tag);
    void text(int level, std::string_view tag, std::string_view content);
    void integer(int level, std::string_view tag, int k);
    void real(int level, std::string_view tag, float x);
    void datetime(int level, std::string_view tag, int year, int month, int day, int hour,
                  int minute, int second);
    // The values 8 to a line (IDF_WRITEARRAY_REAL), or rounded (IDF_WRITEARRAY_REALASINTEGER),
    // inside the element opened last.
    void reals(std::span<const float> values);
    void rounded(std::span<const float> values);
    void word(std::string_view text);
    // A whole line written as it is (already escaped), starting in column 1.
    void raw_line(std::string_view line);

    // Sets entry i (1-based) and makes the count at least i.
    void attribute(int i, std::string_view name, std::string_view value);
    // The list set to units="u" alone, or units="u" mode="m".
    void units(std::string_view u);
    void units(std::string_view u, std::string_view mode);
    void count(int n) { w_.idf_nattr = n; }
    void no_attributes() { IDF_NOATTRIBUTES(w_.idf_attrnames, w_.idf_attrvalues, w_.idf_nattr); }
    // What the reals written next belong to, for the message about a non-finite one (say
    // the columns of a data block); empty for none.
    void context(std::string what) { context_ = std::move(what); }

    // The stream, with everything written so far in it.
    std::ostream& unit() {
        flush();
        return *w_.idf_unit;
    }
    void flush();

private:
    static constexpr std::size_t kFlushSize = 1 << 16;
    void done();
    std::string quantity(std::string_view tag) const;

    IdfWriter w_;
    std::string buffer_;
    std::string open_tag_;
    std::string context_;
};

}  // namespace vlk
