#include "elements/compound_data.h"

#include <memory>
#include <string>

#include "toolbox/format.h"
#include "toolbox/free_form.h"
#include "toolbox/words.h"
#include "elements/installation.h"
#include "platform/run_stop.h"

namespace vlk {

namespace {

[[noreturn]] void entry_cut_short(const FreeFormReader& r, const char* what) {
    fatal("Error reading " + r.file_name() + ", line " + std::to_string(r.line_number() + 1) +
          ": end of file " + what);
}

// The compound's name on a name line: the text between the first character and the last
// non-blank one, both excluded (the enclosing quotes), in lower case.
std::string entry_name(const std::string& line) {
    const std::string t = fmt::trim(line);
    if (t.size() <= 2) return {};
    return fmt::to_lower(fmt::trim(t.substr(1, t.size() - 2)));
}

// The next line, split into words by PARSE; at least `need` words.
void next_words(Vlkcom& v, FreeFormReader& r, int need, const char* what) {
    std::string line;
    if (!r.read_line(line)) entry_cut_short(r, what);
    v.input.input_line = line;
    PARSE(v);
    if (v.input.nwords < need) {
        fatal("Error reading " + r.file_name() + ", line " + std::to_string(r.line_number()) +
              ": " + what + " expected");
    }
}

// The definition of the entry whose name line was just read.
std::string definition(Vlkcom& v, FreeFormReader& r) {
    int n = 0;
    r.read(n);
    std::string text;
    for (int i = 1; i <= n; ++i) {
        next_words(v, r, 2, "a component name and its amount");
        const std::string& word = v.input.words(1);
        const std::string component = word.size() > 2 ? word.substr(1, word.size() - 2) : "";
        text += " " + component + " " + v.input.words(2);
    }
    next_words(v, r, 1, "the density");
    text += " " + v.input.words(1);
    return fmt::first(text, kLineLength);
}

// Passes over the count line and the n + 1 lines after it.
void skip_entry(FreeFormReader& r) {
    int n = 0;
    r.read(n);
    std::string line;
    for (int i = 0; i < n + 1; ++i)
        if (!r.read_line(line)) entry_cut_short(r, "inside the entry of a compound");
}

}  // namespace

void CHECK_COMPOUND(Vlkcom& v, std::string& name) {
    const std::string wanted = fmt::to_lower(fmt::trim(fmt::unindented(name)));
    if (wanted.empty()) return;
    std::unique_ptr<FreeFormReader> r = FreeFormReader::open(install_file(v, "compound.dat"));
    if (!r) return;
    const std::string saved_line = v.input.input_line;
    std::string line;
    while (r->read_line(line)) {
        if (fmt::trim(line).empty()) continue;  // blank lines between entries
        // Only a whole name matches: "SiO2" is never the entry "Si".
        if (entry_name(line) == wanted) {
            name = definition(v, *r);
            break;
        }
        skip_entry(*r);
    }
    v.input.input_line = saved_line;
}

std::string molecule_text_without_blanks(std::string_view text) {
    InputWords in;
    in.input_line = text;
    PARSE(in);
    std::string joined;
    for (int w = 1; w <= in.nwords; ++w) joined += in.words(w);
    return joined;
}

void MOLBLANK(Vlkcom& v) {
    for (int m = 1; m <= v.sizing.nmols; ++m) {
        v.input.input_line = v.sample_molecule.molname(m);
        PARSE(v);
        std::string joined;
        for (int w = 1; w <= v.input.nwords; ++w) joined += v.input.words(w);
        v.sample_molecule.molname(m) = joined;
    }
}

}  // namespace vlk
