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
    int code() const;  // the layout code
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

// One record of a list that runs to the end of its data file (layouts 12 and 32 to 35):
// `per_read` numbers, 2 into `a` and `b`, 1 into `b`. True when the record reads; false at
// the end of the list, which is the end of the file after any blank lines and closing
// remarks (lines without a digit). Every other line that does not read stops the run with
// the file, the line and the word: a number the reader cannot take ("7,5", "1;0", "nan",
// "8191abc", a minus sign that is no ASCII hyphen), a line with one number where a pair
// belongs (at the end of the file, before text, or before a line of two numbers, whose
// first number free-form input would take as the pair's second), or a remark that
// numbers follow.
bool read_list_record(SpectrumFile& f, FreeFormReader& in, int per_read, float& a, float& b);

// Layouts of one number per line, just after a read of that number: a second number on
// its line stops the run, naming the layout that reads two columns. Such a file holds
// channels and counts; read one number a line, the channel numbers would pass for counts.
void refuse_second_number(const SpectrumFile& f, const FreeFormReader& in);

// Layouts of their own files (tagged text and fixed-record binary): dataorig, nch_orig and,
// where the layout holds it, realtime of spectrum f.g.
void read_xrbs(SpectrumFile& f, int code);
void read_binary_records(SpectrumFile& f, int code);

}  // namespace vlk
