// Inside the keyword section reader: the state of one walk over a keyword section, the
// keyword table and the handlers of the keywords. One walk is the full reader (READMS) or
// one of the two sizing pre-scans; the table and the line grammar are the same for all
// three, and each handler does what its pass needs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/geometry_keywords.h"

namespace vlk::keywords {

enum class Pass { full, sizing1, sizing2 };

// What the walk does after a handler returns.
enum class Next {
    read_line,            // read the next line of the file
    dispatch_as_written,  // the line a handler read ahead is a keyword line (three spellings)
    dispatch_lowered,     // the same, keywords in any letter case
    end_section,          // the keyword section ends
};

// A pre-scan meets a line on which the full reader stops: the pre-scan of this geometry
// ends there, since the full reader never reads beyond it.
struct AbandonGeometry {};

struct Keyword;

class Context {
public:
    // The keyword section of spectrum g's geometry file.
    Context(Vlkcom& v, TextFile& file, Pass pass, int g);

    Vlkcom& v;
    TextFile& file;
    const Pass pass;
    const int g;               // the spectrum
    bool pixe = false;         // PIXE spectrum: the foil line gives layers
    Next next = Next::read_line;
    bool lowered = true;       // the current line's keywords match in any letter case
    const Keyword* keyword = nullptr;  // the table entry that took the line
    int keyword_line = 0;              // the line it took: its number and text
    std::string keyword_text;
    // The line that gave the spectrum its beam foil, absorber foil or dead layer (0: none
    // yet). Each is read from one line; a second would replace the first.
    struct TakenLine {
        int number = 0;
        std::string text;
    };
    TakenLine beamfoil_taken, foil_taken, dead_taken;

    bool full() const { return pass == Pass::full; }

    // Words of the current line: w(k) as written ("" beyond the last), lw(k) in lower case.
    int nw() const;
    const std::string& w(int k) const;
    std::string lw(int k) const;
    bool lw_starts(int k, std::string_view prefix) const;

    // Reads the next line of the file into the shared line, without the comment test;
    // false at the end of the file. The line is not split.
    bool read_ahead();
    // The shared line is blank (blanks and tabs only) or starts with character 26: the end
    // of the section.
    bool line_is_end() const;
    // read_ahead() for the line that the keyword takes after its own (`what`: "the foil's
    // element line"). Such a line that is blank (or starts with character 26) would end the
    // section and leave the keyword without it: the full reader ends the run naming the
    // file and the keyword's line; a pre-scan abandons the geometry. False at the end of the
    // file.
    bool read_following_line(std::string_view what);

    // The geometry-file name cut or padded to `width` characters.
    std::string name(int width) const;
    // A message to the sample's log and the console (full reader only).
    void message(const std::string& line) const;
    void console(const std::string& line) const;
    // The full reader writes `message` (when not empty) and ends the run with `stop_text`
    // and the file and line; a pre-scan abandons the geometry.
    [[noreturn]] void stop(const std::string& message, std::string_view stop_text = {}) const;
    // Ends the run in every pass.
    [[noreturn]] void stop_always(std::string_view stop_text) const;

    // Guarded read of word k as a number: false when it is not one (or is missing). A
    // number written with a decimal comma ("1,5") ends the run in the full reader.
    bool number(int k, int& out) const;
    bool number(int k, float& out) const;
    // Unguarded read: a word that is not a number is an input error.
    void input_number(int k, int& out) const;
    void input_number(int k, float& out) const;

    // A value of the current line that no measurement can have: `x` below `lo` (or, with
    // `above`, not above it), beyond `hi` or not a number ends the run naming the file,
    // the line, `what` the value is and the range expected. The pre-scans leave the check
    // to the full reader.
    void check_range(float x, float lo, float hi, std::string_view what, bool above = false) const;

    // The first word of a line that no keyword takes names an element or isotope (on a
    // stopping-scale line, the particle) as a whole. A word that names none is a keyword
    // mistyped or unknown ("detector_fwhm 12"), or a digit for a letter ("0 sigmacalc_o.r33"):
    // the full reader writes `message` (when not empty) and ends the run naming the file, the
    // line and the word, rather than pass the line over or read it as something it is not.
    void require_element_word(const std::string& message) const;

    // The current line is passed over: the full reader says so on the console and in the log,
    // with the file, the line and `why` (" Warning: line 11 of geometry file rbs160.geo
    // ("tschalar off now") is not used: ...").
    void not_used(const std::string& why) const;
    // The same for the keyword's own line, once the handler has read the lines after it.
    void keyword_line_not_used(const std::string& why) const;
    // The current line fits no form of its keyword and what it asks for (a file, mostly)
    // cannot be done without it: the full reader ends the run with the line, `why`, the file
    // and the line number; a pre-scan abandons the geometry.
    [[noreturn]] void refuse_line(const std::string& why) const;
    // refuse_line() for a line of a word count that the keyword which took it does not take,
    // where its handler ends the run rather than pass the line over.
    [[noreturn]] void refuse_word_count() const;
    // Word k of the current line is passed over and the rest of the line is used: the full
    // reader says so as not_used() does (" Warning: word 3 ("Xx") of line 11 of geometry file
    // rbs160.geo ("nores Si Xx") is not used: ...").
    void word_not_used(int k, const std::string& why) const;
    // The leg (1 the beam, 2 the detected particle) of the particle that word k names; 2 when
    // both legs carry it. A word that names no element or isotope, or a particle of neither
    // leg, ends the run (refuse_line): a stopping line for a particle that this spectrum
    // does not have cannot apply to it.
    int leg_of_particle(int k) const;

    // Sample element named by `word` (its first 5 characters through ID): the last index
    // 1..nels with the same atomic number and mass, 0 when none.
    int sample_element(std::string_view word) const;
    // Every such index.
    std::vector<int> sample_elements(std::string_view word) const;
    // The particle named by `word` is that of leg 1 or 2 of the spectrum.
    bool is_leg_particle(std::string_view word, int leg) const;

    // Appends an element of a foil or detector layer to the extended element list when its
    // name is not there yet and returns its index (0 in the first pre-scan, which only
    // counts names).
    int add_element(std::string_view word);

private:
    [[noreturn]] void input_error(int k) const;
    void comma_number_check(int k) const;
    std::vector<std::pair<int, float>> sample_;  // atomic number and mass of 1..nels
};

// ID of the first 5 characters of a word: atomic number (-1 when unknown) and mass.
std::pair<int, float> identify(const Vlkcom& v, std::string_view word);
// An element name of the extended list: the first 5 characters in standard case, "D" and
// "T" written 2H and 3H as the structure file stores them.
std::string element_list_name(std::string_view word);
std::string lower(std::string_view s);

using Handler = void (*)(Context&);

enum class Match { prefix, whole_word };
// What a line of a word count that the keyword does not take does: it is passed over (and the
// full reader says so), tried against the keywords after it, or refused (the run ends); or the
// handler takes it and ends the run itself, with a message of its own for the line.
enum class Otherwise { dropped, tried_further, refused, handler_stops };
enum Scans : unsigned { kFullOnly = 0, kSizing1 = 1, kSizing2 = 2, kBothSizings = 3 };

// One row of the keyword table.
struct Keyword {
    std::string_view name;    // lower case; the characters compared
    Match match;
    std::uint64_t counts;     // bit n: a line of n words is accepted (bit 63: 63 or more); 0: any count
    Otherwise otherwise;      // what a line of another word count does
    bool lower_only;          // a handed-back line matches only the lower-case spelling
    unsigned scans;           // the pre-scans in which the handler runs
    Handler handler;

    // (A count of 63 words or more is taken as 63: words_from() takes them all.)
    bool accepts(int nw) const { return counts == 0 || (nw >= 0 && ((counts >> (nw < 63 ? nw : 63)) & 1u)); }
};

constexpr std::uint64_t words(std::initializer_list<int> counts) {
    std::uint64_t mask = 0;
    for (int n : counts) mask |= std::uint64_t{1} << n;
    return mask;
}
// `first` words or more.
constexpr std::uint64_t words_from(int first) { return ~std::uint64_t{0} << first; }

// The word counts that keyword k takes and the current line's: "\"cros\" takes 2 or 4 words,
// the line has 3".
std::string word_count_reason(const Context& c, const Keyword& k);

// The keywords in the order they are tried.
std::span<const Keyword> keyword_table();
// The rule of a line that no keyword takes, by its word count (nullptr: dropped).
const Keyword* element_line_rule(int nw);

// Walks the section from the current position of the file to its end.
void walk_section(Context& c);

// Handlers. Detector, foils and layers.
void kw_eff(Context& c);
void kw_beamfoil(Context& c);
void kw_foil(Context& c);
void kw_dead(Context& c);
void kw_active(Context& c);
void kw_nil(Context& c);
// Pile-up and discriminator.
void kw_pile(Context& c);
void kw_lld(Context& c);
// Double scattering and screening.
void kw_ds(Context& c);
void kw_ds_option(Context& c);
void kw_co(Context& c);
void kw_scre(Context& c);
// Energy spread.
void kw_strag(Context& c);
void kw_angular_spread(Context& c);
void kw_tschalar(Context& c);
void kw_low_e(Context& c);
void kw_straggling_model(Context& c);
void kw_depth_program(Context& c);
void kw_dept(Context& c);
void kw_dperror(Context& c);
// Cross sections, corrections and fit switches.
void kw_ebsfiles(Context& c);
void kw_path_sigma(Context& c);
void kw_path_data(Context& c);
void kw_nores(Context& c);
void kw_allres(Context& c);
void kw_autol(Context& c);
void kw_flagvar(Context& c);
void kw_xml(Context& c);
void kw_cros(Context& c);
void line_ms_correction(Context& c);
void line_xsec_file(Context& c);
void line_thin_film(Context& c);
// Stopping.
void kw_stopping_model(Context& c);
void kw_stop_options(Context& c);
void kw_fitsc(Context& c);
void kw_cha_eff(Context& c);
void line_stopping_scale(Context& c);

}  // namespace vlk::keywords
