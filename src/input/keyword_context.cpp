/*
 * Gives keyword handlers one view of the current geometry-file line: its words, the numbers in
 * them, the sample element a word names, and ways to warn or stop. The same calls serve the
 * pre-scans and the full pass, and the pass decides how a problem ends. In the full pass it is
 * reported with file and line, while in a pre-scan most checks throw AbandonGeometry or stay
 * silent. Words come from the shared input line, so reading a following line replaces them; the
 * keyword's own line and text are kept apart for messages. Elements that keywords add are counted
 * in a pre-scan first, and the full pass checks against that count.
 */
#include "input/keyword_context.h"

#include "toolbox/format.h"
#include "toolbox/free_form.h"
#include "toolbox/words.h"
#include "elements/data_files.h"
#include "elements/element_names.h"
#include "toolbox/number_text.h"
#include "platform/run_stop.h"

namespace vlk::keywords {

namespace {

// Ctrl-Z, the old DOS end-of-file mark. As the first character of a line it ends the keyword
// section just as a blank line does.
constexpr char kEndOfFileCharacter = '\x1a';

template <class T>
bool read_number(const std::string& text, T& out) {
    // Absent words arrive here as empty text, so a missing number counts as unreadable and no
    // reader is built for it.
    if (text.empty()) return false;
    return FreeFormReader::from_text(std::string(), text)->try_read(out);
}

}  // namespace

std::string lower(std::string_view s) { return fmt::to_lower(s); }

// Looks up at most the first five characters of the word. The atomic number starts at -1, so an
// empty word gives {-1, 0}; callers take a negative number to mean no element.
std::pair<int, float> identify(const Vlkcom& v, std::string_view word) {
    std::string name(fmt::first(word, 5));
    std::string symbol;
    int z = -1, a = 0;
    float mass = 0.0f;
    if (!name.empty()) ID(v, name, symbol, z, mass, a);
    return {z, mass};
}

// Gives the spelling under which add_element stores and compares names, so that "D" and "2H" share
// one entry instead of being counted twice.
std::string element_list_name(std::string_view word) {
    std::string name(fmt::first(word, 5));
    STANDARD(name);
    if (name == "D") name = "2H";
    if (name == "T") name = "3H";
    return name;
}

// Fills sample_ in structure order, so index i holds element i + 1. The order matters because
// sample_element and sample_elements turn the index back into an element number.
Context::Context(Vlkcom& vlk, TextFile& f, Pass p, int spectrum) : v(vlk), file(f), pass(p), g(spectrum) {
    const int nels = v.sizing.nels;
    const SampleElement& e = v.sample_element;
    for (int i = 1; i <= nels; ++i) {
        // The first pre-scan runs before the element data exist: it names the elements.
        if (pass == Pass::sizing1) {
            sample_.push_back(identify(v, e.el_name(i)));
        } else {
            sample_.emplace_back(e.z2(i), e.m(i));
        }
    }
    // Set from the spectrum's technique in the full pass only; code that runs in a pre-scan must
    // not rely on it.
    if (pass == Pass::full) pixe = v.geometry_setup.is_pixe(g);
}

int Context::nw() const { return v.input.nwords; }

// An index outside 1 to kMaxWords gives a shared empty string, so callers may ask for a word
// without testing the index first. The limit is the size of the word table, not the number of
// words on the line.
const std::string& Context::w(int k) const {
    static const std::string none;
    if (k < 1 || k > kMaxWords) return none;
    return v.input.words(k);
}

std::string Context::lw(int k) const { return lower(w(k)); }

bool Context::lw_starts(int k, std::string_view prefix) const { return lw(k).starts_with(prefix); }

bool Context::read_ahead() { return file.read_line(v, false); }

bool Context::line_is_end() const {
    const std::string& line = v.input.input_line;
    if (!line.empty() && line.front() == kEndOfFileCharacter) return true;
    return is_blank_line(line);
}

// False means only that the file has ended. A blank line or end-of-file character does not return:
// it throws in a pre-scan and ends the run in the full pass, because the keyword still needs this
// line.
bool Context::read_following_line(std::string_view what) {
    if (!read_ahead()) return false;
    if (!line_is_end()) return true;
    if (!full()) throw AbandonGeometry{};
    const bool blank = v.input.input_line.empty() || v.input.input_line.front() != kEndOfFileCharacter;
    fatal("Error reading " + file.name() + ", line " + std::to_string(keyword_line) + ": \"" +
          fmt::first(keyword_text, 40) + "\" is followed by " + (blank ? "a blank line" : "an end-of-file character") +
          " (line " + std::to_string(file.line_number()) + ") where " + std::string(what) +
          " belongs; it would end the keyword section");
}

std::string Context::name(int width) const { return fmt::pad(file.name(), width); }

void Context::message(const std::string& line) const {
    if (full()) v.platform->message(line);
}

void Context::console(const std::string& line) const {
    if (full()) v.platform->console_write(line);
}

void Context::stop(const std::string& message, std::string_view stop_text) const {
    if (!full()) throw AbandonGeometry{};
    if (!message.empty()) v.platform->message(message);
    file.fail(stop_text.empty() ? std::string_view("Error in the keyword section") : stop_text);
}

// Ends the run in every pass, unlike stop, which abandons the geometry in a pre-scan. add_element
// uses it for its limits.
void Context::stop_always(std::string_view stop_text) const { file.fail(stop_text); }

// The comma check comes first, so "1,5" ends the run (or abandons a pre-scan) instead of returning
// false and being taken for a word that is no number.
bool Context::number(int k, int& out) const {
    comma_number_check(k);
    return read_number(w(k), out);
}
bool Context::number(int k, float& out) const {
    comma_number_check(k);
    return read_number(w(k), out);
}

// A number word written with a decimal comma ("1,5") or thousands separators ("1,234.5")
// ends the run naming the file, the line and the word, whatever the keyword would do with
// a word that is no number.
void Context::comma_number_check(int k) const {
    if (!number_text::comma_number(w(k))) return;
    if (!full()) throw AbandonGeometry{};
    fatal("Error reading " + file.where() + ", word " + std::to_string(k) + " of the \"" + w(1) +
          "\" line: " + number_text::comma_number_reason(w(k)));
}

void Context::input_number(int k, int& out) const {
    if (!number(k, out)) input_error(k);
}

void Context::input_number(int k, float& out) const {
    if (!number(k, out)) input_error(k);
}

void Context::input_error(int k) const {
    if (!full()) throw AbandonGeometry{};
    // An index beyond the line's word count is reported as a missing number, since there is no
    // word to quote.
    const std::string what = k <= nw() ? "\"" + w(k) + "\" is not a number"
                                       : "a number is missing (word " + std::to_string(k) + ")";
    fatal("Error reading " + file.where() + ": " + what);
}

// The upper bound is always included and the lower one only when `above` is false. With 0 to 1,
// the value 0 passes normally but is refused with `above`, and 1 passes both ways. A NaN fails the
// comparisons and is refused. Pre-scans skip the test without abandoning the geometry.
void Context::check_range(float x, float lo, float hi, std::string_view what, bool above) const {
    if (!full()) return;
    if ((above ? x > lo : x >= lo) && x <= hi) return;
    fatal("Error reading " + file.where() + ": the " + std::string(what) + " " + fmt::shortest(x) +
          " is not " + (above ? "above " + fmt::shortest(lo) + " and at most " : "one of " + fmt::shortest(lo) + " to ") +
          fmt::shortest(hi));
}

void Context::require_element_word(const std::string& message) const {
    if (is_element_name(v, w(1))) return;
    stop(message, "Error in the keyword section: \"" + w(1) + "\" is neither a keyword nor an element or isotope name");
}

namespace {

void line_not_used(const Context& c, int line, std::string_view text, const std::string& why) {
    c.message(" Warning: line " + std::to_string(line) + " of geometry file " + c.file.name() + " (\"" +
              fmt::first(fmt::trim(text), 40) + "\") is not used: " + why);
}

}  // namespace

void Context::not_used(const std::string& why) const {
    if (full()) line_not_used(*this, file.line_number(), v.input.input_line, why);
}

// Names the keyword's own line, so the warning stays right after following lines have been read;
// not_used names the line read last.
void Context::keyword_line_not_used(const std::string& why) const {
    if (full()) line_not_used(*this, keyword_line, keyword_text, why);
}

void Context::refuse_line(const std::string& why) const {
    if (!full()) throw AbandonGeometry{};
    file.fail("Error in the keyword section: \"" + fmt::first(fmt::trim(v.input.input_line), 40) + "\" cannot be used: " +
              why);
}

// `keyword` is dereferenced here, so it must be set before the call.
void Context::refuse_word_count() const { refuse_line(word_count_reason(*this, *keyword)); }

void Context::word_not_used(int k, const std::string& why) const {
    if (!full()) return;
    message(" Warning: word " + std::to_string(k) + " (\"" + w(k) + "\") of line " + std::to_string(file.line_number()) +
            " of geometry file " + file.name() + " (\"" + fmt::first(fmt::trim(v.input.input_line), 40) +
            "\") is not used: " + why);
}

int Context::leg_of_particle(int k) const {
    const std::string& word = w(k);
    if (!is_element_name(v, word)) {
        refuse_line("\"" + word + "\", where the particle belongs, is not an element or isotope name");
    }
    // The detected particle is tested before the beam, so when both are the same isotope the
    // result is leg 2.
    if (is_leg_particle(word, 2)) return 2;
    if (is_leg_particle(word, 1)) return 1;
    const GeometrySetup& gs = v.geometry_setup;
    refuse_line("\"" + word + "\" is neither the beam (" + gs.ion_name(g, 1) + ") nor the detected particle (" +
                gs.ion_name(g, 2) + ") of this spectrum");
}

// Returns the number of the last matching element, or 0 for none: with matches at 2 and 4 the
// result is 4. Atomic number and mass must both be equal, so an isotope does not match the natural
// element if their masses differ. sample_elements gives every match.
int Context::sample_element(std::string_view word) const {
    const auto [z, mass] = identify(v, word);
    if (z < 0) return 0;
    int found = 0;
    for (std::size_t i = 0; i < sample_.size(); ++i) {
        if (sample_[i].first == z && sample_[i].second == mass) found = static_cast<int>(i) + 1;
    }
    return found;
}

std::vector<int> Context::sample_elements(std::string_view word) const {
    std::vector<int> found;
    const auto [z, mass] = identify(v, word);
    if (z < 0) return found;
    for (std::size_t i = 0; i < sample_.size(); ++i) {
        if (sample_[i].first == z && sample_[i].second == mass) found.push_back(static_cast<int>(i) + 1);
    }
    return found;
}

bool Context::is_leg_particle(std::string_view word, int leg) const {
    const auto [z, mass] = identify(v, word);
    return z >= 0 && z == v.geometry_setup.z1(g, leg) && mass == v.geometry_setup.m1(g, leg);
}

// Returns the element's number in the full pass and 0 in the pre-scans, for both a new and a known
// name.
int Context::add_element(std::string_view word) {
    const std::string name = element_list_name(word);
    SampleElement& e = v.sample_element;
    // A reference, so the increment below changes the stored total itself. The first pre-scan
    // counts in nelstot_final, and the other passes count in nelstot.
    int& count = pass == Pass::sizing1 ? v.sizing.nelstot_final : v.sizing.nelstot;
    for (int i = 1; i <= count; ++i) {
        if (e.el_name(i) != name) continue;
        if (pass == Pass::full && i > v.sizing.nels) {
            // An element that an earlier spectrum added: its per-spectrum data (the stopping
            // coefficients of both legs) are loaded for this spectrum too.
            DATAIN(v, g, e.z2(i), e.m(i), i, file.name());
        }
        return pass == Pass::full ? i : 0;
    }
    if (count >= kElementCount) {
        stop_always("More than 92 elements in the structure file and the geometry files (element " +
                    name + ")");
    }
    // The full pass may not go beyond the first pre-scan's total. If that total is 6, a seventh
    // name ends the run here before anything is written to its slot.
    if (pass == Pass::full && count >= v.sizing.nelstot_final) {
        stop_always("Element " + name + " was not counted by the sizing pre-scan");
    }
    ++count;
    e.el_name(count) = name;
    // A pre-scan needs only the name, which lets a repeat be recognised; the element data are
    // loaded in the full pass.
    if (pass != Pass::full) return 0;
    std::string id_name = name;
    std::string symbol;
    int z = 0, a = 0;
    float mass = 0.0f;
    ID(v, id_name, symbol, z, mass, a);
    if (z < 0) stop_always("Element " + name + " is not an element or isotope");
    e.el_symbol(count) = symbol;
    e.z2(count) = z;
    e.m(count) = mass;
    DATAIN(v, g, z, mass, count, file.name());
    return count;
}

}  // namespace vlk::keywords
