#include "control/batch_file.h"

#include <memory>
#include <vector>

#include "toolbox/format.h"
#include "toolbox/free_form.h"
#include "toolbox/number_text.h"
#include "toolbox/words.h"
#include "datamodel/batch_tables.h"
#include "platform/run_stop.h"

namespace vlk {

namespace {

constexpr int kMaxSamples = 359;
constexpr int kMaxEntries = 359;
constexpr std::size_t kMaxNameLength = 128;

// " (file <name>, line <n>: <what>)": where a batch-file refusal stands and what the line
// should hold, after the refusal's own words.
std::string at_line(const std::string& file, int line, const std::string& what) {
    return " (file " + file + ", line " + std::to_string(line) + ": " + what + ")";
}

[[noreturn]] void bad_batch_line(const std::string& file, int number, const std::string& line,
                                 const std::string& what) {
    fatal("Something wrong with batch file" + at_line(file, number, what) + "\n" + line);
}

// A file name word of the batch file: one word without "." (the extension is added) of at
// most 128 characters.
bool bad_name(const std::string& name) {
    return name.find('.') != std::string::npos || name.size() > kMaxNameLength;
}
std::string name_expected(const std::string& name, const char* what, int word) {
    return "the " + std::string(what) + " (word " + std::to_string(word) + ") \"" + name +
           "\" must be a name without \".\" (no extension) of at most 128 characters";
}

// Word 2 of a batch-file line read as the charge; false with the reason when it is not one
// number (a decimal comma such as 3,2 or thousands separators such as 1,000.5 included).
bool read_charge(const std::string& file, const std::string& word, float& charge, std::string& why) {
    if (word.empty()) {
        why = "the charge (word 2, uC) is missing";
        return false;
    }
    why = "the charge (word 2, uC) must be one number; ";
    if (number_text::thousands_separator(word)) {
        why += number_text::thousands_separator_reason(word);
        return false;
    }
    auto in = FreeFormReader::from_text(file, word);
    if (in->read_outcome(charge) == FreeFormReader::Outcome::ok) return true;
    why += in->failure_reason();
    return false;
}

// The largest charge, uC: a coulomb of ions is more than any measurement collects, and
// with it the counts of the largest cross sections on the thickest samples stay far inside
// single precision.
constexpr float kMaxCharge = 1e6f;

// The charge of a spectrum line of the batch file (`line` of `file`), for the data file
// `data`. A negative charge and one beyond kMaxCharge end the run; a charge of 0 ends a
// fitting run, which has nothing to fit, and gives a simulation of zero counts a warning.
void check_charge(Vlkcom& v, float charge, const std::string& file, int line,
                  const std::string& data) {
    const std::string where = "Error reading " + file + ", line " + std::to_string(line) + ": ";
    if (!(charge >= 0.0f && charge <= kMaxCharge)) {
        fatal(*v.platform, where + "the charge " + fmt::shortest(charge) + " uC of data file " +
                               data + " is not one of 0 to " + fmt::shortest(kMaxCharge) + " uC");
    }
    if (charge > 0.0f) return;
    if (v.run_options.option_number != 0) {
        fatal(*v.platform,
              where + "the charge of data file " + data + " is 0 uC: a fit needs a charge above 0");
    }
    v.platform->message(" Warning: the charge of data file " + data + " is 0 uC (" + file +
                        ", line " + std::to_string(line) + "): its spectrum has no counts");
}

// A link met while reading; its target is checked against the sample's entry count once
// the whole file has been read.
struct PendingLink {
    int sample = 0;
    int target = 0;
    int line_number = 0;
    std::string line;
};

constexpr const char* kNoSampleLine =
    "a sample line expected first: data file, charge, geometry file and structure file (4 or 5 words)";
constexpr const char* kChanged = "the file changed while the run read it";

class BatchReader {
public:
    explicit BatchReader(Vlkcom& v) : v_(v), file_name_(v.run_options.batch_file) {}

    void read() {
        auto file = FreeFormReader::open(file_name_);
        if (!file) fatal(" Problem with batch file (file " + file_name_ + ": it cannot be opened)");
        v_.sizing.nspec = 0;
        while (file->read_line(line_)) {
            ++line_number_;
            load_batch_line(v_, line_);
            PARSE(v_);
            const BatchLine kind = classify_batch_line(v_.input);
            if (kind == BatchLine::end) break;
            if (kind == BatchLine::sample) {
                open_sample();
            } else {
                add_entry(kind == BatchLine::link);
            }
            read_entry_files();
        }
        if (v_.sizing.nspec < 1) {
            fatal("Something wrong with batch file" + at_line(file_name_, 1, kNoSampleLine));
        }
        file.reset();
        check_link_targets();
    }

private:
    const std::string& word(int i) const { return v_.input.words(i); }

    // A value of a word read in free form; a value that cannot be read ends the run with
    // the reader's message, naming the batch file and its line.
    template <class T>
    void read_value(const std::string& text, T& value) const {
        auto in = FreeFormReader::from_text(
            file_name_, std::string(static_cast<std::size_t>(line_number_ - 1), '\n') + text);
        in->read(value);
    }

    // A 4- or 5-word line without a bracket: the first spectrum of a new sample.
    void open_sample() {
        Sizing& z = v_.sizing;
        BatchEntry& b = v_.batch_entry;
        const int s = ++z.nspec;
        if (s > z.ngeom.ubound(1)) bad_batch_line(file_name_, line_number_, line_, kChanged);
        b.sample_linked(s) = false;
        if (v_.input.nwords == 5) read_value(word(5), b.sample_option(s));
        if (s > kMaxSamples) {
            fatal(" A maximum of 359 samples are allowed" +
                  at_line(file_name_, line_number_, "the sample line of sample 360"));
        }
        z.ngeom(s) = 1;
        sample_ = s;
        entry_ = 1;
        set_links(0, 0, 0);
        const std::string& name = word(4);
        if (bad_name(name)) {
            fatal("Something wrong with a parameter file name in batch file" +
                  at_line(file_name_, line_number_, name_expected(name, "structure file name", 4)));
        }
        b.structure_file(s) = name + ".str";
    }

    // A 3-word line, or a line with a link: a further spectrum of the current sample.
    void add_entry(bool linked) {
        Sizing& z = v_.sizing;
        const int s = z.nspec;
        if (s < 1) bad_batch_line(file_name_, line_number_, line_, kNoSampleLine);
        const int e = ++z.ngeom(s);
        if (e > kMaxEntries) {
            fatal("A maximum of 359 geometries per sample are allowed" +
                  at_line(file_name_, line_number_, "spectrum 360 of sample " + std::to_string(s)));
        }
        if (e > v_.batch_entry.carga.ubound(2)) bad_batch_line(file_name_, line_number_, line_, kChanged);
        sample_ = s;
        entry_ = e;
        if (linked) {
            read_link();
        } else {
            set_links(0, 0, 0);
        }
    }

    // Word 4 of a link line: the first bracket found, in the order ( < { [, gives the form;
    // the entry number stands between the word's first and last characters.
    void read_link() {
        const std::string& w = word(4);
        const std::size_t len = w.size();
        const std::size_t count = len > 3 ? len - 2 : 1;
        const std::string inner = len > 1 ? w.substr(1, count) : std::string();
        int n = 0;
        read_value(inner, n);
        if (n < 1 || n == entry_) {
            bad_batch_line(file_name_, line_number_, line_,
                           "the link (word 4) names spectrum " + std::to_string(n) +
                               "; another spectrum 1 to " + std::to_string(kMaxEntries) +
                               " of the same sample expected");
        }
        pending_.push_back({sample_, n, line_number_, line_});
        if (w.find('(') != std::string::npos) {
            set_links(n, n, 0);
        } else if (w.find('<') != std::string::npos) {
            set_links(n, n, n);
        } else if (w.find('{') != std::string::npos) {
            set_links(0, 0, n);
        } else {
            set_links(0, n, 0);
        }
        v_.batch_entry.sample_linked(sample_) = true;
    }

    void set_links(int l1, int l2, int l3) {
        BatchEntry& b = v_.batch_entry;
        b.link1(sample_, entry_) = l1;
        b.link2(sample_, entry_) = l2;
        b.link3(sample_, entry_) = l3;
    }

    // Data file, charge and geometry file: words 1 to 3 of every spectrum line.
    void read_entry_files() {
        BatchEntry& b = v_.batch_entry;
        b.entry_name(sample_, entry_) = word(1);
        float& charge = b.carga(sample_, entry_);
        std::string why;
        if (!read_charge(file_name_, word(2), charge, why)) {
            fatal("Something wrong with a charge in batch file" + at_line(file_name_, line_number_, why));
        }
        check_charge(v_, charge, file_name_, line_number_, word(1));
        const std::string& geo = word(3);
        if (bad_name(geo)) {
            fatal("Something wrong with a geometry file name in batch file" +
                  at_line(file_name_, line_number_, name_expected(geo, "geometry file name", 3)));
        }
        b.geo_file(sample_, entry_) = geo + ".geo";
    }

    void check_link_targets() const {
        for (const PendingLink& p : pending_) {
            if (p.target <= v_.sizing.ngeom(p.sample)) continue;
            bad_batch_line(file_name_, p.line_number, p.line,
                           "the link (word 4) names spectrum " + std::to_string(p.target) + ", but sample " +
                               std::to_string(p.sample) + " has " + std::to_string(v_.sizing.ngeom(p.sample)) +
                               " spectra");
        }
    }

    Vlkcom& v_;
    std::string file_name_;
    std::string line_;
    int line_number_ = 0;
    int sample_ = 0;
    int entry_ = 0;
    std::vector<PendingLink> pending_;
};

}  // namespace

int selected_samples(const Vlkcom& v) {
    int n = 0;
    for (int s = 1; s <= v.sizing.nspec; ++s) n += v.run_options.sample_switches(s) == 1 ? 1 : 0;
    return n;
}

std::string batch_summary_line(int samples, int option_number) {
    if (option_number != 0) {
        if (samples == 1) return "Will fit 1 sample";
        return fmt::Line().text(" Will fit ").i(samples, 3).text(" samples").str();
    }
    if (samples == 1) return "Will generate spectra for 1 sample";
    return " Will generate spectra for " + std::to_string(samples) + " samples";
}

void SPEC(Vlkcom& v) {
    const int option_number = v.run_options.option_number;
    BatchReader(v).read();
    // The count is of the samples the run will process: those the order file skips are
    // read above but neither fitted nor simulated.
    v.platform->console_write(batch_summary_line(selected_samples(v), option_number));
}

void CHANGE_SPC(Vlkcom& v) {
    // The tables the sample was set up from stay whole until the changed file has been read
    // with no error: a file that cannot be read leaves nothing of it behind.
    const BatchEntry entries = v.batch_entry;
    const int nspec = v.sizing.nspec;
    const int ngeomax = v.sizing.ngeomax;
    const FArray<int, 1> ngeom = v.sizing.ngeom;
    try {
        ALLOC_VARS_0(v);
        BatchReader(v).read();
    } catch (const RunStop&) {
        v.batch_entry = entries;
        v.sizing.nspec = nspec;
        v.sizing.ngeomax = ngeomax;
        v.sizing.ngeom = ngeom;
        throw;
    }
}

}  // namespace vlk
