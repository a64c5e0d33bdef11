/*
 * Reads one line straight from the stream buffer and sets the stream's state bits itself.
 */
#include "toolbox/text_lines.h"

#include <streambuf>

namespace vlk {

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

}  // namespace

bool read_text_line(std::istream& in, std::string& line, bool first_line) {
    line.clear();
    // The true keeps leading white space, so indentation and empty lines survive.
    const std::istream::sentry ok(in, true);
    if (!ok) return false;
    std::streambuf& buf = *in.rdbuf();
    using traits = std::streambuf::traits_type;
    bool any = false;  // a character or a line end was read
    for (;;) {
        const traits::int_type c = buf.sbumpc();
        if (traits::eq_int_type(c, traits::eof())) {
            // A last line without a line end sets eofbit alone and is still returned; the next
            // call fails at the sentry.
            in.setstate(any ? std::ios::eofbit : std::ios::eofbit | std::ios::failbit);
            break;
        }
        any = true;
        if (c == '\n') break;
        if (c == '\r') {
            // sgetc only peeks, so after a lone CR the next line keeps its first character.
            if (traits::eq_int_type(buf.sgetc(), '\n')) buf.sbumpc();
            break;
        }
        line.push_back(traits::to_char_type(c));
    }
    if (!any) return false;
    if (first_line && line.starts_with(kByteOrderMark)) line.erase(0, sizeof kByteOrderMark - 1);
    return true;
}

}  // namespace vlk
