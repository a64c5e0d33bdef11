#include "input/spectrum_file.h"

#include <cmath>

#include "toolbox/format.h"
#include "platform/paths.h"
#include "platform/run_stop.h"
#include "input/value_limits.h"

namespace vlk {

SpectrumFile::SpectrumFile(Vlkcom& state, int spectrum, bool negatives_allowed, bool counts)
    : v(state), g(spectrum), negatives_allowed_(negatives_allowed), counts_(counts) {}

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

}  // namespace vlk
