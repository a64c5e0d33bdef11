// The data file of one measured spectrum while its layout is read: where the values go and
// what happens when the file cannot give them. Shared by the readers of the plain, tagged
// and binary layouts.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "toolbox/free_form.h"
#include "datamodel/vlkcom.h"

namespace vlk {

class SpectrumFile {
public:
    // Spectrum g of the current sample; `negatives_allowed` for layouts whose values are
    // already background-subtracted or are not counts; `counts` for layouts whose values
    // are counts per channel or per beam energy (bounded by kMaxCount), not a measured
    // quantity of a depth profile.
    SpectrumFile(Vlkcom& v, int g, bool negatives_allowed, bool counts = true);

    Vlkcom& v;
    const int g;
    const std::string& name() const;  // data_file(g) as stored (132 characters)
    std::filesystem::path path() const;

    // The file cannot give what its layout holds (missing, ended early, no points). A
    // fitting run stops here with the file's name and `why`; a simulation-only run goes on
    // with what was read and the data-file warning, written once by warn_if_failed().
    void problem(std::string_view why);
    // The file cannot be opened at all: problem(`why`), where `why` says what is wrong with
    // it and which line of the batch file names it (data_file_absence). A simulation-only
    // run writes `why` after the data-file warning.
    void unreadable(const std::string& why);
    bool failed() const { return failed_; }
    void warn_if_failed();

    // Rows of dataorig that the channel-count pre-read allotted.
    int capacity() const;
    // Channel c of dataorig = x, read at line `line` of the file (0: no line). A negative
    // count, where the layout allows none, and a count beyond kMaxCount stop the run with
    // the file and the line.
    void store(int c, float x, int line);
    // A value of the file that is not a number: stops the run with the file, the line and
    // what the reader found there.
    [[noreturn]] void bad_value(const FreeFormReader& in) const;
    [[noreturn]] void bad_value(std::string_view reason, int line) const;

private:
    bool negatives_allowed_;
    bool counts_;
    bool failed_ = false;
    std::string unreadable_;  // why the file cannot be opened, for the warning
};

// Layouts of their own files (tagged text and fixed-record binary): dataorig, nch_orig and,
// where the layout holds it, realtime of spectrum f.g.
void read_xrbs(SpectrumFile& f, int code);
void read_binary_records(SpectrumFile& f, int code);

}  // namespace vlk
