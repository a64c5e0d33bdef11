#include "input/spectrum_file.h"

#include <algorithm>
#include <cmath>

#include "toolbox/format.h"
#include "platform/paths.h"
#include "platform/run_stop.h"
#include "input/value_limits.h"

namespace vlk {

SpectrumFile::SpectrumFile(Vlkcom& state, int spectrum, bool negatives_allowed, bool counts)
    : v(state), g(spectrum), negatives_allowed_(negatives_allowed), counts_(counts) {}

int SpectrumFile::code() const { return v.batch_entry.data_format_code(g); }

const std::string& SpectrumFile::name() const { return v.geometry_setup.data_file(g); }

std::filesystem::path SpectrumFile::path() const { return resolve_input_file(fmt::adjustl_trim(name())); }

void SpectrumFile::problem(std::string_view why) {
    if (v.run_options.option_number != 0) {
        fatal(*v.platform, " Problem with data file " + fmt::adjustl_trim(name()) + " of geometry " +
              fmt::trim(v.batch_entry.geo_file(v.isample, g)) + ": " + std::string(why) +
              ". Please correct this");
    }
    failed_ = true;
}

void SpectrumFile::unreadable(const std::string& why) {
    unreadable_ = why;
    problem(why);
}

void SpectrumFile::warn_if_failed() {
    if (!failed_) return;
    v.platform->message(
        fmt::Line().text(" WARNING: Problem with data file ").pad(name(), 30).text(" CHECK IT").str());
    if (!unreadable_.empty()) {
        v.platform->message(" The data file " + fmt::adjustl_trim(name()) + ": " + unreadable_);
        unreadable_.clear();
    }
    failed_ = false;
}

int SpectrumFile::capacity() const { return static_cast<int>(v.spectrum_set.dataorig.ubound(1)); }

void SpectrumFile::store(int c, float x, int line) {
    if (x < 0.0f && !negatives_allowed_) {
        fatal(*v.platform, "Error reading " + fmt::adjustl_trim(name()) + (line > 0 ? ", line " + std::to_string(line) : "") +
              ": the count " + fmt::adjustl_trim(fmt::list(x)) + " of channel " + std::to_string(c) +
              " is negative");
    }
    if (counts_ && std::fabs(x) > kMaxCount) {
        fatal(*v.platform, "Error reading " + fmt::adjustl_trim(name()) + (line > 0 ? ", line " + std::to_string(line) : "") +
              ": the count " + fmt::shortest(x) + " of channel " + std::to_string(c) + " is beyond " +
              fmt::shortest(kMaxCount) + " in size");
    }
    v.spectrum_set.dataorig(c, g) = x;
}

void SpectrumFile::bad_value(const FreeFormReader& in) const {
    bad_value(in.failure_reason(), in.failure_line());
}

void SpectrumFile::bad_value(std::string_view reason, int line) const {
    fatal(*v.platform, "Error reading " + fmt::adjustl_trim(name()) + ", line " + std::to_string(line) + ": " +
          std::string(reason));
}

namespace {

bool has_digit(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string in_quotes(std::string_view word) { return '"' + std::string(word) + '"'; }

}  // namespace

bool read_list_record(SpectrumFile& f, FreeFormReader& in, int per_read, float& a, float& b) {
    using Outcome = FreeFormReader::Outcome;
    const Outcome o = per_read == 2 ? in.read_outcome(a, b) : in.read_outcome(b);
    // A pair begun on a line that holds only its first number: the file ends after it, the
    // next line holds text, or the pair takes its second number from the next line and
    // drops the number after it (one row lost, and a channel number read as a count). A
    // pair written over two lines of one number each reads.
    const int begun = in.record_line();
    const bool split = o == Outcome::ok
                           ? in.record_split()
                           : begun > 0 && (o == Outcome::end_of_file || begun < in.failure_line());
    if (split) {
        f.bad_value("the line holds one number, " + in_quotes(in.record_word()) + ", where layout " +
                        std::to_string(f.code()) + " reads two",
                    begun);
    }
    if (o == Outcome::ok) {
        if (per_read == 1) refuse_second_number(f, in);
        return true;
    }
    if (o == Outcome::end_of_file) return false;
    // A word that does not read, on a line with digits: a row of the list that would be
    // lost, however it was spoilt.
    const int line = in.failure_line();
    if (line != in.line_number() || has_digit(in.line_text())) f.bad_value(in);
    // Text without digits after the list closes it; numbers after that text mean that the
    // text sat inside the list, and the rest of the spectrum would be lost.
    const std::string reason = in.failure_reason();
    std::string text;
    while (in.read_line(text)) {
        if (has_digit(text)) {
            f.bad_value(reason + ", and line " + std::to_string(in.line_number()) + " after it holds numbers",
                        line);
        }
    }
    return false;
}

void refuse_second_number(const SpectrumFile& f, const FreeFormReader& in) {
    const std::string_view word = in.number_after_record();
    if (word.empty()) return;
    f.bad_value(in_quotes(word) + " is a second number on the line, where layout " + std::to_string(f.code()) +
                    " reads one number a line; a file of channels and their counts is read by layout 12",
                in.line_number());
}

}  // namespace vlk
